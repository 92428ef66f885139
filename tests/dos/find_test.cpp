// File search: wildcards, attributes, several entries per call, handles.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "dos_test_util.h"
#include "platform.h"

namespace {

using dostest::TempDir;
using dostest::write_file;

class Find : public testing::Test {
 protected:
  TempDir dir;
  void SetUp() override {
    for (const char* f : {"0.BMP", "1.BMP", "a.CSE", "ab.CSE", "NOEXT", ".hidden", "QUINTARO.PL"})
      write_file(dir / f, "x");
    mkdir((dir / "sub").c_str(), 0777);
  }
  // Every name a search gives, one entry per call, closing the handle.
  std::vector<std::string> names(const std::string& pattern, USHORT attr, USHORT* first_rc) {
    std::vector<std::string> out;
    HDIR h = HDIR_CREATE;
    FILEFINDBUF buf;
    USHORT count = 1;
    *first_rc = DosFindFirst2((dir / pattern).c_str(), &h, attr, &buf, sizeof buf, &count, FIL_STANDARD, 0);
    if (*first_rc != NO_ERROR) return out;
    do {
      EXPECT_EQ(count, 1);
      EXPECT_EQ(buf.cchName, strlen(buf.achName));
      out.push_back(buf.achName);
      count = 1;
    } while (DosFindNext(h, &buf, sizeof buf, &count) == NO_ERROR);
    EXPECT_EQ(DosFindClose(h), NO_ERROR);
    return out;
  }
};

struct PatternCase {
  const char* pattern;
  USHORT attr;
  USHORT rc;
  std::vector<std::string> names;  // sorted
};

TEST_F(Find, WildcardsAndAttributes) {
  const PatternCase cases[] = {
      {"*.BMP", FILE_NORMAL, NO_ERROR, {"0.BMP", "1.BMP"}},
      {"?.CSE", FILE_NORMAL, NO_ERROR, {"a.CSE"}},
      {"a*.CSE", FILE_NORMAL, NO_ERROR, {"a.CSE", "ab.CSE"}},
      {"*", FILE_NORMAL, NO_ERROR, {"0.BMP", "1.BMP", "NOEXT", "QUINTARO.PL", "a.CSE", "ab.CSE"}},
      {"*.*", FILE_NORMAL, NO_ERROR, {"0.BMP", "1.BMP", "NOEXT", "QUINTARO.PL", "a.CSE", "ab.CSE"}},
      {"NOEXT.*", FILE_NORMAL, NO_ERROR, {"NOEXT"}},
      {"*", FILE_DIRECTORY, NO_ERROR, {"0.BMP", "1.BMP", "NOEXT", "QUINTARO.PL", "a.CSE", "ab.CSE", "sub"}},
      {"*", FILE_HIDDEN, NO_ERROR, {".hidden", "0.BMP", "1.BMP", "NOEXT", "QUINTARO.PL", "a.CSE", "ab.CSE"}},
      {"0.BMP", FILE_NORMAL, NO_ERROR, {"0.BMP"}},
      {"0.bmp", FILE_NORMAL, ERROR_NO_MORE_FILES, {}},
      {"2.BMP", FILE_NORMAL, ERROR_NO_MORE_FILES, {}},
      {"sub", FILE_NORMAL, ERROR_NO_MORE_FILES, {}},
      {"??.BMP", FILE_NORMAL, ERROR_NO_MORE_FILES, {}},
      {"missing/*", FILE_NORMAL, ERROR_PATH_NOT_FOUND, {}},
      {"0.BMP/*", FILE_NORMAL, ERROR_PATH_NOT_FOUND, {}},
  };
  for (const auto& c : cases) {
    USHORT rc = 0;
    EXPECT_EQ(names(c.pattern, c.attr, &rc), c.names) << c.pattern;
    EXPECT_EQ(rc, c.rc) << c.pattern;
  }
}

TEST_F(Find, SeveralEntriesFollowEachOtherInTheBuffer) {
  char buf[400];
  HDIR h = HDIR_CREATE;
  USHORT count = 10;
  ASSERT_EQ(DosFindFirst2((dir / "*.CSE").c_str(), &h, FILE_NORMAL, buf, sizeof buf, &count, FIL_STANDARD, 0),
            NO_ERROR);
  ASSERT_EQ(count, 2);
  auto* first = reinterpret_cast<FILEFINDBUF*>(buf);
  EXPECT_STREQ(first->achName, "a.CSE");
  EXPECT_EQ(first->cbFile, 1u);
  auto* second = reinterpret_cast<FILEFINDBUF*>(buf + FILEFINDBUF_SIZE(first->cchName));
  EXPECT_STREQ(second->achName, "ab.CSE");
  count = 10;
  EXPECT_EQ(DosFindNext(h, reinterpret_cast<PFILEFINDBUF>(buf), sizeof buf, &count), ERROR_NO_MORE_FILES);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(DosFindClose(h), NO_ERROR);
}

TEST_F(Find, OneEntryFitsTheUtilitiesBuffer) {
  static_assert(sizeof(FILEFINDBUF) <= 280);
  char buf[280];
  HDIR h = HDIR_SYSTEM;
  USHORT count = 1;
  EXPECT_EQ(DosFindFirst2((dir / "0.BMP").c_str(), &h, FILE_NORMAL, buf, sizeof buf, &count, FIL_STANDARD, 0),
            NO_ERROR);
  EXPECT_EQ(h, HDIR_SYSTEM);
  // A new search on the system handle replaces the old one.
  EXPECT_EQ(DosFindFirst2((dir / "1.BMP").c_str(), &h, FILE_NORMAL, buf, sizeof buf, &count, FIL_STANDARD, 0),
            NO_ERROR);
  EXPECT_STREQ(reinterpret_cast<FILEFINDBUF*>(buf)->achName, "1.BMP");
  EXPECT_EQ(DosFindClose(HDIR_SYSTEM), NO_ERROR);
}

TEST_F(Find, TooSmallBufferKeepsTheEntry) {
  char buf[300];
  HDIR h = HDIR_CREATE;
  USHORT count = 1;
  EXPECT_EQ(DosFindFirst2((dir / "*.BMP").c_str(), &h, FILE_NORMAL, buf, 10, &count, FIL_STANDARD, 0),
            ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(h, HDIR_CREATE) << "a failed search leaves no handle";
  ASSERT_EQ(DosFindFirst2((dir / "*.BMP").c_str(), &h, FILE_NORMAL, buf, sizeof buf, &count, FIL_STANDARD, 0),
            NO_ERROR);
  count = 1;
  EXPECT_EQ(DosFindNext(h, reinterpret_cast<PFILEFINDBUF>(buf), 10, &count), ERROR_BUFFER_OVERFLOW);
  count = 1;
  ASSERT_EQ(DosFindNext(h, reinterpret_cast<PFILEFINDBUF>(buf), sizeof buf, &count), NO_ERROR);
  EXPECT_STREQ(reinterpret_cast<FILEFINDBUF*>(buf)->achName, "1.BMP");
  EXPECT_EQ(DosFindClose(h), NO_ERROR);
}

TEST_F(Find, BadInput) {
  FILEFINDBUF buf;
  USHORT count = 1;
  HDIR h = HDIR_CREATE;
  std::string search_for = dir / "*";
  EXPECT_EQ(DosFindFirst2(nullptr, &h, 0, &buf, sizeof buf, &count, FIL_STANDARD, 0),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DosFindFirst2(search_for.c_str(), nullptr, 0, &buf, sizeof buf, &count, FIL_STANDARD, 0),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DosFindFirst2(search_for.c_str(), &h, 0, nullptr, sizeof buf, &count, FIL_STANDARD, 0),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DosFindFirst2(search_for.c_str(), &h, 0, &buf, sizeof buf, &count, 7, 0), ERROR_INVALID_LEVEL);
  h = 0x4321;
  EXPECT_EQ(DosFindFirst2(search_for.c_str(), &h, 0, &buf, sizeof buf, &count, FIL_STANDARD, 0),
            ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosFindNext(0x4321, &buf, sizeof buf, &count), ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosFindClose(0x4321), ERROR_INVALID_HANDLE);
  h = HDIR_CREATE;
  ASSERT_EQ(DosFindFirst2(search_for.c_str(), &h, 0, &buf, sizeof buf, &count, FIL_STANDARD, 0), NO_ERROR);
  EXPECT_EQ(DosFindClose(h), NO_ERROR);
  EXPECT_EQ(DosFindClose(h), ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosFindNext(h, &buf, sizeof buf, &count), ERROR_INVALID_HANDLE);
}

}  // namespace
