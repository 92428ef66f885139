// The event list's byte work on its own: the splice of an insertion and the
// limits of writing lines back.
#include "dialogs_fixture.h"
#include "evlist.h"

namespace dlgtest {
namespace {

std::vector<BYTE> bytes_of(const std::vector<QROREC>& recs) {
  std::vector<BYTE> b;
  for (const QROREC& r : recs) b.insert(b.end(), r.ab, r.ab + QRO_RECSIZE);
  return b;
}

TEST(EventListTest, SpliceGoesBeforeTheSplitRecordAndAtTheEndPastIt) {
  std::vector<BYTE> old = bytes_of({mm(1), mm(2), mm(3)}), ins = bytes_of({mm(8), mm(9)});
  ins.push_back(0xEE);  // a fragment of the temporary recording is no record
  struct Case {
    ULONG split;
    std::vector<ULONG> times;
  };
  for (Case c : {Case{0, {8, 9, 1, 2, 3}}, Case{2, {1, 2, 8, 9, 3}}, Case{3, {1, 2, 3, 8, 9}},
                 Case{70000, {1, 2, 3, 8, 9}}}) {
    std::vector<BYTE> out;
    EXPECT_EQ(qroSpliceRecords(old.data(), old.size(), c.split, ins.data(), ins.size(), &out), 2u);
    std::vector<ULONG> times;
    for (size_t i = 0; i + QRO_RECSIZE <= out.size(); i += QRO_RECSIZE) {
      QROREC r;
      memcpy(r.ab, out.data() + i, QRO_RECSIZE);
      times.push_back(decode(r).time);
    }
    EXPECT_EQ(times, c.times) << c.split;
    EXPECT_EQ(out.size() % QRO_RECSIZE, 0u);
  }
}

TEST(EventListTest, RewriteKeepsAFragmentAndRefusesRangesPastTheEnd) {
  std::vector<BYTE> b = bytes_of({btn(WM_BUTTON1DOWN, 5), btn(WM_BUTTON1UP, 6)});
  b.push_back(0x42);
  std::vector<EVLINE> lines;
  qroBuildEventLines(b.data(), 2, 0, &lines);
  ASSERT_EQ(lines.size(), 2u);
  std::vector<BYTE> out;
  ASSERT_TRUE(qroRewriteLines(b.data(), b.size(), lines.data(), lines.size(), &out));
  EXPECT_EQ(out, b);
  lines[1].ulLast = 2;  // a record the recording does not hold
  out.clear();
  EXPECT_FALSE(qroRewriteLines(b.data(), b.size(), lines.data(), lines.size(), &out));
  EXPECT_TRUE(out.empty());
}

TEST(EventListTest, RangesBeyondSixteenBitsSurviveTheItemHandle) {
  MPARAM h = qroRangeHandle(70000, 4000000000u);
  EXPECT_EQ(qroRangeFirst(h), 70000u);
  EXPECT_EQ(qroRangeLast(h), 4000000000u);
}

}  // namespace
}  // namespace dlgtest
