// Start-up: the data directory and the program's file names, the command
// line's flags, a cancelled start, the single instance per desktop, the
// messages boxes of an unattended start, what dead processes left in the
// data directory, and when remote clients find the program ready.
#include <sys/wait.h>

#include <cctype>

#include "app_fixture.h"
#include "paths.h"
#include "resultlog.h"
#include "messages.h"
#include "klvhooks.h"

namespace {

// Whether s has the shape given: in the shape, A stands for an upper case
// letter, a for a lower case one, 9 for a digit, and anything else for itself.
bool has_shape(const std::string& s, const std::string& shape) {
  if (s.size() != shape.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    bool ok = shape[i] == 'A'   ? isupper(c)
              : shape[i] == 'a' ? islower(c)
              : shape[i] == '9' ? isdigit(c)
                                : s[i] == shape[i];
    if (!ok) return false;
  }
  return true;
}

std::string crlf(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The log's blocks as they are on disk.
const std::string kHeaderStart = crlf("\n\n  QUINTARO 3.00 \n  Started running cases on ");
std::string run_header(const std::string& stamp) { return kHeaderStart + stamp + crlf("\n\n"); }
std::string opened(const std::string& product, const std::string& level) {
  return crlf("\n\n  Opened the " + product + "-" + level + " Product-Level\n\n" +
              "  Status         Start Time                End Time                  Case Name" +
              "                                Group Name\n" +
              "  -------------  ------------------------  ------------------------  " +
              "---------------------------------------- ----------------------------------------\n");
}

class StartupTest : public apptest::AppTest {
 protected:
  // The stamp of a log's run header; checks that it is one of the seconds
  // from `before` to now.
  std::string stamp_of(const std::string& log, time_t before) {
    if (log.compare(0, kHeaderStart.size(), kHeaderStart) != 0) {
      ADD_FAILURE() << "no run header at the start of the log";
      return {};
    }
    std::string stamp = log.substr(kHeaderStart.size(), 24);
    EXPECT_TRUE(has_shape(stamp, "Aaa Aaa 99 99:99:99 9999")) << stamp;
    bool seen = false;
    for (time_t t = before; t <= time(nullptr) && !seen; ++t) {
      CHAR sz[QRO_CCHTIME];
      qroFormatTime(t, sz);
      seen = stamp == sz;
    }
    EXPECT_TRUE(seen) << stamp;
    return stamp;
  }
};

TEST_F(StartupTest, DataDirectoryComesFromQuintaroWithOneSlashAtTheEnd) {
  struct Case {
    const char* value;  // null: not set
    const char* dir;
  } const kCases[] = {
      {"/srv/tests;", "/srv/tests/"},
      {"/srv/tests/ ", "/srv/tests/"},
      {"/srv/tests/", "/srv/tests/"},
      {"/srv/tests", "/srv/tests/"},
      {"/srv/tests;  ", "/srv/tests/"},
      {"/srv/tests;;", "/srv/tests;/"},  // only one ";" goes
      {"   ", "/"},                      // empty after trimming: the root
      {";", "/"},
      {"", "/"},
      {nullptr, ""},  // not set: the current directory
      {"relative/dir", "relative/dir/"},
  };
  for (const Case& c : kCases) {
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
  for (const Case& c : kCases) {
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

TEST_F(StartupTest, TimeStampsAreAsctimeWithTheDayZeroPadded) {
  setenv("TZ", "UTC", 1);
  tzset();
  struct Case {
    time_t t;
    const char* stamp;
  } const kCases[] = {
      {315626635, "Wed Jan 02 02:03:55 1980"},
      {1000000000, "Sun Sep 09 01:46:40 2001"},
      {0, "Thu Jan 01 00:00:00 1970"},
  };
  for (const Case& c : kCases) {
    CHAR sz[QRO_CCHTIME];
    qroFormatTime(c.t, sz);
    EXPECT_STREQ(sz, c.stamp);
  }
  unsetenv("TZ");
  tzset();
}

TEST_F(StartupTest, OnlyTheFirstArgumentSetsTheTraceAndHideFlags) {
  write_pl_list({{"Editor", "2.1", "0.PL"}});
  struct Case {
    std::vector<std::string> args;
    USHORT fTrace, fHide;
  } const kCases[] = {
      {{"/hide"}, 1, 1}, {{"-x"}, 0, 0}, {{"-x", "/hide"}, 0, 0}, {{"D"}, 1, 0}, {{"h"}, 0, 1},
      {{"xHdx"}, 1, 1},  {{}, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    write("QUINTARO.DAT", "an old trace");
    // In hide mode dialog 256 opens the first product level by itself.
    ASSERT_EQ(start(c.args, c.fHide ? nullptr : open_entry(0)), QRO_START_RUNNING);
    EXPECT_EQ(app()->fDebugTrace, c.fTrace);
    EXPECT_EQ(app()->fHide, c.fHide);
    // The trace of the start: only with the d flag, never the old one.
    EXPECT_EQ(exists("QUINTARO.DAT"), c.fTrace == 1);
    if (c.fTrace) {
      EXPECT_NE(read("QUINTARO.DAT").find("qroPrependPath - after = " + dir + "0.PL\r\n"), std::string::npos);
    }
    // Hidden in hide mode, the title and lists built all the same.
    EXPECT_EQ(WinIsWindowVisible(app()->hwndFrame) != 0, c.fHide == 0);
    EXPECT_STREQ(app()->szTitle, "QUINTARO ! - Editor - 2.1");
    EXPECT_EQ(text_of(app()->hwndFrame), "QUINTARO ! - Editor - 2.1");
    ASSERT_NE(pl(), nullptr);
    EXPECT_TRUE(WinIsWindow(hab, pl()->hwndGroups));
    end();
  }
}

TEST_F(StartupTest, FilesAreNamedInTheDataDirectoryAndExportIsMade) {
  std::filesystem::create_directory(path("EXPORT"));  // an existing one is no error
  ASSERT_EQ(start({}, create_and_open("Editor", "2.1")), QRO_START_RUNNING);
  EXPECT_EQ(std::string(app()->szDataDir), dir);
  EXPECT_EQ(std::string(app()->szPlFile), dir + "QUINTARO.PL");
  EXPECT_EQ(std::string(app()->szTraceFile), dir + "QUINTARO.DAT");
  EXPECT_EQ(std::string(app()->szLogFile), dir + "QUINTARO.LOG");
  EXPECT_EQ(std::string(app()->szPLDataFile), dir + "0.PL");
  EXPECT_STREQ(pl()->hdr.szAttachFile, "0.PL");
  EXPECT_TRUE(std::filesystem::is_directory(path("EXPORT")));
  EXPECT_NE(app()->hwndHelp, 0u);                                              // the one beside the program
  EXPECT_NE(LONGFROMMR(WinSendMsg(app()->hwndFrame, WM_QUERYICON, 0, 0)), 0);  // icon 1
  end();
  // A data directory without EXPORT gets one.
  std::filesystem::remove(path("EXPORT"));
  ASSERT_EQ(start({}, open_entry(0)), QRO_START_RUNNING);
  EXPECT_TRUE(std::filesystem::is_directory(path("EXPORT")));
}

TEST_F(StartupTest, ACancelledStartLeavesOnlyTheRunHeaderAndShowsNoWindow) {
  write("QUINTARO.DAT", "an old trace");
  time_t before = time(nullptr);
  bool frame_seen = false;
  ASSERT_EQ(start({},
                  [&](HWND dlg) {
                    frame_seen =
                        WinIsWindowVisible(WinQueryWindow(WinQueryWindow(dlg, QW_OWNER), QW_PARENT)) != 0;
                    click(WinWindowFromID(dlg, DID_CANCEL));
                  }),
            QRO_START_CANCELLED);
  EXPECT_EQ(app()->fStartFailed, 1);
  ASSERT_NE(app()->hwndFrame, 0u);
  EXPECT_FALSE(frame_seen);
  EXPECT_FALSE(WinIsWindowVisible(app()->hwndFrame));
  EXPECT_EQ(pl(), nullptr);
  std::string log = read("QUINTARO.LOG");
  EXPECT_EQ(log, run_header(stamp_of(log, before)));
  EXPECT_FALSE(exists("QROLOG.SAV"));  // the very first start had no log to keep
  EXPECT_FALSE(exists("QUINTARO.DAT"));
  EXPECT_TRUE(std::filesystem::is_directory(path("EXPORT")));
  end();
  // The shut-down asked nothing and wrote nothing more.
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(read("QUINTARO.LOG"), log);
}

TEST_F(StartupTest, TheLogOfTwoStartsAndAnOpenHoldsExactlyTheirBlocks) {
  time_t before = time(nullptr);
  ASSERT_EQ(start({}, create_and_open("Default Product", "1.0")), QRO_START_RUNNING);
  close_and_run();
  std::string first = read("QUINTARO.LOG");
  EXPECT_EQ(first, run_header(stamp_of(first, before)) + opened("Default Product", "1.0"));
  // The second start keeps the first's log and opens another product level.
  before = time(nullptr);
  ASSERT_EQ(start({}, open_entry(0)), QRO_START_RUNNING);
  on_window(256, create_and_open("Editor", "2.1"));
  command(IDM_OPEN);
  EXPECT_STREQ(app()->szTitle, "QUINTARO ! - Editor - 2.1");
  EXPECT_EQ(std::string(app()->szPLDataFile), dir + "1.PL");
  close_and_run();
  EXPECT_EQ(read("QROLOG.SAV"), first);
  std::string second = read("QUINTARO.LOG");
  EXPECT_EQ(second, run_header(stamp_of(second, before)) + opened("Default Product", "1.0") +
                        opened("Editor", "2.1"));
  // The column header is 120 characters, the rule 150, each with its CR LF.
  std::string block = opened("X", "1");
  size_t header_at = block.find("  Status");
  EXPECT_EQ(block.find("\r\n", header_at) - header_at, 120u);
  size_t rule_at = block.find("  ----");
  EXPECT_EQ(block.find("\r\n", rule_at) - rule_at, 150u);
}

TEST_F(StartupTest, LoggingOffWritesNothingAndOnAgainGoesOnWithoutAHeader) {
  ASSERT_EQ(start({}, create_and_open("Editor", "2.1")), QRO_START_RUNNING);
  std::string log = read("QUINTARO.LOG");
  app()->fLogging = 0;
  qroLogWrite("lost\n");
  EXPECT_EQ(read("QUINTARO.LOG"), log);
  app()->fLogging = 1;
  qroLogWrite("kept\n");
  EXPECT_EQ(read("QUINTARO.LOG"), log + "kept\r\n");
  // A log that cannot be written loses the line, and the program goes on.
  std::filesystem::remove(path("QUINTARO.LOG"));
  std::filesystem::create_directory(path("QUINTARO.LOG"));
  qroLogWrite("nowhere\n");
  std::filesystem::remove(path("QUINTARO.LOG"));
  end();
}

TEST_F(StartupTest, ATooLongDataDirectoryEndsTheStartWithAMessage) {
  std::string longdir = root + std::string(QRO_CCHDATADIRMAX, 'd');
  setenv("QUINTARO", longdir.c_str(), 1);
  on_window(77, [&](HWND box) {
    EXPECT_EQ(text_of(box), "QUINTARO Error");
    EXPECT_NE(box_text(box).find("too long"), std::string::npos) << box_text(box);
    press(SC_NEWLINE);
  });
  EXPECT_EQ(start(), QRO_START_FAILED);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(app()->hab, 0u);
  EXPECT_STREQ(app()->szDataDir, "");
  EXPECT_STREQ(app()->szLogFile, "");
}

TEST_F(StartupTest, AStartRemovesWhatEndedProcessesWereWritingAndKeepsALiveOnesFiles) {
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  char hex[16];
  snprintf(hex, sizeof hex, "%lx", long(dead));
  const std::string level = ".~0.PL." + std::to_string(dead) + "-3",
                    capture = std::string("~") + hex + "_0.TMP",
                    live = ".~9.PL." + std::to_string(getpid()) + "-0";
  for (const std::string& name : {level, capture, live}) write(name, "half written");
  ASSERT_EQ(start({}, create_and_open("Editor", "2.1")), QRO_START_RUNNING);
  EXPECT_FALSE(exists(level));
  EXPECT_FALSE(exists(capture));
  EXPECT_TRUE(exists(live));
  end();
}

TEST_F(StartupTest, RemoteClientsFindTheProgramReadyFromTheEndOfItsStartUpToItsShutDown) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);  // the second start with the first's registration left behind
    HWND during = 1;
    ASSERT_EQ(start({},
                    [&](HWND dlg) {
                      during = RMT_QUERYREADYWINDOW(nullptr);
                      if (round == 0) pl_create(dlg, "Editor", "2.1");
                      pl_open(dlg);
                    }),
              QRO_START_RUNNING);
    EXPECT_EQ(during, 0u) << "while the product level is chosen";
    HWND frame = 0;
    EXPECT_EQ(RMT_QUERYREADYWINDOW(&frame), app()->hwndClient);
    EXPECT_EQ(frame, app()->hwndFrame);
    end();
    EXPECT_EQ(RMT_QUERYREADYWINDOW(&frame), 0u);
    EXPECT_EQ(frame, 0u);
  }
  // A start that never opens a product level is never ready.
  ASSERT_EQ(start({}, cancel_dialog()), QRO_START_CANCELLED);
  EXPECT_EQ(RMT_QUERYREADYWINDOW(nullptr), 0u);
  end();
}

}  // namespace
