/* Constants of the standard controls, menus, dialogs and resources.
 *
 * This is the one header by which resource sources name classes and style
 * flags: the resource compiler reads its #define lines (after pl_win.h and
 * pl_gpi.h when they exist, and before pl_keys.h), so a name means the same
 * value in C code and in a resource source. Keep every definition a plain
 * "#define NAME value" of numbers, names defined earlier, "|", "<<" and
 * casts, or a string for the class names.
 *
 * Values fixed by the system's design: WC_FRAME "#1", WC_LISTBOX "#7",
 * WS_VISIBLE 0x80000000, WS_MINIMIZED 0x01000000, FCF_TITLEBAR,
 * FCF_SIZEBORDER, FCF_MINBUTTON, FCF_NOBYTEALIGN, FCF_ICON (together 0x5019),
 * LS_MULTIPLESEL 1, LS_HORZSCROLL 8, MIS_TEXT 1, MIA_CHECKED 0x2000,
 * MIA_DISABLED 0x4000, DID_OK 1, DID_CANCEL 2 and the PP_*COLORINDEX ids.
 * Every other value is this layer's own choice. */
#ifndef PL_CTL_CONSTS_H
#define PL_CTL_CONSTS_H

#include "pl_types.h"

/* Class names of the standard controls: "#" and a number. */
#define WC_FRAME ((PSZ) "#1")
#define WC_COMBOBOX ((PSZ) "#2")
#define WC_BUTTON ((PSZ) "#3")
#define WC_MENU ((PSZ) "#4")
#define WC_STATIC ((PSZ) "#5")
#define WC_ENTRYFIELD ((PSZ) "#6")
#define WC_LISTBOX ((PSZ) "#7")
#define WC_SCROLLBAR ((PSZ) "#8")
#define WC_TITLEBAR ((PSZ) "#9")

/* Window styles (high half: common to all windows). The window manager's
 * header may define them first; the values must agree. */
#ifndef WS_VISIBLE
#define WS_VISIBLE 0x80000000UL
#endif
#ifndef WS_DISABLED
#define WS_DISABLED 0x40000000UL
#endif
#ifndef WS_CLIPCHILDREN
#define WS_CLIPCHILDREN 0x20000000UL
#endif
#ifndef WS_CLIPSIBLINGS
#define WS_CLIPSIBLINGS 0x10000000UL
#endif
#ifndef WS_PARENTCLIP
#define WS_PARENTCLIP 0x08000000UL
#endif
#ifndef WS_SAVEBITS
#define WS_SAVEBITS 0x04000000UL
#endif
#ifndef WS_SYNCPAINT
#define WS_SYNCPAINT 0x02000000UL
#endif
#ifndef WS_MINIMIZED
#define WS_MINIMIZED 0x01000000UL
#endif
#ifndef WS_MAXIMIZED
#define WS_MAXIMIZED 0x00800000UL
#endif
#ifndef WS_TABSTOP
#define WS_TABSTOP 0x00020000UL
#endif
#ifndef WS_GROUP
#define WS_GROUP 0x00010000UL
#endif

/* Frame styles (low half of a frame's style, as dialog templates give it). */
#define FS_ICON 0x00000001UL
#define FS_ACCELTABLE 0x00000002UL
#define FS_SHELLPOSITION 0x00000004UL
#define FS_TASKLIST 0x00000008UL
#define FS_NOBYTEALIGN 0x00000010UL
#define FS_NOMOVEWITHOWNER 0x00000020UL
#define FS_SYSMODAL 0x00000040UL
#define FS_DLGBORDER 0x00000080UL
#define FS_BORDER 0x00000100UL
#define FS_SCREENALIGN 0x00000200UL
#define FS_MOUSEALIGN 0x00000400UL
#define FS_SIZEBORDER 0x00000800UL

/* Frame creation flags: which frame controls and resources a frame gets.
 * The main window's flags 0x0008CC3F also carry bit 0x00080000, which has no
 * name here and which frames ignore. */
#define FCF_TITLEBAR 0x00000001UL
#define FCF_SYSMENU 0x00000002UL
#define FCF_MENU 0x00000004UL
#define FCF_SIZEBORDER 0x00000008UL
#define FCF_MINBUTTON 0x00000010UL
#define FCF_MAXBUTTON 0x00000020UL
#define FCF_MINMAX (FCF_MINBUTTON | FCF_MAXBUTTON)
#define FCF_VERTSCROLL 0x00000040UL
#define FCF_HORZSCROLL 0x00000080UL
#define FCF_DLGBORDER 0x00000100UL
#define FCF_BORDER 0x00000200UL
#define FCF_SHELLPOSITION 0x00000400UL
#define FCF_TASKLIST 0x00000800UL
#define FCF_NOBYTEALIGN 0x00001000UL
#define FCF_NOMOVEWITHOWNER 0x00002000UL
#define FCF_ICON 0x00004000UL
#define FCF_ACCELTABLE 0x00008000UL
#define FCF_SYSMODAL 0x00010000UL
#define FCF_SCREENALIGN 0x00020000UL
#define FCF_MOUSEALIGN 0x00040000UL
#define FCF_STANDARD 0x0000CC3FUL

/* Button styles: one kind in the low four bits, then flags. */
#define BS_PUSHBUTTON 0L
#define BS_CHECKBOX 1L
#define BS_AUTOCHECKBOX 2L
#define BS_RADIOBUTTON 3L
#define BS_AUTORADIOBUTTON 4L
#define BS_3STATE 5L
#define BS_AUTO3STATE 6L
#define BS_USERBUTTON 7L
#define BS_PRIMARYSTYLES 0x000FL
#define BS_HELP 0x0100L
#define BS_SYSCOMMAND 0x0200L
#define BS_DEFAULT 0x0400L
#define BS_NOPOINTERFOCUS 0x0800L
#define BS_NOBORDER 0x1000L

