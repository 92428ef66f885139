// The event list's byte work on its own: the splice of an insertion and the
// limits of writing lines back.
#include "dialogs_fixture.h"
#include "evlist.h"

#include <algorithm>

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

// New records between two others share the gap evenly; with a neighbour on
// one side only they keep their own spacing, the nearest at its time.
TEST(EventListTest, NewRecordsTakeTheirTimesFromTheirNeighbours) {
  struct Case {
    const char* what;
    std::vector<ULONG> times;  // of the whole recording
    ULONG first, count;        // the new records
    std::vector<ULONG> want;
  };
  const Case kCases[] = {
      {"between two", {100, 9000, 9050, 200}, 1, 2, {100, 133, 166, 200}},
      {"one new record in a gap", {100, 7, 300}, 1, 1, {100, 200, 300}},
      {"a gap of nothing", {500, 1, 2, 500}, 1, 2, {500, 500, 500, 500}},
      {"a neighbour after that is earlier: no gap", {500, 1, 2, 400}, 1, 2, {500, 500, 500, 400}},
      {"over the wrap of the clock", {0xFFFFFFF0u, 1, 0x10}, 1, 1, {0xFFFFFFF0u, 0, 0x10}},
      {"at the end: their own spacing after the last", {100, 9000, 9050, 9300}, 1, 3, {100, 100, 150, 400}},
      {"at the start: their own spacing up to the first", {9000, 9050, 1000}, 0, 2, {950, 1000, 1000}},
      {"alone: as they were", {9000, 9050}, 0, 2, {9000, 9050}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<QROREC> recs;
    for (ULONG t : c.times) recs.push_back(mm(t));
    std::vector<BYTE> b = bytes_of(recs);
    qroSpreadNewTimes(b.data(), ULONG(recs.size()), c.first, c.count);
    std::vector<ULONG> got;
    for (size_t i = 0; i < recs.size(); ++i) {
      QROREC r;
      memcpy(r.ab, b.data() + i * QRO_RECSIZE, QRO_RECSIZE);
      got.push_back(decode(r).time);
    }
    EXPECT_EQ(got, c.want);
  }
}

// A changed text line's keys, record by record: presses held while others
// go down, repeats of a held key, a text cleared.
TEST(EventListTest, AChangedTextLineChangesTheKeysOfTheChangedCharactersAlone) {
  auto down = [](char ch, ULONG t, USHORT more = 0) {
    return keyrec(USHORT(kDown | more), UTL_SCANCODEFROMCHAR(BYTE(ch)), BYTE(ch), 0, t);
  };
  auto up = [](char ch, ULONG t) {
    return keyrec(KC_CHAR | KC_SCANCODE | KC_KEYUP | KC_PREVDOWN, UTL_SCANCODEFROMCHAR(BYTE(ch)), BYTE(ch), 0,
                  t);
  };
  struct Case {
    const char* what;
    std::vector<QROREC> line;
    const char* text;
    std::vector<std::string> want;  // "d"/"u" and the character, or "=" for the record as it was
  };
  const Case kCases[] = {
      {"a held press, its character replaced",
       {down('a', 10), down('b', 20), up('a', 30), up('b', 40)},
       "xb",
       {"dx", "=", "ux", "="}},
      {"a character put in front",
       {down('a', 10), up('a', 20), down('b', 30), up('b', 40)},
       "za b",
       {"dz", "uz", "=", "=", "d ", "u ", "=", "="}},
      {"one of a key's repeats left out: its release stays",
       {down('h', 10), down('h', 20, KC_PREVDOWN), down('h', 30, KC_PREVDOWN), up('h', 40)},
       "hh",
       {"=", "=", "="}},
      {"all repeats replaced: the release follows",
       {down('h', 10), down('h', 20, KC_PREVDOWN), up('h', 40)},
       "jj",
       {"dj", "dj", "uj"}},
      {"the text cleared", {down('a', 10), up('a', 20), down('b', 30), up('b', 40)}, "", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<QROREC> all = c.line;
    all.push_back(mm(1000));
    std::vector<BYTE> b = bytes_of(all);
    std::vector<EVLINE> lines;
    qroBuildEventLines(b.data(), ULONG(all.size()), 0, &lines);
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[0].ulLast, ULONG(c.line.size() - 1));
    snprintf(lines[0].szLine, sizeof lines[0].szLine, "%s", c.text);
    std::vector<BYTE> out;
    ASSERT_TRUE(qroRewriteLines(b.data(), b.size(), lines.data(), lines.size(), &out));
    ASSERT_EQ(out.size(), (c.want.size() + 1) * QRO_RECSIZE);
    std::vector<QROREC> got(out.size() / QRO_RECSIZE);
    for (size_t i = 0; i < got.size(); ++i) memcpy(got[i].ab, out.data() + i * QRO_RECSIZE, QRO_RECSIZE);
    EXPECT_TRUE(same(got.back(), all.back()));  // the move stays as it was
    for (size_t i = 0; i < c.want.size(); ++i) {
      SCOPED_TRACE(i);
      QMSG q = decode(got[i]);
      if (c.want[i] == "=") {
        EXPECT_TRUE(
            std::any_of(c.line.begin(), c.line.end(), [&](const QROREC& r) { return same(r, got[i]); }));
        continue;
      }
      const char ch = c.want[i][1];
      EXPECT_EQ((SHORT1FROMMP(q.mp1) & KC_KEYUP) != 0, c.want[i][0] == 'u');
      EXPECT_EQ(CHAR4FROMMP(q.mp1), UTL_SCANCODEFROMCHAR(BYTE(ch)));
      EXPECT_EQ(ULONG(q.mp2) & 0xFF, ULONG(BYTE(ch)));
    }
    // Built again, the keys are one text line of the new text.
    std::vector<EVLINE> again;
    qroBuildEventLines(out.data(), ULONG(got.size()), 0, &again);
    if (*c.text) {
      ASSERT_FALSE(again.empty());
      EXPECT_STREQ(again[0].szLine, c.text);
    }
  }
}

TEST(EventListTest, RangesBeyondSixteenBitsSurviveTheItemHandle) {
  MPARAM h = qroRangeHandle(70000, 4000000000u);
  EXPECT_EQ(qroRangeFirst(h), 70000u);
  EXPECT_EQ(qroRangeLast(h), 4000000000u);
}

}  // namespace
}  // namespace dlgtest
