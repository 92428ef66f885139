// Tokens, constant expressions, header constants and the source grammar
// (README.md beside this file describes the grammar).
#include <cctype>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <sstream>

#include "rescomp_lib.h"

namespace pl::rescomp {

namespace {

// How deeply an expression may nest; real sources stay in single figures.
constexpr int kMaxExprDepth = 256;

enum class Tok { end, ident, number, string, punct };

struct Token {
  Tok kind = Tok::end;
  std::string text;  // identifier, punctuation, or the string's bytes
  int64_t num = 0;
  int line = 0;
};

class Lexer {
 public:
  Lexer(const std::string& text, const std::string& file, int first_line = 1)
      : s_(text), file_(file), line_(first_line) {}

  std::vector<Token> all() {
    std::vector<Token> out;
    for (;;) {
      Token t = next();
      out.push_back(t);
      if (t.kind == Tok::end) return out;
    }
  }

 private:
  [[noreturn]] void fail(const std::string& msg) { throw Error(file_, line_, msg); }

  Token next() {
    skip_space();
    Token t;
    t.line = line_;
    if (i_ >= s_.size()) return t;
    char c = s_[i_];
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t b = i_;
      while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_')) ++i_;
      t.kind = Tok::ident;
      t.text = s_.substr(b, i_ - b);
      return t;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) return number(t);
    if (c == '"') return string(t);
    if (c == '<' && i_ + 1 < s_.size() && s_[i_ + 1] == '<') {
      i_ += 2;
      t.kind = Tok::punct;
      t.text = "<<";
      return t;
    }
    if (std::string("{}()|+-~,").find(c) != std::string::npos) {
      ++i_;
      t.kind = Tok::punct;
      t.text = std::string(1, c);
      return t;
    }
    fail(std::string("unexpected character '") + c + "'");
  }

  void skip_space() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == '\n') {
        ++line_;
        ++i_;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++i_;
      } else if (c == '#') {
        while (i_ < s_.size() && s_[i_] != '\n') ++i_;
      } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '*') {
        // C comments, so that header lines read the same way.
        size_t e = s_.find("*/", i_ + 2);
        if (e == std::string::npos) fail("comment not closed");
        for (size_t k = i_; k < e; ++k)
          if (s_[k] == '\n') ++line_;
        i_ = e + 2;
      } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '/') {
        while (i_ < s_.size() && s_[i_] != '\n') ++i_;
      } else {
        return;
      }
    }
  }

  Token number(Token& t) {
    size_t b = i_;
    int base = 10;
    if (s_[i_] == '0' && i_ + 1 < s_.size() && (s_[i_ + 1] == 'x' || s_[i_ + 1] == 'X')) {
      base = 16;
      i_ += 2;
    }
    uint64_t v = 0;
    size_t digits = 0;
    for (; i_ < s_.size(); ++i_) {
      int d;
      char c = s_[i_];
      if (std::isdigit(static_cast<unsigned char>(c)))
        d = c - '0';
      else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c)))
        d = std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
      else
        break;
      v = v * base + d;
      if (v > 0xFFFFFFFFull) fail("number too large: " + s_.substr(b, i_ + 1 - b));
      ++digits;
    }
    if (digits == 0) fail("bad number");
    while (i_ < s_.size() && (s_[i_] == 'u' || s_[i_] == 'U' || s_[i_] == 'l' || s_[i_] == 'L')) ++i_;
    if (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_'))
      fail("bad number: " + s_.substr(b, i_ + 1 - b));
    t.kind = Tok::number;
    t.num = static_cast<int64_t>(v);
    t.text = s_.substr(b, i_ - b);
    return t;
  }

  Token string(Token& t) {
    ++i_;
    std::string out;
    for (;;) {
      if (i_ >= s_.size() || s_[i_] == '\n') fail("string not closed on its line");
      char c = s_[i_++];
      if (c == '"') break;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= s_.size()) fail("string not closed on its line");
      char e = s_[i_++];
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'a':
          out += '\a';
          break;
        case '\\':
          out += '\\';
          break;
        case '"':
          out += '"';
          break;
        case '\'':
          out += '\'';
          break;
        case 'x': {
          int v = 0, n = 0;
          while (n < 2 && i_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[i_]))) {
            char h = static_cast<char>(std::tolower(static_cast<unsigned char>(s_[i_++])));
            v = v * 16 + (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : h - 'a' + 10);
            ++n;
          }
          if (n == 0) fail("\\x needs hexadecimal digits");
          if (v == 0) fail("a text cannot hold a NUL character");
          out += static_cast<char>(v);
          break;
        }
        default:
          fail(std::string("unknown escape \\") + e);
      }
    }
    t.kind = Tok::string;
    t.text = std::move(out);
    return t;
  }

  const std::string& s_;
  std::string file_;
  int line_;
  size_t i_ = 0;
};