/* Static styles: one kind in the low byte; text statics take DT_* alignment
 * flags in the next byte. */
#define SS_TEXT 0x0001L
#define SS_GROUPBOX 0x0002L
#define SS_ICON 0x0003L
#define SS_BITMAP 0x0004L
#define SS_FGNDRECT 0x0005L
#define SS_HALFTONERECT 0x0006L
#define SS_BKGNDRECT 0x0007L
#define SS_FGNDFRAME 0x0008L
#define SS_HALFTONEFRAME 0x0009L
#define SS_BKGNDFRAME 0x000AL
#define SS_SYSICON 0x000BL

/* Text alignment of text statics (and of text drawing, where the window
 * manager or graphics header defines them first; the values must agree). */
#ifndef DT_LEFT
#define DT_LEFT 0x0000
#endif
#ifndef DT_CENTER
#define DT_CENTER 0x0100
#endif
#ifndef DT_RIGHT
#define DT_RIGHT 0x0200
#endif
#ifndef DT_TOP
#define DT_TOP 0x0000
#endif
#ifndef DT_VCENTER
#define DT_VCENTER 0x0400
#endif
#ifndef DT_BOTTOM
#define DT_BOTTOM 0x0800
#endif
#ifndef DT_MNEMONIC
#define DT_MNEMONIC 0x2000
#endif
#ifndef DT_WORDBREAK
#define DT_WORDBREAK 0x4000
#endif

/* Entry field styles. */
#define ES_LEFT 0x0000L
#define ES_CENTER 0x0001L
#define ES_RIGHT 0x0002L
#define ES_AUTOSCROLL 0x0004L
#define ES_MARGIN 0x0008L
#define ES_AUTOTAB 0x0010L
#define ES_READONLY 0x0020L
#define ES_COMMAND 0x0040L
#define ES_UNREADABLE 0x0080L

/* List box styles. */
#define LS_MULTIPLESEL 0x0001L
#define LS_OWNERDRAW 0x0002L
#define LS_NOADJUSTPOS 0x0004L
#define LS_HORZSCROLL 0x0008L
/* Multiple selection by the desktop's usual clicks: a click selects the
 * item alone, Ctrl+click toggles it, Shift+click extends from the anchor.
 * Implies LS_MULTIPLESEL; without it a multiple-selection click toggles. */
#define LS_EXTENDEDSEL 0x0010L

/* Combo box styles. */
#define CBS_SIMPLE 0x0001L
#define CBS_DROPDOWN 0x0002L
#define CBS_DROPDOWNLIST 0x0004L

/* Scroll bar styles. */
#define SBS_HORZ 0x0000L
#define SBS_VERT 0x0001L

/* Menu item styles. */
#define MIS_TEXT 0x0001
#define MIS_BITMAP 0x0002
#define MIS_SEPARATOR 0x0004
#define MIS_OWNERDRAW 0x0008
#define MIS_SUBMENU 0x0010
#define MIS_MULTMENU 0x0020
#define MIS_SYSCOMMAND 0x0040
#define MIS_HELP 0x0080
#define MIS_STATIC 0x0100
#define MIS_BUTTONSEPARATOR 0x0200
#define MIS_BREAK 0x0400
#define MIS_BREAKSEPARATOR 0x0800

/* Menu item attributes. */
#define MIA_NODISMISS 0x0020
#define MIA_FRAMED 0x1000
#define MIA_CHECKED 0x2000
#define MIA_DISABLED 0x4000
#define MIA_HILITED 0x8000

/* Accelerator flags: what the key field holds, and the shift state. */
#define AF_CHAR 0x0001
#define AF_VIRTUALKEY 0x0002
#define AF_SCANCODE 0x0004
#define AF_SHIFT 0x0008
#define AF_CONTROL 0x0010
#define AF_ALT 0x0020
#define AF_LONEKEY 0x0040
#define AF_SYSCOMMAND 0x0100
#define AF_HELP 0x0200

/* Dialog results and ids. */
#define DID_OK 1
#define DID_CANCEL 2
#define DID_ERROR 0xFFFF

/* Presentation parameter ids (the window manager's header may define them
 * first; the values must agree). A font is "<points>.<face name>". */
#ifndef PP_FOREGROUNDCOLORINDEX
#define PP_FOREGROUNDCOLORINDEX 2L
#endif
#ifndef PP_BACKGROUNDCOLORINDEX
#define PP_BACKGROUNDCOLORINDEX 4L
#endif
#ifndef PP_HILITEFOREGROUNDCOLORINDEX
#define PP_HILITEFOREGROUNDCOLORINDEX 6L
#endif
#ifndef PP_HILITEBACKGROUNDCOLORINDEX
#define PP_HILITEBACKGROUNDCOLORINDEX 8L
#endif
#ifndef PP_FONTNAMESIZE
#define PP_FONTNAMESIZE 15L
#endif

/* Resource types. Icons are pointers. */
#define RT_POINTER 1
#define RT_BITMAP 2
#define RT_MENU 3
#define RT_DIALOG 4
#define RT_STRING 5
#define RT_ACCELTABLE 8
#define RT_RCDATA 9
#define RT_MESSAGE 10
#define RT_HELPTABLE 18
#define RT_HELPSUBTABLE 19

#endif
