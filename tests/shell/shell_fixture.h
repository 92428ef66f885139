// The shell tests' own helpers on top of the program fixture: a running
// program with a product level, groups and cases put in through the store,
// list items clicked, the menu's states read.
#ifndef TESTS_SHELL_FIXTURE_H
#define TESTS_SHELL_FIXTURE_H

#include <stdlib.h>
#include <string.h>

#include "app_fixture.h"
#include "klvutils.h"
#include "store.h"

namespace shelltest {

class ShellTest : public apptest::AppTest {
 protected:
  // A running program with the product level Editor 2.1 open.
  void run_program(std::vector<std::string> args = {}) {
    ASSERT_EQ(start(args, create_and_open("Editor", "2.1")), QRO_START_RUNNING);
  }

  PGROUPREC add_group(const char* name) {
    OBJHEADER h;
    memset(&h, 0, sizeof h);
    strcpy(h.szType, "GROUP");
    snprintf(h.szName, sizeof h.szName, "%s", name);
    USHORT code = 0;
    PGROUPREC g = qroCreateGroup(pl(), &h, &code);
    EXPECT_EQ(code, OBJ_OK) << name;
    pump();
    return g;
  }
  // A case put into a group; the group's case list window comes with its
  // first case.
  void add_case(const char* group, const char* name) {
    PCASEREC c = static_cast<PCASEREC>(calloc(1, sizeof(CASEREC)));
    strcpy(c->hdr.szType, "CASE");
    snprintf(c->hdr.szName, sizeof c->hdr.szName, "%s", name);
    c->usConfirmStyle = CONFIRM_NONE;
    c->usBitmapStyle = BITMAP_NONE;
    USHORT code = 0;
    qroAddCaseToGroup(pl(), group, c, &code);
    EXPECT_EQ(code, OBJ_OK) << name;
    pump();
  }
  HWND case_list(const char* group) {
    SHORT i = LST_FIND(pl()->hwndGroups, LIT_FIRST, (PSZ)group);
    PGROUPREC g = i >= 0 ? reinterpret_cast<PGROUPREC>(LST_GETTAGDATA(pl()->hwndGroups, i)) : nullptr;
    return g ? g->hwndCaseList : 0;
  }
  static HWND frame_of(HWND list) { return WinQueryWindow(list, QW_PARENT); }

  // A click on item `index` of a list box, as a person selects it.
  void click_item(HWND list, SHORT index) {
    RECTL r{};
    WinQueryWindowRect(list, &r);
    LONG h = LONG(SHORT1FROMMR(WinSendMsg(list, LM_QUERYITEMHEIGHT, 0, 0)));
    if (h <= 0) h = 16;
    // Near the right edge, clear of the windows cascaded over the left.
    click(list, r.xRight - 30, r.yTop - 4 - h * index - h / 2);
  }

  HWND menu_bar() { return WinWindowFromID(app()->hwndFrame, FID_MENU); }
  // The menu refresh as opening the menu bar runs it.
  void init_menu() {
    WinSendMsg(app()->hwndClient, WM_INITMENU, MPFROMSHORT(FID_MENU), MPFROMHWND(menu_bar()));
  }
  bool enabled(USHORT id) {
    return !(SHORT1FROMMR(WinSendMsg(menu_bar(), MM_QUERYITEMATTR, MPFROM2SHORT(id, TRUE),
                                     MPFROMSHORT(MIA_DISABLED))) &
             MIA_DISABLED);
  }
  bool checked(USHORT id) {
    return (SHORT1FROMMR(
                WinSendMsg(menu_bar(), MM_QUERYITEMATTR, MPFROM2SHORT(id, TRUE), MPFROMSHORT(MIA_CHECKED))) &
            MIA_CHECKED) != 0;
  }
};

}  // namespace shelltest

#endif