// Walks a token list; evaluates constant expressions.
class Cursor {
 public:
  // Binary + and - only in headers: in a source "WC_STATIC -1" is a class
  // and an id, not a difference.
  Cursor(std::vector<Token> toks, std::string file, const Constants& names, bool header)
      : t_(std::move(toks)), file_(std::move(file)), names_(names), header_(header) {}

  const Token& peek(size_t ahead = 0) const { return t_[std::min(p_ + ahead, t_.size() - 1)]; }
  const Token& take() {
    const Token& t = peek();
    if (p_ < t_.size() - 1) ++p_;
    return t;
  }
  bool at_end() const { return peek().kind == Tok::end; }
  [[noreturn]] void fail(const std::string& msg) const { fail_at(peek().line, msg); }
  [[noreturn]] void fail_at(int line, const std::string& msg) const { throw Error(file_, line, msg); }

  bool is_punct(const char* p, size_t ahead = 0) const {
    return peek(ahead).kind == Tok::punct && peek(ahead).text == p;
  }
  bool is_word(const char* w) const { return peek().kind == Tok::ident && peek().text == w; }
  bool accept_word(const char* w) {
    if (!is_word(w)) return false;
    take();
    return true;
  }
  void expect_punct(const char* p) {
    if (!is_punct(p)) fail(std::string("expected '") + p + "'" + found());
    take();
  }
  void expect_word(const char* w) {
    if (!accept_word(w)) fail(std::string("expected '") + w + "'" + found());
  }
  std::string word(const char* what) {
    if (peek().kind != Tok::ident) fail(std::string("expected ") + what + found());
    return take().text;
  }
  std::string string(const char* what) {
    if (peek().kind != Tok::string) fail(std::string("expected ") + what + " (a quoted text)" + found());
    return take().text;
  }
  std::string found() const {
    const Token& t = peek();
    switch (t.kind) {
      case Tok::end:
        return ", found the end of the file";
      case Tok::string:
        return ", found a text";
      default:
        return ", found '" + t.text + "'";
    }
  }

  // Expressions: numbers, names, strings, ( ), casts "(TYPE)", unary - and ~,
  // binary <<, + and - (headers only), |.
  Value expr() { return or_expr(); }

  int64_t number(const char* what, int64_t lo, int64_t hi) {
    int line = peek().line;
    Value v = expr();
    if (v.is_string) fail_at(line, std::string(what) + " must be a number, not a text");
    if (v.num < lo || v.num > hi)
      fail_at(line, std::string(what) + " " + std::to_string(v.num) + " out of range " + std::to_string(lo) +
                        ".." + std::to_string(hi));
    return v.num;
  }
  // An id: 0..65535, or -1 for "none" (stored as 0xFFFF).
  USHORT id(const char* what) {
    int64_t v = number(what, -1, 0xFFFF);
    return static_cast<USHORT>(v < 0 ? 0xFFFF : v);
  }
  SHORT coord(const char* what) { return static_cast<SHORT>(number(what, -32768, 32767)); }
  ULONG flags(const char* what) {
    int line = peek().line;
    Value v = expr();
    if (v.is_string) fail_at(line, std::string(what) + " must be a number, not a text");
    if (v.num < std::numeric_limits<int32_t>::min() || v.num > 0xFFFFFFFFll)
      fail_at(line, std::string(what) + " does not fit in 32 bits");
    return static_cast<ULONG>(v.num);
  }
  USHORT flags16(const char* what) {
    int line = peek().line;
    ULONG v = flags(what);
    if (v > 0xFFFF) fail_at(line, std::string(what) + " does not fit in 16 bits");
    return static_cast<USHORT>(v);
  }

