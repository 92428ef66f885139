// qroremote: drives a running QUINTARO from the command line, for CI jobs
// and scripts. Each subcommand is one or a few remote requests; `ci` does a
// whole unattended run and judges it from the results log.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "client.h"
#include "results.h"

using namespace qroremote;

namespace {

constexpr const char* kExitCodes =
    "Exit codes:\n"
    "  0  every judged case SUCCEEDED (other subcommands: the request was done)\n"
    "  1  a judged case did not succeed (FAILED, SCREEN FAILURE, CONFIRM_ERROR)\n"
    "  2  interrupted (Ctrl-C, the stop-run hotkey) or the time limit passed\n"
    "  3  no QUINTARO on this display, or it is busy (a recording, a replay, another client)\n"
    "  4  usage error: bad arguments, unknown product level, group or case, or a product-level\n"
    "     list or data file that QUINTARO cannot read (checked before QUINTARO is asked anything)\n"
    "  5  nothing was judged (no recorded case in the groups run, or logging is off)";

struct Options {
  std::string data_dir;  // "" or ending in '/'
  double timeout_s = 3600;
  bool quiet = false;
  long slice_ms = 200;  // one wait on the semaphore, between looks at the log
};

Options g_opt;

long now_ms() {
  using namespace std::chrono;
  return long(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

long timeout_ms() { return g_opt.timeout_s < 0 ? -1 : long(g_opt.timeout_s * 1000); }

std::string where() {
  return desktop_name() + ", data directory " +
         (g_opt.data_dir.empty() ? "./ (QUINTARO unset)" : g_opt.data_dir);
}

int fail(int code, const std::string& text) {
  std::fprintf(stderr, "qroremote: %s\n", text.c_str());
  return code;
}

void note(const std::string& text) {
  if (!g_opt.quiet) std::printf("qroremote: %s\n", text.c_str());
  std::fflush(stdout);
}

int connect_or_fail(App* app) {
  if (connect(app, 0)) return 0;
  return fail(kExitUnreachable, "no QUINTARO on " + where());
}

// The exit code for a waiting request that has ended, from how it ended and
// the return value then.
int code_for(Wait w, const char* what) {
  switch (w) {
    case Wait::kDone:
      break;
    case Wait::kTimedOut:
      return fail(kExitInterrupted, std::string(what) + ": no answer within the time limit (--timeout)");
    case Wait::kInterrupted:
      return fail(kExitInterrupted, std::string(what) + ": interrupted");
    case Wait::kGone:
      return fail(kExitUnreachable, std::string(what) + ": QUINTARO ended on " + where());
    case Wait::kNoSem:
      return fail(kExitUnreachable, std::string(what) + ": busy: another client's request is outstanding");
    case Wait::kPostFailed:
      return fail(kExitUnreachable,
                  std::string(what) + ": the request could not be posted to QUINTARO on " + where());
  }
  switch (RMT_QUERYRETURNVALUE()) {
    case RMT_RC_ACCEPTED:
      return kExitPassed;
    case RMT_RC_BUSY:
      return fail(kExitUnreachable, std::string(what) + ": QUINTARO is busy (recording or replaying)");
    case RMT_RC_NOTFOUND:
      return fail(kExitUsage, std::string(what) + ": not found or not allowed");
    case RMT_RC_FAILED:
      return kExitFailed;
    case RMT_RC_REFUSED:
      return fail(kExitUsage,
                  std::string(what) +
                      ": QUINTARO refused the product level's data file: the level is open, empty "
                      "and read-only (QUINTARO's standard error and debug trace say why)");
    default:
      return fail(kExitUnreachable,
                  std::string(what) + ": return value " + std::to_string(RMT_QUERYRETURNVALUE()));
  }
}

// ---- watching a run ---------------------------------------------------------------

struct RunReport {
  std::vector<Judged> judged;
  bool aborted = false;
  Wait wait = Wait::kDone;
  std::vector<std::string> lines;  // every result and abort line the run added
};

// Gives a run command and follows the results log while it runs: one
// progress line per result line as it appears.
RunReport watch_run(const App& app, USHORT cmd, int expected) {
  RunReport r;
  LogTail tail(in_dir(g_opt.data_dir, "QUINTARO.LOG"));
  tail.skip_to_end();
  long start = now_ms(), last = start;
  time_t wall_start = time(nullptr);
  auto take = [&] {
    for (const std::string& l : tail.read_new()) {
      ResultLine line;
      if (is_abort_line(l)) {
        r.aborted = true;
        r.lines.push_back(l);
        continue;
      }
      if (!parse_result_line(l, &line)) continue;
      long t = now_ms();
      Judged j{line, double(t - last) / 1000.0, ""};
      last = t;
      if (line.status == "SCREEN FAILURE")
        j.attachment = find_failure_picture(in_dir(g_opt.data_dir, "DIFF"), line.group, line.case_name,
                                            long(wall_start));
      r.judged.push_back(j);
      r.lines.push_back(l);
      std::string total = expected > 0 ? std::to_string(expected) : "?";
      std::printf("[%zu/%s] %s / %s %s %.1f s\n", r.judged.size(), total.c_str(), line.group.c_str(),
                  line.case_name.c_str(), line.status.c_str(), j.seconds);
      if (!j.attachment.empty()) std::printf("       picture: %s\n", j.attachment.c_str());
      std::fflush(stdout);
    }
    return true;
  };
  r.wait = command(app, cmd, 0, timeout_ms(), take, g_opt.slice_ms);
  take();
  return r;
}

// The exit code of a watched run; prints what the run added to the log.
int judge_run(const RunReport& r, const std::string& junit, const std::string& name,
              const std::vector<std::string>& groups) {
  if (!r.lines.empty()) {
    std::printf("\nResult lines of this run (%s):\n", in_dir(g_opt.data_dir, "QUINTARO.LOG").c_str());
    for (const auto& l : r.lines) std::printf("%s\n", l.c_str());
  }
  int counts[4] = {};
  for (const auto& j : r.judged)
    counts[j.line.status == "SUCCEEDED"        ? 0
           : j.line.status == "FAILED"         ? 1
           : j.line.status == "SCREEN FAILURE" ? 2
                                               : 3]++;
  std::printf("\nqroremote: %zu judged: %d SUCCEEDED, %d FAILED, %d SCREEN FAILURE, %d CONFIRM_ERROR\n",
              r.judged.size(), counts[0], counts[1], counts[2], counts[3]);
  std::fflush(stdout);
  if (!junit.empty()) {
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    std::string err;
    if (!write_file_whole(junit, junit_xml(name, groups, r.judged, host), &err))
      return fail(kExitUsage, "cannot write the JUnit report: " + err);
  }
  if (r.wait == Wait::kDone && RMT_QUERYRETURNVALUE() == RMT_RC_BUSY && r.judged.empty())
    return fail(kExitUnreachable, "QUINTARO is busy (recording or replaying): the run was not started");
  if (r.wait == Wait::kDone && RMT_QUERYRETURNVALUE() == RMT_RC_NOTFOUND && r.judged.empty())
    return fail(kExitUsage,
                "nothing to run: no list with a selection had the keyboard focus in QUINTARO (on X: keep "
                "the pointer off other programs' windows when a run starts)");
  if (r.wait != Wait::kDone) return code_for(r.wait, "run");
  if (r.aborted) return fail(kExitInterrupted, "the run was stopped with the stop-run hotkey");
  int code = exit_code_for(r.judged);
  if (code == kExitNothing)
    fail(code, "nothing was judged (no recorded case in what was run, or logging is off)");
  return code;
}

// ---- the subcommands -----------------------------------------------------------

int do_status(double wait_s) {
  App app;
  if (!connect(&app, long(wait_s * 1000))) return fail(kExitUnreachable, "no QUINTARO on " + where());
  char title[81] = "";
  WinQueryWindowText(app.frame, sizeof title, title);
  std::printf("QUINTARO on %s: \"%s\", main window %s, return value %u\n", where().c_str(), title,
              frame_visible(app) ? "shown" : "hidden (hide mode or a run)", RMT_QUERYRETURNVALUE());
  return kExitPassed;
}

int do_hide(const std::string& state) {
  App app;
  if (int rc = connect_or_fail(&app)) return rc;
  return code_for(command(app, RMT_CMD_HIDEMODE, state == "on" ? 1 : 0, timeout_ms()), "hide mode");
}

int do_logging() {
  App app;
  if (int rc = connect_or_fail(&app)) return rc;
  return code_for(command(app, RMT_CMD_LOGGING, 0, timeout_ms()), "logging");
}

// Checks that product / level is listed: in hide mode QUINTARO opens the
// first listed one when the named one is missing.
int check_level(const std::string& product, const std::string& level, PLEntry* entry) {
  std::vector<PLEntry> list;
  std::string err, file = in_dir(g_opt.data_dir, "QUINTARO.PL");
  if (!read_pl_list(file, &list, &err)) return fail(kExitUsage, "cannot read the product-level list: " + err);
  int i = find_level(list, product, level);
  if (i < 0)
    return fail(kExitUsage, "product level \"" + product + " - " + level + "\" is not listed in " + file);
  *entry = list[size_t(i)];
  return 0;
}

// Reads a listed product level's data file with the store's own reader. A
// damaged one is refused (4) before QUINTARO is asked anything: QUINTARO
// would open it empty, so that a run would judge nothing and a Save would
// write over it. One that does not exist is refused too unless missing_ok.
int read_data_file(const PLEntry& entry, bool missing_ok, Level* level) {
  std::string err;
  bool missing = false;
  if (read_level(in_dir(g_opt.data_dir, entry.file), g_opt.data_dir, level, &err, &missing)) return 0;
  if (missing && missing_ok) return 0;
  return fail(kExitUsage, "cannot read the product level's data file: " + err);
}

int do_open(const std::string& product, const std::string& levelname) {
  PLEntry entry;
  if (int rc = check_level(product, levelname, &entry)) return rc;
  // A level created and never saved may have no data file yet: QUINTARO
  // opens it empty, as it always did.
  Level level;
  if (int rc = read_data_file(entry, true, &level)) return rc;
  App app;
  if (int rc = connect_or_fail(&app)) return rc;
  return code_for(open_level(app, product, levelname, timeout_ms()), "open");
}

int do_select(const std::string& group, const std::string* case_name, bool deselect) {
  App app;
  if (int rc = connect_or_fail(&app)) return rc;
  USHORT rv = case_name ? RMT_SELECTCASE(group.c_str(), case_name->c_str(), deselect ? 0 : 1)
                        : RMT_SELECTGROUP(group.c_str(), deselect ? 0 : 1);
  if (rv == RMT_RC_POSTFAILED)
    return fail(kExitUnreachable, "the request could not be posted to QUINTARO on " + where());
  return kExitPassed;
}

int do_run(USHORT cmd, const std::string& junit) {
  App app;
  if (int rc = connect_or_fail(&app)) return rc;
  if (frame_visible(app))
    note("the main window is shown: outside hide mode a once run never answers; waiting for the time limit");
  RunReport r = watch_run(app, cmd, 0);
  return judge_run(r, junit, "QUINTARO", {});
}

int do_record(const std::string& group, const std::string& case_name, double stop_after_s) {
  // Record takes the first selected case of the group: every other case the
  // saved product levels list there is deselected first. Which level is open
  // is QUINTARO's to know, so every listed one is read, and before QUINTARO
  // is asked anything, so that a damaged list or data file is refused (4)
  // with hide mode as it was. No list, or a level without its data file,
  // has no case to deselect.
  std::vector<std::string> others;
  {
    std::vector<PLEntry> list;
    std::string err;
    bool missing = false;
    if (!read_pl_list(in_dir(g_opt.data_dir, "QUINTARO.PL"), &list, &err, &missing) && !missing)
      return fail(kExitUsage, "cannot read the product-level list: " + err);
    for (const auto& e : list) {
      Level level;
      if (int rc = read_data_file(e, true, &level)) return rc;
      for (const auto& g : level.groups)
        if (g.name == group)
          for (const auto& c : g.cases)
            if (c != case_name) others.push_back(c);
    }
  }
  App app;
  if (int rc = connect_or_fail(&app)) return rc;
  long limit = timeout_ms();
  // The end of a recording shows the main window again, but only outside
  // hide mode: so the recording runs with hide mode off, and its end is
  // seen as the main window coming back.
  bool was_hidden = !frame_visible(app);
  if (was_hidden) {
    if (int rc = code_for(command(app, RMT_CMD_HIDEMODE, 0, limit), "hide mode off")) return rc;
  }
  for (const auto& c : others) RMT_SELECTCASE(group.c_str(), c.c_str(), 0);
  RMT_SELECTCASE(group.c_str(), case_name.c_str(), 1);
  if (!post_command(app, RMT_CMD_RECORD, 0))
    return fail(kExitUnreachable, "the request could not be posted to QUINTARO on " + where());
  long start = now_ms();
  while (frame_visible(app)) {
    USHORT rv = RMT_QUERYRETURNVALUE();
    if (rv == RMT_RC_NOTFOUND)
      return fail(kExitUsage, "record: case \"" + group + " / " + case_name + "\" not found");
    if (rv == RMT_RC_BUSY) return fail(kExitUnreachable, "record: QUINTARO is busy (recording or replaying)");
    if (now_ms() - start > 10000) return fail(kExitUsage, "record: the recording did not start");
    if (interrupted()) return fail(kExitInterrupted, "record: interrupted");
    usleep(50 * 1000);
  }
  note("recording " + group + " / " + case_name + " on " + where() +
       (stop_after_s >= 0 ? "" : "; the stop-record key ends it"));
  bool stopped = false;
  while (!frame_visible(app)) {
    long elapsed = now_ms() - start;
    if (!alive(app)) return fail(kExitUnreachable, "record: QUINTARO ended");
    if (!stopped && stop_after_s >= 0 && elapsed >= long(stop_after_s * 1000)) {
      JHKDLL_EXITRECORD();
      stopped = true;
    }
    if (interrupted() && !stopped) {
      JHKDLL_EXITRECORD();
      stopped = true;
    }
    if (limit >= 0 && elapsed > limit)
      return fail(kExitInterrupted, "record: the recording did not end within the time limit");
    usleep(50 * 1000);
  }
  if (was_hidden) {
    if (int rc = code_for(command(app, RMT_CMD_HIDEMODE, 1, limit), "hide mode on")) return rc;
  }
  note("recorded " + group + " / " + case_name);
  return interrupted() ? kExitInterrupted : kExitPassed;
}

int do_return_value() {
  App app;
  if (int rc = connect_or_fail(&app)) return rc;
  std::printf("%u\n", RMT_QUERYRETURNVALUE());
  return kExitPassed;
}

int do_ci(const std::string& product, const std::string& levelname, const std::vector<std::string>& named,
          const std::string& shard, const std::string& junit) {
  PLEntry entry;
  if (int rc = check_level(product, levelname, &entry)) return rc;
  Level level;
  if (int rc = read_data_file(entry, false, &level)) return rc;
  std::vector<std::string> groups;
  for (const auto& g : named) {
    bool known = false;
    for (const auto& lg : level.groups) known |= lg.name == g;
    if (!known) return fail(kExitUsage, "group \"" + g + "\" is not in " + product + " - " + levelname);
    groups.push_back(g);
  }
  bool all = groups.empty();
  if (all)
    for (const auto& lg : level.groups) groups.push_back(lg.name);
  // The shard: --shard, else the CI engine's node index (from 1) and total.
  int k = 1, n = 1;
  std::string shard_text = shard;
  if (shard_text.empty()) {
    const char* idx = std::getenv("CI_NODE_INDEX");
    const char* tot = std::getenv("CI_NODE_TOTAL");
    if (idx && tot && *idx && *tot) shard_text = std::string(idx) + "/" + tot;
  }
  if (!shard_text.empty()) {
    if (!parse_shard(shard_text, &k, &n))
      return fail(kExitUsage, "bad shard \"" + shard_text + "\" (K/N with 1 <= K <= N)");
    std::vector<std::string> in_shard = shard_groups(level, k, n), kept;
    for (const auto& g : groups)
      for (const auto& s : in_shard)
        if (g == s) kept.push_back(g);
    groups = kept;
    all = all && n == 1;
    note("shard " + std::to_string(k) + "/" + std::to_string(n) + ": " + std::to_string(groups.size()) +
         " group(s)");
  }
  App app;
  if (int rc = connect_or_fail(&app)) return rc;
  note("QUINTARO on " + where());
  if (int rc = code_for(command(app, RMT_CMD_HIDEMODE, 1, 60000), "hide mode on")) return rc;
  // Opening the product level that is open already would only ask, in a box
  // nobody answers in hide mode, whether to save what changed since (cases
  // recorded in this session): it stays open instead.
  char title[81] = "";
  WinQueryWindowText(app.frame, sizeof title, title);
  if (std::string(title) == "QUINTARO ! - " + product + " - " + levelname) {
    note(product + " - " + levelname + " is open");
  } else {
    if (int rc = code_for(open_level(app, product, levelname, timeout_ms()), "open")) return rc;
    note("opened " + product + " - " + levelname);
  }
  if (groups.empty()) {
    if (!junit.empty()) judge_run(RunReport{}, junit, product + " - " + levelname, {});
    return fail(kExitNothing, "nothing to run: no group in this shard");
  }
  // Exactly the groups to run are selected, whatever an earlier client left.
  if (!all)
    for (const auto& lg : level.groups) {
      bool wanted = false;
      for (const auto& g : groups) wanted |= g == lg.name;
      RMT_SELECTGROUP(lg.name.c_str(), wanted ? 1 : 0);
    }
  int expected = expected_replays(level, groups);
  note("running " + std::to_string(groups.size()) + " group(s), " + std::to_string(expected) +
       " recorded case(s)");
  RunReport r = watch_run(app, all ? RMT_CMD_RUNALLGROUPS : RMT_CMD_RUN, expected);
  return judge_run(r, junit, product + " - " + levelname, groups);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"qroremote: drive a running QUINTARO on this display (remote control through KLVHOOKS)."};
  app.footer(std::string(kExitCodes) +
             "\n\nQUINTARO is found on the desktop of $DISPLAY (x11), else of $QUINTARO_DESKTOP (headless);"
             "\nthe data directory is $QUINTARO unless --data-dir is given.");
  app.require_subcommand(1);
  app.fallthrough();
  std::string data_dir_opt;
  bool have_data_dir = false;
  app.add_option("--data-dir", data_dir_opt,
                 "QUINTARO's data directory (default: $QUINTARO, else the current one)")
      ->each([&](const std::string&) { have_data_dir = true; });
  app.add_option("--timeout", g_opt.timeout_s, "longest wait for one request, in seconds (negative: none)")
      ->capture_default_str();
  app.add_flag("-q,--quiet", g_opt.quiet, "no notes, only progress and result lines");
  // For tests: the length of one wait on the semaphore while a run goes on.
  app.add_option("--wait-slice", g_opt.slice_ms)->group("")->check(CLI::Range(1L, 600000L));

  std::function<int()> action;
  auto footer = [](CLI::App* s) {
    s->footer(kExitCodes);
    return s;
  };

  double wait_s = 0;
  auto* status = footer(app.add_subcommand("status", "tell whether QUINTARO runs on this display"));
  status->add_option("--wait", wait_s, "wait this many seconds for QUINTARO to come up");
  status->callback([&] { action = [&] { return do_status(wait_s); }; });

  std::string hide_state;
  auto* hide = footer(app.add_subcommand("hide", "switch hide mode on or off"));
  hide->add_option("state", hide_state, "on or off")->required()->check(CLI::IsMember({"on", "off"}));
  hide->callback([&] { action = [&] { return do_hide(hide_state); }; });

  auto* logging =
      footer(app.add_subcommand("logging", "switch the results log (toggles: twice leaves it as it was)"));
  logging->callback([&] { action = [&] { return do_logging(); }; });

  std::string product, levelname;
  auto* open = footer(app.add_subcommand("open", "open a product level (in hide mode without a dialog)"));
  open->add_option("product", product, "product name")->required();
  open->add_option("level", levelname, "level")->required();
  open->callback([&] { action = [&] { return do_open(product, levelname); }; });

  std::string group, case_name;
  bool deselect = false;
  auto* sg = footer(app.add_subcommand("select-group", "select (or deselect) a group in the groups list"));
  sg->add_option("group", group, "group name")->required();
  sg->add_flag("--deselect", deselect, "deselect instead");
  sg->callback([&] { action = [&] { return do_select(group, nullptr, deselect); }; });

  auto* sc = footer(app.add_subcommand("select-case", "select (or deselect) a case in its group's window"));
  sc->add_option("group", group, "group name")->required();
  sc->add_option("case", case_name, "case name")->required();
  sc->add_flag("--deselect", deselect, "deselect instead");
  sc->callback([&] { action = [&] { return do_select(group, &case_name, deselect); }; });

  bool forever = false;
  std::string junit;
  auto* run = footer(app.add_subcommand(
      "run", "run the selection once (or --forever) and wait; in hide mode a once run answers when it ends"));
  run->add_flag("--forever", forever, "Run Forever: ends only with the stop-run hotkey or the time limit");
  run->add_option("--junit", junit, "write a JUnit XML report of the run to this file");
  run->callback([&] { action = [&] { return do_run(forever ? RMT_CMD_RUNFOREVER : RMT_CMD_RUN, junit); }; });

  auto* runall = footer(app.add_subcommand("run-all", "run all groups once (or --forever) and wait"));
  runall->add_flag("--forever", forever, "Run All Groups Forever");
  runall->add_option("--junit", junit, "write a JUnit XML report of the run to this file");
  runall->callback([&] {
    action = [&] { return do_run(forever ? RMT_CMD_RUNALLGROUPSFOREVER : RMT_CMD_RUNALLGROUPS, junit); };
  });

  double stop_after = -1;
  auto* record = app.add_subcommand("record", "record a case and wait until the recording ends");
  record->footer(
      "Selects the case (deselecting the group's other saved cases), gives Record and waits until the\n"
      "recording ends. Record never answers on the semaphore, so the client sees the end as the main\n"
      "window coming back: hide mode is off while it records, and on again afterwards if it was on.\n"
      "The stop-record key ends the recording, or --stop-after, or Ctrl-C. The case keeps its recording\n"
      "in QUINTARO; the product level is written to disk only by Save.\n\n" +
      std::string(kExitCodes));
  record->add_option("group", group, "group name")->required();
  record->add_option("case", case_name, "case name")->required();
  record->add_option("--stop-after", stop_after,
                     "end the recording after this many seconds, as the stop-record key would");
  record->callback([&] { action = [&] { return do_record(group, case_name, stop_after); }; });

  auto* rv = footer(app.add_subcommand("return-value", "print the remote return value"));
  rv->callback([&] { action = [&] { return do_return_value(); }; });

  std::vector<std::string> groups;
  std::string shard;
  auto* ci =
      app.add_subcommand("ci", "a whole unattended run of a product level, judged from the results log");
  ci->footer(
      "Hide mode on, open PRODUCT LEVEL (checked against QUINTARO.PL and its data file read first),\n"
      "select the GROUPs (or all), run them once and wait; one line per judged case as it appears in\n"
      "the results log (\"[3/12] group / case SUCCEEDED 1.4 s\"), then the result lines the run added.\n\n" +
      std::string(kExitCodes));
  ci->add_option("product", product, "product name")->required();
  ci->add_option("level", levelname, "level")->required();
  ci->add_option("group", groups, "groups to run (default: all)");
  ci->add_option("--junit", junit, "write a JUnit XML report of the run to this file");
  ci->add_option("--shard", shard,
                 "K/N: run only the groups whose index in the product level is K-1 modulo N (default: "
                 "$CI_NODE_INDEX/$CI_NODE_TOTAL when both are set, index from 1)");
  ci->callback([&] { action = [&] { return do_ci(product, levelname, groups, shard, junit); }; });

  install_signal_handlers();
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kExitUsage;
  }
  g_opt.data_dir = data_dir_from_env();
  if (have_data_dir) {
    g_opt.data_dir = data_dir_opt;
    if (g_opt.data_dir.empty() || g_opt.data_dir.back() != '/') g_opt.data_dir += '/';
  }
  return action ? action() : kExitUsage;
}
