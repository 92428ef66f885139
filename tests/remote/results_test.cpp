// qroremote's files without QUINTARO: result lines, the log read as it
// grows, the product-level list and data file, shards, the JUnit report
// (checked by a strict XML parser and a schema), files written whole.
#include "results.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "remote_test_util.h"

using namespace qroremote;
namespace fs = std::filesystem;

namespace {

class RemoteFiles : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "qroremote-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl + "/";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir + name, std::ios::binary | std::ios::trunc) << bytes;
  }
  void append(const std::string& name, const std::string& bytes) {
    std::ofstream(dir + name, std::ios::binary | std::ios::app) << bytes;
  }
};

TEST(ResultLines, EachStatusWordAndItsFieldsAreRead) {
  struct Case {
    const char* status;
    const char* name;
    const char* group;
  } cases[] = {{"SUCCEEDED", "ABC", "G1"},
               {"FAILED", "A case of forty characters, exactly: xxxx", "Group with blanks"},
               {"SCREEN FAILURE", "x", "y"},
               {"CONFIRM_ERROR", "Name", "G"}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.status);
    std::string line = rtest::result_line(c.status, c.name, c.group) + "\r\n";
    ResultLine r;
    ASSERT_TRUE(parse_result_line(line, &r));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.case_name, c.name);
    EXPECT_EQ(r.group, c.group);
    EXPECT_EQ(r.start, rtest::kStamp);
    EXPECT_EQ(r.end, rtest::kStamp2);
    EXPECT_EQ(r.text, line.substr(0, line.size() - 2));
  }
}

TEST(ResultLines, OtherLinesOfTheLogAreNotResults) {
  const std::string ok = rtest::result_line("SUCCEEDED", "ABC", "G1");
  const std::string others[] = {
      "",
      "  QUINTARO 3.00 ",
      "  Status         Start Time                End Time                  Case Name                        "
      "        Group Name",
      "  -------------  ------------------------  ------------------------  "
      "---------------------------------------- ----------------------------------------",
      "  User ABORTED replay on Wed Jan 02 02:03:55 1980",
      "Class/ID record button - '0x4358', Class/ID play button - '0x4358'",
      "  PASSED         " + ok.substr(17),  // not a status word
      ok.substr(0, 100),                    // cut short
      " " + ok,                             // shifted
  };
  for (auto& l : others) {
    ResultLine r;
    EXPECT_FALSE(parse_result_line(l, &r)) << l;
  }
  EXPECT_TRUE(is_abort_line("  User ABORTED replay on Wed Jan 02 02:03:55 1980"));
}

TEST_F(RemoteFiles, TheLogIsReadAsItGrowsInWholeLinesAndAgainWhenItStartsAnew) {
  write("LOG", "  QUINTARO 3.00 \r\nold line\r\n");
  LogTail tail(dir + "LOG");
  tail.skip_to_end();
  EXPECT_TRUE(tail.read_new().empty());
  append("LOG", "one\r\ntw");
  EXPECT_EQ(tail.read_new(), std::vector<std::string>{"one"});
  append("LOG", "o\r\n");
  EXPECT_EQ(tail.read_new(), std::vector<std::string>{"two"});
  // A new start of the program rotates the log: read from its beginning.
  write("LOG", "new\r\n");
  EXPECT_EQ(tail.read_new(), std::vector<std::string>{"new"});
  // No log at all: nothing, no error.
  LogTail none(dir + "NOLOG");
  none.skip_to_end();
  EXPECT_TRUE(none.read_new().empty());
}

TEST_F(RemoteFiles, ProductLevelListIsReadByteForByteAndItsDamageIsReported) {
  write("QUINTARO.PL", rtest::pl_list({{"Editor", "2.1", "0.PL"}, {"Sample", "1.0", "7.PL"}}));
  std::vector<PLEntry> list;
  std::string err;
  ASSERT_TRUE(read_pl_list(dir + "QUINTARO.PL", &list, &err)) << err;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].product, "Sample");
  EXPECT_EQ(list[1].level, "1.0");
  EXPECT_EQ(list[1].file, "7.PL");
  EXPECT_EQ(find_level(list, "Sample", "1.0"), 1);
  EXPECT_EQ(find_level(list, "Sample", "1.1"), -1);
  EXPECT_EQ(find_level(list, "sample", "1.0"), -1) << "names are compared case-sensitively";

  std::string full = rtest::pl_list({{"A", "1", "0.PL"}});
  struct Bad {
    const char* what;
    std::string bytes;
  } bad[] = {
      {"empty", ""}, {"one byte", "\x01"}, {"count beyond the entries", full.substr(0, full.size() - 1)}};
  for (auto& b : bad) {
    write("BAD.PL", b.bytes);
    err.clear();
    EXPECT_FALSE(read_pl_list(dir + "BAD.PL", &list, &err)) << b.what;
    EXPECT_NE(err.find("BAD.PL"), std::string::npos) << err;
  }
  EXPECT_FALSE(read_pl_list(dir + "MISSING.PL", &list, &err));
}

