// The frame window: its frame controls and their layout, borders, the
// active look, minimizing to an icon, moving and sizing with the pointer,
// WinCreateStdWindow, and what the rest of this area shares (class
// registration, the keyboard translation of the message loop, drawing
// helpers, pointers from resources).
#include <algorithm>
#include <cstring>

#include "frame_internal.h"
#include "gpi/font.h"
#include "gpi/gpi_internal.h"
#include "res/res.h"
#include "win/win_internal.h"

namespace pl::frm {

namespace {

// FCF_SHELLPOSITION: frames of this process cascade from the top left.
int g_shell_count = 0;

HWND child(HWND frame, USHORT id) { return WinWindowFromID(frame, id); }

// The frame's style bits from its creation flags.
ULONG style_from_fcf(ULONG fcf) {
  static constexpr struct {
    ULONG fcf, fs;
  } kMap[] = {{FCF_SIZEBORDER, FS_SIZEBORDER},
              {FCF_DLGBORDER, FS_DLGBORDER},
              {FCF_BORDER, FS_BORDER},
              {FCF_NOBYTEALIGN, FS_NOBYTEALIGN},
              {FCF_SYSMODAL, FS_SYSMODAL},
              {FCF_SCREENALIGN, FS_SCREENALIGN},
              {FCF_MOUSEALIGN, FS_MOUSEALIGN},
              {FCF_NOMOVEWITHOWNER, FS_NOMOVEWITHOWNER},
              {FCF_SHELLPOSITION, FS_SHELLPOSITION},
              {FCF_TASKLIST, FS_TASKLIST}};
  ULONG fs = 0;
  for (const auto& m : kMap)
    if (fcf & m.fcf) fs |= m.fs;
  return fs;
}

struct Layout {
  bool title_line = false;
  RECTL sysmenu{}, titlebar{}, minmax{}, menu{}, client{};
};

LONG minmax_buttons(ULONG fcf) { return ((fcf & FCF_MINBUTTON) ? 1 : 0) + ((fcf & FCF_MAXBUTTON) ? 1 : 0); }

// Where the frame controls go in a frame of cx x cy.
Layout layout_for(ULONG style, ULONG fcf, bool has_menu, LONG cx, LONG cy) {
  Layout L;
  LONG b = border_of(style);
  RECTL in{b, b, std::max(b, cx - b), std::max(b, cy - b)};
  L.title_line = fcf & (FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_MAXBUTTON);
  LONG top = in.yTop;
  if (L.title_line) {
    LONG h = titlebar_cy();
    LONG y0 = std::max(in.yBottom, top - h);
    LONG left = in.xLeft, right = in.xRight;
    if (fcf & FCF_SYSMENU) {
      L.sysmenu = RECTL{left, y0, std::min(right, left + h), top};
      left = L.sysmenu.xRight;
    }
    LONG nb = minmax_buttons(fcf);
    if (nb) {
      L.minmax = RECTL{std::max(left, right - nb * h), y0, right, top};
      right = L.minmax.xLeft;
    }
    L.titlebar = RECTL{left, y0, std::max(left, right), top};
    top = y0;
  }
  if (has_menu) {
    LONG h = menubar_cy();
    L.menu = RECTL{in.xLeft, std::max(in.yBottom, top - h), in.xRight, top};
    top = L.menu.yBottom;
  }
  L.client = RECTL{in.xLeft, in.yBottom, in.xRight, std::max(in.yBottom, top)};
  return L;
}

void place(HWND hwnd, const RECTL& r) {
  if (!hwnd) return;
  WinSetWindowPos(hwnd, 0, SHORT(r.xLeft), SHORT(r.yBottom), SHORT(r.xRight - r.xLeft),
                  SHORT(r.yTop - r.yBottom), SWP_MOVE | SWP_SIZE | SWP_NOADJUST);
}

// The frame's own children: its controls, the client and anything else put
// on it (a dialog's controls are placed by the dialog manager, not here).
const USHORT kFrameIds[] = {FID_SYSMENU, FID_TITLEBAR, FID_MINMAX, FID_MENU, FID_CLIENT};

void show_frame_controls(HWND frame, FrameState* fs, bool show) {
  if (!show) {
    HENUM e = WinBeginEnumWindows(frame);
    for (HWND h; (h = WinGetNextWindow(e)) != 0;)
      if (style_of(h) & WS_VISIBLE) fs->hidden_for_icon.push_back(h);
    WinEndEnumWindows(e);
    for (HWND h : fs->hidden_for_icon) WinShowWindow(h, FALSE);
    return;
  }
  // Only what the icon hid comes back.
  std::vector<HWND> back;
  back.swap(fs->hidden_for_icon);
  for (HWND h : back)
    if (WinIsWindow(0, h)) WinShowWindow(h, TRUE);
}

void layout(HWND frame) {
  FrameState* fs = frame_state(frame);
  if (!fs) return;
  ULONG style = style_of(frame);
  if (style & WS_MINIMIZED) return;
  SWP swp{};
  WinQueryWindowPos(frame, &swp);
  HWND menu = child(frame, FID_MENU);
  Layout L = layout_for(style, fs->fcf, menu != 0, swp.cx, swp.cy);
  place(child(frame, FID_SYSMENU), L.sysmenu);
  place(child(frame, FID_TITLEBAR), L.titlebar);
  place(child(frame, FID_MINMAX), L.minmax);
  place(menu, L.menu);
  place(child(frame, FID_CLIENT), L.client);
}

// The first free icon place at the bottom left of the parent.
POINTL icon_slot(HWND frame) {
  HWND parent = WinQueryWindow(frame, QW_PARENT);
  LONG cx = WinQuerySysValue(HWND_DESKTOP, SV_CXMINIMIZED);
  LONG cy = WinQuerySysValue(HWND_DESKTOP, SV_CYMINIMIZED);
  RECTL pr{};
  WinQueryWindowRect(parent, &pr);
  std::vector<RECTL> taken;
  HENUM e = WinBeginEnumWindows(parent);
  for (HWND h; (h = WinGetNextWindow(e)) != 0;) {
    if (h == frame || !(style_of(h) & WS_MINIMIZED)) continue;
    SWP s{};
    WinQueryWindowPos(h, &s);
    taken.push_back(RECTL{s.x, s.y, s.x + s.cx, s.y + s.cy});
  }
  WinEndEnumWindows(e);
  LONG width = std::max<LONG>(pr.xRight, cx + 2 * kIconGap);
  for (LONG row = 0;; ++row) {
    for (LONG x = kIconGap; x + cx <= width; x += cx + kIconGap) {
      LONG y = kIconGap + row * (cy + kIconGap);
      RECTL r{x, y, x + cx, y + cy};
      bool clash = std::any_of(taken.begin(), taken.end(), [&](const RECTL& t) {
        return r.xLeft < t.xRight && t.xLeft < r.xRight && r.yBottom < t.yTop && t.yBottom < r.yTop;
      });
      if (!clash) return POINTL{x, y};
    }
    if (row > 64) return POINTL{kIconGap, kIconGap};
  }
}

uint32_t parent_ground(HWND frame) {
  for (HWND h = WinQueryWindow(frame, QW_PARENT); h && h != HWND_DESKTOP; h = WinQueryWindow(h, QW_PARENT)) {
    for (ULONG id : {ULONG(PP_BACKGROUNDCOLOR), ULONG(PP_BACKGROUNDCOLORINDEX)}) {
      LONG v = 0;
      uint32_t rgb = 0;
      if (pl::win::pres_query(h, id, &v, sizeof v) == sizeof v && gpi::presparam_rgb(id, &v, sizeof v, rgb))
        return rgb;
    }
  }
  return 0x5F8FAF;  // the screen behind a minimized top-level
}

// A minimized frame: its icon (or a plain tile) and its title under it.
void paint_icon(HWND frame, FrameState* fs) {
  Painter p(frame);
  if (!p) return;
  const RECTL& b = p.bounds();
  fill(p.hps(), b, parent_ground(frame));
  LONG cx = b.xRight, cy = b.yTop;
  LONG ix = 32, iy = 32;
  gpi::pointer_info(fs->icon, &ix, &iy, nullptr, nullptr);
  LONG label_h = 14;
  LONG x = (cx - ix) / 2, y = std::max<LONG>(label_h + 2, cy - iy - 4);
  if (fs->icon) {
    WinDrawPointer(p.hps(), x, y, fs->icon, DP_NORMAL);
  } else {
    RECTL tile{x, y, x + ix, y + iy};
    fill(p.hps(), tile, kFace);
    raised(p.hps(), tile);
    fill(p.hps(), RECTL{x + 4, y + iy - 10, x + ix - 4, y + iy - 4}, kActiveTitle);
  }
  bool active = frame_looks_active(frame);
  RECTL lr{0, 0, cx, label_h};
  GpiSetFontNameSize(p.hps(), "8.System Proportional");
  std::string title = window_text(frame);
  // Cut the title to what fits, and say so.
  while (title.size() > 1 && text_width(p.hps(), title) > cx - 2) title.pop_back();
  if (title.size() < window_text(frame).size() && title.size() > 2) {
    title.resize(title.size() - 2);
    title += "..";
  }
  if (active) fill(p.hps(), lr, kActiveTitle);
  text(p.hps(), title, lr, active ? kActiveTitleText : kText, DT_CENTER | DT_VCENTER);
}

void paint_frame(HWND frame, FrameState* fs) {
  if (style_of(frame) & WS_MINIMIZED) return paint_icon(frame, fs);
  Painter p(frame);
  if (!p) return;
  const RECTL& r = p.bounds();
  ULONG style = style_of(frame);
  uint32_t ground = kFace;
  for (ULONG id : {ULONG(PP_BACKGROUNDCOLOR), ULONG(PP_BACKGROUNDCOLORINDEX)}) {
    LONG v = 0;
    uint32_t rgb = 0;
    if (pl::win::pres_query(frame, id, &v, sizeof v) == sizeof v &&
        gpi::presparam_rgb(id, &v, sizeof v, rgb)) {
      ground = rgb;
      break;
    }
  }
  fill(p.hps(), r, ground);
  LONG b = border_of(style);
  if (b == 0) return;
  bool active = frame_looks_active(frame);
  if (style & FS_SIZEBORDER) {
    raised(p.hps(), r);
    // The sizing band in the active colour, so the active frame stands out.
    RECTL band = inset(r, 2, 2);
    uint32_t c = active ? 0x7F9FBF : kFace;
    for (LONG i = 0; i < b - 3; ++i) edge(p.hps(), inset(band, i, i), c, c);
    sunken(p.hps(), inset(r, b - 1, b - 1));
  } else if (style & FS_DLGBORDER) {
    edge(p.hps(), r, kDarkShadow, kDarkShadow);
    raised(p.hps(), inset(r, 1, 1));
  } else {
    edge(p.hps(), r, kDarkShadow, kDarkShadow);
  }
}

// Pointer tracking of a move or a size. Positions are those the pointer
// had when each message was queued, so a drag is measured from the press
// however far the pointer has gone on since.
bool track_start(HWND frame, FrameState* fs, USHORT tf, POINTL from) {
  if (style_of(frame) & (WS_MINIMIZED | WS_MAXIMIZED)) return false;
  if (tf == TF_MOVE && !fs->movable) return false;
  fs->tracking = true;
  fs->track = tf;
  fs->track_from = from;
  WinQueryWindowPos(frame, &fs->track_swp);
  WinSetCapture(HWND_DESKTOP, frame);
  return true;
}

void track_move(HWND frame, FrameState* fs) {
  POINTL now = message_pos(frame);
  LONG dx = now.x - fs->track_from.x, dy = now.y - fs->track_from.y;
  const SWP& s = fs->track_swp;
  LONG x = s.x, y = s.y, cx = s.cx, cy = s.cy;
  if (fs->track == TF_MOVE) {
    x += dx;
    y += dy;
  } else {
    if (fs->track & TF_LEFT) {
      LONG ncx = std::max(kMinFrameCx, cx - dx);
      x += cx - ncx;
      cx = ncx;
    }
    if (fs->track & TF_RIGHT) cx = std::max(kMinFrameCx, cx + dx);
    if (fs->track & TF_BOTTOM) {
      LONG ncy = std::max(kMinFrameCy, cy - dy);
      y += cy - ncy;
      cy = ncy;
    }
    if (fs->track & TF_TOP) cy = std::max(kMinFrameCy, cy + dy);
  }
  WinSetWindowPos(frame, 0, SHORT(x), SHORT(y), SHORT(cx), SHORT(cy), SWP_MOVE | SWP_SIZE);
}

void track_end(HWND frame, FrameState* fs) {
  if (!fs->tracking) return;
  fs->tracking = false;
  if (WinQueryCapture(HWND_DESKTOP) == frame) WinSetCapture(HWND_DESKTOP, 0);
}

// Which edges a press at (x, y) of the frame's own area drags.
USHORT border_hit(HWND frame, LONG x, LONG y) {
  ULONG style = style_of(frame);
  if (!(style & FS_SIZEBORDER)) return 0;
  RECTL r{};
  WinQueryWindowRect(frame, &r);
  LONG b = border_of(style), corner = std::max<LONG>(b, titlebar_cy());
  USHORT tf = 0;
  bool near_l = x < b, near_r = x >= r.xRight - b, near_b = y < b, near_t = y >= r.yTop - b;
  if (!(near_l || near_r || near_b || near_t)) return 0;
  if (near_l || ((near_b || near_t) && x < corner)) tf |= TF_LEFT;
  if (near_r || ((near_b || near_t) && x >= r.xRight - corner)) tf |= TF_RIGHT;
  if (near_b || ((near_l || near_r) && y < corner)) tf |= TF_BOTTOM;
  if (near_t || ((near_l || near_r) && y >= r.yTop - corner)) tf |= TF_TOP;
  return tf;
}

// The focus comes to the frame: hand it to the window that had it inside
// the frame last, else the client.
void focus_inside(HWND frame) {
  if (WinQueryFocus(HWND_DESKTOP) != frame) return;
  HWND client = child(frame, FID_CLIENT);
  if (client && (style_of(client) & WS_VISIBLE)) WinSetFocus(HWND_DESKTOP, client);
}

void activate(HWND frame) {
  HWND focus = WinQueryFocus(HWND_DESKTOP);
  if (focus == frame || WinIsChild(focus, frame)) return;
  WinSetFocus(HWND_DESKTOP, frame);
  focus_inside(frame);
}

MRESULT forward_to_client(HWND frame, USHORT msg, MPARAM mp1, MPARAM mp2) {
  HWND client = child(frame, FID_CLIENT);
  return client ? WinSendMsg(client, msg, mp1, mp2) : 0;
}

HPOINTER load_icon(HMODULE hmod, USHORT id) { return WinLoadPointer(HWND_DESKTOP, hmod, id); }

// Creates the frame controls the flags ask for.
void create_controls(HWND frame, FrameState* fs) {
  ULONG fcf = fs->fcf;
  auto make = [&](const char* cls, USHORT id, ULONG style, const char* text) {
    return WinCreateWindow(frame, const_cast<PSZ>(cls), const_cast<PSZ>(text), WS_VISIBLE | style, 0, 0, 0, 0,
                           frame, HWND_TOP, id, nullptr, nullptr);
  };
  std::string title = window_text(frame);
  if (fcf & FCF_TITLEBAR) make(kTitleBarClass, FID_TITLEBAR, 0, title.c_str());
  if (fcf & FCF_SYSMENU) make(kSysMenuClass, FID_SYSMENU, 0, "");
  if (fcf & (FCF_MINBUTTON | FCF_MAXBUTTON))
    make(kMinMaxClass, FID_MINMAX, ((fcf & FCF_MINBUTTON) ? 1 : 0) | ((fcf & FCF_MAXBUTTON) ? 2 : 0), "");
  if (fcf & FCF_MENU) {
    HWND m = menu_from_template(frame, fs->hmod, fs->res_id);
    if (m) WinShowWindow(m, TRUE);
  }
  if (fcf & FCF_ICON) {
    fs->icon = load_icon(fs->hmod, fs->res_id);
    fs->own_icon = fs->icon != 0;
  }
  if (fcf & FCF_ACCELTABLE) {
    HACCEL a = WinLoadAccelTable(WinQueryAnchorBlock(frame), fs->hmod, fs->res_id);
    if (a) {
      fs->own_accel = a;
      WinSetAccelTable(WinQueryAnchorBlock(frame), a, frame);
    }
  }
}

void update_active_look(HWND frame) {
  FrameState* fs = frame_state(frame);
  if (!fs) return;
  bool now = frame_looks_active(frame);
  if (now == fs->active_look) return;
  fs->active_look = now;
  WinInvalidateRect(frame, nullptr, FALSE);
  if (HWND tb = child(frame, FID_TITLEBAR)) WinInvalidateRect(tb, nullptr, FALSE);
}

// Frames above the window (itself included).
void frames_above(HWND h, std::vector<HWND>& out) {
  for (; h && h != HWND_DESKTOP && h != HWND_OBJECT; h = WinQueryWindow(h, QW_PARENT))
    if (is_frame(h) && std::find(out.begin(), out.end(), h) == out.end()) out.push_back(h);
}

void on_focus_changed(HWND from, HWND to) {
  std::vector<HWND> frames;
  frames_above(from, frames);
  frames_above(to, frames);
  // The active top-levels before and after, for frames whose focus moved
  // without entering them (activation by the backend).
  for (HWND f : frames) update_active_look(f);
}

// The message loop's keyboard translation: help, a menu in menu mode,
// accelerators, entering a menu by keyboard, in this order.
void translate(QMSG* q) {
  if (help_translate(q)) return;
  if (menu_translate(q)) return;
  if (accel_translate(q)) return;
  menu_keyboard_entry(q);
}

MRESULT frame_proc_impl(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  FrameState* fs = frame_state(hwnd);
  switch (msg) {
    case WM_CREATE: {
      auto* st = new FrameState;
      set_state(hwnd, st);
      if (auto* cd = static_cast<PFRAMECDATA>(PVOIDFROMMP(mp1)); cd && cd->cb >= sizeof(FRAMECDATA)) {
        st->fcf = cd->flCreateFlags;
        st->hmod = cd->hmodResources;
        st->res_id = cd->idResources;
      }
      WinSetWindowULong(hwnd, QWL_STYLE, style_of(hwnd) | style_from_fcf(st->fcf));
      create_controls(hwnd, st);
      return 0;
    }
    case WM_DESTROY:
      if (fs) {
        menu_end_mode();
        accel_frame_gone(hwnd);
        help_frame_gone(hwnd);
        if (fs->own_icon) WinDestroyPointer(fs->icon);
        set_state(hwnd, nullptr);
        delete fs;
      }
      return 0;
    case WM_SIZE:
      if (fs) layout(hwnd);
      return 0;
    case WM_FORMATFRAME:
    case WM_UPDATEFRAME:
      if (fs && msg == WM_UPDATEFRAME) fs->fcf |= ULONG(mp1);
      layout(hwnd);
      return TRUE;
    case WM_MINMAXFRAME: {
      auto* swp = static_cast<PSWP>(PVOIDFROMMP(mp1));
      if (!swp) return 0;
      if (swp->fs & SWP_MINIMIZE) {
        // Controls and client go; the icon stays at a free place.
        if (!(swp->fs & SWP_MOVE)) {
          POINTL at = icon_slot(hwnd);
          swp->x = SHORT(at.x);
          swp->y = SHORT(at.y);
          swp->fs |= SWP_MOVE;
        }
        if (fs) show_frame_controls(hwnd, fs, false);
      } else {
        if (fs) show_frame_controls(hwnd, fs, true);
        // An icon that had the focus hands it to its client again, which
        // was hidden when the icon took it.
        focus_inside(hwnd);
      }
      WinInvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case WM_PAINT:
      if (fs)
        paint_frame(hwnd, fs);
      else
        WinDefWindowProc(hwnd, msg, mp1, mp2);
      return 0;
    case WM_ERASEBACKGROUND:
      return FALSE;
    case WM_ACTIVATE:
      if (fs) {
        update_active_look(hwnd);
        if (SHORT1FROMMP(mp1)) {
          focus_inside(hwnd);
          seam_activated(hwnd, id_of(hwnd));
        } else if (menu_mode_active()) {
          menu_end_mode();
        }
      }
      forward_to_client(hwnd, msg, mp1, mp2);
      return 0;
    case WM_SHOW:
      // The first frame of the process that shows becomes the active one.
      if (SHORT1FROMMP(mp1) && WinQueryWindow(hwnd, QW_PARENT) == HWND_DESKTOP &&
          !WinQueryActiveWindow(HWND_DESKTOP) && (style_of(hwnd) & WS_VISIBLE) &&
          !(style_of(hwnd) & WS_DISABLED))
        activate(hwnd);
      return 0;
    case WM_SETFOCUS:
      if (SHORT1FROMMP(mp2)) focus_inside(hwnd);
      return 0;
    case WM_SETWINDOWPARAMS: {
      MRESULT r = WinDefWindowProc(hwnd, msg, mp1, mp2);
      auto* wp = static_cast<PWNDPARAMS>(PVOIDFROMMP(mp1));
      if (wp && (wp->fsStatus & WPM_TEXT)) {
        HWND tb = child(hwnd, FID_TITLEBAR);
        std::string t = window_text(hwnd);
        if (tb && window_text(tb) != t) WinSetWindowText(tb, const_cast<PSZ>(t.c_str()));
        if (style_of(hwnd) & WS_MINIMIZED) WinInvalidateRect(hwnd, nullptr, FALSE);
      }
      return r;
    }
    case WM_BUTTON1DOWN:
      if (!fs) break;
      activate(hwnd);
      if (!(style_of(hwnd) & WS_MINIMIZED)) {
        // A press whose release came in already is a click: nothing to track.
        USHORT tf = border_hit(hwnd, SHORT(SHORT1FROMMP(mp1)), SHORT(SHORT2FROMMP(mp1)));
        if (tf && button1_held()) track_start(hwnd, fs, tf, message_pos(hwnd));
      }
      return TRUE;
    case WM_BUTTON1DBLCLK:
      if (style_of(hwnd) & WS_MINIMIZED)
        WinSendMsg(hwnd, WM_SYSCOMMAND, MPFROMSHORT(SC_RESTORE), MPFROM2SHORT(CMDSRC_OTHER, TRUE));
      return TRUE;
    case WM_MOUSEMOVE:
      if (fs && fs->tracking) track_move(hwnd, fs);
      return TRUE;
    case WM_BUTTON1UP:
      if (fs) track_end(hwnd, fs);
      return TRUE;
    case WM_TRACKFRAME:
      if (fs) track_start(hwnd, fs, SHORT1FROMMP(mp1), message_pos(hwnd));
      return TRUE;
    case WM_QUERYTRACKINFO: {
      auto* ti = static_cast<PTRACKINFO>(PVOIDFROMMP(mp1));
      if (!ti) return FALSE;
      *ti = TRACKINFO{kMinFrameCx, kMinFrameCy, 0x7FFF, 0x7FFF};
      return TRUE;
    }
    case WM_QUERYFRAMEINFO:
      return FI_FRAME | FI_ACTIVATEOK;
    case WM_QUERYICON:
      return fs ? fs->icon : 0;
    case WM_SETICON:
      if (!fs) return FALSE;
      if (fs->own_icon && fs->icon != HPOINTER(mp1)) WinDestroyPointer(fs->icon);
      fs->icon = HPOINTER(mp1);
      fs->own_icon = false;
      WinInvalidateRect(hwnd, nullptr, FALSE);
      return TRUE;
    case WM_SYSCOMMAND: {
      USHORT sc = SHORT1FROMMP(mp1);
      static constexpr struct {
        USHORT sc, swp;
      } kPos[] = {{SC_MINIMIZE, SWP_MINIMIZE}, {SC_MAXIMIZE, SWP_MAXIMIZE}, {SC_RESTORE, SWP_RESTORE}};
      for (const auto& p : kPos)
        if (p.sc == sc) {
          WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, p.swp);
          return 0;
        }
      if (sc == SC_CLOSE) {
        WinSendMsg(hwnd, WM_CLOSE, 0, 0);
        return 0;
      }
      if (sc == SC_APPMENU) {
        if (HWND m = child(hwnd, FID_MENU)) WinSendMsg(m, MM_STARTMENUMODE, TRUE, 0);
        return 0;
      }
      if (sc == SC_SYSMENU) {
        if (HWND m = child(hwnd, FID_SYSMENU)) WinSendMsg(m, MM_STARTMENUMODE, TRUE, 0);
        return 0;
      }
      help_syscommand(hwnd, sc);
      return 0;
    }
    case WM_CLOSE:
      if (child(hwnd, FID_CLIENT)) return forward_to_client(hwnd, msg, mp1, mp2);
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_COMMAND:
    case WM_INITMENU:
    case WM_MENUSELECT:
    case WM_MENUEND:
    case WM_HELP:
      return forward_to_client(hwnd, msg, mp1, mp2);
    case WM_PL_TESTACTIVATE:
      seam_run(hwnd, SHORT1FROMMP(mp1));
      return 0;
    default:
      break;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

void register_all(HAB hab) {
  WinRegisterClass(hab, WC_FRAME, frame_proc, CS_FRAME | CS_CLIPCHILDREN, kWindowWords);
  register_titlebar_class(hab);
  register_minmax_class(hab);
  register_sysmenu_class(hab);
  register_menu_class(hab);
  register_msgbox_classes(hab);
  register_help_classes(hab);
  auto& ih = pl::win::input_hooks();
  ih.translate = translate;
  ih.focus_changed = on_focus_changed;
  ih.pressed = menu_pressed;
}

struct Registrar {
  Registrar() { pl::win::add_system_classes(register_all); }
} g_registrar;

}  // namespace

MRESULT frame_proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  return frame_proc_impl(hwnd, msg, mp1, mp2);
}

bool is_frame(HWND hwnd) { return hwnd && class_of(hwnd) == "#1"; }

bool track_frame(HWND frame, USHORT tf, POINTL from) {
  FrameState* fs = frame_state(frame);
  return fs && track_start(frame, fs, tf, from);
}

POINTL message_pos(HWND hwnd) {
  POINTL p{};
  WinQueryMsgPos(WinQueryAnchorBlock(hwnd), &p);
  return p;
}

bool button1_held() { return (WinGetKeyState(HWND_DESKTOP, VK_BUTTON1) & 0x8000) != 0; }

FrameState* frame_state(HWND hwnd) {
  if (!is_frame(hwnd)) return nullptr;
  return state_of<FrameState>(hwnd);
}

HWND frame_of(HWND hwnd) {
  for (HWND h = hwnd; h && h != HWND_DESKTOP && h != HWND_OBJECT; h = WinQueryWindow(h, QW_PARENT))
    if (is_frame(h)) return h;
  return 0;
}

bool frame_looks_active(HWND frame) {
  if (WinQueryWindow(frame, QW_PARENT) == HWND_DESKTOP) return WinQueryActiveWindow(HWND_DESKTOP) == frame;
  HWND focus = WinQueryFocus(HWND_DESKTOP);
  return focus && (focus == frame || WinIsChild(focus, frame));
}

LONG titlebar_cy() { return WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR); }
LONG menubar_cy() { return WinQuerySysValue(HWND_DESKTOP, SV_CYMENU); }

LONG border_of(ULONG style) {
  if (style & FS_SIZEBORDER) return WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER) + 2;
  if (style & FS_DLGBORDER) return WinQuerySysValue(HWND_DESKTOP, SV_CXDLGFRAME);
  if (style & FS_BORDER) return WinQuerySysValue(HWND_DESKTOP, SV_CXBORDER);
  return 0;
}

