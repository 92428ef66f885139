// Shared by the frame, its frame controls, menus, accelerators, dialogs,
// message boxes and the help layer: the frame's state, the keyboard
// translation the message loop asks for, and a few drawing helpers.
//
// All of this runs on the thread of the windows' message queue, so the
// per-window state needs no lock; what several threads could reach (the
// accelerator tables, the test seam, the menu mode) has its own.
#ifndef PL_FRAME_INTERNAL_H
#define PL_FRAME_INTERNAL_H

#include <cstdint>
#include <string>
#include <vector>

#include "controls/controls_internal.h"
#include "controls/window_words.h"
#include "pl_ctl.h"
#include "pl_frame.h"
#include "pl_gpi.h"
#include "pl_win.h"

namespace pl::frm {

// ---- window words and classes ---------------------------------------------
// Frames, menus and the frame controls keep their state where the controls
// keep theirs.
using ctl::kStateWord;
using ctl::kWindowWords;
using ctl::set_state;
using ctl::state_of;

// Private classes of the frame controls.
constexpr const char* kTitleBarClass = "#9";  // WC_TITLEBAR
constexpr const char* kMinMaxClass = "#10";
constexpr const char* kSysMenuClass = "#11";
constexpr const char* kMsgBoxTextClass = "#12";
constexpr const char* kHelpTextClass = "#13";

// Private messages between the parts of this area (0x0050..0x005F).
constexpr USHORT WM_PL_TESTACTIVATE = 0x0050;  // to a frame: run the test seam's callback
constexpr USHORT WM_PL_MENUPICK = 0x0051;      // to a root menu: mp1 item id, mp2 by pointer

// ---- sizes (pels) -------------------------------------------------------------
constexpr LONG kMinFrameCx = 64;  // the smallest frame that sizing leaves
constexpr LONG kMinFrameCy = 32;
constexpr LONG kShellStep = 24;  // FCF_SHELLPOSITION: cascade step on the screen
constexpr LONG kIconGap = 8;     // between minimized frames in their parent

// ---- colours (0x00RRGGBB) ---------------------------------------------------
// The controls' face and edge colours, so frames and controls look alike.
using ctl::kDarkShadow;
using ctl::kDisabledText;
using ctl::kFace;
using ctl::kLight;
using ctl::kShadow;
using ctl::kText;
constexpr uint32_t kActiveTitle = 0x00007F;
constexpr uint32_t kActiveTitleText = 0xFFFFFF;
constexpr uint32_t kInactiveTitle = 0x9C9C9C;
constexpr uint32_t kInactiveTitleText = 0x202020;
constexpr uint32_t kMenuHilite = 0x00007F;
constexpr uint32_t kMenuHiliteText = 0xFFFFFF;
constexpr uint32_t kWindowGround = 0xFFFFFF;

// ---- frames ---------------------------------------------------------------------
struct FrameState {
  ULONG fcf = 0;  // FCF_* the frame was made with (and added since)
  HMODULE hmod = 0;
  USHORT res_id = 0;
  HPOINTER icon = 0;  // owned: loaded from the resources
  bool own_icon = false;
  HACCEL own_accel = 0;        // the FCF_ACCELTABLE table, destroyed with the frame
  HWND help = 0;               // the associated help instance
  bool dialog = false;         // made by the dialog manager
  bool tracking = false;       // moving or sizing with the pointer
  USHORT track = 0;            // TF_* being tracked
  POINTL track_from{};         // pointer at the start (screen)
  SWP track_swp{};             // the frame at the start
  bool title_pressed = false;  // button 1 went down on the title bar; no move yet
  POINTL title_press{};        // where it went down (screen)
  bool active_look = false;
  bool movable = true;                // the title bar moves the frame
  std::vector<HWND> hidden_for_icon;  // what minimizing hid
};

bool is_frame(HWND hwnd);
FrameState* frame_state(HWND hwnd);  // null for a window that is no frame
// The nearest frame at or above the window, 0 when none.
HWND frame_of(HWND hwnd);
// Whether the frame shows itself active: the active top-level, or a child
// frame holding the focus.
bool frame_looks_active(HWND frame);
// The height of a title bar and of a menu bar.
LONG titlebar_cy();
LONG menubar_cy();
// The border width of a frame's style (FS_SIZEBORDER / FS_DLGBORDER /
// FS_BORDER), each side.
LONG border_of(ULONG style);

// The frame procedure (dialogs subclass it).
MRESULT frame_proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
// Moves or sizes the frame (TF_*) with the pointer, from the screen point
// `from`; the frame takes the pointer until button 1 goes up. False when
// the frame cannot be moved or sized now.
bool track_frame(HWND frame, USHORT tf, POINTL from);
// Where the pointer was when the message being handled was queued (screen).
POINTL message_pos(HWND hwnd);
// Whether button 1 is still down: false once its release came in, even if
// that release still waits in a queue or went to another window.
bool button1_held();

// ---- menus ----------------------------------------------------------------------
// The keyboard while a menu is in menu mode; true when the menu took it.
bool menu_translate(QMSG* qmsg);
// F10, lone Alt, Alt+mnemonic: enters the menu of the focus's frame.
bool menu_keyboard_entry(QMSG* qmsg);
// The id of the item selected in menu mode now (for F1), 0 when none.
USHORT menu_mode_item();
bool menu_mode_active();
void menu_end_mode();
// A button press about to be dispatched: one for a window that is no open
// menu of menu mode ends the mode, and goes on to its window.
void menu_pressed(const QMSG& qmsg);
// A menu bar (child of the frame, id FID_MENU, hidden) from a menu resource;
// 0 when the resource does not exist.
HWND menu_from_template(HWND frame, HMODULE hmod, USHORT id);
// Opens a pull-down menu as a pop-up at screen (x, y) (its top left), in
// menu mode, its commands going to `owner`.
bool menu_popup(HWND menu, HWND owner, LONG x, LONG y, bool keyboard);

// ---- accelerators ---------------------------------------------------------------
bool accel_translate(QMSG* qmsg);
bool accel_valid(HACCEL haccel);
void accel_frame_gone(HWND frame);  // a frame with a table is destroyed
HACCEL accel_queue_table();

// ---- help -------------------------------------------------------------------------
// F1 in a frame with a help instance; true when help took it.
bool help_translate(QMSG* qmsg);
// The frame's SC_HELP* commands; true when an instance handled it.
bool help_syscommand(HWND frame, USHORT sc);
void help_frame_gone(HWND frame);

// ---- dialogs and the test seam ----------------------------------------------------
// A frame became active: the seam's callback runs when its message comes.
void seam_activated(HWND frame, USHORT id);
void seam_run(HWND frame, USHORT id);
// Dialog units of the system font: pels per 4 x units and per 8 y units.
LONG dlg_x(LONG du);
LONG dlg_y(LONG du);
// Makes a frame a dialog run by `proc` (WinDefDlgProc when null).
void dialog_attach(HWND frame, PFNWP proc);
// Runs a dialog or message box modally (WinProcessDlg's loop) until it is
// dismissed. A WM_QUIT that arrives meanwhile ends a dialog with DID_CANCEL
// and is posted again; with
// keep_quit (message boxes: an answer must come from the user) it is kept
// instead, the dialog goes on, and it is posted again once the dialog ends.
USHORT run_modal(HWND dlg, bool system_modal, bool keep_quit = false);

// ---- drawing ----------------------------------------------------------------------
// The controls' drawing helpers.
using ctl::edge;
using ctl::fill;
using ctl::inset;
using ctl::Painter;
using ctl::raised;
using ctl::sunken;
using ctl::text;
LONG text_width(HPS hps, const std::string& s);
// The same without a presentation space, in the system font.
LONG sys_text_width(const std::string& s);
LONG sys_line_height();

std::string window_text(HWND hwnd);
ULONG style_of(HWND hwnd);
USHORT id_of(HWND hwnd);
std::string class_of(HWND hwnd);
// The window's text without "~" marks ("~~" stays one "~").
std::string strip_mnemonic(const std::string& s);
// The mnemonic letter of a text ("~x"), 0 when none.
char mnemonic_of(const std::string& s);

// Registration of this area's classes (frame.cpp calls them all).
void register_titlebar_class(HAB hab);
void register_minmax_class(HAB hab);
void register_sysmenu_class(HAB hab);
void register_menu_class(HAB hab);
void register_msgbox_classes(HAB hab);
void register_help_classes(HAB hab);

}  // namespace pl::frm

#endif
