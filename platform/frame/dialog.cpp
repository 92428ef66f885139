// Dialogs: frames made from dialog templates (dialog units), the modal loop
// of WinDlgBox / WinProcessDlg, the default dialog procedure with the
// keyboard interface, the dialog item calls and the test seam for modal
// work.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "frame_internal.h"
#include "gpi/font.h"
#include "pl_test.h"
#include "res/res.h"

namespace pl::frm {
namespace {

struct DlgState {
  PFNWP user = nullptr;  // the dialog procedure
  bool dismissed = false;
  bool running = false;
  USHORT result = DID_ERROR;
  HWND default_focus = 0;
};

struct Dialogs {
  std::mutex mu;
  std::map<HWND, DlgState> map;
};

Dialogs& D() {
  static Dialogs* d = new Dialogs;
  return *d;
}

DlgState* dlg_state(HWND hwnd) {
  Dialogs& d = D();
  std::lock_guard<std::mutex> lock(d.mu);
  auto it = d.map.find(hwnd);
  return it == d.map.end() ? nullptr : &it->second;
}

// The dialog's window procedure: the dialog procedure, with the frame's
// cleanup guaranteed however the procedure answers WM_DESTROY.
MRESULT dialog_wrapper(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  DlgState* st = dlg_state(hwnd);
  if (msg == WM_PL_TESTACTIVATE) {
    seam_run(hwnd, SHORT1FROMMP(mp1));
    return 0;
  }
  PFNWP user = st ? st->user : nullptr;
  MRESULT r = user ? user(hwnd, msg, mp1, mp2) : WinDefDlgProc(hwnd, msg, mp1, mp2);
  if (msg == WM_DESTROY) {
    frame_proc(hwnd, WM_DESTROY, 0, 0);
    Dialogs& d = D();
    std::lock_guard<std::mutex> lock(d.mu);
    d.map.erase(hwnd);
  }
  return r;
}

bool is_frame_control(HWND h) {
  USHORT id = id_of(h);
  return id >= FID_SYSMENU && id <= FID_CLIENT;
}

// The dialog's controls in dialog order: the order they were made in.
std::vector<HWND> controls(HWND dlg) {
  std::vector<HWND> out;
  HENUM e = WinBeginEnumWindows(dlg);
  for (HWND h; (h = WinGetNextWindow(e)) != 0;)
    if (!is_frame_control(h)) out.push_back(h);
  WinEndEnumWindows(e);
  std::sort(out.begin(), out.end());  // handles grow with every window made
  return out;
}

USHORT dlgcode(HWND h) { return USHORT(WinSendMsg(h, WM_QUERYDLGCODE, 0, 0)); }

bool can_focus(HWND h) {
  ULONG s = style_of(h);
  return (s & WS_VISIBLE) && !(s & WS_DISABLED) && !(dlgcode(h) & DLGC_STATIC);
}

// The dialog's direct child that holds (or contains) the focus.
HWND focus_control(HWND dlg) {
  HWND f = WinQueryFocus(HWND_DESKTOP);
  while (f && WinQueryWindow(f, QW_PARENT) != dlg) {
    HWND p = WinQueryWindow(f, QW_PARENT);
    if (!p || p == HWND_DESKTOP) return 0;
    f = p;
  }
  return f;
}

std::vector<HWND> group_of(const std::vector<HWND>& all, HWND h) {
  auto me = std::find(all.begin(), all.end(), h);
  if (me == all.end()) return {h};
  auto first = me;
  while (first != all.begin() && !(style_of(*first) & WS_GROUP)) --first;
  auto last = me + 1;
  while (last != all.end() && !(style_of(*last) & WS_GROUP)) ++last;
  return std::vector<HWND>(first, last);
}

bool is_auto_radio(HWND h) {
  return (dlgcode(h) & DLGC_RADIOBUTTON) && (style_of(h) & BS_PRIMARYSTYLES) == BS_AUTORADIOBUTTON;
}

// Tabbing into a group of radio buttons lands on the checked one.
HWND tab_target(const std::vector<HWND>& all, HWND h) {
  if (!(dlgcode(h) & DLGC_RADIOBUTTON)) return h;
  for (HWND g : group_of(all, h))
    if ((dlgcode(g) & DLGC_RADIOBUTTON) && can_focus(g) &&
        SHORT1FROMMR(WinSendMsg(g, BM_QUERYCHECK, 0, 0)) == 1)
      return g;
  return h;
}

HWND step(const std::vector<HWND>& list, HWND from, int dir, bool (*ok)(HWND)) {
  int n = int(list.size());
  if (n == 0) return 0;
  auto it = std::find(list.begin(), list.end(), from);
  int i = it == list.end() ? (dir > 0 ? -1 : n) : int(it - list.begin());
  for (int k = 0; k < n; ++k) {
    i = ((i + dir) % n + n) % n;
    if (ok(list[size_t(i)])) return list[size_t(i)];
  }
  return 0;
}

bool tabstop(HWND h) { return (style_of(h) & WS_TABSTOP) && can_focus(h); }

bool matches_mnemonic(HWND h, unsigned char c) {
  if (WinSendMsg(h, WM_MATCHMNEMONIC, MPFROMCHAR(c), 0)) return true;
  if (dlgcode(h)) return false;  // a control that knows its own mnemonic
  char k = mnemonic_of(window_text(h));
  return k && std::tolower(static_cast<unsigned char>(k)) == std::tolower(c);
}

void focus(HWND h) { WinSetFocus(HWND_DESKTOP, h); }

void press(HWND h) { WinSendMsg(h, BM_CLICK, MPFROMSHORT(FALSE), 0); }

void command(HWND dlg, USHORT id) {
  WinSendMsg(dlg, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
}

// The keyboard interface of a dialog: keys the focus control left.
bool navigate(HWND dlg, MPARAM mp1, MPARAM mp2) {
  USHORT fl = SHORT1FROMMP(mp1), ch = SHORT1FROMMP(mp2), vk = SHORT2FROMMP(mp2);
  if (fl & KC_KEYUP) return false;
  std::vector<HWND> all = controls(dlg);
  HWND cur = focus_control(dlg);
  bool shift = fl & KC_SHIFT;
  if (fl & KC_VIRTUALKEY) {
    switch (vk) {
      case VK_TAB:
      case VK_BACKTAB: {
        if (fl & (KC_CTRL | KC_ALT)) return false;
        HWND t = step(all, cur, (vk == VK_BACKTAB || shift) ? -1 : 1, tabstop);
        if (t) focus(tab_target(all, t));
        return true;
      }
      case VK_DOWN:
      case VK_RIGHT:
      case VK_UP:
      case VK_LEFT: {
        if (!cur) return false;
        int dir = (vk == VK_DOWN || vk == VK_RIGHT) ? 1 : -1;
        HWND t = step(group_of(all, cur), cur, dir, can_focus);
        if (t && t != cur) {
          focus(t);
          if (is_auto_radio(t)) press(t);
        }
        return true;
      }
      case VK_NEWLINE:
      case VK_ENTER: {
        if (cur && (dlgcode(cur) & DLGC_PUSHBUTTON)) {
          press(cur);
          return true;
        }
        for (HWND h : all)
          if ((dlgcode(h) & DLGC_DEFAULT) && (dlgcode(h) & DLGC_PUSHBUTTON)) {
            if (can_focus(h)) press(h);
            return true;
          }
        // No default button: Enter is an ordinary key of the dialog procedure
        // (a dialog that catches keys may want it), and never ends the dialog.
        return false;
      }
      case VK_ESC:
        command(dlg, DID_CANCEL);
        return true;
      default:
        break;
    }
  }
  bool as_char = (fl & KC_CHAR) || ((fl & KC_ALT) && !(fl & KC_CTRL));
  if (!as_char || ch <= 0x20 || ch >= 0x100) return false;
  HWND t = 0;
  {
    int n = int(all.size());
    auto it = std::find(all.begin(), all.end(), cur);
    int i = it == all.end() ? -1 : int(it - all.begin());
    for (int k = 0; k < n && !t; ++k) {
      i = (i + 1) % n;
      HWND h = all[size_t(i)];
      if ((style_of(h) & WS_VISIBLE) && !(style_of(h) & WS_DISABLED) &&
          matches_mnemonic(h, static_cast<unsigned char>(ch)))
        t = h;
    }
  }
  if (!t) return false;
  USHORT code = dlgcode(t);
  if (code & DLGC_STATIC) {
    // A label's mnemonic moves to the control it names: the next one.
    HWND next = step(all, t, 1, can_focus);
    if (next) focus(tab_target(all, next));
    return true;
  }
  focus(t);
  if (code & DLGC_BUTTON) press(t);
  return true;
}

// A presentation parameter buffer in the layout WinCreateWindow reads.
std::vector<uint8_t> pres_buffer(const std::vector<pl::res::PresParam>& pp) {
  std::vector<uint8_t> b(4, 0);
  for (const auto& p : pp) {
    ULONG id = p.id, cb = ULONG(p.value.size());
    const auto* pid = reinterpret_cast<const uint8_t*>(&id);
    const auto* pcb = reinterpret_cast<const uint8_t*>(&cb);
    b.insert(b.end(), pid, pid + 4);
    b.insert(b.end(), pcb, pcb + 4);
    b.insert(b.end(), p.value.begin(), p.value.end());
  }
  ULONG total = ULONG(b.size() - 4);
  std::memcpy(b.data(), &total, 4);
  return b;
}

// The top-level window of a window (0 for the desktop).
HWND top_of(HWND h) {
  while (h && h != HWND_DESKTOP && h != HWND_OBJECT) {
    HWND p = WinQueryWindow(h, QW_PARENT);
    if (p == HWND_DESKTOP) return h;
    h = p;
  }
  return 0;
}

// ---- the test seam ----------------------------------------------------------------

struct Seam {
  std::mutex mu;
  std::map<USHORT, std::pair<PFNTESTACTIVATE, PVOID>> callbacks;
};

Seam& SEAM() {
  static Seam* s = new Seam;
  return *s;
}

bool seam_lookup(USHORT id, PFNTESTACTIVATE* fn, PVOID* user) {
  Seam& s = SEAM();
  std::lock_guard<std::mutex> lock(s.mu);
  auto it = s.callbacks.find(id);
  if (it == s.callbacks.end()) it = s.callbacks.find(PLTEST_ANYID);
  if (it == s.callbacks.end()) return false;
  *fn = it->second.first;
  *user = it->second.second;
  return true;
}

}  // namespace

void dialog_attach(HWND frame, PFNWP proc) {
  {
    Dialogs& d = D();
    std::lock_guard<std::mutex> lock(d.mu);
    d.map[frame] = DlgState{proc};
  }
  if (FrameState* fs = frame_state(frame)) fs->dialog = true;
  WinSubclassWindow(frame, dialog_wrapper);
}

void seam_activated(HWND frame, USHORT id) {
  PFNTESTACTIVATE fn = nullptr;
  PVOID user = nullptr;
  if (seam_lookup(id, &fn, &user)) WinPostMsg(frame, WM_PL_TESTACTIVATE, MPFROMSHORT(id), 0);
}

void seam_run(HWND frame, USHORT id) {
  PFNTESTACTIVATE fn = nullptr;
  PVOID user = nullptr;
  // Only while the frame is still the active one: a stale notice is dropped.
  if (WinQueryActiveWindow(HWND_DESKTOP) != frame) return;
  if (seam_lookup(id, &fn, &user) && fn) fn(frame, id, user);
}

LONG dlg_x(LONG du) {
  const gpi::Font* f = gpi::font_system();
  LONG ave = f ? f->ave_char_width() : 7;
  return (du * ave + (du >= 0 ? 2 : -2)) / 4;
}

LONG dlg_y(LONG du) {
  LONG h = sys_line_height();
  return (du * h + (du >= 0 ? 4 : -4)) / 8;
}

USHORT run_modal(HWND dlg, bool system_modal, bool keep_quit) {
  DlgState* st = dlg_state(dlg);
  if (!st) return DID_ERROR;
  if (st->dismissed) return st->result;
  HAB hab = WinQueryAnchorBlock(dlg);
  HWND prev_focus = WinQueryFocus(HWND_DESKTOP);
  // The owner's top-level waits while the dialog runs.
  std::vector<HWND> disabled;
  auto disable = [&](HWND h) {
    if (h && h != dlg && WinIsWindowEnabled(h)) {
      WinEnableWindow(h, FALSE);
      disabled.push_back(h);
    }
  };
  disable(top_of(WinQueryWindow(dlg, QW_OWNER)));
  if (system_modal) {
    HENUM e = WinBeginEnumWindows(HWND_DESKTOP);
    std::vector<HWND> tops;
    for (HWND h; (h = WinGetNextWindow(e)) != 0;) tops.push_back(h);
    WinEndEnumWindows(e);
    for (HWND h : tops)
      if (WinIsWindow(hab, h) && WinQueryWindowULong(h, QWL_HMQ)) disable(h);
  }
  HWND first_focus = st->default_focus;
  st->running = true;
  WinSetWindowPos(dlg, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ZORDER | SWP_ACTIVATE);
  if ((st = dlg_state(dlg)) && !st->dismissed) {
    HWND f = WinQueryFocus(HWND_DESKTOP);
    if (f != dlg && !WinIsChild(f, dlg)) f = 0;
    if (!f || f == dlg) {
      if (first_focus && WinIsChild(first_focus, dlg) && WinIsWindowVisible(first_focus))
        WinSetFocus(HWND_DESKTOP, first_focus);
      else if (HWND t = step(controls(dlg), 0, 1, tabstop))
        WinSetFocus(HWND_DESKTOP, t);
    } else {
      // The focus went in before the dialog showed (a message box's default
      // button): set again now, the display's keyboard follows it.
      WinSetFocus(HWND_DESKTOP, f);
    }
  }
  USHORT result = DID_ERROR;
  QMSG q{};
  bool quit_kept = false;
  MPARAM quit_mp1 = 0, quit_mp2 = 0;
  for (;;) {
    st = dlg_state(dlg);
    if (!st) break;  // destroyed while it ran
    if (st->dismissed) {
      result = st->result;
      st->running = false;
      break;
    }
    if (!WinGetMsg(hab, &q, 0, 0, 0)) {
      if (keep_quit) {
        // Quitting must not answer the question: the first WM_QUIT waits
        // until the user has.
        if (!quit_kept) {
          quit_kept = true;
          quit_mp1 = q.mp1;
          quit_mp2 = q.mp2;
        }
        continue;
      }
      // The program is ending: the dialog ends, and the outer loop must see
      // WM_QUIT too.
      WinPostMsg(0, WM_QUIT, q.mp1, q.mp2);
      if ((st = dlg_state(dlg)) != nullptr) {
        st->running = false;
        st->dismissed = true;
        st->result = DID_CANCEL;
        WinShowWindow(dlg, FALSE);
      }
      result = DID_CANCEL;
      break;
    }
    WinDispatchMsg(hab, &q);
  }
  if (quit_kept) WinPostMsg(0, WM_QUIT, quit_mp1, quit_mp2);
  for (HWND h : disabled)
    if (WinIsWindow(0, h)) WinEnableWindow(h, TRUE);
  // The focus goes back where it was before the dialog.
  HWND f = WinQueryFocus(HWND_DESKTOP);
  bool in_dialog = !f || f == dlg || (WinIsWindow(0, dlg) && WinIsChild(f, dlg));
  if (in_dialog) {
    if (prev_focus && WinIsWindow(0, prev_focus) && prev_focus != dlg && !WinIsChild(prev_focus, dlg))
      WinSetFocus(HWND_DESKTOP, prev_focus);
    else if (HWND o = top_of(WinQueryWindow(dlg, QW_OWNER)); o && WinIsWindow(0, o))
      WinSetFocus(HWND_DESKTOP, o);
  }
  return result;
}

}  // namespace pl::frm

using namespace pl::frm;

PL_EXTERN_C_BEGIN

PLAPI HWND WinLoadDlg(HWND parent, HWND owner, PFNWP proc, HMODULE hmod, USHORT id, PVOID params) {
  auto tpl = pl::res::find_dialog(hmod, id);
  if (!tpl) return 0;
  if (!parent) parent = HWND_DESKTOP;
  if (!WinIsWindow(0, parent)) return 0;
  bool title_line = tpl->fcf & (FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_MAXBUTTON);
  LONG x = dlg_x(tpl->x), y = dlg_y(tpl->y), cx = dlg_x(tpl->cx),
       cy = dlg_y(tpl->cy) + (title_line ? titlebar_cy() : 0);
  FRAMECDATA cd{sizeof(FRAMECDATA), tpl->fcf, hmod, id};
  std::vector<uint8_t> fpres = pres_buffer(tpl->pres);
  HWND dlg = WinCreateWindow(parent, WC_FRAME, const_cast<PSZ>(tpl->title.c_str()), tpl->style & ~WS_VISIBLE,
                             SHORT(x), SHORT(y), SHORT(cx), SHORT(cy), owner, HWND_TOP, id, &cd,
                             tpl->pres.empty() ? nullptr : fpres.data());
  if (!dlg) return 0;
  dialog_attach(dlg, proc);
  HWND first_tab = 0;
  for (const auto& c : tpl->controls) {
    std::vector<uint8_t> pp = pres_buffer(c.pres);
    HWND h = WinCreateWindow(dlg, const_cast<PSZ>(c.cls.c_str()), const_cast<PSZ>(c.text.c_str()), c.style,
                             SHORT(dlg_x(c.x)), SHORT(dlg_y(c.y)), SHORT(dlg_x(c.cx)), SHORT(dlg_y(c.cy)),
                             dlg, HWND_TOP, c.id, nullptr, c.pres.empty() ? nullptr : pp.data());
    if (!h) {
      // A template that cannot be made whole is not shown half made.
      WinDestroyWindow(dlg);
      return 0;
    }
    if (!first_tab && (c.style & WS_TABSTOP) && (c.style & WS_VISIBLE) && !(c.style & WS_DISABLED))
      first_tab = h;
  }
  if (!WinIsWindow(0, dlg)) return 0;
  MRESULT took = WinSendMsg(dlg, WM_INITDLG, MPFROMHWND(first_tab), MPFROMP(params));
  if (!WinIsWindow(0, dlg)) return 0;
  if (DlgState* st = dlg_state(dlg); st && !took) st->default_focus = first_tab;
  if ((tpl->style & WS_VISIBLE) && dlg_state(dlg) && !dlg_state(dlg)->dismissed) {
    WinSetWindowPos(dlg, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ZORDER | SWP_ACTIVATE);
    if (!took && first_tab) WinSetFocus(HWND_DESKTOP, first_tab);
  }
  return dlg;
}

PLAPI USHORT WinProcessDlg(HWND dlg) {
  if (!dlg_state(dlg)) return DID_ERROR;
  return run_modal(dlg, false);
}

PLAPI USHORT WinDlgBox(HWND parent, HWND owner, PFNWP proc, HMODULE hmod, USHORT id, PVOID params) {
  HWND dlg = WinLoadDlg(parent, owner, proc, hmod, id, params);
  if (!dlg) return DID_ERROR;
  USHORT r = WinProcessDlg(dlg);
  if (WinIsWindow(0, dlg)) WinDestroyWindow(dlg);
  return r;
}

PLAPI BOOL WinDismissDlg(HWND dlg, USHORT result) {
  DlgState* st = dlg_state(dlg);
  if (!st) return FALSE;
  st->dismissed = true;
  st->result = result;
  WinShowWindow(dlg, FALSE);
  return TRUE;
}

PLAPI MRESULT WinDefDlgProc(HWND dlg, USHORT msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      return FALSE;
    case WM_COMMAND:
      WinDismissDlg(dlg, SHORT1FROMMP(mp1));
      return 0;
    case WM_CLOSE:
      command(dlg, DID_CANCEL);
      return 0;
    case WM_SYSCOMMAND:
      if (SHORT1FROMMP(mp1) == SC_CLOSE) {
        command(dlg, DID_CANCEL);
        return 0;
      }
      break;
    case WM_CHAR:
      return navigate(dlg, mp1, mp2) ? TRUE : FALSE;
    case WM_CONTROL:
      return 0;
    case WM_DESTROY:
      return 0;  // the frame's cleanup follows in any case
    default:
      break;
  }
  return frame_proc(dlg, msg, mp1, mp2);
}