// ---- drawing helpers -------------------------------------------------------------

LONG text_width(HPS hps, const std::string& s) {
  if (s.empty()) return 0;
  POINTL box[TXTBOX_COUNT];
  if (!GpiQueryTextBox(hps, LONG(s.size()), const_cast<PCH>(s.data()), TXTBOX_COUNT, box)) return 0;
  return box[TXTBOX_CONCAT].x;
}

LONG sys_text_width(const std::string& s) {
  const gpi::Font* f = gpi::font_system();
  return f ? f->text_width(s.data(), int32_t(s.size())) : LONG(s.size()) * 7;
}

LONG sys_line_height() {
  const gpi::Font* f = gpi::font_system();
  return f ? f->line_height() : 16;
}

std::string window_text(HWND hwnd) {
  SHORT n = WinQueryWindowTextLength(hwnd);
  if (n <= 0) return {};
  std::string s(size_t(n) + 1, '\0');
  SHORT got = WinQueryWindowText(hwnd, SHORT(n + 1), s.data());
  s.resize(size_t(std::max<SHORT>(got, 0)));
  return s;
}

ULONG style_of(HWND hwnd) { return WinQueryWindowULong(hwnd, QWL_STYLE); }
USHORT id_of(HWND hwnd) { return WinQueryWindowUShort(hwnd, QWS_ID); }

