// Message boxes: a small modal dialog made in code, with the text broken
// into lines, an icon drawn by the layer, and the buttons of the style.
#include <algorithm>
#include <vector>

#include "frame_internal.h"

namespace pl::frm {
namespace {

// Sizes (pels).
constexpr LONG kMargin = 12;
constexpr LONG kIcon = 32;
constexpr LONG kButtonGap = 10;
constexpr LONG kButtonMinCx = 72;
constexpr LONG kMinBoxCx = 240;
constexpr LONG kMaxTextCx = 480;

struct Button {
  USHORT id;
  const char* text;
};

// The buttons of each MB_ type (the low four bits of the style).
const std::vector<Button>& buttons_of(USHORT style) {
  static const std::vector<Button> kTypes[] = {
      {{MBID_OK, "OK"}},
      {{MBID_OK, "OK"}, {MBID_CANCEL, "Cancel"}},
      {{MBID_RETRY, "~Retry"}, {MBID_CANCEL, "Cancel"}},
      {{MBID_ABORT, "~Abort"}, {MBID_RETRY, "~Retry"}, {MBID_IGNORE, "~Ignore"}},
      {{MBID_YES, "~Yes"}, {MBID_NO, "~No"}},
      {{MBID_YES, "~Yes"}, {MBID_NO, "~No"}, {MBID_CANCEL, "Cancel"}},
      {{MBID_CANCEL, "Cancel"}},
      {{MBID_ENTER, "~Enter"}},
      {{MBID_ENTER, "~Enter"}, {MBID_CANCEL, "Cancel"}},
  };
  USHORT t = style & 0x000F;
  return kTypes[t < std::size(kTypes) ? t : 0];
}

struct Icon {
  USHORT style;
  uint32_t ground;
  uint32_t ink;
  const char* glyph;
};
constexpr Icon kIcons[] = {{MB_ICONQUESTION, 0x2050C0, 0xFFFFFF, "?"},
                           {MB_ICONEXCLAMATION, 0xE8C000, 0x000000, "!"},
                           {MB_ICONASTERISK, 0x2050C0, 0xFFFFFF, "i"},
                           {MB_ICONHAND, 0xC01010, 0xFFFFFF, "X"}};

const Icon* icon_of(USHORT style) {
  for (const Icon& i : kIcons)
    if ((style & 0x00F0) == i.style) return &i;
  return nullptr;
}

// The text in lines that fit `width`: breaks at "\n" and between words.
std::vector<std::string> wrap(const std::string& text, LONG width) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t nl = text.find('\n', start);
    std::string para = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    // Blanks in front of a paragraph are part of its first line.
    size_t lead = para.find_first_not_of(' ');
    std::string line = para.substr(0, lead == std::string::npos ? para.size() : lead);
    para.erase(0, line.size());
    bool first = true;
    size_t i = 0;
    while (i <= para.size()) {
      size_t sp = para.find(' ', i);
      std::string word = para.substr(i, sp == std::string::npos ? std::string::npos : sp - i);
      std::string cand = first ? line + word : line + " " + word;
      if (!first && sys_text_width(cand) > width) {
        out.push_back(line);
        line = word;
      } else {
        line = cand;
      }
      first = false;
      if (sp == std::string::npos) break;
      i = sp + 1;
    }
    out.push_back(line);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

struct Box {
  USHORT style = 0;
  std::vector<Button> buttons;
  USHORT def = MBID_OK;
  HWND owner = 0;
};

Box* box_of(HWND hwnd) { return static_cast<Box*>(WinQueryWindowPtr(hwnd, 0)); }

bool has(const Box& b, USHORT id) {
  return std::any_of(b.buttons.begin(), b.buttons.end(), [&](const Button& x) { return x.id == id; });
}

MRESULT msgbox_proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  Box* b = nullptr;
  if (HWND t = WinWindowFromID(hwnd, 0xFFFF)) b = box_of(t);
  if (msg == WM_COMMAND && b) {
    USHORT id = SHORT1FROMMP(mp1);
    if (id == MBID_HELP && (b->style & MB_HELP)) {
      if (b->owner) WinSendMsg(b->owner, WM_HELP, MPFROMSHORT(id), mp2);
      return 0;
    }
    // Enter without a default button, and Esc, as the box's buttons say.
    if (SHORT1FROMMP(mp2) == CMDSRC_OTHER) {
      if (id == DID_OK)
        id = b->def;
      else if (id == DID_CANCEL)
        id = has(*b, MBID_CANCEL) ? MBID_CANCEL : b->buttons.size() == 1 ? b->buttons[0].id : 0;
    }
    if (!id || !has(*b, id)) return 0;
    WinDismissDlg(hwnd, id);
    return 0;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

void draw_icon(HPS hps, const Icon& ic, LONG x, LONG y) {
  // A disc, row by row.
  LONG r = kIcon / 2;
  for (LONG dy = -r; dy < r; ++dy) {
    LONG yy = dy * 2 + 1, w = 0;
    while ((w + 1) * (w + 1) * 4 + yy * yy <= 4 * r * r) ++w;
    fill(hps, RECTL{x + r - w, y + r + dy, x + r + w, y + r + dy + 1}, ic.ground);
  }
  GpiSetFontNameSize(hps, "16.System Proportional.Bold");
  RECTL gr{x, y, x + kIcon, y + kIcon};
  text(hps, ic.glyph, gr, ic.ink, DT_CENTER | DT_VCENTER);
  GpiSetFontNameSize(hps, nullptr);
}

// The box's ground: its icon and text lines (the window text, "\n" apart).
MRESULT text_proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_DESTROY:
      delete box_of(hwnd);
      WinSetWindowPtr(hwnd, 0, nullptr);
      return 0;
    case WM_PAINT: {
      Painter p(hwnd);
      if (!p) return 0;
      const RECTL& r = p.bounds();
      fill(p.hps(), r, kFace);
      Box* b = box_of(hwnd);
      const Icon* ic = b ? icon_of(b->style) : nullptr;
      LONG x = 0;
      if (ic) {
        draw_icon(p.hps(), *ic, 0, r.yTop - kIcon);
        x = kIcon + kMargin;
      }
      LONG lh = sys_line_height(), y = r.yTop;
      for (const std::string& line : wrap(window_text(hwnd), 1 << 20)) {
        text(p.hps(), line, RECTL{x, y - lh, r.xRight, y}, kText, DT_LEFT | DT_TOP);
        y -= lh;
      }
      return 0;
    }
    case WM_ERASEBACKGROUND:
      return FALSE;
    case WM_QUERYDLGCODE:
      return DLGC_STATIC;
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace

void register_msgbox_classes(HAB hab) {
  WinRegisterClass(hab, const_cast<PSZ>(kMsgBoxTextClass), text_proc, 0, kWindowWords);
}

}  // namespace pl::frm

using namespace pl::frm;

PL_EXTERN_C_BEGIN

PLAPI USHORT WinMessageBox(HWND parent, HWND owner, PSZ pszText, PSZ pszCaption, USHORT id, USHORT style) {
  if (!parent) parent = HWND_DESKTOP;
  if (!WinIsWindow(0, parent) || (owner && owner != HWND_DESKTOP && !WinIsWindow(0, owner)))
    return MBID_ERROR;
  if (owner == HWND_DESKTOP) owner = 0;
  // Where the focus goes back to: run_modal only learns of the box's own
  // button, which takes the focus first.
  const HWND prev_focus = WinQueryFocus(HWND_DESKTOP);
  auto* box = new Box;
  box->style = style;
  box->buttons = buttons_of(style);
  if (style & MB_HELP) box->buttons.push_back(Button{MBID_HELP, "~Help"});
  size_t def = (style & MB_DEFBUTTON3) ? 2 : (style & MB_DEFBUTTON2) ? 1 : 0;
  if (def >= box->buttons.size()) def = 0;
  box->def = box->buttons[def].id;
  box->owner = owner;
  const Icon* ic = icon_of(style);

  // Measure: the text, the buttons, the caption.
  LONG scx = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), scy = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
  LONG maxw = std::min<LONG>(kMaxTextCx, scx * 6 / 10);
  std::vector<std::string> lines = wrap(pszText ? pszText : "", maxw);
  LONG tw = 0;
  for (const auto& l : lines) tw = std::max(tw, sys_text_width(l));
  LONG lh = sys_line_height();
  LONG th = lh * LONG(lines.size());
  LONG bh = lh + 12, bw = kButtonMinCx;
  for (const Button& b : box->buttons) bw = std::max(bw, sys_text_width(strip_mnemonic(b.text)) + 24);
  LONG nb = LONG(box->buttons.size());
  LONG row = nb * bw + (nb - 1) * kButtonGap;
  std::string caption = pszCaption ? pszCaption : "Error";
  LONG body_w = (ic ? kIcon + kMargin : 0) + tw;
  LONG border = border_of(FS_DLGBORDER);
  LONG cx = std::max({kMinBoxCx, body_w + 2 * kMargin, row + 2 * kMargin, sys_text_width(caption) + 40}) +
            2 * border;
  LONG body_h = std::max(th, ic ? kIcon : 0);
  LONG cy = kMargin + body_h + kMargin + bh + kMargin + 2 * border + titlebar_cy();
  // Over the owner's window when it shows, else in the middle of the screen.
  RECTL over{0, 0, scx, scy};
  HWND top = owner;
  while (top && WinQueryWindow(top, QW_PARENT) != HWND_DESKTOP) top = WinQueryWindow(top, QW_PARENT);
  if (top && WinIsWindowVisible(top)) {
    SWP s{};
    WinQueryWindowPos(top, &s);
    over = RECTL{s.x, s.y, s.x + s.cx, s.y + s.cy};
  }
  LONG x = std::clamp<LONG>((over.xLeft + over.xRight - cx) / 2, 0, std::max<LONG>(0, scx - cx));
  LONG y = std::clamp<LONG>((over.yBottom + over.yTop - cy) / 2, 0, std::max<LONG>(0, scy - cy));

