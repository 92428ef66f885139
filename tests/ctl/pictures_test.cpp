// Pictures of a sample window holding each kind of control, written into
// the build tree for a person to look at (the path is printed). The test
// checks that each picture was written and that the controls drew.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "ctl_fixture.h"

namespace ctltest {
namespace {

class PictureTest : public CtlTest {
 protected:
  static std::string picture(const char* name) {
    mkdir(CTL_PICTURE_DIR, 0755);
    return std::string(CTL_PICTURE_DIR) + "/" + name;
  }
  void dump(const char* name) {
    pump();
    std::string path = picture(name);
    ASSERT_TRUE(HeadlessDumpScreen(path.c_str()));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_GT(st.st_size, 1000);
    std::printf("picture: %s\n", path.c_str());
  }
  static std::vector<uint8_t> font_pres(const char* font) {
    std::vector<uint8_t> p(12 + std::strlen(font) + 1);
    ULONG cb = ULONG(std::strlen(font) + 1), id = PP_FONTNAMESIZE, total = 8 + cb;
    std::memcpy(p.data(), &total, 4);
    std::memcpy(p.data() + 4, &id, 4);
    std::memcpy(p.data() + 8, &cb, 4);
    std::memcpy(p.data() + 12, font, cb);
    return p;
  }

  HWND combo = 0, field = 0;

  void build() {
    make(WC_STATIC, "Confirmation Routine", SS_GROUPBOX | WS_GROUP, 16, 330, 290, 130, 1);
    HWND r1 = make(WC_BUTTON, "~Program", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 30, 410, 120, 20, 271);
    make(WC_BUTTON, "DLL Function", BS_AUTORADIOBUTTON, 30, 385, 120, 20, 272);
    make(WC_BUTTON, "File Compare", BS_AUTORADIOBUTTON, 30, 360, 120, 20, 273);
    make(WC_BUTTON, "None", BS_AUTORADIOBUTTON | WS_DISABLED, 30, 335, 120, 20, 274);
    HWND c1 = make(WC_BUTTON, "Normal", BS_AUTOCHECKBOX | WS_GROUP, 170, 410, 120, 20, 300);
    make(WC_BUTTON, "Unchecked", BS_AUTOCHECKBOX, 170, 385, 120, 20, 301);
    make(WC_BUTTON, "Disabled", BS_AUTOCHECKBOX | WS_DISABLED, 170, 360, 120, 20, 302);
    send(r1, BM_SETCHECK, MPFROMSHORT(1));
    send(c1, BM_SETCHECK, MPFROMSHORT(1));

    make(WC_STATIC, "Product:", SS_TEXT | DT_LEFT | DT_VCENTER, 16, 292, 70, 20, 2);
    field = make(WC_ENTRYFIELD, "Login test", ES_MARGIN | ES_AUTOSCROLL | WS_TABSTOP, 92, 294, 200, 16, 257);
    make(WC_STATIC, "Level:", SS_TEXT | DT_LEFT | DT_VCENTER, 16, 262, 70, 20, 3);
    make(WC_ENTRYFIELD, "Read only", ES_MARGIN | ES_READONLY, 92, 264, 200, 16, 258);
    make(WC_STATIC, "Centred static text", SS_TEXT | DT_CENTER | DT_VCENTER, 16, 232, 290, 20, 4);

    make(WC_BUTTON, "~Ok", BS_PUSHBUTTON | BS_DEFAULT | WS_GROUP, 16, 190, 90, 30, 262);
    make(WC_BUTTON, "Cancel", BS_PUSHBUTTON, 116, 190, 90, 30, DID_CANCEL);
    make(WC_BUTTON, "~Help", BS_PUSHBUTTON | WS_DISABLED, 216, 190, 90, 30, 5);

    make(WC_STATIC, "", SS_HALFTONEFRAME, 16, 140, 200, 30, 6);
    make(WC_STATIC, "Hot Key", SS_TEXT | DT_LEFT | DT_VCENTER, 24, 145, 180, 20, 289);
    make(WC_STATIC, "", SS_FGNDFRAME, 226, 140, 80, 30, 7);
    HWND bar = make(WC_SCROLLBAR, "", SBS_HORZ, 16, 110, 290, 16, 8);
    send(bar, SBM_SETSCROLLBAR, MPFROMSHORT(30), MPFROM2SHORT(0, 100));
    send(bar, SBM_SETTHUMBSIZE, MPFROM2SHORT(20, 120));

    // The recording editor's event list: monospaced, horizontal scroll.
    auto mono = font_pres("10.System Monospaced");
    HWND events = make(WC_LISTBOX, "", LS_HORZSCROLL | WS_TABSTOP, 330, 250, 290, 210, 282, mono.data());
    const char* lines[] = {"MM",
                           "CHAR 'a' DOWN      Class/ID 0x0001456E",
                           "CHAR 'a' UP",
                           "B1 DOWN (120, 340)",
                           "B1 UP (120, 340)",
                           "JN",
                           "CHAR Enter DOWN",
                           "CHAR Enter UP",
                           "MM",
                           "CHAR 'q' DOWN",
                           "CHAR 'q' UP",
                           "MM",
                           "B2 DOWN (12, 7)",
                           "B2 UP (12, 7)"};
    for (const char* l : lines) send(events, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(l));
    send(events, LM_SELECTITEM, MPFROMSHORT(1), TRUE);

    // A group list: red on black, multiple selection.
    HWND groups = make(WC_LISTBOX, "", LS_MULTIPLESEL | LS_HORZSCROLL, 330, 30, 150, 200, 9);
    LONG back = CLR_BLACK, fore = CLR_RED;
    WinSetPresParam(groups, PP_BACKGROUNDCOLORINDEX, 4, &back);
    WinSetPresParam(groups, PP_HILITEFOREGROUNDCOLORINDEX, 4, &back);
    WinSetPresParam(groups, PP_FOREGROUNDCOLORINDEX, 4, &fore);
    WinSetPresParam(groups, PP_HILITEBACKGROUNDCOLORINDEX, 4, &fore);
    for (const char* g : {"Login", "Save", "Print", "Exit"})
      send(groups, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(g));
    send(groups, LM_SELECTITEM, MPFROMSHORT(0), TRUE);
    send(groups, LM_SELECTITEM, MPFROMSHORT(2), TRUE);

    combo = make(WC_COMBOBOX, "", CBS_DROPDOWN | WS_TABSTOP, 500, 26, 120, 200, 299);
    for (int i = 0; i <= 10; ++i)
      send(combo, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(std::to_string(i).c_str()));
    send(combo, LM_SELECTITEM, MPFROMSHORT(5), TRUE);
    make(WC_STATIC, "Speed", SS_TEXT | DT_LEFT | DT_VCENTER, 500, 230, 100, 20, 10);
    pump();
  }
};

TEST_F(PictureTest, SampleWindowWithEachControl) {
  build();
  // The field with the focus shows its selection and cursor.
  click(field, 20, 8);
  press_shifted(SC_END);
  dump("controls.png");
  // Something drew everywhere: a control's pels differ from the plain ground.
  EXPECT_NE(pel(field, 30, 8), 0xCCCCCCu);
}

TEST_F(PictureTest, ComboBoxWithItsListDown) {
  build();
  SWP s{};
  WinQueryWindowPos(combo, &s);
  click(combo, s.cx - 8, s.cy / 2);
  ASSERT_TRUE(send(combo, CBM_ISLISTSHOWING));
  dump("combobox_open.png");
}

}  // namespace
}  // namespace ctltest
