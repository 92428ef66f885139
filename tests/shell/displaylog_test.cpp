// Display Log: which viewer is started given the environment and the
// programs installed, how a variable's command is split into words, the box
// when nothing starts, and hide mode. The programs are real processes: small
// scripts on a PATH of the test's own that record how they were called.
#include <ctype.h>
#include <sys/stat.h>

#include "displaylog.h"
#include "messages.h"
#include "shell_fixture.h"

namespace {

namespace fs = std::filesystem;

// Stands for the log's path in the expected arguments; kCopy for the path of
// the log's temporary copy.
constexpr const char* kLog = "<LOG>";
constexpr const char* kCopy = "<COPY>";

class DisplayLogTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    for (const char* v : {"PATH", "VISUAL", "EDITOR", "TMPDIR"})
      if (const char* s = getenv(v)) saved_[v] = s;
    bin = root + "bin/";
    tmp = root + "tmp/";
    fs::create_directories(bin);
    fs::create_directories(tmp);
    setenv("PATH", bin.c_str(), 1);
    setenv("TMPDIR", tmp.c_str(), 1);
    unsetenv("VISUAL");
    unsetenv("EDITOR");
    unsetenv(QRO_EDITOR_VARIABLE);
  }
  void TearDown() override {
    ShellTest::TearDown();
    for (const char* v : {"PATH", "VISUAL", "EDITOR", "TMPDIR"}) {
      auto it = saved_.find(v);
      if (it != saved_.end())
        setenv(v, it->second.c_str(), 1);
      else
        unsetenv(v);
    }
  }

  // A program on the test's PATH that writes its name, then each argument in
  // brackets, into run.txt (and its last argument's bytes into run.content)
  // and ends. `executable` false: a file that cannot be executed.
  void stub(const std::string& name, bool executable = true) {
    std::string p = bin + name;
    std::ofstream s(p);
    s << "#!/bin/sh\n"
      << "out='" << root << "run'\n"
      << "{ printf '%s\\n' \"${0##*/}\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > "
         "\"$out.tmp\"\n"
      << "for last in \"$@\"; do :; done\n"
      << "/bin/cat \"$last\" > \"$out.content\" 2>/dev/null\n"
      << "/bin/mv \"$out.tmp\" \"$out.txt\"\n";
    s.close();
    chmod(p.c_str(), executable ? 0700 : 0600);
  }
  // A script whose interpreter is missing: found, but its exec fails.
  void broken_interpreter(const std::string& name) {
    std::string p = bin + name;
    std::ofstream(p) << "#!" << root << "no-such-shell\n";
    chmod(p.c_str(), 0700);
  }

  // What the started stub recorded (waits for it), "" when none came; the
  // record is taken away for the next one.
  std::string wait_run() {
    std::string p = root + "run.txt";
    for (int i = 0; i < 2000 && !fs::exists(p); ++i) usleep(5000);
    std::string got = read_file(p);
    std::error_code ec;
    fs::remove(p, ec);
    return got;
  }
  // The record a stub writes for these words.
  std::string record(const std::vector<std::string>& words) {
    std::string r = words[0] + "\n";
    for (size_t i = 1; i < words.size(); ++i) r += "[" + words[i] + "]\n";
    return r;
  }
  static void set_or_unset(const char* name, const char* value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }

  std::string bin, tmp;
  std::map<std::string, std::string> saved_;
};

struct OrderCase {
  const char* name;
  const char* quintaro_editor;  // null: unset
  const char* visual;
  const char* editor;
  std::vector<std::string> programs;  // on PATH, executable
  std::vector<std::string> broken;    // on PATH, not executable
  std::vector<std::string> started;   // the words the started one got (kLog, kCopy stand in)
};

const OrderCase kOrder[] = {
    {"OwnEditorFirst",
     "myview -x",
     "vi",
     "nano",
     {"myview", "x-terminal-emulator", "xterm", "xdg-open", "xmore"},
     {},
     {"myview", "-x", kLog}},
    {"VisualBeforeEditorInTheTerminalAlternative",
     nullptr,
     "vi -R",
     "nano",
     {"x-terminal-emulator", "xterm", "xdg-open", "xmore"},
     {},
     {"x-terminal-emulator", "-T", kLog, "-e", "vi", "-R", kLog}},
    {"EditorInXtermWithoutTheAlternative",
     nullptr,
     nullptr,
     "nano",
     {"xterm", "xdg-open", "xmore"},
     {},
     {"xterm", "-T", kLog, "-e", "nano", kLog}},
    {"EditorWithoutTerminalGivesWayToXdgOpen",
     nullptr,
     nullptr,
     "nano",
     {"xdg-open", "xmore"},
     {},
     {"xdg-open", kLog}},
    {"NoEditorVariableSkipsTheTerminals",
     nullptr,
     nullptr,
     nullptr,
     {"x-terminal-emulator", "xterm", "xdg-open", "xmore"},
     {},
     {"xdg-open", kLog}},
    {"TheDefaultViewerOnALfCopy",
     nullptr,
     nullptr,
     nullptr,
     {"xmore"},
     {},
     {"xmore", "-title", kLog, "-geometry", "940x560", kCopy}},
    {"MissingAndNotExecutableGiveWay",
     "missing-viewer",
     "vi",
     nullptr,
     {"xmore"},
     {"x-terminal-emulator", "xterm", "xdg-open"},
     {"xmore", "-title", kLog, "-geometry", "940x560", kCopy}},
    {"AFailedExecGivesWay",
     "badview",
     "vi",
     nullptr,
     {"xterm"},
     {"x-terminal-emulator"},
     {"xterm", "-T", kLog, "-e", "vi", kLog}},
};

