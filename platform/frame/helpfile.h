// The help file's text: panels, each opened by a line ":panel ID TITLE" and
// holding the lines after it; lines beginning with "#" are comments. Apart
// from the file, it needs nothing of the layer, so it is read on its own.
#ifndef PL_FRAME_HELPFILE_H
#define PL_FRAME_HELPFILE_H

#include <istream>
#include <map>
#include <string>

#include "pl_types.h"

namespace pl::frm {

struct HelpPanel {
  std::string title;
  std::string text;  // its lines joined by "\n", without trailing empty lines
};

// Reads every panel of the text into `panels` (a later panel of the same id
// replaces an earlier one). 0 when every line was understood;
// HMERR_HELP_FILE_FORMAT when a ":panel" line has no valid id (0 to 0xFFFE)
// or text stands outside any panel, the other panels read all the same;
// HMERR_LOAD_HELP_FILE when the stream failed.
ULONG parse_help(std::istream& in, std::map<USHORT, HelpPanel>& panels);

}  // namespace pl::frm

#endif
