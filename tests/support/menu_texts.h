// The texts of the program's menu bar, pull-downs included, by item id: what
// the compiled resources hold and what the running program shows.
#ifndef TESTS_SUPPORT_MENU_TEXTS_H
#define TESTS_SUPPORT_MENU_TEXTS_H

#include "pl_types.h"

namespace testsupport {

struct MenuText {
  USHORT id;
  const char* text;
};

inline constexpr MenuText kMenuTexts[] = {
    {5070, "~Product-Level    "},
    {5008, "~1.  Open..."},
    {5005, "~2.  Save\tF2"},
    {5006, "~3.  Quit\tF3"},
    {5007, "~4.  Save and Quit\tF4"},
    {5100, "~5.  Import"},
    {5101, "~6.  Export"},
    {5009, "~7.  Display Log"},
    {5038, "~8.  About..."},
    {5000, "~Object     "},
    {5001, "~1.  Create...\tF5"},
    {5014, "~2.  Rename..."},
    {5030, "~3.  Record\tF6"},
    {5003, "~4.  Properties...\tF7"},
    {5032, "~5.  Run"},
    {5033, "~1.  Run Once\tF8"},
    {5034, "~2.  Run Forever"},
    {5035, "~3.  Run All Groups Once\tF9"},
    {5036, "~4.  Run All Groups Forever"},
    {5015, "~6.  Case Settings..."},
    {5010, "~Edit       "},
    {5011, "~1.  Cut"},
    {5012, "~2.  Copy"},
    {5013, "~3.  Paste"},
    {5020, "~Windows    "},
    {5021, "~Minimize All Groups\tF11"},
    {5022, "~Cascade All Groups\tF12"},
    {5040, "~Setup      "},
    {5048, "~1.  Record Delay"},
    {5041, "~2.  Record Beeping"},
    {5042, "~3.  Run    Beeping"},
    {5046, "~4.  Logging"},
    {5043, "~5.  Hotkeys"},
    {5044, "~1.  Stop Record Hotkey..."},
    {5045, "~2.  Stop Run Hotkey..."},
    {5050, "~6.  Run Speed"},
    {5047, "~7.  Hide Mode"},
    {5090, "~Help"},
    {5094, "~1.  Help for help..."},
    {0x8014, "~2.  Extended help..."},
    {0x8012, "~3.  Keys help..."},
    {0x8013, "~4.  Help index..."},
    {5066, "~Resume=Esc"},
};

}  // namespace testsupport

#endif