 private:
  Value or_expr() {
    Value v = add_expr();
    while (is_punct("|")) {
      take();
      int line = peek().line;
      Value r = add_expr();
      v.num = num(v, line) | num(r, line);
    }
    return v;
  }
  Value add_expr() {
    Value v = shift_expr();
    while (header_ && (is_punct("+") || is_punct("-"))) {
      bool plus = take().text == "+";
      int line = peek().line;
      Value r = shift_expr();
      v.num = plus ? num(v, line) + num(r, line) : num(v, line) - num(r, line);
    }
    return v;
  }
  Value shift_expr() {
    Value v = unary();
    while (is_punct("<<")) {
      take();
      int line = peek().line;
      Value r = unary();
      int64_t n = num(r, line);
      if (n < 0 || n > 31) fail_at(line, "shift out of range");
      v.num = (num(v, line) << n) & 0xFFFFFFFFll;
    }
    return v;
  }
  Value unary() {
    // Every nesting (parentheses, casts, signs) passes through here: a limit
    // on it keeps a hostile source from overflowing the compiler's stack.
    if (depth_ >= kMaxExprDepth) fail("expression nested too deeply");
    struct Deeper {
      int& d;
      explicit Deeper(int& x) : d(x) { ++d; }
      ~Deeper() { --d; }
    } deeper(depth_);
    if (is_punct("-")) {
      take();
      int line = peek().line;
      Value v = unary();
      v.num = -num(v, line);
      return v;
    }
    if (is_punct("~")) {
      take();
      int line = peek().line;
      Value v = unary();
      v.num = ~num(v, line) & 0xFFFFFFFFll;
      return v;
    }
    return primary();
  }
  Value primary() {
    const Token& t = peek();
    if (t.kind == Tok::number) {
      Value v;
      v.num = take().num;
      return v;
    }
    if (t.kind == Tok::string) {
      Value v;
      v.is_string = true;
      v.str = take().text;
      return v;
    }
    if (t.kind == Tok::ident) {
      const Value* v = names_.find(t.text);
      if (!v) fail("unknown name '" + t.text + "'");
      take();
      return *v;
    }
    if (is_punct("(")) {
      // "(TYPE)" in front of an operand is a cast: the value passes through.
      if (peek(1).kind == Tok::ident && !names_.find(peek(1).text) && is_punct(")", 2)) {
        take();
        take();
        take();
        return unary();
      }
      take();
      Value v = expr();
      expect_punct(")");
      return v;
    }
    fail("expected a value" + found());
  }
  int64_t num(const Value& v, int line) const {
    if (v.is_string) fail_at(line, "a text cannot be combined with numbers");
    return v.num;
  }

  std::vector<Token> t_;
  size_t p_ = 0;
  std::string file_;
  const Constants& names_;
  bool header_;
  int depth_ = 0;
};

// ---------------------------------------------------------------------------
// The source grammar.

class Parser {
 public:
  Parser(Cursor& c) : c_(c) {}

  res::ResourceSet run() {
    while (!c_.at_end()) {
      int line = c_.peek().line;
      std::string kw = c_.word("a resource keyword");
      auto it = kTopLevel.find(kw);
      if (it == kTopLevel.end()) c_.fail_at(line, "unknown resource kind '" + kw + "'");
      (this->*(it->second))(line);
    }
    return std::move(set_);
  }

 private:
  using Handler = void (Parser::*)(int line);
  static const std::map<std::string, Handler> kTopLevel;

  template <typename Map>
  typename Map::mapped_type& fresh(Map& map, USHORT id, int line, const char* kind) {
    auto [it, added] = map.emplace(id, typename Map::mapped_type{});
    if (!added) c_.fail_at(line, std::string(kind) + " " + std::to_string(id) + " is defined twice");
    return it->second;
  }

  // menu <id> { items }
  void menu(int line) {
    USHORT id = c_.id("menu id");
    auto& m = fresh(set_.menus, id, line, "menu");
    menu_items(m.items, 1);
  }

  void menu_items(std::vector<res::MenuItem>& items, int depth) {
    if (depth > res::kMaxMenuDepth) c_.fail("menu nested too deeply");
    c_.expect_punct("{");
    while (!c_.is_punct("}")) {
      res::MenuItem it;
      if (c_.accept_word("item")) {
        it.id = c_.id("item id");
        it.text = c_.string("item text");
        item_options(it, MIS_TEXT);
      } else if (c_.accept_word("submenu")) {
        it.id = c_.id("submenu id");
        it.text = c_.string("submenu text");
        item_options(it, MIS_TEXT | MIS_SUBMENU);
        menu_items(it.submenu, depth + 1);
      } else if (c_.accept_word("separator")) {
        if (!c_.is_punct("}") && !c_.is_word("item") && !c_.is_word("submenu") && !c_.is_word("separator"))
          it.id = c_.id("separator id");
        it.style = MIS_SEPARATOR;
      } else {
        c_.fail("expected 'item', 'submenu', 'separator' or '}'" + c_.found());
      }
      items.push_back(std::move(it));
    }
    c_.take();
  }

