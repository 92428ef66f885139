// qrorec's text reader: any text. What it accepts gives bytes whose text
// reads back as the same bytes and is printed the same again; a refusal
// names a line of the text.
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "rectext.h"

FUZZ_ENTRY(rectext) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<unsigned char> out;
  unsigned long line = 0;
  std::string why;
  if (!qroRecParse(text, out, &line, &why)) {
    size_t lines = 1;
    for (char c : text) lines += c == '\n';
    FUZZ_CHECK(line >= 1 && line <= lines);
    FUZZ_CHECK(!why.empty());
    return 0;
  }
  const std::string shown = qroRecText(out.data(), out.size());
  std::vector<unsigned char> again;
  FUZZ_CHECK(qroRecParse(shown, again, &line, &why));
  FUZZ_CHECK(again == out);
  FUZZ_CHECK(qroRecText(again.data(), again.size()) == shown);
  FUZZ_CHECK(qroRecDiff("a", out.data(), out.size(), "b", again.data(), again.size()).empty());
  return 0;
}
