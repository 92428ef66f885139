// Remote control across real processes on the test's private headless
// desktop: a `quintaro` in hide mode, the test process calling the RMT_*
// exports as any client does, and `qroremote` processes.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "app_fixture.h"
#include "remote_test_util.h"
#include "klvhooks.h"

namespace {

using rtest::Client;

// Pointer moves `gap_ms` apart: a replay of n events lasts about
// (n - 2) * (gap_ms - 25) ms (the first record is never delivered).
std::string moves(int n, int gap_ms) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    QMSG m{0, WM_MOUSEMOVE, 0, 0, ULONG(1000 + i * gap_ms), POINTL{100 + i, 100}};
    QROREC r;
    qroRecEncode(&m, &r);
    out.append(reinterpret_cast<const char*>(r.ab), sizeof r.ab);
  }
  return out;
}

class RemoteProcess : public apptest::AppTest {
 protected:
  HAB me = 0;
  Child quintaro;

  void SetUp() override {
    AppTest::SetUp();
    write("1.CSE", moves(4, 50));
    write("2.CSE", moves(4, 50));
    write("3.CSE", moves(4, 50));
    write("4.CSE", moves(10, 250));  // about 1.8 s
    write("QUINTARO.PL", rtest::pl_list({{"Demo", "1.0", "0.PL"}, {"Other", "2.0", "5.PL"}}));
    write("5.PL", "");
    write("0.PL", rtest::data_file({{"Alpha", {"Pass one", "Pass two"}},
                                    {"Beta", {"Fail one"}},
                                    {"Slow", {"Slow one"}},
                                    {"Nothing", {"Not recorded"}}},
                                   {{"Pass one", "1.CSE", 1, 271, "OKAYEXIT"},
                                    {"Pass two", "3.CSE", 1, 271, "OKAYEXIT"},
                                    {"Fail one", "2.CSE", 1, 271, "NOGOEXIT"},
                                    {"Slow one", "4.CSE", 1, 271, "OKAYEXIT"},
                                    {"Not recorded", "", 0}}));
    me = WinInitialize(0);
    ASSERT_NE(me, 0u);
    // In hide mode the start opens the first listed product level.
    quintaro = start_quintaro({"h"});
    Client status(root, {"status", "--wait", "30"});
    ASSERT_EQ(status.wait(), 0) << status.err();
  }

  void TearDown() override {
    if (quintaro.pid > 0) {
      WinPostMsg(RMT_QUERYNOTIFYWINDOW(), WM_CLOSE, 0, 0);
      EXPECT_EQ(wait_quintaro(quintaro, 20000), 1) << child_stderr(quintaro);
    }
    if (me) WinTerminate(me);
    AppTest::TearDown();
  }

  // The result lines of the log, "group / case STATUS", in order.
  std::vector<std::string> results() {
    std::vector<std::string> out;
    std::istringstream in(read("QUINTARO.LOG"));
    for (std::string l; std::getline(in, l);) {
      qroremote::ResultLine r;
      if (qroremote::parse_result_line(l, &r)) out.push_back(r.group + " / " + r.case_name + " " + r.status);
    }
    return out;
  }
  bool wait_results(size_t n, int timeout_ms = 20000) {
    for (int w = 0; w < timeout_ms; w += 10) {
      if (results().size() >= n) return true;
      usleep(10000);
    }
    return false;
  }
  // The return value once it reads `want` (the main window sets it in its own time).
  USHORT wait_rv(USHORT want, int timeout_ms = 5000) {
    USHORT rv = RMT_QUERYRETURNVALUE();
    for (int w = 0; w < timeout_ms && rv != want; w += 5) {
      usleep(5000);
      rv = RMT_QUERYRETURNVALUE();
    }
    return rv;
  }
};

// The complete remote run of the remote-control interface: hide mode, open,
// select one case, run the selection once; the client wakes when the case
// is judged and reads 0, or 6 for a case that fails.
TEST_F(RemoteProcess, ARemoteRunOfOneCaseReturns0OrForAFailingCase6) {
  EXPECT_EQ(RMT_SETHIDEMODE(1), 0);
  EXPECT_EQ(RMT_QUERYRETURNVALUE(), 0);
  EXPECT_EQ(RMT_OPENPRODUCTLEVEL("Demo", "1.0"), 0);
  EXPECT_EQ(RMT_SELECTCASE("Alpha", "Pass one", 1), 0);
  EXPECT_EQ(RMT_RUNSELECTEDCASES(0), 0);
  EXPECT_EQ(results(), std::vector<std::string>{"Alpha / Pass one SUCCEEDED"});
  EXPECT_EQ(RMT_RUNCASE("Beta", "Fail one", 0), 6);
  EXPECT_EQ(results().back(), "Beta / Fail one FAILED");
  // A group run: every case of it.
  EXPECT_EQ(RMT_RUNGROUP("Alpha", 0), 0);
  EXPECT_EQ(results().size(), 4u);
}