  void item_options(res::MenuItem& it, USHORT base) {
    it.style = base;
    for (;;) {
      if (c_.accept_word("style"))
        it.style = static_cast<USHORT>(base | c_.flags16("item style"));
      else if (c_.accept_word("attr"))
        it.attr = c_.flags16("item attributes");
      else
        return;
    }
  }

  // acceltable <id> { (vkey|char|scan) <key> <command> [shift] [ctrl] [alt] ... }
  void acceltable(int line) {
    static const std::map<std::string, USHORT> kKinds = {
        {"vkey", AF_VIRTUALKEY}, {"char", AF_CHAR}, {"scan", AF_SCANCODE}};
    static const std::map<std::string, USHORT> kModifiers = {
        {"shift", AF_SHIFT},     {"ctrl", AF_CONTROL},          {"alt", AF_ALT},
        {"lonekey", AF_LONEKEY}, {"syscommand", AF_SYSCOMMAND}, {"help", AF_HELP}};
    USHORT id = c_.id("accelerator table id");
    auto& t = fresh(set_.accels, id, line, "accelerator table");
    c_.expect_punct("{");
    while (!c_.is_punct("}")) {
      int eline = c_.peek().line;
      std::string kind = c_.word("'vkey', 'char', 'scan' or '}'");
      auto k = kKinds.find(kind);
      if (k == kKinds.end()) c_.fail_at(eline, "expected 'vkey', 'char' or 'scan', found '" + kind + "'");
      res::AccelEntry e;
      e.flags = k->second;
      if (e.flags == AF_CHAR && c_.peek().kind == Tok::string) {
        std::string s = c_.string("character");
        if (s.size() != 1) c_.fail_at(eline, "a character key is one character, not \"" + s + "\"");
        e.key = static_cast<unsigned char>(s[0]);
      } else {
        e.key = static_cast<USHORT>(c_.number("key", 0, 0xFFFF));
      }
      e.cmd = c_.id("command id");
      while (c_.peek().kind == Tok::ident) {
        auto m = kModifiers.find(c_.peek().text);
        if (m == kModifiers.end()) break;
        e.flags |= m->second;
        c_.take();
      }
      t.entries.push_back(e);
    }
    c_.take();
  }

  // dialog <id> <title> at <x> <y> size <cx> <cy> [options] { controls }
  void dialog(int line) {
    USHORT id = c_.id("dialog id");
    auto& d = fresh(set_.dialogs, id, line, "dialog");
    d.title = c_.string("dialog title");
    place(d.x, d.y, d.cx, d.cy);
    for (;;) {
      if (c_.accept_word("style"))
        d.style = c_.flags("dialog style");
      else if (c_.accept_word("fcf"))
        d.fcf = c_.flags("frame creation flags");
      else if (!pres_option(d.pres))
        break;
    }
    c_.expect_punct("{");
    while (!c_.is_punct("}")) {
      c_.expect_word("control");
      res::ControlTemplate ct;
      int cline = c_.peek().line;
      Value cls = c_.expr();
      if (!cls.is_string) c_.fail_at(cline, "a control class is a text or a WC_ name");
      if (cls.str.empty()) c_.fail_at(cline, "empty control class");
      ct.cls = cls.str;
      ct.id = c_.id("control id");
      ct.text = c_.string("control text");
      place(ct.x, ct.y, ct.cx, ct.cy);
      for (;;) {
        if (c_.accept_word("style"))
          ct.style = c_.flags("control style");
        else if (!pres_option(ct.pres))
          break;
      }
      d.controls.push_back(std::move(ct));
    }
    c_.take();
  }

  void place(SHORT& x, SHORT& y, SHORT& cx, SHORT& cy) {
    c_.expect_word("at");
    c_.expect_punct("(");
    x = c_.coord("x");
    c_.expect_punct(",");
    y = c_.coord("y");
    c_.expect_punct(")");
    c_.expect_word("size");
    c_.expect_punct("(");
    int line = c_.peek().line;
    cx = c_.coord("width");
    c_.expect_punct(",");
    cy = c_.coord("height");
    c_.expect_punct(")");
    if (cx < 0 || cy < 0) c_.fail_at(line, "a size cannot be negative");
  }