class DisplayLogOrder : public DisplayLogTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(DisplayLogOrder, TheFirstCandidateThatStartsGetsTheLog) {
  const OrderCase& c = GetParam();
  set_or_unset(QRO_EDITOR_VARIABLE, c.quintaro_editor);
  set_or_unset("VISUAL", c.visual);
  set_or_unset("EDITOR", c.editor);
  for (const auto& p : c.programs) stub(p);
  for (const auto& p : c.broken) stub(p, false);
  broken_interpreter("badview");
  run_program();
  std::string log = app()->szLogFile;
  std::string before = read_file(log);
  ASSERT_NE(before.find("\r\n"), std::string::npos);
  command(IDM_DISPLAYLOG);
  std::string got = wait_run();
  // The copy's path is the one unknown: a directory of its own under
  // TMPDIR, with the log's name.
  std::string copy;
  auto at = got.find("[" + tmp + "quintaro-log-");
  if (at != std::string::npos) copy = got.substr(at + 1, got.find(']', at) - at - 1);
  std::vector<std::string> want;
  for (const auto& w : c.started) want.push_back(w == kLog ? log : w == kCopy ? copy : w);
  EXPECT_EQ(got, record(want));
  EXPECT_TRUE(boxes.empty());
  if (c.started.back() == kCopy) {
    EXPECT_EQ(fs::path(copy).filename(), "QUINTARO.LOG");
    // The viewer read the log with LF line ends; the copy goes once it ends,
    // and the log itself keeps its CR LF.
    std::string lf;
    for (size_t i = 0; i < before.size(); ++i)
      if (!(before[i] == '\r' && i + 1 < before.size() && before[i + 1] == '\n')) lf += before[i];
    EXPECT_EQ(read_file(root + "run.content"), lf);
    EXPECT_EQ(lf.find('\r'), std::string::npos);
    for (int i = 0; i < 2000 && fs::exists(fs::path(copy).parent_path()); ++i) usleep(5000);
    EXPECT_FALSE(fs::exists(fs::path(copy).parent_path())) << copy;
    EXPECT_EQ(read_file(log), before);
  }
  end();
}

INSTANTIATE_TEST_SUITE_P(Order, DisplayLogOrder, ::testing::ValuesIn(kOrder),
                         [](const ::testing::TestParamInfo<OrderCase>& i) {
                           return std::string(i.param.name);
                         });

TEST(SplitCommandTest, WordsAsAShellSplitsThemWithNothingExpanded) {
  struct Row {
    const char* text;
    BOOL ok;
    std::vector<std::string> words;
  } const kRows[] = {
      {"xmore", TRUE, {"xmore"}},
      {"  gvim  -f\t-R\n", TRUE, {"gvim", "-f", "-R"}},
      {"'my viewer' --title=\"a b\" 'it''s'", TRUE, {"my viewer", "--title=a b", "its"}},
      {"a\\ b \"q\\\"uote\\\\ \\x\" c'\"'d", TRUE, {"a b", "q\"uote\\ \\x", "c\"d"}},
      {"\"\" '' x", TRUE, {"", "", "x"}},
      {"true; touch /tmp/x", TRUE, {"true;", "touch", "/tmp/x"}},
      {"$(touch x) `id` ~/ed $HOME *", TRUE, {"$(touch", "x)", "`id`", "~/ed", "$HOME", "*"}},
      {"ed \\\n-s", TRUE, {"ed", "-s"}},
      {"", TRUE, {}},
      {"   ", TRUE, {}},
      {"'open", FALSE, {}},
      {"\"open", FALSE, {}},
      {"ends\\", FALSE, {}},
  };
  for (const Row& r : kRows) {
    std::vector<std::string> words{"left over"};
    EXPECT_EQ(qroSplitCommand(r.text, &words), r.ok) << r.text;
    EXPECT_EQ(words, r.words) << r.text;
  }
}

