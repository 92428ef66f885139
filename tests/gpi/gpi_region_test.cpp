// Region arithmetic against a plain pel model: after any sequence of
// operations the rectangles are disjoint and cover exactly the model's pels.
#include <gtest/gtest.h>

#include <array>
#include <random>

#include "gpi/region.h"

using pl::gpi::Region;

namespace {

constexpr int kSide = 24;
using Model = std::array<std::array<bool, kSide>, kSide>;

RECTL random_rect(std::mt19937& rng) {
  std::uniform_int_distribution<int> d(-3, kSide + 3);
  LONG a = d(rng), b = d(rng), c = d(rng), e = d(rng);
  return RECTL{std::min(a, b), std::min(c, e), std::max(a, b), std::max(c, e)};
}

bool in(const RECTL& r, int x, int y) { return x >= r.xLeft && x < r.xRight && y >= r.yBottom && y < r.yTop; }

void check(const Region& rg, const Model& m, int step) {
  for (int y = -4; y < kSide + 4; ++y)
    for (int x = -4; x < kSide + 4; ++x) {
      int covering = 0;
      for (const RECTL& r : rg.rects()) covering += in(r, x, y);
      bool want = x >= 0 && y >= 0 && x < kSide && y < kSide && m[y][x];
      ASSERT_EQ(covering, want ? 1 : 0) << "step " << step << " at " << x << "," << y;
      ASSERT_EQ(rg.contains(x, y), want);
    }
  for (const RECTL& r : rg.rects()) ASSERT_FALSE(pl::gpi::rect_empty(r));
}

TEST(Region, OperationsMatchAPelModel) {
  std::mt19937 rng(20240601);  // fixed: the same sequence every run
  for (int round = 0; round < 20; ++round) {
    Region rg;
    Model m{};
    for (int step = 0; step < 40; ++step) {
      RECTL r = random_rect(rng);
      RECTL cut = pl::gpi::rect_intersect(r, RECTL{0, 0, kSide, kSide});  // the model's world
      int op = int(rng() % 3);
      if (op == 0) rg.unite(cut);
      if (op == 1) rg.subtract(r);
      if (op == 2 && step % 5 == 4) rg.intersect(r);
      for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
          bool i = in(r, x, y);
          if (op == 0) m[y][x] = m[y][x] || i;
          if (op == 1) m[y][x] = m[y][x] && !i;
          if (op == 2 && step % 5 == 4) m[y][x] = m[y][x] && i;
        }
      check(rg, m, step);
      if (HasFatalFailure()) return;
    }
  }
}

TEST(Region, IntersectWithRegionAndBounds) {
  Region a(RECTL{0, 0, 10, 10});
  a.subtract(RECTL{3, 3, 6, 6});
  Region b(RECTL{5, 5, 20, 20});
  a.intersect(b);
  Model m{};
  for (int y = 5; y < 10; ++y)
    for (int x = 5; x < 10; ++x) m[y][x] = !(x < 6 && y < 6);
  check(a, m, 0);
  RECTL bb = a.bounds();
  EXPECT_EQ(bb.xLeft, 5);
  EXPECT_EQ(bb.yBottom, 5);
  EXPECT_EQ(bb.xRight, 10);
  EXPECT_EQ(bb.yTop, 10);
  a.offset(-5, -5);
  EXPECT_TRUE(a.contains(4, 4));
  EXPECT_FALSE(a.contains(0, 0));
  Region empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_TRUE(pl::gpi::rect_empty(empty.bounds()));
}

}  // namespace
