// A region: a set of pels kept as disjoint rectangles (right and top
// exclusive). Clipping of presentation spaces and the update regions of
// windows are regions. Small by design: windows have few overlaps, so a
// plain list beats a banded structure here.
#ifndef PL_GPI_REGION_H
#define PL_GPI_REGION_H

#include <vector>

#include "pl_types.h"

namespace pl::gpi {

inline bool rect_empty(const RECTL& r) { return r.xRight <= r.xLeft || r.yTop <= r.yBottom; }
inline RECTL rect_intersect(const RECTL& a, const RECTL& b) {
  RECTL r{a.xLeft > b.xLeft ? a.xLeft : b.xLeft, a.yBottom > b.yBottom ? a.yBottom : b.yBottom,
          a.xRight < b.xRight ? a.xRight : b.xRight, a.yTop < b.yTop ? a.yTop : b.yTop};
  if (rect_empty(r)) r = RECTL{0, 0, 0, 0};
  return r;
}
inline RECTL rect_offset(RECTL r, LONG dx, LONG dy) {
  r.xLeft += dx;
  r.xRight += dx;
  r.yBottom += dy;
  r.yTop += dy;
  return r;
}

class Region {
 public:
  Region() = default;
  explicit Region(const RECTL& r) {
    if (!rect_empty(r)) rects_.push_back(r);
  }

  const std::vector<RECTL>& rects() const { return rects_; }
  bool empty() const { return rects_.empty(); }
  void clear() { rects_.clear(); }
  RECTL bounds() const;
  bool contains(LONG x, LONG y) const;

  void intersect(const RECTL& r);
  void intersect(const Region& other);
  void subtract(const RECTL& r);
  void subtract(const Region& other);
  void unite(const RECTL& r);
  void unite(const Region& other);
  void offset(LONG dx, LONG dy);

 private:
  std::vector<RECTL> rects_;
};

}  // namespace pl::gpi

#endif
