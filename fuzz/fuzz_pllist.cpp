// The product-level list QUINTARO.PL: any bytes as the file. What the
// reader accepts holds the count the file states, and written again it is
// the same file byte for byte.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "plfile.h"

namespace {
// The harness's own directory, removed at exit (kept on the heap: it must
// outlive the exit handler that removes it).
const std::string& dir() {
  static const std::string* d = [] {
    char t[] = "/tmp/qro-fuzz-pllist-XXXXXX";
    FUZZ_CHECK(mkdtemp(t) != nullptr);
    auto* s = new std::string(t);
    atexit([] {
      unlink((dir() + "/in.PL").c_str());
      unlink((dir() + "/out.PL").c_str());
      rmdir(dir().c_str());
    });
    return s;
  }();
  return *d;
}
}  // namespace

FUZZ_ENTRY(pllist) {
  const std::string in = dir() + "/in.PL", out = dir() + "/out.PL";
  FILE* f = fopen(in.c_str(), "wb");
  FUZZ_CHECK(f != nullptr);
  if (size) FUZZ_CHECK(fwrite(data, 1, size, f) == size);
  FUZZ_CHECK(fclose(f) == 0);
  std::vector<PLENTRY> entries;
  std::string why;
  const USHORT rc = qroReadPlList(in.c_str(), &entries, &why);
  if (rc != QRO_FILE_OK) {
    FUZZ_CHECK(rc == QRO_FILE_DAMAGED && !why.empty() && entries.empty());
    return 0;
  }
  FUZZ_CHECK(size >= 2 && entries.size() == size_t(data[0] | data[1] << 8));
  FUZZ_CHECK(qroWritePlList(out.c_str(), entries));
  f = fopen(out.c_str(), "rb");
  FUZZ_CHECK(f != nullptr);
  std::vector<unsigned char> back(size + 1);
  FUZZ_CHECK(fread(back.data(), 1, back.size(), f) == size);
  fclose(f);
  FUZZ_CHECK(std::equal(data, data + size, back.begin()));
  return 0;
}
