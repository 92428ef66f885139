// The help file's panels, read from its text.
#include "helpfile.h"

#include <sstream>

#include "pl_frame.h"

namespace pl::frm {

ULONG parse_help(std::istream& in, std::map<USHORT, HelpPanel>& panels) {
  std::string line;
  HelpPanel* cur = nullptr;
  ULONG rc = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '#') continue;
    if (line.rfind(":panel", 0) == 0) {
      std::istringstream ls(line.substr(6));
      long id = -1;
      if (!(ls >> id) || id < 0 || id > 0xFFFE) {
        rc = HMERR_HELP_FILE_FORMAT;
        cur = nullptr;
        continue;
      }
      std::string title;
      std::getline(ls, title);
      title.erase(0, title.find_first_not_of(' '));
      cur = &panels[USHORT(id)];
      *cur = HelpPanel{title, {}};
      continue;
    }
    if (!cur) {
      if (line.find_first_not_of(" \t") != std::string::npos) rc = HMERR_HELP_FILE_FORMAT;
      continue;
    }
    cur->text += line;
    cur->text += '\n';
  }
  if (in.bad()) rc = HMERR_LOAD_HELP_FILE;
  for (auto& [id, p] : panels)
    while (!p.text.empty() && p.text.back() == '\n') p.text.pop_back();
  return rc;
}

}  // namespace pl::frm