TEST_F(RemoteProcess, ExitCodesTellPassFailUsageTimeOutNothingJudgedAndNoQuintaro) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* says;  // in its standard error or output
  } cases[] = {
      // Before anything is selected: Run Once has nothing to run, and says so.
      {{"run"}, 4, "nothing to run"},
      {{"ci", "Demo", "1.0", "Alpha"}, 0, "2 judged: 2 SUCCEEDED, 0 FAILED"},
      {{"ci", "Demo", "1.0", "Alpha", "Beta"}, 1, "3 judged: 2 SUCCEEDED, 1 FAILED"},
      {{"ci", "Demo", "9.9"}, 4, "product level \"Demo - 9.9\" is not listed in"},
      {{"ci", "Demo", "1.0", "Gamma"}, 4, "group \"Gamma\" is not in Demo - 1.0"},
      {{"ci", "Demo", "1.0", "Nothing"}, 5, "nothing was judged"},
      {{"ci", "Demo", "1.0", "Slow", "--timeout", "0.5"}, 2, "no answer within the time limit"},
      {{"ci", "Demo"}, 4, "level is required"},
      {{"ci", "Demo", "1.0", "--shard", "3/2"}, 4, "bad shard"},
      {{"launch"}, 4, ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 3 ? c.args[3] : ""));
    Client client(root, c.args);
    EXPECT_EQ(client.wait(), c.code) << client.out() << client.err();
    EXPECT_NE((client.out() + client.err()).find(c.says), std::string::npos) << client.out() << client.err();
    // The time-out left a replay running: let it end before the next.
    if (c.code == 2) {
      ASSERT_TRUE(wait_results(results().size() + 1));
    }
  }
  // Another desktop has no QUINTARO: 3, naming the desktop and the data directory.
  Client lonely(root, {"ci", "Demo", "1.0"}, {"QUINTARO_DESKTOP=nobody-" + std::to_string(getpid())});
  EXPECT_EQ(lonely.wait(), 3);
  EXPECT_NE(lonely.err().find("no QUINTARO on headless desktop nobody-"), std::string::npos) << lonely.err();
  EXPECT_NE(lonely.err().find("data directory " + dir), std::string::npos) << lonely.err();
}

TEST_F(RemoteProcess, ProgressLinesCountTheJudgedCasesAsTheyAppear) {
  Client client(root, {"ci", "Demo", "1.0", "Alpha", "Beta"});
  EXPECT_EQ(client.wait(), 1);
  std::string out = client.out();
  EXPECT_NE(out.find("[1/3] Alpha / Pass one SUCCEEDED "), std::string::npos) << out;
  EXPECT_NE(out.find("[2/3] Alpha / Pass two SUCCEEDED "), std::string::npos) << out;
  EXPECT_NE(out.find("[3/3] Beta / Fail one FAILED "), std::string::npos) << out;
  // Then the result lines the run added, as the log holds them.
  EXPECT_NE(out.find("Result lines of this run"), std::string::npos) << out;
  EXPECT_NE(out.find("  FAILED         "), std::string::npos) << out;
}

TEST_F(RemoteProcess, ASelectionDuringAReplayIsAppliedAfterItWith2OnTheWay) {
  Client run(root, {"ci", "Demo", "1.0", "Slow"});
  ASSERT_TRUE(run.wait_for_output("running 1 group(s)"));
  usleep(400 * 1000);  // the replay is under way
  // A group that does not exist: its selection sets 5 only once it is applied.
  RMT_SELECTGROUP("No such group", 1);
  EXPECT_EQ(wait_rv(2), 2) << "refused while the replay runs";
  EXPECT_TRUE(results().empty());
  EXPECT_EQ(wait_rv(5, 10000), 5) << "applied once the replay has ended";
  EXPECT_EQ(results(), std::vector<std::string>{"Slow / Slow one SUCCEEDED"});
  EXPECT_EQ(run.wait(), 0) << run.err();
}

TEST_F(RemoteProcess, ARunCommandDuringAReplayIsDroppedWith2AndAKilledClientBlocksNobody) {
  // A client that starts a run and is killed while it waits.
  Client first(root, {"ci", "Demo", "1.0", "Slow"});
  ASSERT_TRUE(first.wait_for_output("running 1 group(s)"));
  usleep(300 * 1000);
  first.kill();
  // Its run goes on; another client's run command is refused at once.
  Client second(root, {"run-all"});
  EXPECT_EQ(second.wait(5000), 3) << second.out() << second.err();
  EXPECT_NE(second.err().find("busy"), std::string::npos) << second.err();
  EXPECT_EQ(RMT_QUERYRETURNVALUE(), 2);
  ASSERT_TRUE(wait_results(1));
  // The killed client's semaphore went with it: the next client runs.
  Client third(root, {"ci", "Demo", "1.0", "Alpha"});
  EXPECT_EQ(third.wait(), 0) << third.out() << third.err();
  EXPECT_EQ(results(), (std::vector<std::string>{"Slow / Slow one SUCCEEDED", "Alpha / Pass one SUCCEEDED",
                                                 "Alpha / Pass two SUCCEEDED"}))
      << "the dropped command replayed nothing";
}