// The run judges a recorded case whose Recording File is missing or not a
// regular file (CONFIRM_ERROR): it is one of the replays to wait for. Only
// an empty regular file is skipped.
TEST_F(RemoteFiles, ARecordedCaseCountsAsAReplayUnlessItsFileIsAnEmptyRegularFile) {
  write("empty.CSE", "");
  ASSERT_EQ(mkdir((dir + "dir.CSE").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo((dir + "fifo.CSE").c_str(), 0600), 0);
  const struct {
    const char* file;
    int replays;
  } cases[] = {{"empty.CSE", 0}, {"gone.CSE", 1}, {"dir.CSE", 1}, {"fifo.CSE", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    write("0.PL", rtest::data_file({{"G", {"C"}}}, {{"C", c.file, 1}}));
    Level level;
    std::string err;
    ASSERT_TRUE(read_level(dir + "0.PL", dir, &level, &err)) << err;
    EXPECT_EQ(expected_replays(level, {"G"}), c.replays);
  }
}

TEST_F(RemoteFiles, DataFileGivesTheGroupsInOrderAndTheCasesARunReplays) {
  write("1.CSE", std::string(26, '\0'));
  write("2.CSE", "");  // empty: the run skips it
  write("0.PL", rtest::data_file({{"Alpha", {"A1", "A2", "A1"}}, {"Beta", {"B1"}}, {"Gamma", {}}},
                                 {{"A1", "1.CSE", 1}, {"A2", "2.CSE", 1}, {"B1", "", 0}}));
  Level level;
  std::string err;
  ASSERT_TRUE(read_level(dir + "0.PL", dir, &level, &err)) << err;
  ASSERT_EQ(level.groups.size(), 3u);
  EXPECT_EQ(level.groups[0].name, "Alpha");
  EXPECT_EQ(level.groups[0].cases, (std::vector<std::string>{"A1", "A2", "A1"}));
  EXPECT_EQ(level.groups[2].name, "Gamma");
  EXPECT_EQ(expected_replays(level, {"Alpha"}), 2) << "A1 twice; A2's recording is empty";
  EXPECT_EQ(expected_replays(level, {"Beta", "Gamma"}), 0);

  // A product level created and never saved: empty.
  write("E.PL", "");
  ASSERT_TRUE(read_level(dir + "E.PL", dir, &level, &err));
  EXPECT_TRUE(level.groups.empty());

  const std::string damaged[] = {
      "{\"format\": \"QUINTARO product level\", \"groups\": [",
      "{\"format\": \"something else\", \"groups\": [], \"cases\": []}",
      "{\"format\": \"QUINTARO product level\", \"groups\": [{\"cases\": []}], \"cases\": []}",
      "{\"format\": \"QUINTARO product level\", \"groups\": [{\"name\": \"" + std::string(41, 'x') +
          "\", \"cases\": []}], \"cases\": []}",
      "{\"format\": \"QUINTARO product level\", \"groups\": [{\"name\": \"G\", \"cases\": [7]}], \"cases\": "
      "[]}",
  };
  for (auto& d : damaged) {
    write("D.PL", d);
    EXPECT_FALSE(read_level(dir + "D.PL", dir, &level, &err)) << d;
  }
}

TEST_F(RemoteFiles, ACaseIsReplayedWhenRecordedUnlessItsBareFileNameNamesAnEmptyFile) {
  // As QUINTARO runs it: the store keeps the bare name of the Recording
  // File, completed with the data directory; only an empty regular file is
  // skipped, anything else broken is replayed and judged CONFIRM_ERROR.
  const std::string long_name = std::string(250, 'L') + ".CSE";
  write("1.CSE", std::string(26, '\0'));
  write("E.CSE", "");
  write(long_name, std::string(26, '\0'));
  ASSERT_EQ(mkdir((dir + "D.CSE").c_str(), 0700), 0);
  struct Expect {
    rtest::Case c;
    bool replayed;
  };
  const Expect kCases[] = {
      {{"there", "1.CSE", 1}, true},
      {{"any non-zero flag", "1.CSE", 65535}, true},
      {{"in another directory", "/elsewhere/1.CSE", 1}, true},
      {{"not recorded", "1.CSE", 0}, false},
      {{"no file named", "", 1}, true},
      {{"a directory", "D.CSE", 1}, true},
      {{"empty", "E.CSE", 1}, false},
      {{"missing", "9.CSE", 1}, true},
      {{"too long a path", long_name, 1}, true},
  };
  std::vector<rtest::Case> cases;
  for (auto& k : kCases) cases.push_back(k.c);
  write("0.PL", rtest::data_file({{"G", {"there"}}}, cases));
  Level level;
  std::string err;
  ASSERT_TRUE(read_level(dir + "0.PL", dir, &level, &err)) << err;
  ASSERT_EQ(level.recorded.size(), std::size(kCases));
  for (auto& k : kCases) EXPECT_EQ(level.recorded[k.c.name], k.replayed) << k.c.name;
}

TEST(Shards, KOfNTakesTheGroupsWhoseIndexIsKMinus1ModuloN) {
  Level level;
  for (const char* g : {"G0", "G1", "G2", "G3", "G4"}) level.groups.push_back({g, {}});
  std::uint32_t k = 0, n = 0;
  ASSERT_TRUE(parse_shard("2/3", &k, &n));
  EXPECT_EQ(shard_groups(level, k, n), (std::vector<std::string>{"G1", "G4"}));
  // Every group in exactly one shard.
  for (int total = 1; total <= 7; ++total) {
    std::map<std::string, int> seen;
    for (int i = 1; i <= total; ++i)
      for (auto& g : shard_groups(level, i, total)) ++seen[g];
    EXPECT_EQ(seen.size(), 5u);
    for (auto& [g, times] : seen) EXPECT_EQ(times, 1) << g << " in " << total << " shards";
  }
  for (const char* bad : {"", "1", "0/2", "3/2", "1/0", "a/b", "1/2x", "-1/2", "1//2", "4294967297/2",
                          "1/4294967296", "18446744073709551617/2", "+1/2", " 1/2", "1/ 2", "1/2 ", "1/+2"})
    EXPECT_FALSE(parse_shard(bad, &k, &n)) << bad;
  // The largest: N of 2^32 - 1, each group in the shard of its own index.
  ASSERT_TRUE(parse_shard("4294967295/4294967295", &k, &n));
  EXPECT_EQ(k, 4294967295u);
  EXPECT_TRUE(shard_groups(level, k, n).empty());
  ASSERT_TRUE(parse_shard("5/4294967295", &k, &n));
  EXPECT_EQ(shard_groups(level, k, n), std::vector<std::string>{"G4"});
}

TEST_F(RemoteFiles, JUnitReportIsAcceptedByAStrictParserAndTheSchema) {
  std::vector<Judged> judged = {
      {rtest::parsed("SUCCEEDED", "Pass <one> & \"two\"", "Alpha"), 1.4, ""},
      {rtest::parsed("FAILED", "Fail one", "Beta"), 0.25, ""},
      {rtest::parsed("SCREEN FAILURE", "Looks wrong", "Beta"), 2, "/data/DIFF/x.png"},
      {rtest::parsed("CONFIRM_ERROR", "No program", "Gamma"), 0, ""},
  };
  std::string xml = junit_xml("Demo - 1.0", {"Alpha", "Beta", "Empty"}, judged, "host");
  std::string err;
  ASSERT_TRUE(write_file_whole(dir + "junit.xml", xml, &err)) << err;
  EXPECT_EQ(rtest::check_junit(dir + "junit.xml", REMOTE_JUNIT_XSD),
            "testsuites Demo - 1.0 tests=4 failures=2 errors=1\n"
            "suite Alpha tests=1 failures=0 errors=0 timestamp=1980-01-02T02:03:55\n"
            "case Alpha / Pass <one> & \"two\" time=1.400 passed\n"
            "suite Beta tests=2 failures=2 errors=0 timestamp=1980-01-02T02:03:55\n"
            "case Beta / Fail one time=0.250 failure FAILED\n"
            "case Beta / Looks wrong time=2.000 failure SCREEN FAILURE attachment /data/DIFF/x.png\n"
            "suite Empty tests=0 failures=0 errors=0 timestamp=-\n"
            "suite Gamma tests=1 failures=0 errors=1 timestamp=1980-01-02T02:03:55\n"
            "case Gamma / No program time=0.000 error CONFIRM_ERROR\n"
            "schema ok\n");
  // Each case's system-out holds its result line and its times.
  EXPECT_NE(xml.find(">  FAILED         Wed Jan 02 02:03:55 1980  Wed Jan 02 02:03:57 1980  Fail one"),
            std::string::npos);
  EXPECT_NE(xml.find("start: Wed Jan 02 02:03:55 1980\nend: Wed Jan 02 02:03:57 1980\n"), std::string::npos);
}

TEST_F(RemoteFiles, AFileIsWrittenWholeOrNotAtAll) {
  std::string err;
  write("report.xml", "old");
  ASSERT_TRUE(write_file_whole(dir + "report.xml", "new contents", &err)) << err;
  std::ifstream in(dir + "report.xml");
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), "new contents");
  size_t n = 0;
  for (auto& e : fs::directory_iterator(dir)) n += e.path().filename() != "report.xml";
  EXPECT_EQ(n, 0u) << "no temporary file left";
  // A directory that does not exist: an error that names the file.
  EXPECT_FALSE(write_file_whole(dir + "no/such/dir/r.xml", "x", &err));
  EXPECT_NE(err.find("r.xml"), std::string::npos) << err;
}

