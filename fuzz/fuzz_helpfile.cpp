// The help file: any text. The panels it reads, written out again as a
// help file, read back as the same panels without a fault.
#include <map>
#include <sstream>
#include <string>

#include "frame/helpfile.h"
#include "fuzz_check.h"
#include "pl_frame.h"

FUZZ_ENTRY(helpfile) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::map<USHORT, pl::frm::HelpPanel> panels;
  const ULONG rc = pl::frm::parse_help(in, panels);
  FUZZ_CHECK(rc == 0 || rc == HMERR_HELP_FILE_FORMAT);
  std::string file;
  for (const auto& [id, p] : panels) {
    FUZZ_CHECK(id != 0xFFFF);
    FUZZ_CHECK(p.text.empty() || p.text.back() != '\n');
    // CR LF ends keep a line's own last CR, as the reader takes one off.
    file += ":panel " + std::to_string(id) + " " + p.title + "\r\n";
    if (p.text.empty()) continue;
    std::string t = p.text;
    for (size_t at = 0; (at = t.find('\n', at)) != std::string::npos; at += 2) t.replace(at, 1, "\r\n");
    file += t + "\r\n";
  }
  std::istringstream again(file);
  std::map<USHORT, pl::frm::HelpPanel> back;
  FUZZ_CHECK(pl::frm::parse_help(again, back) == 0);
  FUZZ_CHECK(back.size() == panels.size());
  for (const auto& [id, p] : panels) {
    FUZZ_CHECK(back.count(id) == 1);
    FUZZ_CHECK(back[id].title == p.title);
    FUZZ_CHECK(back[id].text == p.text);
  }
  return 0;
}
