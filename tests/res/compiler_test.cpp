// The resource compiler: each kind of resource parses into the typed object
// it describes and survives the compiled form; faults name file and line; the
// compiled form refuses damaged blocks; names mean what the headers say.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "pl_ctl_consts.h"
#include "pl_keys.h"
#include "res_test_util.h"

using pl::rescomp::Constants;
using pl::rescomp::Error;
using pl::rescomp::parse;
namespace res = pl::res;

namespace {

const char kFixture[] = R"(# one of each kind
menu 7 {
  submenu 100 "~File" {
    item 101 "~Open...\tF2" attr MIA_DISABLED
    separator
    submenu 102 "~Recent" { item 103 "~1 \"a\\b\"" style MIS_SYSCOMMAND }
  }
  item 0x8014 "~Help" attr MIA_CHECKED | MIA_DISABLED
}
acceltable 7 {
  vkey VK_F2 101
  char "s" 5080 alt
  scan 0x3B 102 shift ctrl
}
dialog 9 "Title" at (31, -4) size (322, 187) style FS_DLGBORDER | WS_VISIBLE fcf FCF_TITLEBAR | FCF_SYSMENU
    font "8.Helv" {
  control WC_LISTBOX 282 "" at (15, 31) size (106, 138) style LS_HORZSCROLL | WS_TABSTOP
      font "10.System Monospaced" pres PP_FOREGROUNDCOLORINDEX 2
  control WC_STATIC -1 "~Label" at (0, 0) size (1, 2)
  control "myclass" DID_CANCEL "x" at (-5, 6) size (7, 8) style 0x12345678
}
stringtable {
  384 "QUINTARO 3.00"
  385 "tab\there"
}
messagetable { 1 "msg" }
pointer 777 size (3, 2) hotspot (1, 1) {
  ".#o"
  "~o#"
}
icon 1 size (2, 1) {
  color "r" 0xFF0000
  "r#"
}
helptable 501 { window 1 subtable 502 extended 1 }
helpsubtable 502 { 5008 5008 0x8014 5091 }
)";

res::ResourceSet parseText(const std::string& text, const std::string& file = "fixture.res") {
  return parse(text, file, restest::buildConstants());
}

