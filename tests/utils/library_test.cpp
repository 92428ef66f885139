// The library as other programs see it: loaded by file name, its exports
// found by their names.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace {

class Library : public ::testing::Test {
 protected:
  void SetUp() override {
    handle_ = dlopen(KLVUTILS_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  void TearDown() override {
    if (handle_) dlclose(handle_);
  }
  void* handle_ = nullptr;
};

TEST_F(Library, ExportsEveryFunctionUnderItsOwnName) {
  const char* names[] = {
      "UTL_GETKEYNAME",           "UTL_VIRTUALKEY",   "UTL_KEYFLAGS",     "UTL_SCANCODEFROMCHAR",
      "UTL_REMOVETRAILINGBLANKS", "UTL_BLANKSTRING",  "UTL_OKAYEXIT",     "UTL_FAILCASE",
      "UTL_UNIQUEFILENAME",       "UTL_COMPAREFILES", "UTL_GETMODHANDLE", "UTL_FINDCHILDWINDOW",
  };
  for (const char* n : names) EXPECT_NE(dlsym(handle_, n), nullptr) << n;
}

TEST_F(Library, ConfirmationFunctionsAnswerWhenCalledByName) {
  // As the playback side calls a confirmation library: no arguments, a
  // 16-bit result.
  using Confirm = uint16_t (*)();
  auto okay = reinterpret_cast<Confirm>(dlsym(handle_, "UTL_OKAYEXIT"));
  auto fail = reinterpret_cast<Confirm>(dlsym(handle_, "UTL_FAILCASE"));
  ASSERT_NE(okay, nullptr);
  ASSERT_NE(fail, nullptr);
  EXPECT_EQ(okay(), 1);
  EXPECT_EQ(fail(), 0);
}

}  // namespace
