// Helpers shared by the resource tests.
#ifndef RES_TEST_UTIL_H
#define RES_TEST_UTIL_H

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "rescomp_lib.h"

namespace restest {

// The constants the build hands the compiler, in the build's order.
inline const pl::rescomp::Constants& buildConstants() {
  static const pl::rescomp::Constants names = [] {
    pl::rescomp::Constants c;
    std::string list = RES_HEADERS;
    size_t b = 0;
    while (b <= list.size()) {
      size_t e = list.find('|', b);
      if (e == std::string::npos) e = list.size();
      if (e > b) c.read_header(list.substr(b, e - b));
      b = e + 1;
    }
    return c;
  }();
  return names;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace restest

#endif