PLAPI BOOL WinSetDlgItemText(HWND dlg, USHORT id, PSZ text) {
  HWND h = WinWindowFromID(dlg, id);
  return h ? WinSetWindowText(h, text) : FALSE;
}

PLAPI USHORT WinQueryDlgItemText(HWND dlg, USHORT id, SHORT cch, PSZ buf) {
  if (!buf || cch <= 0) return 0;
  buf[0] = 0;
  HWND h = WinWindowFromID(dlg, id);
  if (!h) return 0;
  SHORT n = WinQueryWindowText(h, cch, buf);
  return n > 0 ? USHORT(n) : 0;
}

PLAPI SHORT WinQueryDlgItemTextLength(HWND dlg, USHORT id) {
  HWND h = WinWindowFromID(dlg, id);
  return h ? WinQueryWindowTextLength(h) : 0;
}

PLAPI BOOL WinSetDlgItemShort(HWND dlg, USHORT id, USHORT value, BOOL fSigned) {
  char buf[16];
  if (fSigned)
    std::snprintf(buf, sizeof buf, "%d", int(SHORT(value)));
  else
    std::snprintf(buf, sizeof buf, "%u", unsigned(value));
  return WinSetDlgItemText(dlg, id, buf);
}

PLAPI BOOL WinQueryDlgItemShort(HWND dlg, USHORT id, PSHORT out, BOOL fSigned) {
  if (!out) return FALSE;
  HWND h = WinWindowFromID(dlg, id);
  if (!h) return FALSE;
  std::string t = window_text(h);
  size_t a = t.find_first_not_of(' '), b = t.find_last_not_of(' ');
  if (a == std::string::npos) return FALSE;
  t = t.substr(a, b - a + 1);
  size_t i = 0;
  bool neg = false;
  if (t[0] == '-' || t[0] == '+') {
    if (!fSigned && t[0] == '-') return FALSE;
    neg = t[0] == '-';
    i = 1;
  }
  if (i >= t.size() || t.size() - i > 6) return FALSE;
  long v = 0;
  for (; i < t.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) return FALSE;
    v = v * 10 + (t[i] - '0');
  }
  if (neg) v = -v;
  if (fSigned ? (v < -32768 || v > 32767) : (v < 0 || v > 65535)) return FALSE;
  *out = SHORT(USHORT(v & 0xFFFF));
  return TRUE;
}