  FRAMECDATA cd{sizeof(FRAMECDATA), FCF_TITLEBAR | FCF_DLGBORDER, 0, 0};
  HWND frame = WinCreateWindow(parent, WC_FRAME, const_cast<PSZ>(caption.c_str()), FS_DLGBORDER | WS_SAVEBITS,
                               SHORT(x), SHORT(y), SHORT(cx), SHORT(cy), owner, HWND_TOP, id, &cd, nullptr);
  if (!frame) {
    delete box;
    return MBID_ERROR;
  }
  if (FrameState* fs = frame_state(frame)) fs->movable = (style & MB_MOVEABLE) != 0;
  dialog_attach(frame, msgbox_proc);
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) joined += (i ? "\n" : "") + lines[i];
  LONG inner_top = cy - border - titlebar_cy();
  HWND tw_hwnd = WinCreateWindow(frame, const_cast<PSZ>(kMsgBoxTextClass), const_cast<PSZ>(joined.c_str()),
                                 WS_VISIBLE, SHORT(border + kMargin), SHORT(inner_top - kMargin - body_h),
                                 SHORT(cx - 2 * border - 2 * kMargin), SHORT(body_h), frame, HWND_TOP, 0xFFFF,
                                 nullptr, nullptr);
  if (!tw_hwnd) {
    delete box;
    WinDestroyWindow(frame);
    return MBID_ERROR;
  }
  WinSetWindowPtr(tw_hwnd, 0, box);
  LONG bx = (cx - row) / 2, by = border + kMargin;
  HWND def_hwnd = 0;
  for (size_t i = 0; i < box->buttons.size(); ++i) {
    const Button& b = box->buttons[i];
    ULONG bs =
        BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE | (i == 0 ? WS_GROUP : 0) | (i == def ? BS_DEFAULT : 0);
    HWND h = WinCreateWindow(frame, WC_BUTTON, const_cast<PSZ>(b.text), bs,
                             SHORT(bx + LONG(i) * (bw + kButtonGap)), SHORT(by), SHORT(bw), SHORT(bh), frame,
                             HWND_TOP, b.id, nullptr, nullptr);
    if (i == def) def_hwnd = h;
  }
  if (def_hwnd) WinSetFocus(HWND_DESKTOP, def_hwnd);
  USHORT r = run_modal(frame, (style & MB_SYSTEMMODAL) != 0, true);
  if (WinIsWindow(0, frame)) WinDestroyWindow(frame);
  if (prev_focus && WinIsWindow(0, prev_focus) && WinIsWindowEnabled(prev_focus) &&
      WinQueryFocus(HWND_DESKTOP) != prev_focus)
    WinSetFocus(HWND_DESKTOP, prev_focus);
  return r == DID_ERROR ? MBID_ERROR : r;
}

PL_EXTERN_C_END