  // font "<points>.<face>" | pres <id> (<text> | <number>)
  bool pres_option(std::vector<res::PresParam>& pres) {
    res::PresParam p;
    if (c_.accept_word("font")) {
      int line = c_.peek().line;
      std::string f = c_.string("font name");
      if (f.find('.') == std::string::npos || !std::isdigit(static_cast<unsigned char>(f[0])))
        c_.fail_at(line, "a font is written \"<points>.<face name>\", not \"" + f + "\"");
      p.id = PP_FONTNAMESIZE;
      p.value.assign(f.begin(), f.end());
      p.value.push_back(0);
    } else if (c_.accept_word("pres")) {
      p.id = c_.flags("presentation parameter id");
      int line = c_.peek().line;
      Value v = c_.expr();
      if (v.is_string) {
        p.value.assign(v.str.begin(), v.str.end());
        p.value.push_back(0);
      } else {
        if (v.num < std::numeric_limits<int32_t>::min() || v.num > 0xFFFFFFFFll)
          c_.fail_at(line, "presentation parameter value does not fit in 32 bits");
        uint32_t n = static_cast<uint32_t>(v.num);
        for (int i = 0; i < 4; ++i) p.value.push_back(static_cast<uint8_t>(n >> (8 * i)));
      }
    } else {
      return false;
    }
    for (const auto& q : pres)
      if (q.id == p.id) c_.fail("presentation parameter " + std::to_string(p.id) + " given twice");
    pres.push_back(std::move(p));
    return true;
  }

  // stringtable { <id> <text> ... }  (messagetable alike)
  void stringtable(int) { texts(set_.strings, "string"); }
  void messagetable(int) { texts(set_.messages, "message"); }
  void texts(std::map<USHORT, std::string>& map, const char* kind) {
    c_.expect_punct("{");
    while (!c_.is_punct("}")) {
      int line = c_.peek().line;
      USHORT id = c_.id("string id");
      fresh(map, id, line, kind) = c_.string("text");
    }
    c_.take();
  }

  // pointer|icon <id> size <cx> <cy> [hotspot <x> <y>] { [color "c" 0xRRGGBB] "<row>" ... }
  void pointer(int line) { image(line, false); }
  void icon(int line) { image(line, true); }

  struct Ink {
    ULONG pel;
    uint8_t mask;
  };

  void image(int line, bool is_icon) {
    USHORT id = c_.id(is_icon ? "icon id" : "pointer id");
    auto& p = fresh(set_.pointers, id, line, "pointer or icon");
    p.icon = is_icon;
    c_.expect_word("size");
    c_.expect_punct("(");
    p.cx = static_cast<USHORT>(c_.number("width", 1, 256));
    c_.expect_punct(",");
    p.cy = static_cast<USHORT>(c_.number("height", 1, 256));
    c_.expect_punct(")");
    if (c_.accept_word("hotspot")) {
      c_.expect_punct("(");
      p.x_hotspot = static_cast<SHORT>(c_.number("hotspot x", 0, p.cx - 1));
      c_.expect_punct(",");
      p.y_hotspot = static_cast<SHORT>(c_.number("hotspot y", 0, p.cy - 1));
      c_.expect_punct(")");
    }
    // Built-in inks: transparent, black, white, inverted.
    std::map<char, Ink> inks = {
        {'.', {0x000000, 1}}, {'#', {0x000000, 0}}, {'o', {0xFFFFFF, 0}}, {'~', {0xFFFFFF, 1}}};
    c_.expect_punct("{");
    int rows = 0;
    while (!c_.is_punct("}")) {
      int rline = c_.peek().line;
      if (c_.accept_word("color")) {
        std::string ch = c_.string("colour letter");
        if (ch.size() != 1 || ch[0] == ' ') c_.fail_at(rline, "a colour is named by one character");
        ULONG rgb = static_cast<ULONG>(c_.number("colour", 0, 0xFFFFFF));
        if (!inks.emplace(ch[0], Ink{rgb, 0}).second)
          c_.fail_at(rline, "colour '" + ch + "' is already defined");
        continue;
      }
      std::string row = c_.string("a row of pels, 'color' or '}'");
      if (row.size() != p.cx)
        c_.fail_at(rline, "row of " + std::to_string(row.size()) + " pels, the image is " +
                              std::to_string(p.cx) + " wide");
      if (++rows > p.cy) c_.fail_at(rline, "more rows than the image's height " + std::to_string(p.cy));
      for (char ch : row) {
        auto it = inks.find(ch);
        if (it == inks.end()) c_.fail_at(rline, std::string("unknown colour '") + ch + "'");
        p.pels.push_back(it->second.pel);
        p.mask.push_back(it->second.mask);
      }
    }
    if (rows != p.cy) c_.fail(std::to_string(rows) + " rows, the image is " + std::to_string(p.cy) + " high");
    c_.take();
  }

