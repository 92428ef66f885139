// The kept fuzz inputs that need qroremote's code, replayed through their
// whole harnesses: the data file's (fuzz/regress/pldata/ and
// fuzz/corpus/pldata/), qroremote's view of the file included, and
// qroremote's command line's (fuzz/regress/cmdline/, fuzz/corpus/cmdline/).
// The replay beside the other harnesses (tests/replay) does not link
// qroremote and checks the store's half of the data file's alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

int fuzz_pldata(const unsigned char* data, size_t size);
int fuzz_cmdline(const unsigned char* data, size_t size);

namespace {

namespace fs = std::filesystem;

// Every kept input of the harness `name` through `run`; how many there were.
size_t replay(const char* name, int (*run)(const unsigned char*, size_t)) {
  size_t seen = 0;
  for (const char* kind : {"regress", "corpus"}) {
    const fs::path dir = fs::path(QRO_SOURCE_DIR) / "fuzz" / kind / name;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) continue;
    for (const auto& e : fs::directory_iterator(dir)) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      const std::vector<unsigned char> data{std::istreambuf_iterator<char>(in), {}};
      try {
        run(data.data(), data.size());
      } catch (const std::exception& ex) {
        ADD_FAILURE() << e.path().string() << ": " << ex.what();
      }
      ++seen;
    }
  }
  return seen;
}

TEST(KeptInputs, DataFilesPassTheStoresAndQroremotesChecks) {
  EXPECT_GT(replay("pldata", fuzz_pldata), 0u) << "no kept input for pldata";
}

TEST(KeptInputs, CommandLinesPassQroremotesChecks) {
  EXPECT_GT(replay("cmdline", fuzz_cmdline), 0u) << "no kept input for cmdline";
}

}  // namespace
