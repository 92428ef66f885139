// rescomp: compiles a resource source into a C++ file that registers the
// compiled resources with the layer when its module is loaded.
//
//   rescomp [--defs <header>]... -o <output.cpp> <source.res>
//
// Names in the source (class names, style flags, key codes) are those that
// the headers given with --defs define, the first definition winning.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "rescomp_lib.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: rescomp [--defs <header>]... -o <output.cpp> <source.res>\n");
  return 2;
}

std::string base_name(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace pl::rescomp;
  std::vector<std::string> headers;
  std::string output, input;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--defs" && i + 1 < argc) {
      headers.push_back(argv[++i]);
    } else if (a == "-o" && i + 1 < argc) {
      output = argv[++i];
    } else if (!a.empty() && a[0] != '-' && input.empty()) {
      input = a;
    } else {
      return usage();
    }
  }
  if (input.empty() || output.empty()) return usage();

  try {
    Constants names;
    for (const auto& h : headers) names.read_header(h);
    std::ifstream in(input, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: cannot read the file\n", input.c_str());
      return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    pl::res::ResourceSet set = parse(text.str(), input, names);
    std::string code = generate(set, base_name(input));

    // Written beside and renamed, so that a failed run leaves no half file
    // that the build would take for up to date.
    std::string tmp = output + ".tmp";
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out << code;
      out.flush();
      if (!out) {
        std::fprintf(stderr, "%s: cannot write the file\n", tmp.c_str());
        std::remove(tmp.c_str());
        return 1;
      }
    }
    if (std::rename(tmp.c_str(), output.c_str()) != 0) {
      std::fprintf(stderr, "%s: cannot write the file: %s\n", output.c_str(), std::strerror(errno));
      std::remove(tmp.c_str());
      return 1;
    }
  } catch (const Error& e) {
    std::fprintf(stderr, "%s:%d: error: %s\n", e.file().c_str(), e.line(), e.message().c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: error: %s\n", input.c_str(), e.what());
    return 1;
  }
  return 0;
}
