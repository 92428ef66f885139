// The resource compiler's parser: any source text, with the names of the
// layer's real headers. It either refuses the text with a line of it, or
// gives objects whose compiled block decodes to the same objects.
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "rescomp_lib.h"

namespace {
const pl::rescomp::Constants& names() {
  static const pl::rescomp::Constants c = [] {
    pl::rescomp::Constants k;
    std::string all = FUZZ_RES_HEADERS;
    for (size_t at = 0; at <= all.size();) {
      size_t bar = all.find('|', at);
      if (bar == std::string::npos) bar = all.size();
      if (bar > at) k.read_header(all.substr(at, bar - at));
      at = bar + 1;
    }
    return k;
  }();
  return c;
}
}  // namespace

FUZZ_ENTRY(rescomp) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  pl::res::ResourceSet set;
  try {
    set = pl::rescomp::parse(text, "fuzz.res", names());
  } catch (const pl::rescomp::Error& e) {
    size_t lines = 1;
    for (char c : text) lines += c == '\n';
    FUZZ_CHECK(e.line() >= 0 && size_t(e.line()) <= lines + 1);
    return 0;
  }
  std::vector<uint8_t> bytes;
  try {
    bytes = pl::res::encode(set);
  } catch (const std::length_error&) {
    return 0;  // more than the block can carry; the compiler reports it
  }
  pl::res::ResourceSet back;
  std::string error;
  FUZZ_CHECK(pl::res::decode(bytes.data(), bytes.size(), back, error));
  FUZZ_CHECK(back == set);
  return 0;
}
