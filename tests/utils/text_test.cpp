// Text width in a presentation space.
#include <gtest/gtest.h>

#include <string>

#include "klvutils.h"
#include "pl_gpi.h"

namespace {

class TextSize : public ::testing::Test {
 protected:
  void SetUp() override {
    dc_ = DevOpenDC(0, OD_MEMORY, const_cast<PSZ>("*"), 0, nullptr, NULLHANDLE);
    SIZEL page{0, 0};
    ps_ = GpiCreatePS(0, dc_, &page, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    ASSERT_NE(ps_, 0u);
  }
  void TearDown() override {
    GpiDestroyPS(ps_);
    DevCloseDC(dc_);
  }
  SHORT width(const std::string& text) {
    SHORT cx = -1;
    EXPECT_TRUE(UTL_TEXTSTRINGSIZE(ps_, LONG(text.size()), const_cast<PCH>(text.data()), &cx)) << text;
    return cx;
  }
  HDC dc_ = 0;
  HPS ps_ = 0;
};

TEST_F(TextSize, AMonospacedFontGivesEveryCharacterItsWidth) {
  ASSERT_TRUE(GpiSetFontNameSize(ps_, "10.System Monospaced"));
  FONTMETRICS fm;
  ASSERT_TRUE(GpiQueryFontMetrics(ps_, sizeof fm, &fm));
  ASSERT_GT(fm.lAveCharWidth, 0);
  const std::string texts[] = {"", "i", "W", "Login", "QUINTARO 3.00", std::string(200, 'm')};
  for (const auto& t : texts) EXPECT_EQ(width(t), SHORT(t.size() * size_t(fm.lAveCharWidth))) << t;
}

TEST_F(TextSize, OnlyTheGivenCharactersCountAndWidthsFollowTheFont) {
  const std::string text = "WWWWiiii";
  SHORT four = 0;
  ASSERT_TRUE(UTL_TEXTSTRINGSIZE(ps_, 4, const_cast<PCH>(text.data()), &four));
  EXPECT_EQ(four, width("WWWW"));
  EXPECT_GT(width("WWWW"), width("iiii"));  // the system font is proportional
  const SHORT small = width("Login");
  ASSERT_TRUE(GpiSetFontNameSize(ps_, "24.System Proportional"));
  EXPECT_GT(width("Login"), small);
}

TEST_F(TextSize, FailuresAreReportedWithAWidthOf0) {
  char text[] = "abc";
  SHORT cx = 99;
  EXPECT_FALSE(UTL_TEXTSTRINGSIZE(0x7FFF0001u, 3, text, &cx));
  EXPECT_EQ(cx, 0);
  cx = 99;
  EXPECT_FALSE(UTL_TEXTSTRINGSIZE(ps_, 3, nullptr, &cx));
  EXPECT_EQ(cx, 0);
  EXPECT_FALSE(UTL_TEXTSTRINGSIZE(ps_, 3, text, nullptr));
}

}  // namespace
