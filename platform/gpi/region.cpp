#include "region.h"

namespace pl::gpi {

RECTL Region::bounds() const {
  if (rects_.empty()) return RECTL{0, 0, 0, 0};
  RECTL b = rects_.front();
  for (const RECTL& r : rects_) {
    if (r.xLeft < b.xLeft) b.xLeft = r.xLeft;
    if (r.yBottom < b.yBottom) b.yBottom = r.yBottom;
    if (r.xRight > b.xRight) b.xRight = r.xRight;
    if (r.yTop > b.yTop) b.yTop = r.yTop;
  }
  return b;
}

bool Region::contains(LONG x, LONG y) const {
  for (const RECTL& r : rects_)
    if (x >= r.xLeft && x < r.xRight && y >= r.yBottom && y < r.yTop) return true;
  return false;
}

void Region::intersect(const RECTL& clip) {
  std::vector<RECTL> out;
  out.reserve(rects_.size());
  for (const RECTL& r : rects_) {
    RECTL i = rect_intersect(r, clip);
    if (!rect_empty(i)) out.push_back(i);
  }
  rects_.swap(out);
}

void Region::intersect(const Region& other) {
  std::vector<RECTL> out;
  for (const RECTL& a : rects_)
    for (const RECTL& b : other.rects_) {
      RECTL i = rect_intersect(a, b);
      if (!rect_empty(i)) out.push_back(i);
    }
  rects_.swap(out);
}

// Each rectangle minus `cut` leaves at most four pieces: the bands below and
// above the cut at full width, and the parts left and right of it.
void Region::subtract(const RECTL& cut) {
  if (rect_empty(cut)) return;
  std::vector<RECTL> out;
  out.reserve(rects_.size() + 4);
  for (const RECTL& r : rects_) {
    RECTL i = rect_intersect(r, cut);
    if (rect_empty(i)) {
      out.push_back(r);
      continue;
    }
    if (r.yBottom < i.yBottom) out.push_back({r.xLeft, r.yBottom, r.xRight, i.yBottom});
    if (i.yTop < r.yTop) out.push_back({r.xLeft, i.yTop, r.xRight, r.yTop});
    if (r.xLeft < i.xLeft) out.push_back({r.xLeft, i.yBottom, i.xLeft, i.yTop});
    if (i.xRight < r.xRight) out.push_back({i.xRight, i.yBottom, r.xRight, i.yTop});
  }
  rects_.swap(out);
}

void Region::subtract(const Region& other) {
  for (const RECTL& r : other.rects_) subtract(r);
}

void Region::unite(const RECTL& r) {
  if (rect_empty(r)) return;
  subtract(r);
  rects_.push_back(r);
}

void Region::unite(const Region& other) {
  for (const RECTL& r : other.rects_) unite(r);
}

void Region::offset(LONG dx, LONG dy) {
  for (RECTL& r : rects_) r = rect_offset(r, dx, dy);
}

}  // namespace pl::gpi