TEST_F(RemoteProcess, ASecondClientWhileOneWaitsGets3) {
  Client first(root, {"ci", "Demo", "1.0", "Slow"});
  ASSERT_TRUE(first.wait_for_output("running 1 group(s)"));
  Client second(root, {"ci", "Demo", "1.0", "Alpha"});
  EXPECT_EQ(second.wait(5000), 3);
  EXPECT_NE(second.err().find("another client's request is outstanding"), std::string::npos) << second.err();
  EXPECT_EQ(first.wait(), 0) << first.err();
  EXPECT_EQ(results(), std::vector<std::string>{"Slow / Slow one SUCCEEDED"});
}

TEST_F(RemoteProcess, ARunLongerThanOneWaitIsWaitedForToItsEnd) {
  // One wait on the semaphore lasts 100 ms here; the replay about 1.8 s.
  Client client(root, {"--wait-slice", "100", "ci", "Demo", "1.0", "Slow"});
  EXPECT_EQ(client.wait(), 0) << client.out() << client.err();
  EXPECT_NE(client.out().find("[1/1] Slow / Slow one SUCCEEDED"), std::string::npos) << client.out();
}

TEST_F(RemoteProcess, ShardsOneAndTwoOfTwoReplayEachGroupOnce) {
  Client one(root, {"ci", "Demo", "1.0", "--shard", "1/2", "--junit", root + "one.xml"});
  EXPECT_EQ(one.wait(), 0) << one.out() << one.err();  // Alpha and Slow
  Client two(root, {"ci", "Demo", "1.0", "--junit", root + "two.xml"},
             {"CI_NODE_INDEX=2", "CI_NODE_TOTAL=2"});
  EXPECT_EQ(two.wait(), 1) << two.out() << two.err();  // Beta and Nothing
  std::map<std::string, int> groups;
  for (auto& r : results()) ++groups[r.substr(0, r.find(" / "))];
  EXPECT_EQ(groups, (std::map<std::string, int>{{"Alpha", 2}, {"Beta", 1}, {"Slow", 1}}));
  EXPECT_EQ(rtest::check_junit(root + "one.xml", REMOTE_JUNIT_XSD).substr(0, 45),
            "testsuites Demo - 1.0 tests=3 failures=0 erro");
  std::string report = rtest::check_junit(root + "two.xml", REMOTE_JUNIT_XSD);
  EXPECT_NE(report.find("case Beta / Fail one time="), std::string::npos) << report;
  EXPECT_NE(report.find("suite Nothing tests=0"), std::string::npos) << report;
  EXPECT_NE(report.find("schema ok"), std::string::npos) << report;
}

// A client that skips the exports and posts commands outside their table
// to the main window itself, waiting on the completion semaphore by the
// exports' protocol: each is refused with 5 and released at once, far
// within the client's time limit, and QUINTARO does none of them.
TEST_F(RemoteProcess, ACommandOutsideTheTablePostedToTheMainWindowIsRefusedWith5AtOnce) {
  HWND client = RMT_QUERYREADYWINDOW(nullptr);
  ASSERT_NE(client, 0u);
  // A save would write the data file again, Quit and Save and Quit would
  // end the program.
  ASSERT_EQ(std::remove(path("0.PL").c_str()), 0);
  constexpr long kTimeoutMs = 10000;
  struct Case {
    unsigned long mp1;
    const char* what;
  } cases[] = {{5005, "Save"},          {5006, "Quit"},
               {5007, "Save and Quit"}, {5031, "the end of a recording"},
               {0, "no command"},       {0x13A90000, "Run Once in the high word"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HSYSSEM sem = nullptr;
    ASSERT_EQ(DosCreateSem(CSEM_PUBLIC, &sem, RMT_SEMNAME), 0);
    DosSemSet(sem);
    RMT_SETRETURNVALUE(RMT_RC_ACCEPTED);
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(WinPostMsg(client, RMT_COMMAND, MPARAM(c.mp1), 0));
    EXPECT_EQ(DosSemWait(sem, kTimeoutMs), 0) << "released";
    long waited =
        long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                 .count());
    EXPECT_LT(waited, kTimeoutMs / 4);
    EXPECT_EQ(RMT_QUERYRETURNVALUE(), RMT_RC_NOTFOUND);
    DosCloseSem(sem);
  }
  EXPECT_FALSE(exists("0.PL")) << "not saved";
  EXPECT_EQ(waitpid(quintaro.pid, nullptr, WNOHANG), 0) << "still running";
  // And it takes the next request of the table as ever.
  EXPECT_EQ(RMT_SETLOGGINGON(0), 0);
  EXPECT_EQ(RMT_QUERYRETURNVALUE(), 0);
  Client status(root, {"status"});
  EXPECT_EQ(status.wait(), 0) << status.err();
}

}  // namespace