TEST(Compiler, EachKindParsesIntoItsTypedObject) {
  res::ResourceSet s = parseText(kFixture);
  ASSERT_EQ(s.count(), 10u);

  const auto& menu = s.menus.at(7).items;
  ASSERT_EQ(menu.size(), 2u);
  EXPECT_EQ(menu[0].id, 100);
  EXPECT_EQ(menu[0].style, MIS_TEXT | MIS_SUBMENU);
  ASSERT_EQ(menu[0].submenu.size(), 3u);
  EXPECT_EQ(menu[0].submenu[0].text, "~Open...\tF2");
  EXPECT_EQ(menu[0].submenu[0].attr, MIA_DISABLED);
  EXPECT_EQ(menu[0].submenu[1].style, MIS_SEPARATOR);
  ASSERT_EQ(menu[0].submenu[2].submenu.size(), 1u);
  EXPECT_EQ(menu[0].submenu[2].submenu[0].text, "~1 \"a\\b\"");
  EXPECT_EQ(menu[0].submenu[2].submenu[0].style, MIS_TEXT | MIS_SYSCOMMAND);
  EXPECT_EQ(menu[1].id, 0x8014);
  EXPECT_EQ(menu[1].attr, MIA_CHECKED | MIA_DISABLED);

  const auto& acc = s.accels.at(7).entries;
  ASSERT_EQ(acc.size(), 3u);
  EXPECT_EQ(acc[0], (res::AccelEntry{AF_VIRTUALKEY, VK_F2, 101}));
  EXPECT_EQ(acc[1], (res::AccelEntry{AF_CHAR | AF_ALT, 's', 5080}));
  EXPECT_EQ(acc[2], (res::AccelEntry{AF_SCANCODE | AF_SHIFT | AF_CONTROL, 0x3B, 102}));

  const auto& d = s.dialogs.at(9);
  EXPECT_EQ(d.title, "Title");
  EXPECT_EQ(d.x, 31);
  EXPECT_EQ(d.y, -4);
  EXPECT_EQ(d.cx, 322);
  EXPECT_EQ(d.cy, 187);
  EXPECT_EQ(d.style, FS_DLGBORDER | WS_VISIBLE);
  EXPECT_EQ(d.fcf, FCF_TITLEBAR | FCF_SYSMENU);
  ASSERT_EQ(d.pres.size(), 1u);
  EXPECT_EQ(d.pres[0].id, (ULONG)PP_FONTNAMESIZE);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.pres[0].value.data())), "8.Helv");
  ASSERT_EQ(d.controls.size(), 3u);
  const auto& lb = d.controls[0];
  EXPECT_EQ(lb.cls, "#7");
  EXPECT_EQ(lb.id, 282);
  EXPECT_EQ((std::vector<SHORT>{lb.x, lb.y, lb.cx, lb.cy}), (std::vector<SHORT>{15, 31, 106, 138}));
  EXPECT_EQ(lb.style, (ULONG)(LS_HORZSCROLL | WS_TABSTOP));
  ASSERT_EQ(lb.pres.size(), 2u);
  EXPECT_EQ(lb.pres[1].id, (ULONG)PP_FOREGROUNDCOLORINDEX);
  EXPECT_EQ(lb.pres[1].value, (std::vector<uint8_t>{2, 0, 0, 0}));
  EXPECT_EQ(d.controls[1].cls, "#5");
  EXPECT_EQ(d.controls[1].id, 0xFFFF);
  EXPECT_EQ(d.controls[1].text, "~Label");
  EXPECT_EQ(d.controls[2].cls, "myclass");
  EXPECT_EQ(d.controls[2].id, DID_CANCEL);
  EXPECT_EQ(d.controls[2].x, -5);
  EXPECT_EQ(d.controls[2].style, 0x12345678u);

  EXPECT_EQ(s.strings.at(384), "QUINTARO 3.00");
  EXPECT_EQ(s.strings.at(385), "tab\there");
  EXPECT_EQ(s.messages.at(1), "msg");

  const auto& p = s.pointers.at(777);
  EXPECT_FALSE(p.icon);
  EXPECT_EQ(p.cx, 3);
  EXPECT_EQ(p.cy, 2);
  EXPECT_EQ(p.x_hotspot, 1);
  // transparent, black, white / inverted, white, black
  EXPECT_EQ(p.pels, (std::vector<ULONG>{0, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0}));
  EXPECT_EQ(p.mask, (std::vector<uint8_t>{1, 0, 0, 1, 0, 0}));
  EXPECT_TRUE(p.monochrome());
  const auto& icon = s.pointers.at(1);
  EXPECT_TRUE(icon.icon);
  EXPECT_EQ(icon.pels, (std::vector<ULONG>{0xFF0000, 0}));
  EXPECT_FALSE(icon.monochrome());

  EXPECT_EQ(s.help_tables.at(501).entries, (std::vector<res::HelpTableEntry>{{1, 502, 1}}));
  EXPECT_EQ(s.help_subtables.at(502).entries,
            (std::vector<std::pair<USHORT, USHORT>>{{5008, 5008}, {0x8014, 5091}}));
}

TEST(Compiler, CompiledFormRoundTrips) {
  res::ResourceSet s = parseText(kFixture);
  std::vector<uint8_t> block = res::encode(s);
  res::ResourceSet back;
  std::string error;
  ASSERT_TRUE(res::decode(block.data(), block.size(), back, error)) << error;
  EXPECT_EQ(back, s);
}

TEST(Compiler, DamagedBlocksAreRefused) {
  std::vector<uint8_t> block = res::encode(parseText(kFixture));
  res::ResourceSet out;
  std::string error;
  // Every cut is refused; none reads past the end (ASan would say so).
  for (size_t n = 0; n < block.size(); ++n) {
    std::vector<uint8_t> cut(block.begin(), block.begin() + n);
    EXPECT_FALSE(res::decode(cut.data(), cut.size(), out, error)) << "cut at " << n;
  }
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
  } cases[] = {
      {"magic", 0, 'X'},
      {"version", 4, 9},
      {"count", 6, 0xFF},
      {"type of the first entry", 8, 0x77},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bad = block;
    bad[c.offset] = c.value;
    EXPECT_FALSE(res::decode(bad.data(), bad.size(), out, error)) << c.what;
    EXPECT_FALSE(error.empty());
  }
  std::vector<uint8_t> longer = block;
  longer.push_back(0);
  EXPECT_FALSE(res::decode(longer.data(), longer.size(), out, error));
  EXPECT_FALSE(res::decode(nullptr, 10, out, error));
}

