// The system's resource files compile and hold what the system relies on:
// the menu bar and its keys, the help tables, the string tables, the dialog
// templates and the pictures.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "pl_keys.h"
#include "pl_res.h"
#include "res/res.h"
#include "menu_texts.h"
#include "res_test_util.h"

namespace res = pl::res;

namespace {

res::ResourceSet compile(const char* name) {
  std::string path = std::string(RES_SOURCE_DIR) + "/resources/" + name;
  std::string text = restest::readFile(path);
  EXPECT_FALSE(text.empty()) << path;
  return pl::rescomp::parse(text, name, restest::buildConstants());
}

TEST(SystemResources, AllFilesCompile) {
  for (const char* f : {"quintaro_menu.res", "quintaro_strings.res", "quintaro_dialogs.res",
                        "quintaro_icons.res", "klvutils.res"}) {
    SCOPED_TRACE(f);
    try {
      res::ResourceSet s = compile(f);
      EXPECT_GT(s.count(), 0u);
      std::vector<uint8_t> block = res::encode(s);
      res::ResourceSet back;
      std::string error;
      EXPECT_TRUE(res::decode(block.data(), block.size(), back, error)) << error;
      EXPECT_EQ(back, s);
    } catch (const pl::rescomp::Error& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

void walk(const std::vector<res::MenuItem>& items, const std::function<void(const res::MenuItem&)>& f) {
  for (const auto& it : items) {
    f(it);
    walk(it.submenu, f);
  }
}

// Menu bar 1 as the program's module holds it (compiled by the build).
TEST(SystemResources, MenuBar) {
  auto bar = pl_res_internal_api()->find_menu(0, 1);
  ASSERT_NE(bar, nullptr);
  std::vector<USHORT> top;
  for (const auto& it : bar->items) top.push_back(it.id);
  EXPECT_EQ(top, (std::vector<USHORT>{5070, 5000, 5010, 5020, 5040, 5090}));

  std::map<USHORT, std::string> texts;
  for (const auto& m : testsupport::kMenuTexts) texts.emplace(m.id, m.text);
  std::set<USHORT> seen;
  walk(bar->items, [&](const res::MenuItem& it) {
    if (it.style & MIS_SEPARATOR) {
      EXPECT_EQ(it.id, 6000);
      return;
    }
    seen.insert(it.id);
    auto t = texts.find(it.id);
    if (t != texts.end()) {
      EXPECT_EQ(it.text, t->second) << it.id;
    }
    EXPECT_EQ(it.attr, 0) << it.id;
    // Every pull-down ends with Resume.
    if (it.style & MIS_SUBMENU) {
      ASSERT_FALSE(it.submenu.empty()) << it.id;
      EXPECT_EQ(it.submenu.back().id, 5066) << it.id;
      EXPECT_EQ(it.submenu.back().text, "~Resume=Esc") << it.id;
    }
  });
  for (const auto& [id, text] : texts) EXPECT_TRUE(seen.count(id)) << id << " " << text;
  for (USHORT id : {5200, 5201, 5202, 5203, 5204, 5205, 5054, 5051, 5053, 5052})
    EXPECT_TRUE(seen.count(id)) << id;

  // The run-speed pull-down in its order, and the help items as system commands.
  walk(bar->items, [&](const res::MenuItem& it) {
    if (it.id == 5050) {
      std::vector<USHORT> order;
      for (const auto& s : it.submenu) order.push_back(s.id);
      EXPECT_EQ(order, (std::vector<USHORT>{5054, 5051, 5053, 5052, 5066}));
    }
    if (it.id >= 0x8012 && it.id <= 0x8014) {
      EXPECT_TRUE(it.style & MIS_SYSCOMMAND) << it.id;
    }
  });
}

TEST(SystemResources, AcceleratorTable) {
  auto acc = pl_res_internal_api()->find_accel_table(0, 1);
  ASSERT_NE(acc, nullptr);
  std::set<std::tuple<USHORT, USHORT, USHORT>> got,
      want = {
          {AF_VIRTUALKEY, VK_F2, 5005},  {AF_VIRTUALKEY, VK_F3, 5006},  {AF_VIRTUALKEY, VK_F4, 5007},
          {AF_VIRTUALKEY, VK_F5, 5001},  {AF_VIRTUALKEY, VK_F6, 5030},  {AF_VIRTUALKEY, VK_F7, 5003},
          {AF_VIRTUALKEY, VK_F8, 5033},  {AF_VIRTUALKEY, VK_F9, 5035},  {AF_VIRTUALKEY, VK_F11, 5021},
          {AF_VIRTUALKEY, VK_F12, 5022}, {AF_CHAR | AF_ALT, 'S', 5080}, {AF_CHAR | AF_ALT, 's', 5080},
      };
  for (const auto& e : acc->entries) got.insert({e.flags, e.key, e.cmd});
  EXPECT_EQ(got, want);
  EXPECT_EQ(acc->entries.size(), want.size());
}

TEST(SystemResources, HelpTables) {
  auto table = pl_res_internal_api()->find_help_table(0, 501);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->entries, (std::vector<res::HelpTableEntry>{{1, 502, 1}}));
  auto sub = pl_res_internal_api()->find_help_subtable(0, 502);
  ASSERT_NE(sub, nullptr);
  std::map<USHORT, USHORT> panels(sub->entries.begin(), sub->entries.end());
  EXPECT_EQ(panels.size(), sub->entries.size());
  // Every item of the menu bar has help: its own number, but for the system's three.
  const std::map<USHORT, USHORT> system = {{0x8014, 5091}, {0x8012, 5093}, {0x8013, 5092}};
  auto bar = pl_res_internal_api()->find_menu(0, 1);
  ASSERT_NE(bar, nullptr);
  walk(bar->items, [&](const res::MenuItem& it) {
    if (it.style & MIS_SEPARATOR) return;
    auto p = panels.find(it.id);
    ASSERT_NE(p, panels.end()) << "no help for item " << it.id;
    auto s = system.find(it.id);
    EXPECT_EQ(p->second, s == system.end() ? it.id : s->second) << it.id;
  });
}

TEST(SystemResources, QuintaroStrings) {
  const std::map<USHORT, std::string> want = {
      {384, "QUINTARO 3.00"},
      {257, "Insufficient memory available for request"},
      {258, "A duplicate Test Group found, the group was not created"},
      {259, "A duplicate Test Case found, the case was not created"},
      {260, "The Case needed was not found"},
      {261, "The Group needed was not found"},
      {262, "The File was not found"},
      {263, "The wrong type of object was selected for this command"},
      {264, "An invalid type of object was selected"},
      {266, "The Import/Export directory does not exist"},
  };
  res::ResourceSet s = compile("quintaro_strings.res");
  EXPECT_EQ(s.strings, want);
  char buf[256];
  for (const auto& [id, text] : want) {
    EXPECT_EQ(WinLoadString(0, 0, id, 256, buf), static_cast<SHORT>(text.size())) << id;
    EXPECT_EQ(text, buf);
  }
  EXPECT_EQ(WinLoadString(0, 0, 256, 256, buf), 0) << "OBJ_OK has no message";
  EXPECT_EQ(WinLoadString(0, 0, 265, 256, buf), 0);
}

struct Ctl {
  USHORT id;
  const char* text;  // identifies controls without an id
  const char* cls;
  SHORT x, y, cx, cy;
};

const res::ControlTemplate* findControl(const res::DialogTemplate& d, const Ctl& c) {
  for (const auto& ct : d.controls)
    if (ct.id == c.id && (c.id != 0xFFFF || ct.text == c.text)) return &ct;
  return nullptr;
}

void expectControls(USHORT dlg, std::array<SHORT, 4> frame, const std::vector<Ctl>& ctls) {
  SCOPED_TRACE("dialog " + std::to_string(dlg));
  auto d = pl_res_internal_api()->find_dialog(0, dlg);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ((std::array<SHORT, 4>{d->x, d->y, d->cx, d->cy}), frame);
  EXPECT_EQ(d->controls.size(), ctls.size());
  for (const auto& c : ctls) {
    SCOPED_TRACE(std::to_string(c.id) + " " + c.text);
    const auto* ct = findControl(*d, c);
    ASSERT_NE(ct, nullptr);
    EXPECT_EQ(ct->cls, c.cls);
    if (c.id != 0xFFFF) {
      EXPECT_EQ(ct->text, c.text);
    }
    EXPECT_EQ((std::array<SHORT, 4>{ct->x, ct->y, ct->cx, ct->cy}),
              (std::array<SHORT, 4>{c.x, c.y, c.cx, c.cy}));
    EXPECT_TRUE(ct->style & WS_VISIBLE);
  }
}

constexpr USHORT N = 0xFFFF;  // no id

TEST(SystemResources, DialogsWithGivenLayouts) {
  expectControls(258, {32, 45, 357, 146},
                 {{N, "Case Name:", "#5", 69, 133, 64, 8},
                  {270, "", "#5", 159, 133, 164, 8},
                  {N, "Confirmation Routine", "#5", 17, 62, 321, 64},
                  {271, "Program", "#3", 30, 106, 51, 10},
                  {272, "DLL Function", "#3", 101, 105, 71, 10},
                  {273, "File Compare", "#3", 189, 106, 72, 10},
                  {274, "None", "#3", 282, 106, 40, 10},
                  {275, "File 1:", "#5", 59, 86, 69, 8},
                  {277, "", "#6", 133, 87, 165, 8},
                  {276, "File 2:", "#5", 59, 71, 69, 8},
                  {278, "", "#6", 133, 71, 165, 8},
                  {N, "Screen Comparison", "#5", 17, 29, 320, 25},
                  {279, "Monochrome", "#3", 22, 34, 70, 10},
                  {280, "Color", "#3", 106, 34, 50, 10},
                  {281, "None", "#3", 159, 34, 40, 10},
                  {292, "Bitmap File:", "#5", 215, 35, 52, 8},
                  {293, "", "#5", 271, 35, 60, 8},
                  {262, "~Ok", "#3", 113, 7, 38, 12},
                  {2, "Cancel", "#3", 185, 7, 38, 12}});
  expectControls(259, {31, 8, 322, 187},
                 {{282, "", "#7", 15, 31, 106, 138},
                  {N, "Keyboard/Mouse Event", "#5", 22, 169, 104, 8},
                  {N, "Case Name:", "#5", 128, 169, 64, 8},
                  {270, "", "#5", 218, 169, 100, 8},
                  {N, "Input Event", "#5", 129, 53, 184, 116},
                  {N, "Key / Button", "#5", 149, 142, 62, 8},
                  {285, "", "#6", 149, 131, 64, 8},
                  {N, "Up / Down", "#5", 226, 142, 60, 8},
                  {286, "", "#6", 226, 131, 64, 8},
                  {N, "Text:", "#5", 139, 80, 24, 8},
                  {290, "", "#6", 173, 80, 121, 8},
                  {291, "~Apply", "#3", 201, 58, 38, 13},
                  {N, "Recording File:", "#5", 127, 36, 76, 8},
                  {284, "", "#6", 200, 36, 110, 8},
                  {262, "~Ok", "#3", 53, 8, 38, 13},
                  {283, "~Insert...", "#3", 113, 8, 38, 13},
                  {261, "~Delete...", "#3", 168, 8, 46, 13},
                  {2, "Cancel", "#3", 238, 8, 38, 13}});
  expectControls(260, {21, 68, 210, 62},
                 {{288, "Press the HotKey you wish to use to stop", "#5", 4, 48, 205, 8},
                  {N, "Current Hotkey :", "#5", 21, 23, 70, 8},
                  {N, "", "#5", 95, 21, 107, 12},
                  {289, "Hot Key", "#5", 99, 23, 99, 8},
                  {N, "Esc = Cancel", "#5", 70, 5, 99, 8}});
  expectControls(262, {23, -4, 154, 126},
                 {{299, "", "#2", 17, 24, 44, 96},
                  {300, "Normal", "#3", 83, 65, 58, 10},
                  {N, "Faster", "#5", 81, 103, 51, 8},
                  {N, "Slower", "#5", 82, 30, 51, 8},
                  {262, "Ok", "#3", 21, 6, 38, 13},
                  {2, "Cancel", "#3", 86, 7, 38, 13}});
}

// Styles the dialogs' behaviour rests on.
TEST(SystemResources, DialogStyles) {
  auto style = [](USHORT dlg, USHORT id) -> ULONG {
    auto d = pl_res_internal_api()->find_dialog(0, dlg);
    if (!d) return 0xDEADBEEF;
    for (const auto& c : d->controls)
      if (c.id == id) return c.style;
    return 0xDEADBEEF;
  };
  auto kind = [&](USHORT dlg, USHORT id) { return style(dlg, id) & BS_PRIMARYSTYLES; };
  for (USHORT id : {259, 260, 261}) EXPECT_EQ(kind(256, id), (ULONG)BS_RADIOBUTTON) << id;
  for (USHORT id : {263, 264}) EXPECT_EQ(kind(257, id), (ULONG)BS_AUTORADIOBUTTON) << id;
  for (USHORT id : {271, 272, 273, 274, 279, 280, 281})
    EXPECT_EQ(kind(258, id), (ULONG)BS_AUTORADIOBUTTON) << id;
  for (USHORT id : {296, 295}) EXPECT_EQ(kind(261, id), (ULONG)BS_AUTORADIOBUTTON) << id;
  EXPECT_TRUE(style(258, 271) & WS_GROUP);
  EXPECT_TRUE(style(258, 279) & WS_GROUP);
  EXPECT_EQ(kind(262, 300), (ULONG)BS_CHECKBOX);
  EXPECT_TRUE(style(262, 299) & CBS_DROPDOWN);
  // Default buttons: OK of 256, 258; Create of 257; Change of 261; none in 259.
  for (auto [dlg, id] : {std::pair{256, 262}, {257, 260}, {258, 262}, {261, 294}})
    EXPECT_TRUE(style(dlg, id) & BS_DEFAULT) << dlg << "/" << id;
  for (USHORT id : {262, 283, 261, 2, 291}) EXPECT_FALSE(style(259, id) & BS_DEFAULT) << id;
  for (USHORT id : {285, 286}) {
    EXPECT_TRUE(style(259, id) & ES_READONLY) << id;
    EXPECT_FALSE(style(259, id) & WS_TABSTOP) << id;
  }
  EXPECT_TRUE(style(259, 282) & LS_HORZSCROLL);
  EXPECT_FALSE(style(259, 282) & LS_MULTIPLESEL);
  auto d259 = pl_res_internal_api()->find_dialog(0, 259);
  ASSERT_NE(d259, nullptr);
  ASSERT_EQ(d259->controls[0].pres.size(), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(d259->controls[0].pres[0].value.data()), "10.System Monospaced");
  EXPECT_TRUE(pl_res_internal_api()->find_dialog(0, 260)->fcf & FCF_TITLEBAR)
      << "the hotkey dialog is moved and found by its title bar";
  EXPECT_TRUE(pl_res_internal_api()->find_dialog(0, 258)->fcf & FCF_TITLEBAR);

  // The ids each template must have (the layouts of 256, 257 and 261 are the layer's own).
  const std::map<USHORT, std::vector<USHORT>> ids = {
      {256, {256, 257, 258, 259, 260, 261, 262, 2}},
      {257, {263, 264, 265, 266, 260, 2, 268, 269, 267}},
      {261, {265, 298, 297, 296, 295, 294, 2}},
  };
  for (const auto& [dlg, want] : ids)
    for (USHORT id : want) EXPECT_NE(style(dlg, id), 0xDEADBEEFu) << dlg << "/" << id;
  // 257's case-only strip sits right of everything else, by more than the 220
  // pels the dialog narrows by (at least 1.5 pels a dialog unit).
  auto d257 = pl_res_internal_api()->find_dialog(0, 257);
  ASSERT_NE(d257, nullptr);
  for (const auto& c : d257->controls) {
    bool strip = c.id == 267 || c.id == 268 || c.id == 269;
    if (strip)
      EXPECT_GE(c.x, d257->cx - 220 / 1.5) << c.id;
    else
      EXPECT_LE(c.x + c.cx, d257->cx - 220 / 1.5) << c.id;
  }
}

TEST(SystemResources, Icons) {
  for (USHORT id : {1, 2, 3, 4}) {
    auto p = pl_res_internal_api()->find_pointer(0, id);
    ASSERT_NE(p, nullptr) << id;
    EXPECT_TRUE(p->icon);
    EXPECT_EQ(p->cx, 32);
    EXPECT_EQ(p->cy, 32);
  }
}

TEST(SystemResources, KlvutilsKeyNamesAndPointer) {
  res::ResourceSet s = compile("klvutils.res");
  // All the names the key-name table lists (101 of them), at 300 + scan code.
  EXPECT_EQ(s.strings.size(), 101u);
  const std::map<int, std::string> samples = {
      {0x01, "Escape"},
      {0x0E, "Backspace"},
      {0x1C, "Newline"},
      {0x28, "/'"},
      {0x29, "~"},
      {0x2B, "3"},
      {0x35, "//"},
      {0x39, "Space Bar"},
      {0x3A, "Capslock"},
      {0x53, "Pad ."},
      {0x57, "F11"},
      {0x58, "F12"},
      {0x5A, "Enter"},
      {0x5B, "Right Control"},
      {0x5D, "Print Screen"},
      {0x69, "Delete"},
  };
  for (const auto& [scan, name] : samples) EXPECT_EQ(s.strings.at(300 + scan), name) << scan;
  for (int scan = 0; scan < 0x100; ++scan) {
    bool none = scan == 0 || scan == 0x54 || scan == 0x55 || scan == 0x56 || scan == 0x59 || scan > 0x69;
    EXPECT_EQ(s.strings.count(300 + scan), none ? 0u : 1u) << scan;
  }
  const auto& p = s.pointers.at(777);
  EXPECT_FALSE(p.icon);
  EXPECT_EQ(p.cx, 64);
  EXPECT_EQ(p.cy, 64);
  EXPECT_TRUE(p.monochrome());
}

}  // namespace
