#include "backend.h"

namespace pl::backend {

Backend& headless() {
  static Backend b = [] {
    Backend n;
    n.name = "headless";
    complete(n);
    return n;
  }();
  return b;
}

}  // namespace pl::backend