// The report's path is checked before a run as write_file_whole will use
// it, and the check changes nothing that is there.
TEST_F(RemoteFiles, AnOutputPathIsCheckedWithoutChangingWhatIsThere) {
  std::string err;
  write("report.xml", "the last report");
  ASSERT_TRUE(check_output_path(dir + "report.xml", &err)) << err;
  ASSERT_TRUE(check_output_path(dir + "new.xml", &err)) << err;
  std::ifstream in(dir + "report.xml");
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), "the last report");
  size_t n = 0;
  for (auto& e : fs::directory_iterator(dir)) n += e.path().filename() != "report.xml";
  EXPECT_EQ(n, 0u) << "no file made or left";
  write("file", "x");
  ASSERT_EQ(mkdir((dir + "sub").c_str(), 0700), 0);
  const struct {
    std::string path, why;
  } bad[] = {
      {dir + "no/r.xml", dir + "no/r.xml: its directory " + dir + "no does not exist"},
      {dir + "file/r.xml", dir + "file/r.xml: " + dir + "file is not a directory"},
      {dir + "sub", dir + "sub: Is a directory"},
      {dir + "sub/", dir + "sub/: names a directory, not a file"},
      // The rename would put a regular file in a device's place.
      {"/dev/null", "/dev/null: not a regular file"},
      {"", "an empty path"},
  };
  for (auto& b : bad) {
    EXPECT_FALSE(check_output_path(b.path, &err)) << b.path;
    EXPECT_EQ(err, b.why);
  }
  struct stat st {};
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(RemoteFiles, TheScreenFailurePictureIsTheNewestOfThatCase) {
  ASSERT_EQ(mkdir((dir + "DIFF").c_str(), 0700), 0);
  long now = long(time(nullptr));
  write("DIFF/20261224-101010_Beta_Looks_wrong.png", "a");
  write("DIFF/20261224-101011_Beta_Other_case.png", "b");
  write("DIFF/20261224-101012_Beta_Looks_wrong.txt", "c");
  EXPECT_EQ(find_failure_picture(dir + "DIFF", "Beta", "Looks wrong", now),
            dir + "DIFF/20261224-101010_Beta_Looks_wrong.png");
  EXPECT_EQ(find_failure_picture(dir + "DIFF", "Beta", "Looks wrong", now + 100), "") << "older than the run";
  EXPECT_EQ(find_failure_picture(dir + "DIFF", "Alpha", "Looks wrong", now), "");
  EXPECT_EQ(find_failure_picture(dir + "NODIR", "Beta", "Looks wrong", now), "");
  // Whatever replaced the blank in the file name.
  ASSERT_EQ(mkdir((dir + "DIFF2").c_str(), 0700), 0);
  write("DIFF2/Beta-Looks-wrong-20261224.PNG", "d");
  EXPECT_EQ(find_failure_picture(dir + "DIFF2", "Beta", "Looks wrong", now),
            dir + "DIFF2/Beta-Looks-wrong-20261224.PNG");
}

TEST(ExitCodes, FromWhatWasJudged) {
  EXPECT_EQ(exit_code_for({}), kExitNothing);
  EXPECT_EQ(exit_code_for({{rtest::parsed("SUCCEEDED", "a", "g"), 0, ""}}), kExitPassed);
  for (const char* s : {"FAILED", "SCREEN FAILURE", "CONFIRM_ERROR"})
    EXPECT_EQ(
        exit_code_for({{rtest::parsed("SUCCEEDED", "a", "g"), 0, ""}, {rtest::parsed(s, "b", "g"), 0, ""}}),
        kExitFailed)
        << s;
}

}  // namespace
