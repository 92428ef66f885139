// Trailing blanks, blank tests and the ready-made confirmation functions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "klvutils.h"

namespace {

TEST(RemoveTrailingBlanks, CutsBlanksOnlyAtTheEnd) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"   ", ""},      {"ab  ", "ab"},    {"", ""},          {"ab", "ab"}, {" a b ", " a b"},
      {"ab\t", "ab\t"}, {"ab\t ", "ab\t"}, {"x \n ", "x \n"}, {" ", ""},    {"/data/dir/   ", "/data/dir/"},
  };
  for (const auto& c : cases) {
    std::string buf(c.in);
    EXPECT_EQ(UTL_REMOVETRAILINGBLANKS(buf.data()), buf.data());
    EXPECT_STREQ(buf.c_str(), c.out) << '"' << c.in << '"';
  }
  EXPECT_EQ(UTL_REMOVETRAILINGBLANKS(nullptr), nullptr);
}

TEST(RemoveTrailingBlanks, LeavesAStringWithoutTrailingBlanksUntouched) {
  // A string in read-only memory can be passed when there is nothing to cut.
  static const char kConst[] = "QUINTARO";
  EXPECT_STREQ(UTL_REMOVETRAILINGBLANKS(const_cast<char*>(kConst)), "QUINTARO");
}

TEST(BlankString, IsNonzeroForNullEmptyAndAllBlanks) {
  const struct {
    const char* in;
    USHORT want;
  } cases[] = {
      {nullptr, 1}, {"", 1}, {" ", 1}, {"   ", 3}, {"  x ", 0}, {"x", 0}, {"\t", 0}, {" \t ", 0}, {"ab  ", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(UTL_BLANKSTRING(const_cast<char*>(c.in)), c.want) << (c.in ? c.in : "(null)");
}

TEST(BlankString, AVeryLongRunOfBlanksStaysNonzero) {
  std::string blanks(0x10000, ' ');  // would wrap to 0 in 16 bits
  EXPECT_NE(UTL_BLANKSTRING(blanks.data()), 0);
  blanks.back() = 'x';
  EXPECT_EQ(UTL_BLANKSTRING(blanks.data()), 0);
}

TEST(ConfirmationFunctions, PassAndFail) {
  EXPECT_EQ(UTL_OKAYEXIT(), 1);
  EXPECT_EQ(UTL_FAILCASE(), 0);
}

}  // namespace
