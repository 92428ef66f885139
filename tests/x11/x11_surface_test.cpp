// Surfaces: X top-levels placed in the layer's coordinates, painted from
// pixel buffers, stacked, shown and hidden; their exposure, input and focus
// reach the sink.
#include "x11_fixture.h"

namespace {

using xt::collected;
using xt::kScreenCy;

struct Pixels {
  int32_t cx, cy;
  std::vector<uint32_t> pels;
  Pixels(int32_t w, int32_t h, uint32_t seed) : cx(w), cy(h), pels(size_t(w) * size_t(h)) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        pels[size_t(y) * size_t(w) + size_t(x)] =
            ((uint32_t(x) * 3 + seed) & 0xFF) << 16 | ((uint32_t(y) * 7) & 0xFF) << 8 | ((seed * 11) & 0xFF);
  }
  pl::backend::PixelRef ref() const { return {pels.data(), cx, cx, cy}; }
};

class SurfaceTest : public xt::X11Test {
 protected:
  std::vector<uint32_t> screen(const RECTL& r) {
    std::vector<uint32_t> out(size_t(r.xRight - r.xLeft) * size_t(r.yTop - r.yBottom));
    EXPECT_TRUE(b_->read_screen(r, out.data(), r.xRight - r.xLeft));
    return out;
  }
  pl::backend::SurfaceId shown(const RECTL& r, const Pixels& px, const char* cls = "Surf") {
    pl::backend::SurfaceId s = b_->surface_create(0x01000001 + HWND(++made_), r, "title", cls);
    EXPECT_NE(s, 0u);
    b_->surface_show(s, true);
    EXPECT_TRUE(pump_until([&] {
      for (auto& e : collected().exposed)
        if (e.first == s) return true;
      return false;
    }));
    b_->surface_present(s, px.ref(), RECTL{0, 0, px.cx, px.cy});
    return s;
  }
  int made_ = 0;
};

// With MIT-SHM (shared-memory images) and without it (plain XPutImage and
// XGetImage, as on a remote display).
class X11Surface : public SurfaceTest, public testing::WithParamInterface<bool> {
 protected:
  std::vector<std::string> xvfb_args() override {
    return GetParam() ? std::vector<std::string>{} : std::vector<std::string>{"-extension", "MIT-SHM"};
  }
};

class X11OwnInput : public SurfaceTest {};

TEST_P(X11Surface, PresentedPixelsAppearWhereTheLayerPlacedThem) {
  const RECTL r{50, 100, 250, 200};  // X: x 50, y 768 - 200 = 568, 200 x 100
  Pixels px(200, 100, 1);
  pl::backend::SurfaceId s = shown(r, px);
  // The first exposure is the whole surface, in its own coordinates.
  ASSERT_FALSE(collected().exposed.empty());
  const RECTL& e = collected().exposed[0].second;
  EXPECT_EQ(e.xLeft, 0);
  EXPECT_EQ(e.yBottom, 0);
  EXPECT_EQ(e.xRight, 200);
  EXPECT_EQ(e.yTop, 100);
  EXPECT_EQ(screen(r), px.pels);

  // A dirty rectangle (origin bottom left of the surface) presents only it:
  // the bottom-left 20 x 10 pels.
  Pixels other(200, 100, 77);
  b_->surface_present(s, other.ref(), RECTL{0, 0, 20, 10});
  std::vector<uint32_t> now = screen(r);
  for (int32_t y = 0; y < 100; ++y)
    for (int32_t x = 0; x < 200; ++x) {
      bool dirty = x < 20 && y >= 90;  // rows 90..99 from the top are the bottom 10
      size_t i = size_t(y) * 200 + size_t(x);
      ASSERT_EQ(now[i], dirty ? other.pels[i] : px.pels[i]) << x << "," << y;
    }

  // Moved and resized: the content follows after the next present.
  const RECTL moved{600, 10, 700, 60};
  Pixels small(100, 50, 9);
  b_->surface_place(s, moved);
  b_->surface_present(s, small.ref(), RECTL{0, 0, 100, 50});
  EXPECT_EQ(screen(moved), small.pels);
}

TEST_P(X11Surface, StackingAndHiding) {
  const RECTL r{300, 300, 400, 400};
  Pixels a(100, 100, 1), b(100, 100, 2);
  pl::backend::SurfaceId sa = shown(r, a), sb = shown(r, b);
  EXPECT_EQ(screen(r), b.pels);  // the newer one is on top
  auto repaint = [&] {
    pump_for(30);
    b_->surface_present(sa, a.ref(), RECTL{0, 0, 100, 100});
    b_->surface_present(sb, b.ref(), RECTL{0, 0, 100, 100});
  };
  b_->surface_restack(sa, ~0u);  // a to the top
  repaint();
  EXPECT_EQ(screen(r), a.pels);
  b_->surface_restack(sa, 0);  // a to the bottom
  repaint();
  EXPECT_EQ(screen(r), b.pels);
  b_->surface_restack(sa, sb);  // a directly above b
  repaint();
  EXPECT_EQ(screen(r), a.pels);
  b_->surface_show(sa, false);
  b_->surface_present(sb, b.ref(), RECTL{0, 0, 100, 100});
  EXPECT_EQ(screen(r), b.pels);
  b_->surface_destroy(sb);
  b_->surface_destroy(sb);  // twice: harmless
  b_->surface_destroy(12345);
  EXPECT_NE(screen(r), b.pels);
}

TEST_F(X11OwnInput, InputAndFocusOfOurWindowsReachTheSink) {
  const RECTL r{100, kScreenCy - 300, 300, kScreenCy - 100};  // X 100..300, 100..300
  Pixels px(200, 200, 3);
  pl::backend::SurfaceId s = shown(r, px, "InputSurf");
  std::string ids = xt::run_output({"xdotool", "search", "--class", "InputSurf"});
  ASSERT_FALSE(ids.empty());
  ASSERT_EQ(xt::run({"xdotool", "windowfocus", "--sync", ids.substr(0, ids.find('\n'))}), 0);
  ASSERT_TRUE(pump_until([&] { return !collected().focus.empty(); }));
  EXPECT_EQ(collected().focus.back(), std::make_pair(s, true));

  ASSERT_EQ(xt::run({"xdotool", "key", "shift+a", "mousemove", "150", "120", "click", "1"}), 0);
  ASSERT_TRUE(pump_until([&] { return collected().keys.size() >= 4 && collected().pointer.size() >= 3; }));
  const auto& k = collected().keys;
  EXPECT_EQ(k[1].scan, 0x1E);
  EXPECT_EQ(k[1].ch, 'A');
  EXPECT_TRUE(k[1].down);
  EXPECT_FALSE(k[3].down);
  const auto& p = collected().pointer;
  EXPECT_EQ(p[0].x, 150);
  EXPECT_EQ(p[0].y, kScreenCy - 1 - 120);
  EXPECT_EQ(p[1].button, 1);
  EXPECT_TRUE(p[1].down);
  EXPECT_FALSE(p[2].down);
  // Without a recording, nothing is recorded.
  EXPECT_TRUE(collected().rec_keys.empty());

  // Focus moving to a foreign window leaves our surface.
  xt::Foreign other = xt::start_foreign({"--geometry", "100x100+600+600"});
  ASSERT_EQ(xt::run({"xdotool", "windowfocus", "--sync", std::to_string(other.window)}), 0);
  ASSERT_TRUE(pump_until([&] { return collected().focus.back() == std::make_pair(s, false); }));
}

INSTANTIATE_TEST_SUITE_P(Images, X11Surface, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Shm" : "NoShm"; });

}  // namespace