  // helptable <id> { window <id> subtable <id> extended <panel> ... }
  void helptable(int line) {
    USHORT id = c_.id("help table id");
    auto& t = fresh(set_.help_tables, id, line, "help table");
    c_.expect_punct("{");
    while (!c_.is_punct("}")) {
      res::HelpTableEntry e;
      c_.expect_word("window");
      e.window = c_.id("window id");
      c_.expect_word("subtable");
      e.subtable = c_.id("help subtable id");
      c_.expect_word("extended");
      e.extended = c_.id("extended help panel id");
      t.entries.push_back(e);
    }
    c_.take();
  }

  // helpsubtable <id> { <item id> <panel id> ... }
  void helpsubtable(int line) {
    USHORT id = c_.id("help subtable id");
    auto& t = fresh(set_.help_subtables, id, line, "help subtable");
    c_.expect_punct("{");
    std::set<USHORT> seen;
    while (!c_.is_punct("}")) {
      int eline = c_.peek().line;
      USHORT item = c_.id("item id");
      USHORT panel = c_.id("help panel id");
      if (!seen.insert(item).second) c_.fail_at(eline, "item " + std::to_string(item) + " is listed twice");
      t.entries.emplace_back(item, panel);
    }
    c_.take();
  }

  Cursor& c_;
  res::ResourceSet set_;
};

const std::map<std::string, Parser::Handler> Parser::kTopLevel = {
    {"menu", &Parser::menu},
    {"acceltable", &Parser::acceltable},
    {"dialog", &Parser::dialog},
    {"stringtable", &Parser::stringtable},
    {"messagetable", &Parser::messagetable},
    {"pointer", &Parser::pointer},
    {"icon", &Parser::icon},
    {"helptable", &Parser::helptable},
    {"helpsubtable", &Parser::helpsubtable},
};

}  // namespace

// ---------------------------------------------------------------------------

void Constants::read_header(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(path, 0, "cannot read the header");
  std::stringstream ss;
  ss << in.rdbuf();
  read_header_text(ss.str(), path);
}

void Constants::read_header_text(const std::string& text, const std::string& name) {
  std::istringstream in(text);
  std::string line;
  int line_no = 0;
  while (std::getline(in, line)) {
    ++line_no;
    size_t p = line.find_first_not_of(" \t");
    if (p == std::string::npos || line[p] != '#') continue;
    p = line.find_first_not_of(" \t", p + 1);
    if (p == std::string::npos || line.compare(p, 6, "define") != 0) continue;
    p += 6;
    if (p >= line.size() || (line[p] != ' ' && line[p] != '\t')) continue;
    p = line.find_first_not_of(" \t", p);
    if (p == std::string::npos) continue;
    size_t e = p;
    while (e < line.size() && (std::isalnum(static_cast<unsigned char>(line[e])) || line[e] == '_')) ++e;
    if (e == p || (e < line.size() && line[e] == '(')) continue;  // function-like
    std::string macro = line.substr(p, e - p);
    std::string value = line.substr(e);
    if (names_.count(macro)) continue;
    try {
      Lexer lx(value, name, line_no);
      Cursor c(lx.all(), name, *this, true);
      if (c.at_end()) continue;
      Value v = c.expr();
      if (!c.at_end()) continue;
      names_.emplace(macro, std::move(v));
    } catch (const Error&) {
      // Not a constant this compiler needs to understand.
    }
  }
}

res::ResourceSet parse(const std::string& text, const std::string& file_name, const Constants& names) {
  Lexer lx(text, file_name);
  Cursor c(lx.all(), file_name, names, false);
  Parser p(c);
  return p.run();
}

}  // namespace pl::rescomp
