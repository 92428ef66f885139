// The typed resource objects and their compiled (binary) form.
//
// The resource compiler parses a source file into a ResourceSet and encodes
// it; the generated C++ file carries the bytes into the module that owns the
// resources, whose registration hands them to the layer, which decodes them
// again. The binary form is private to the compiler and this layer (both are
// built from this one file), little-endian, and starts with a magic and a
// version so that a stale or damaged block is refused, never misread.
//
// Layout: "QRES", u16 version, u16 count, then count entries of
// { u16 type, u16 id, u32 length, length bytes of payload }. A text is
// { u16 length, bytes } without a NUL.
#ifndef PL_RES_RESFORMAT_H
#define PL_RES_RESFORMAT_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pl_ctl_consts.h"
#include "pl_types.h"

namespace pl::res {

constexpr uint16_t kFormatVersion = 1;
constexpr int kMaxMenuDepth = 16;  // nesting of pull-downs a menu may have

struct MenuTemplate;

struct MenuItem {
  USHORT id = 0;
  USHORT style = MIS_TEXT;  // MIS_*; MIS_SUBMENU when `submenu` holds items
  USHORT attr = 0;          // MIA_*
  std::string text;         // with "~" before the mnemonic, "\t" before a key
  std::vector<MenuItem> submenu;
  bool operator==(const MenuItem&) const = default;
};

struct MenuTemplate {
  std::vector<MenuItem> items;
  bool operator==(const MenuTemplate&) const = default;
};

struct AccelEntry {
  USHORT flags = 0;  // AF_*: AF_CHAR, AF_VIRTUALKEY or AF_SCANCODE, and shifts
  USHORT key = 0;    // the character, VK_* or scan code
  USHORT cmd = 0;    // WM_COMMAND id
  bool operator==(const AccelEntry&) const = default;
};

struct AccelTable {
  std::vector<AccelEntry> entries;
  bool operator==(const AccelTable&) const = default;
};

// One presentation parameter: its id and its bytes (a font name with its NUL,
// or a 4-byte little-endian number).
struct PresParam {
  ULONG id = 0;
  std::vector<uint8_t> value;
  bool operator==(const PresParam&) const = default;
};

// Positions and sizes of dialogs and their controls are in dialog units,
// origin at the bottom left, y upwards: a dialog's position is relative to
// its parent, a control's to the dialog window's bottom left corner.
struct ControlTemplate {
  std::string cls;  // class name: "#3" for WC_BUTTON, or a registered name
  std::string text;
  USHORT id = 0;  // 0xFFFF for controls that nothing addresses
  SHORT x = 0, y = 0, cx = 0, cy = 0;
  ULONG style = 0;  // WS_* | the class's own styles
  std::vector<PresParam> pres;
  bool operator==(const ControlTemplate&) const = default;
};

struct DialogTemplate {
  std::string title;
  SHORT x = 0, y = 0, cx = 0, cy = 0;
  ULONG style = 0;  // the frame's style: WS_* | FS_*
  ULONG fcf = 0;    // FCF_* frame controls (title bar, system menu, ...)
  std::vector<PresParam> pres;
  std::vector<ControlTemplate> controls;
  bool operator==(const DialogTemplate&) const = default;
};

// A pointer or icon. A pel on the screen becomes (screen AND m) XOR pel,
// where m is all ones where `mask` is 1 and zero elsewhere: mask 0 shows the
// pel's colour, mask 1 with a black pel shows the screen, mask 1 with a
// white pel inverts it. Rows run from the top row down.
struct PointerImage {
  USHORT cx = 0, cy = 0;
  SHORT x_hotspot = 0, y_hotspot = 0;  // from the bottom left pel
  bool icon = false;                   // written as an icon
  std::vector<ULONG> pels;             // 0x00RRGGBB, cx * cy of them
  std::vector<uint8_t> mask;           // 0 or 1, cx * cy of them
  // Only black and white pels: drawable as a one-bit pointer.
  bool monochrome() const;
  bool operator==(const PointerImage&) const = default;
};

struct HelpTableEntry {
  USHORT window = 0;    // window id of the frame
  USHORT subtable = 0;  // help subtable resource id
  USHORT extended = 0;  // extended help panel id
  bool operator==(const HelpTableEntry&) const = default;
};

struct HelpTable {
  std::vector<HelpTableEntry> entries;
  bool operator==(const HelpTable&) const = default;
};

struct HelpSubtable {
  std::vector<std::pair<USHORT, USHORT>> entries;  // item id -> panel id
  bool operator==(const HelpSubtable&) const = default;
};

// Everything one source file (or one module) holds, by id within its type.
struct ResourceSet {
  std::map<USHORT, MenuTemplate> menus;
  std::map<USHORT, AccelTable> accels;
  std::map<USHORT, DialogTemplate> dialogs;
  std::map<USHORT, PointerImage> pointers;
  std::map<USHORT, HelpTable> help_tables;
  std::map<USHORT, HelpSubtable> help_subtables;
  std::map<USHORT, std::string> strings;
  std::map<USHORT, std::string> messages;
  bool operator==(const ResourceSet&) const = default;
  size_t count() const;
};

std::vector<uint8_t> encode(const ResourceSet& set);

// Decodes a compiled block. False (with `error` set and `out` unspecified)
// for anything that is not a complete, well-formed block of this version.
bool decode(const uint8_t* data, size_t size, ResourceSet& out, std::string& error);

}  // namespace pl::res

#endif