TEST(Compiler, FaultsNameFileAndLine) {
  struct Case {
    const char* source;
    int line;
    const char* says;
  } cases[] = {
      {"menu 1 {\n  item 1 \"a\"\n  itme 2 \"b\"\n}\n", 3, "expected 'item'"},
      {"stringtable {\n 1 \"a\"\n 1 \"b\"\n}\n", 3, "defined twice"},
      {"menu 1 { }\nmenu 1 { }\n", 2, "menu 1 is defined twice"},
      {"dialog 1 \"t\" at (0, 0) size (1, 1) {\n control WC_BUTTON 1 \"x\" at (0,0) size (1,1) style "
       "WS_VISIBL\n}",
       2, "unknown name 'WS_VISIBL'"},
      {"dialog 1 \"t\" at (0, 0) size (1, 1) {\n control 7 1 \"x\" at (0,0) size (1,1)\n}", 2,
       "a control class is a text"},
      {"dialog 1 \"t\" at (0, 40000) size (1, 1) { }", 1, "out of range"},
      {"\n\nstringtable { 1 \"open\n}", 3, "string not closed"},
      {"stringtable { 70000 \"a\" }", 1, "out of range"},
      {"stringtable { 1 \"a\\0\" }", 1, "unknown escape"},
      {"stringtable { 1 \"a\\x00\" }", 1, "NUL"},
      {"pointer 1 size (2, 2) {\n \"..\"\n \"...\"\n}", 3, "row of 3 pels"},
      {"pointer 1 size (2, 2) {\n \"..\"\n}", 3, "1 rows"},
      {"pointer 1 size (1, 1) {\n \"x\"\n}", 2, "unknown colour 'x'"},
      {"pointer 1 size (1, 1) {\n color \"#\" 0x123456\n \".\"\n}", 2, "already defined"},
      {"acceltable 1 {\n char \"ab\" 5 alt\n}", 2, "one character"},
      {"acceltable 1 {\n key 5 5\n}", 2, "expected 'vkey'"},
      {"helpsubtable 1 { 5 5\n 5 6 }", 2, "listed twice"},
      {"frobnicate 1 { }", 1, "unknown resource kind 'frobnicate'"},
      {"menu 1 {\n item 1 \"a\"\n", 3, "found the end of the file"},
      {"dialog 1 \"t\" at (0, 0) size (1, 1) font \"Helv\" { }", 1, "<points>.<face name>"},
      {"stringtable { 1 \"a\" } $", 1, "unexpected character '$'"},
  };
  // Nesting deep enough to overflow a recursive parser's stack.
  const std::string deep =
      "stringtable {\n 1 \"a\"\n " + std::string(20000, '(') + "2" + std::string(20000, ')') + " \"b\" }";
  const std::string signs = "dialog 1 \"t\" at (0, 0) size (1, 1) {\n control WC_STATIC 1 \"x\"\n at (" +
                            std::string(20000, '-') + "1, 0) size (1, 1)\n}";
  struct Deep {
    const std::string& source;
    int line;
  } deepCases[] = {{deep, 3}, {signs, 3}};
  for (const auto& c : deepCases) {
    try {
      parseText(c.source, "faulty.res");
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e.line(), c.line) << e.what();
      EXPECT_NE(e.message().find("nested too deeply"), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).rfind("faulty.res:" + std::to_string(c.line) + ": ", 0), 0u);
    }
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    try {
      parseText(c.source, "faulty.res");
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e.file(), "faulty.res");
      EXPECT_EQ(e.line(), c.line) << e.what();
      EXPECT_NE(e.message().find(c.says), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).rfind("faulty.res:" + std::to_string(c.line) + ": ", 0), 0u);
    }
  }
}

// The names a source may use mean the values C code sees.
TEST(Compiler, HeaderNamesMeanTheirCValues) {
  const Constants& names = restest::buildConstants();
  struct Num {
    const char* name;
    int64_t value;
  } nums[] = {
      {"WS_VISIBLE", WS_VISIBLE},
      {"WS_MINIMIZED", WS_MINIMIZED},
      {"WS_TABSTOP", WS_TABSTOP},
      {"FCF_STANDARD", FCF_STANDARD},
      {"FCF_MINMAX", FCF_MINMAX},
      {"LS_HORZSCROLL", LS_HORZSCROLL},
      {"LS_MULTIPLESEL", LS_MULTIPLESEL},
      {"BS_AUTORADIOBUTTON", BS_AUTORADIOBUTTON},
      {"MIA_DISABLED", MIA_DISABLED},
      {"MIA_CHECKED", MIA_CHECKED},
      {"DT_CENTER", DT_CENTER},
      {"PP_FONTNAMESIZE", PP_FONTNAMESIZE},
      {"DID_OK", DID_OK},
      {"DID_CANCEL", DID_CANCEL},
      {"RT_STRING", RT_STRING},
      {"VK_F12", VK_F12},
      {"KC_KEYUP", KC_KEYUP},
  };
  for (const auto& n : nums) {
    const auto* v = names.find(n.name);
    ASSERT_NE(v, nullptr) << n.name;
    EXPECT_FALSE(v->is_string) << n.name;
    EXPECT_EQ(v->num, n.value) << n.name;
  }
  EXPECT_EQ(FCF_TITLEBAR | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_NOBYTEALIGN | FCF_ICON, 0x5019u);
  EXPECT_EQ(FCF_STANDARD | 0x00080000u, 0x0008CC3Fu);

  struct Str {
    const char* name;
    const char* value;
  } strs[] = {{"WC_FRAME", WC_FRAME},     {"WC_COMBOBOX", WC_COMBOBOX},   {"WC_BUTTON", WC_BUTTON},
              {"WC_MENU", WC_MENU},       {"WC_STATIC", WC_STATIC},       {"WC_ENTRYFIELD", WC_ENTRYFIELD},
              {"WC_LISTBOX", WC_LISTBOX}, {"WC_SCROLLBAR", WC_SCROLLBAR}, {"WC_TITLEBAR", WC_TITLEBAR}};
  for (const auto& s : strs) {
    const auto* v = names.find(s.name);
    ASSERT_NE(v, nullptr) << s.name;
    EXPECT_TRUE(v->is_string) << s.name;
    EXPECT_EQ(v->str, s.value) << s.name;
  }
  EXPECT_STREQ(WC_FRAME, "#1");
  EXPECT_STREQ(WC_LISTBOX, "#7");
}

