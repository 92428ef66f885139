// The resource decoder: any bytes as a compiled block. What it accepts
// encodes to a block that decodes to the same objects and encodes to the
// same bytes again; the count of objects is the block's count.
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "resformat.h"

FUZZ_ENTRY(resdecode) {
  pl::res::ResourceSet set;
  std::string error;
  if (!pl::res::decode(data, size, set, error)) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  FUZZ_CHECK(size >= 8);
  FUZZ_CHECK(set.count() == size_t(data[6] | data[7] << 8));
  const std::vector<uint8_t> bytes = pl::res::encode(set);
  pl::res::ResourceSet again;
  FUZZ_CHECK(pl::res::decode(bytes.data(), bytes.size(), again, error));
  FUZZ_CHECK(again == set);
  FUZZ_CHECK(pl::res::encode(again) == bytes);
  return 0;
}
