// Start-up: the data directory and the program's file names, the command
// line's flags, a cancelled start, the single instance per desktop and the
// messages boxes of an unattended start.
#include "app_fixture.h"

namespace {

class StartupTest : public apptest::AppTest {};

TEST_F(StartupTest, DataDirectoryComesFromQuintaroWithOneSlashAtTheEnd) {
  struct Case {
    const char *value;  // null: not set
    const char *dir;
  } const kCases[] = {
      {"/srv/tests;", "/srv/tests/"},
      {"/srv/tests/ ", "/srv/tests/"},
      {"/srv/tests/", "/srv/tests/"},
      {"/srv/tests", "/srv/tests/"},
      {"/srv/tests;  ", "/srv/tests/"},
      {"/srv/tests;;", "/srv/tests;/"},  // only one ";" goes
      {"   ", "/"},                       // empty after trimming: the root
      {";", "/"},
      {"", "/"},
      {nullptr, ""},  // not set: the current directory
      {"relative/dir", "relative/dir/"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.value ? c.value : "(not set)");
    ULONG cch = 99;
    EXPECT_TRUE(qroResolveDataDir(c.value, &cch));
    EXPECT_STREQ(app()->szDataDir, c.dir);
    EXPECT_EQ(cch, strlen(c.dir));
  }
}

TEST_F(StartupTest, ADataDirectoryThatWouldNotLeaveRoomForItsFileNamesIsRefused) {
  std::string fits = "/" + std::string(QRO_CCHDATADIRMAX - 2, 'a');  // with its "/": the longest
  ULONG cch = 0;
  EXPECT_TRUE(qroResolveDataDir(fits.c_str(), &cch));
  EXPECT_EQ(cch, ULONG(QRO_CCHDATADIRMAX));
  std::string longer = fits + "b";
  EXPECT_FALSE(qroResolveDataDir(longer.c_str(), &cch));
  EXPECT_EQ(cch, ULONG(QRO_CCHDATADIRMAX + 1));
  EXPECT_STREQ(app()->szDataDir, "");
}

TEST_F(StartupTest, PrependPathAndStripPathWorkOnSlashes) {
  qroResolveDataDir("/srv/qro", nullptr);
  CHAR sz[QRO_CCHPATH];
  struct Case {
    const char *in, *prepended, *stripped;
  } const kCases[] = {
      {"0.CSE", "/srv/qro/0.CSE", "0.CSE"},
      {"/other/1.BMP", "/other/1.BMP", "1.BMP"},
      {"sub/2.PL", "sub/2.PL", "2.PL"},
      {"", "/srv/qro/", ""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.in);
    strcpy(sz, c.in);
    EXPECT_EQ(qroPrependPath(sz), sz);
    EXPECT_STREQ(sz, c.prepended);
    strcpy(sz, c.in);
    EXPECT_EQ(qroStripPath(sz), sz);
    EXPECT_STREQ(sz, c.stripped);
  }
  // A name that would not fit beside the directory names no file at all.
  std::string name(QRO_CCHPATH - 5, 'n');
  strcpy(sz, name.c_str());
  qroPrependPath(sz);
  EXPECT_STREQ(sz, "");
}

}  // namespace