std::string class_of(HWND hwnd) {
  char buf[64] = {};
  SHORT n = WinQueryClassName(hwnd, sizeof buf, buf);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

std::string strip_mnemonic(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '~') {
      if (i + 1 < s.size() && s[i + 1] == '~') {
        out += '~';
        ++i;
      }
      continue;
    }
    out += s[i];
  }
  return out;
}

char mnemonic_of(const std::string& s) {
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] != '~') continue;
    if (s[i + 1] == '~') {
      ++i;
      continue;
    }
    return s[i + 1];
  }
  return 0;
}

}  // namespace pl::frm

using namespace pl::frm;

PL_EXTERN_C_BEGIN

PLAPI HWND WinCreateStdWindow(HWND parent, ULONG flStyle, PULONG pflCreateFlags, PSZ pszClientClass,
                              PSZ pszTitle, ULONG flClientStyle, HMODULE hmod, USHORT idResources,
                              PHWND phwndClient) {
  if (phwndClient) *phwndClient = 0;
  ULONG fcf = pflCreateFlags ? *pflCreateFlags : 0;
  if (!parent || !WinIsWindow(0, parent) || parent == HWND_OBJECT) return 0;
  SHORT x = 0, y = 0, cx = 0, cy = 0;
  if (fcf & FCF_SHELLPOSITION) {
    // A position of the layer's choosing: cascaded, three quarters of the
    // parent.
    RECTL pr{};
    WinQueryWindowRect(parent, &pr);
    LONG pcx = pr.xRight - pr.xLeft, pcy = pr.yTop - pr.yBottom;
    cx = SHORT(std::max<LONG>(kMinFrameCx, pcx * 3 / 4));
    cy = SHORT(std::max<LONG>(kMinFrameCy, pcy * 3 / 4));
    int n = g_shell_count++ % 8;
    x = SHORT(std::min<LONG>(kShellStep + n * kShellStep, std::max<LONG>(0, pcx - cx)));
    y = SHORT(std::max<LONG>(0, pcy - cy - kShellStep - n * kShellStep));
  }
  FRAMECDATA cd{sizeof(FRAMECDATA), fcf, hmod, idResources};
  ULONG style = flStyle & ~WS_VISIBLE;
  HWND frame = WinCreateWindow(parent, WC_FRAME, pszTitle ? pszTitle : const_cast<PSZ>(""), style, x, y, cx,
                               cy, 0, HWND_TOP, idResources, &cd, nullptr);
  if (!frame) return 0;
  if (pszClientClass && *pszClientClass) {
    FrameState* fs = frame_state(frame);
    HWND menu = WinWindowFromID(frame, FID_MENU);
    // The client is made in its place, so that its WM_CREATE sees its size.
    RECTL r{};
    {
      SWP s{};
      WinQueryWindowPos(frame, &s);
      LONG b = border_of(style_of(frame));
      LONG top = s.cy - b;
      if (fs && (fs->fcf & (FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_MAXBUTTON)))
        top -= titlebar_cy();
      if (menu) top -= menubar_cy();
      r = RECTL{b, b, std::max(b, LONG(s.cx) - b), std::max(b, top)};
    }
    HWND client = WinCreateWindow(frame, pszClientClass, const_cast<PSZ>(""), flClientStyle, SHORT(r.xLeft),
                                  SHORT(r.yBottom), SHORT(r.xRight - r.xLeft), SHORT(r.yTop - r.yBottom),
                                  frame, HWND_BOTTOM, FID_CLIENT, nullptr, nullptr);
    if (!client) {
      if (WinIsWindow(0, frame)) WinDestroyWindow(frame);
      return 0;
    }
    if (!WinIsWindow(0, frame)) return 0;
    if (phwndClient) *phwndClient = client;
  }
  if (flStyle & WS_VISIBLE) WinShowWindow(frame, TRUE);
  return frame;
}

PLAPI BOOL WinUpdateFrame(HWND hwndFrame) {
  if (!is_frame(hwndFrame)) return FALSE;
  WinSendMsg(hwndFrame, WM_FORMATFRAME, 0, 0);
  return TRUE;
}

PLAPI HPOINTER WinLoadPointer(HWND, HMODULE hmod, USHORT id) {
  auto img = pl::res::find_pointer(hmod, id);
  if (!img || img->cx == 0 || img->cy == 0) return 0;
  size_t n = size_t(img->cx) * img->cy;
  if (img->pels.size() < n || img->mask.size() < n) return 0;
  return pl::gpi::pointer_create(img->cx, img->cy, img->pels.data(), img->mask.data(), img->x_hotspot,
                                 img->y_hotspot);
}

PL_EXTERN_C_END
