// The data file's kept fuzz inputs (fuzz/regress/pldata/ and
// fuzz/corpus/pldata/) replayed through the whole harness, qroremote's view
// of the file included: the replay beside the other harnesses
// (tests/replay) does not link qroremote and checks the store's half alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

int fuzz_pldata(const unsigned char* data, size_t size);

namespace {

namespace fs = std::filesystem;

TEST(KeptInputs, DataFilesPassTheStoresAndQroremotesChecks) {
  size_t seen = 0;
  for (const char* kind : {"regress", "corpus"}) {
    const fs::path dir = fs::path(QRO_SOURCE_DIR) / "fuzz" / kind / "pldata";
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) continue;
    for (const auto& e : fs::directory_iterator(dir)) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      const std::vector<unsigned char> data{std::istreambuf_iterator<char>(in), {}};
      try {
        fuzz_pldata(data.data(), data.size());
      } catch (const std::exception& ex) {
        ADD_FAILURE() << e.path().string() << ": " << ex.what();
      }
      ++seen;
    }
  }
  EXPECT_GT(seen, 0u) << "no kept input for pldata";
}

}  // namespace