PLAPI MRESULT WinSendDlgItemMsg(HWND dlg, USHORT id, USHORT msg, MPARAM mp1, MPARAM mp2) {
  HWND h = WinWindowFromID(dlg, id);
  return h ? WinSendMsg(h, msg, mp1, mp2) : 0;
}

PLAPI BOOL WinMapDlgPoints(HWND dlg, PPOINTL pts, USHORT n, BOOL toWindow) {
  if (!pts || (dlg && !WinIsWindow(0, dlg))) return FALSE;
  const pl::gpi::Font* f = pl::gpi::font_system();
  LONG ave = f ? f->ave_char_width() : 7, h = sys_line_height();
  for (USHORT i = 0; i < n; ++i) {
    if (toWindow) {
      pts[i].x = dlg_x(pts[i].x);
      pts[i].y = dlg_y(pts[i].y);
    } else {
      pts[i].x = ave ? (pts[i].x * 4 + ave / 2) / ave : 0;
      pts[i].y = h ? (pts[i].y * 8 + h / 2) / h : 0;
    }
  }
  return TRUE;
}

PLAPI BOOL PlTestOnActivate(USHORT id, PFNTESTACTIVATE fn, PVOID user) {
  Seam& s = SEAM();
  std::lock_guard<std::mutex> lock(s.mu);
  if (fn)
    s.callbacks[id] = {fn, user};
  else
    s.callbacks.erase(id);
  return TRUE;
}

PLAPI void PlTestClearActivate(void) {
  Seam& s = SEAM();
  std::lock_guard<std::mutex> lock(s.mu);
  s.callbacks.clear();
}

PL_EXTERN_C_END
