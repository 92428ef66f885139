// Static controls and presentation parameters: a group box never hides the
// controls it frames, static texts answer mnemonics, presentation parameters
// are inherited and converted as asked.
#include "ctl_fixture.h"

namespace ctltest {
namespace {

class StaticTest : public CtlTest {};

TEST_F(StaticTest, GroupBoxAndFramesStayBehindWhatTheyFrame) {
  for (ULONG kind : {ULONG(SS_GROUPBOX), ULONG(SS_HALFTONEFRAME), ULONG(SS_FGNDFRAME)}) {
    SCOPED_TRACE(kind);
    // Made first, as a template lists them, then the button inside.
    HWND box = make(WC_STATIC, "Operation Scope", kind | WS_GROUP, 20, 100, 300, 120, 297);
    HWND radio = make(WC_BUTTON, "Global", BS_AUTORADIOBUTTON | WS_GROUP, 40, 130, 120, 20, 295);
    pump();
    click(radio, 5, 10);
    EXPECT_EQ(SHORT1FROMMR(send(radio, BM_QUERYCHECK)), 1) << "the click reached the button";
    // And the button is what shows there: its ground, not the box's frame.
    POINTL p = to_screen(radio, 60, 10);
    EXPECT_EQ(WinWindowFromPoint(HWND_DESKTOP, &p, TRUE), radio);
    WinDestroyWindow(box);
    WinDestroyWindow(radio);
  }
}

TEST_F(StaticTest, TextMnemonicsAndDialogCode) {
  HWND t = make(WC_STATIC, "~Product:", SS_TEXT | DT_LEFT | DT_MNEMONIC, 10, 10, 100, 16, 1);
  HWND g = make(WC_STATIC, "~Group", SS_GROUPBOX, 10, 40, 100, 60, 2);
  EXPECT_TRUE(send(t, WM_MATCHMNEMONIC, MPFROMCHAR('p')));
  EXPECT_FALSE(send(t, WM_MATCHMNEMONIC, MPFROMCHAR('r')));
  EXPECT_FALSE(send(g, WM_MATCHMNEMONIC, MPFROMCHAR('g')));
  EXPECT_EQ(SHORT1FROMMR(send(t, WM_QUERYDLGCODE)), DLGC_STATIC);
  // A click on a static leaves the focus where it was.
  HWND f = make(WC_ENTRYFIELD, "", ES_MARGIN, 200, 10, 100, 16, 3);
  click(f, 5, 5);
  click(t, 5, 5);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), f);
  EXPECT_TRUE(WinSetWindowText(t, const_cast<PSZ>("Level:")));
  EXPECT_EQ(text_of(t), "Level:");
}

TEST_F(StaticTest, TextDrawsInItsColourOnItsParentsGround) {
  HWND t = make(WC_STATIC, "MMMMMMMM", SS_TEXT | DT_CENTER | DT_VCENTER, 100, 100, 200, 30, 1);
  LONG blue = CLR_BLUE;
  WinSetPresParam(t, PP_FOREGROUNDCOLORINDEX, 4, &blue);
  pump();
  EXPECT_EQ(pel(t, 2, 2), 0xCCCCCCu) << "the sample window's pale grey";
  int ink = 0;
  for (LONG x = 60; x < 140; ++x) ink += pel(t, x, 15) == 0x0000FFu;
  EXPECT_GT(ink, 0);
}

TEST_F(StaticTest, PresentationParameters) {
  HWND child = make(WC_STATIC, "x", SS_TEXT, 10, 10, 50, 20, 1);
  LONG red = CLR_RED;
  ULONG found = 0;
  LONG v = 0;
  // The sample window's ground is pale grey (index 15); the child inherits it.
  EXPECT_EQ(WinQueryPresParam(child, PP_BACKGROUNDCOLORINDEX, 0, &found, sizeof v, &v, 0), 4u);
  EXPECT_EQ(found, ULONG(PP_BACKGROUNDCOLORINDEX));
  EXPECT_EQ(v, CLR_PALEGRAY);
  EXPECT_EQ(WinQueryPresParam(child, PP_BACKGROUNDCOLORINDEX, 0, &found, sizeof v, &v, QPF_NOINHERIT), 0u);
  EXPECT_EQ(found, 0u);
  // id1 before id2; a colour index given back as RGB when asked.
  EXPECT_TRUE(WinSetPresParam(child, PP_FOREGROUNDCOLORINDEX, 4, &red));
  EXPECT_EQ(WinQueryPresParam(child, PP_FOREGROUNDCOLOR, PP_FOREGROUNDCOLORINDEX, &found, sizeof v, &v,
                              QPF_ID2COLORINDEX),
            4u);
  EXPECT_EQ(found, ULONG(PP_FOREGROUNDCOLORINDEX));
  EXPECT_EQ(v, 0xFF0000);
  char font[40] = {};
  const char name[] = "10.System Monospaced";
  EXPECT_TRUE(WinSetPresParam(child, PP_FONTNAMESIZE, sizeof name, const_cast<char*>(name)));
  EXPECT_EQ(WinQueryPresParam(child, PP_FONTNAMESIZE, 0, nullptr, sizeof font, font, 0), sizeof name);
  EXPECT_STREQ(font, name);
  // Bad input gives the error result.
  EXPECT_FALSE(WinSetPresParam(0, PP_FOREGROUNDCOLORINDEX, 4, &red));
  EXPECT_FALSE(WinSetPresParam(child, PP_FOREGROUNDCOLORINDEX, 4, nullptr));
  EXPECT_EQ(WinQueryPresParam(0x7777, PP_FONTNAMESIZE, 0, nullptr, sizeof font, font, 0), 0u);
  EXPECT_EQ(WinQueryPresParam(child, PP_FONTNAMESIZE, 0, nullptr, 0, font, 0), 0u);
  EXPECT_EQ(WinQueryPresParam(child, PP_FONTNAMESIZE, 0, nullptr, sizeof font, nullptr, 0), 0u);
}

}  // namespace
}  // namespace ctltest