TEST(Compiler, FirstDefinitionOfANameWins) {
  Constants c;
  c.read_header_text(
      "#define A 0x10\n#define A 0x20\n#define B (A | 1)\n#define F(x) x\n#define C ((ULONG)3 << 4)\n"
      "#define D -1\n#define E 2L + 3\n#define G not a value\n",
      "h.h");
  EXPECT_EQ(c.find("A")->num, 0x10);
  EXPECT_EQ(c.find("B")->num, 0x11);
  EXPECT_EQ(c.find("C")->num, 0x30);
  EXPECT_EQ(c.find("D")->num, -1);
  EXPECT_EQ(c.find("E")->num, 5);
  EXPECT_EQ(c.find("F"), nullptr);
  EXPECT_EQ(c.find("G"), nullptr);
}

// The command line: output written on success, none left behind on a fault,
// and the fault on stderr as "file:line: error: ...".
TEST(Compiler, CommandLine) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("rescomp_test_" + std::to_string(getpid()));
  fs::create_directories(dir);
  struct Cleanup {
    fs::path d;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(d, ec);
    }
  } cleanup{dir};

  auto run = [&](const std::string& source, std::string& err) {
    fs::path src = dir / "in.res", out = dir / "out.cpp", log = dir / "err.txt";
    std::ofstream(src) << source;
    std::string cmd = std::string(RESCOMP_PATH) + " --defs " + RES_SOURCE_DIR +
                      "/platform/include/pl_ctl_consts.h -o " + out.string() + " " + src.string() + " 2> " +
                      log.string();
    int status = std::system(cmd.c_str());
    err = restest::readFile(log.string());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };

  std::string err;
  EXPECT_EQ(run("stringtable { 1 \"hello\" }\n", err), 0) << err;
  std::string code = restest::readFile((dir / "out.cpp").string());
  EXPECT_NE(code.find("pl_res_register(kResources"), std::string::npos);
  EXPECT_NE(code.find("Compiled resources of in.res"), std::string::npos);
  EXPECT_EQ(code.find(dir.string()), std::string::npos) << "no build paths in the generated code";

  fs::remove(dir / "out.cpp");
  EXPECT_EQ(run("stringtable {\n 1 \"hello\"\n 2 oops\n}\n", err), 1);
  EXPECT_NE(err.find("in.res:3: error: expected text"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir / "out.cpp"));
  EXPECT_FALSE(fs::exists(dir / "out.cpp.tmp"));
}

}  // namespace

namespace {

// The examples of the format's description compile as they stand.
TEST(Compiler, ReadmeExamplesCompile) {
  std::string readme = restest::readFile(std::string(RES_SOURCE_DIR) + "/platform/rescomp/README.md");
  size_t at = readme.find("## Examples");
  ASSERT_NE(at, std::string::npos);
  size_t b = readme.find("```\n", at);
  ASSERT_NE(b, std::string::npos);
  b += 4;
  size_t e = readme.find("```", b);
  ASSERT_NE(e, std::string::npos);
  try {
    res::ResourceSet s = parseText(readme.substr(b, e - b), "README.md");
    EXPECT_EQ(s.count(), 9u);
    EXPECT_EQ(s.pointers.at(777).mask, (std::vector<uint8_t>{0, 0, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1}));
  } catch (const Error& err) {
    ADD_FAILURE() << err.what();
  }
}

}  // namespace
