// The system menu button (FID_SYSMENU): a press opens the frame's system
// menu (Restore, Move, Size, Minimize, Maximize, Close) as a pop-up under
// the button; a double click closes the frame. Its items send WM_SYSCOMMAND
// to the frame; those the frame cannot do now are disabled.
#include "frame_internal.h"

namespace pl::frm {
namespace {

struct SysItem {
  USHORT sc;
  const char* text;
};
constexpr SysItem kItems[] = {{SC_RESTORE, "~Restore"},   {SC_MOVE, "~Move"},         {SC_SIZE, "~Size"},
                              {SC_MINIMIZE, "Mi~nimize"}, {SC_MAXIMIZE, "Ma~ximize"}, {0, nullptr},
                              {SC_CLOSE, "~Close"}};

struct SysMenuState {
  HWND popup = 0;
};

HWND make_popup(HWND button) {
  HWND m = WinCreateWindow(HWND_DESKTOP, WC_MENU, const_cast<PSZ>(""), 0, 0, 0, 0, 0, button, HWND_TOP,
                           FID_SYSMENU, nullptr, nullptr);
  if (!m) return 0;
  for (const SysItem& it : kItems) {
    MENUITEM mi{MIT_END, USHORT(it.text ? (MIS_TEXT | MIS_SYSCOMMAND) : MIS_SEPARATOR), 0, it.sc, 0, 0};
    WinSendMsg(m, MM_INSERTITEM, MPFROMP(&mi), MPFROMP(it.text ? it.text : ""));
  }
  return m;
}

// What the frame can do in its present state.
void refresh(HWND popup, HWND frame) {
  FrameState* fs = frame_state(frame);
  ULONG fcf = fs ? fs->fcf : 0;
  ULONG st = style_of(frame);
  bool plain = !(st & (WS_MINIMIZED | WS_MAXIMIZED));
  struct {
    USHORT sc;
    bool on;
  } rules[] = {{SC_RESTORE, !plain},
               {SC_MOVE, plain && (!fs || fs->movable)},
               {SC_SIZE, plain && (st & FS_SIZEBORDER)},
               {SC_MINIMIZE, (fcf & FCF_MINBUTTON) && !(st & WS_MINIMIZED)},
               {SC_MAXIMIZE, (fcf & FCF_MAXBUTTON) && !(st & WS_MAXIMIZED)},
               {SC_CLOSE, true}};
  for (const auto& r : rules)
    WinSendMsg(popup, MM_SETITEMATTR, MPFROM2SHORT(r.sc, FALSE),
               MPFROM2SHORT(MIA_DISABLED, r.on ? 0 : MIA_DISABLED));
}

void open(HWND hwnd, SysMenuState* st, bool keyboard) {
  if (!st->popup) st->popup = make_popup(hwnd);
  if (!st->popup) return;
  HWND frame = WinQueryWindow(hwnd, QW_PARENT);
  refresh(st->popup, frame);
  POINTL at{0, 0};
  WinMapWindowPoints(hwnd, HWND_DESKTOP, &at, 1);
  menu_popup(st->popup, frame, at.x, at.y, keyboard);
}

MRESULT sysmenu_proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  auto* st = state_of<SysMenuState>(hwnd);
  switch (msg) {
    case WM_CREATE:
      set_state(hwnd, new SysMenuState);
      return 0;
    case WM_DESTROY:
      // The pop-up is owned by the button and goes with it.
      delete st;
      set_state(hwnd, nullptr);
      return 0;
    case WM_PAINT: {
      Painter p(hwnd);
      if (!p) return 0;
      const RECTL& r = p.bounds();
      fill(p.hps(), r, kFace);
      raised(p.hps(), r);
      LONG w = r.xRight, h = r.yTop;
      LONG bw = w / 2, bh = std::max<LONG>(3, h / 7);
      RECTL bar{(w - bw) / 2, (h - bh) / 2, (w - bw) / 2 + bw, (h - bh) / 2 + bh};
      fill(p.hps(), bar, kLight);
      edge(p.hps(), bar, kDarkShadow, kDarkShadow);
      return 0;
    }
    case WM_ERASEBACKGROUND:
      return FALSE;
    case WM_BUTTON1DOWN:
      if (st) open(hwnd, st, false);
      return TRUE;
    case WM_BUTTON1DBLCLK:
      menu_end_mode();
      WinPostMsg(WinQueryWindow(hwnd, QW_PARENT), WM_SYSCOMMAND, MPFROMSHORT(SC_CLOSE),
                 MPFROM2SHORT(CMDSRC_MENU, TRUE));
      return TRUE;
    case MM_STARTMENUMODE:
      if (st) open(hwnd, st, true);
      return TRUE;
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace

void register_sysmenu_class(HAB hab) {
  WinRegisterClass(hab, const_cast<PSZ>(kSysMenuClass), sysmenu_proc, 0, kWindowWords);
}

}  // namespace pl::frm