TEST_F(DisplayLogTest, AQuotedCommandRunsAsItsWordsAndNothingThroughAShell) {
  stub("my viewer");
  stub("true;");
  run_program();
  std::string log = app()->szLogFile;
  setenv(QRO_EDITOR_VARIABLE, "'my viewer' --title=\"Results log\" 'it''s'", 1);
  command(IDM_DISPLAYLOG);
  EXPECT_EQ(wait_run(), record({"my viewer", "--title=Results log", "its", log}));
  // A shell would run true, then touch.
  std::string injected = root + "injected";
  setenv(QRO_EDITOR_VARIABLE, ("true; touch " + injected).c_str(), 1);
  command(IDM_DISPLAYLOG);
  EXPECT_EQ(wait_run(), record({"true;", "touch", injected, log}));
  EXPECT_FALSE(fs::exists(injected));
  end();
}

struct NothingCase {
  const char* name;
  const char* quintaro_editor;
  const char* editor;
  std::vector<std::string> lines;  // in the box, in this order
};

const NothingCase kNothing[] = {
    {"NoVariables",
     nullptr,
     nullptr,
     {"  QUINTARO_EDITOR: not set\n", "  VISUAL, EDITOR: not set\n", "  xdg-open: not found\n",
      "  xmore: not found\n"}},
    {"EveryCandidateTried",
     "gone --flag",
     "vi",
     {"  QUINTARO_EDITOR (gone): not found\n", "  x-terminal-emulator -e vi ($EDITOR): not found\n",
      "  xterm -e vi ($EDITOR): not found\n", "  xdg-open: not found\n", "  xmore: not found\n"}},
    {"AnUnterminatedQuote",
     "'oops",
     nullptr,
     {"  QUINTARO_EDITOR='oops: an unterminated quote or a trailing backslash\n"}},
};

class DisplayLogNothing : public DisplayLogTest, public ::testing::WithParamInterface<NothingCase> {};

TEST_P(DisplayLogNothing, ABoxNamesWhatWasTriedAndTheVariable) {
  const NothingCase& c = GetParam();
  set_or_unset(QRO_EDITOR_VARIABLE, c.quintaro_editor);
  set_or_unset("EDITOR", c.editor);
  run_program();
  on_window(0, [&](HWND) { press(SC_NEWLINE); });
  command(IDM_DISPLAYLOG);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Display Log");
  // The box wraps its lines: compared with every run of blanks as one.
  auto flat = [](const std::string& s) {
    std::string out;
    for (char ch : s)
      if (!isspace(static_cast<unsigned char>(ch)))
        out += ch;
      else if (!out.empty() && out.back() != ' ')
        out += ' ';
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  };
  std::string text = flat(boxes[0].text);
  EXPECT_NE(text.find(app()->szLogFile), std::string::npos) << text;
  size_t at = 0;
  for (const auto& want : c.lines) {
    std::string line = flat(want);
    size_t found = text.find(line, at);
    EXPECT_NE(found, std::string::npos) << line << " in\n" << text;
    if (found != std::string::npos) at = found + line.size();
  }
  EXPECT_NE(text.find("Set QUINTARO_EDITOR to the command of a program that shows a text file"),
            std::string::npos)
      << text;
  // No temporary copy was left behind (the layer's run-time directory may
  // share TMPDIR).
  for (const auto& e : fs::directory_iterator(tmp))
    EXPECT_NE(e.path().filename().string().rfind("quintaro-log-", 0), 0u) << e.path();
  end();
}

INSTANTIATE_TEST_SUITE_P(Nothing, DisplayLogNothing, ::testing::ValuesIn(kNothing),
                         [](const ::testing::TestParamInfo<NothingCase>& i) {
                           return std::string(i.param.name);
                         });

TEST_F(DisplayLogTest, HideModeStartsNothingAndSaysWhereTheLogIs) {
  stub("myview");
  setenv(QRO_EDITOR_VARIABLE, "myview hidden", 1);
  run_program();
  app()->fHide = 1;
  testing::internal::CaptureStderr();
  command(IDM_DISPLAYLOG);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, std::string("Display Log: hide mode starts no viewer; the results log is ") +
                     app()->szLogFile + "\n");
  EXPECT_TRUE(boxes.empty());
  // Out of hide mode the viewer starts, and only that start is recorded.
  app()->fHide = 0;
  setenv(QRO_EDITOR_VARIABLE, "myview shown", 1);
  command(IDM_DISPLAYLOG);
  EXPECT_EQ(wait_run(), record({"myview", "shown", app()->szLogFile}));
  end();
}

}  // namespace
