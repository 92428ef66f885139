// The resource compiler as a library: constants from headers, the source
// parser and the generator of the C++ file. rescomp.cpp is its command line;
// the tests call it directly.
#ifndef PL_RESCOMP_LIB_H
#define PL_RESCOMP_LIB_H

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "resformat.h"

namespace pl::rescomp {

// A fault in a source or header, with where it is. what() is
// "<file>:<line>: <message>".
class Error : public std::runtime_error {
 public:
  Error(const std::string& file, int line, const std::string& message)
      : std::runtime_error(file + ":" + std::to_string(line) + ": " + message),
        file_(file),
        line_(line),
        message_(message) {}
  const std::string& file() const { return file_; }
  int line() const { return line_; }
  const std::string& message() const { return message_; }

 private:
  std::string file_;
  int line_;
  std::string message_;
};

// A named constant: a number or a string (the class names).
struct Value {
  bool is_string = false;
  int64_t num = 0;
  std::string str;
};

// Names that sources may use, read from the #define lines of headers. The
// first definition of a name wins, as #ifndef guards make it in C.
class Constants {
 public:
  // Reads every "#define NAME value" whose value is a constant expression;
  // function-like macros and values it cannot evaluate are passed over.
  // Throws Error when the file cannot be read.
  void read_header(const std::string& path);
  void read_header_text(const std::string& text, const std::string& name);
  void define(const std::string& name, Value v) { names_.emplace(name, std::move(v)); }
  const Value* find(const std::string& name) const {
    auto it = names_.find(name);
    return it == names_.end() ? nullptr : &it->second;
  }
  size_t size() const { return names_.size(); }

 private:
  std::map<std::string, Value> names_;
};

// Parses one resource source. Throws Error naming the file and line of the
// first fault.
res::ResourceSet parse(const std::string& text, const std::string& file_name, const Constants& names);

// The C++ file that carries the compiled block into its module and registers
// it with the layer when the module is loaded (and withdraws it when it is
// unloaded). `source_name` only appears in comments.
std::string generate(const res::ResourceSet& set, const std::string& source_name);

}  // namespace pl::rescomp

#endif
