// System-wide recording: input typed and clicked into a foreign application
// with xdotool reaches Sink::recorded_key / recorded_pointer with the layer's
// scan codes, virtual keys, characters and screen positions (origin bottom
// left), in the server's order and without loss.
#include <cstdio>

#include "pl_keys.h"
#include "x11_fixture.h"

namespace {

using xt::collected;
using xt::kScreenCy;

std::string describe(uint16_t scan, uint16_t vk, uint16_t ch, bool down) {
  char b[64];
  std::snprintf(b, sizeof b, "%s scan %02x vk %02x ch %02x", down ? "down" : "up", scan, vk, ch);
  return b;
}

struct Expect {
  uint16_t scan, vk, ch;
  bool down;
};

class X11Record : public xt::X11Test {
 protected:
  void SetUp() override {
    X11Test::SetUp();
    if (HasFatalFailure()) return;
    foreign_ = xt::start_foreign({"--class", "Typist", "--geometry", "400x300+100+100"});
    ASSERT_NE(foreign_.window, 0u) << "the foreign client did not come up";
    ASSERT_EQ(xt::run({"xdotool", "mousemove", "300", "200"}), 0);
    ASSERT_EQ(xt::run({"xdotool", "windowfocus", "--sync", std::to_string(foreign_.window)}), 0);
    ASSERT_TRUE(b_->record_start());
  }
  size_t n_keys() const { return collected().rec_keys.size(); }
  size_t n_pointer() const { return collected().rec_pointer.size(); }

  xt::Foreign foreign_;
};

TEST_F(X11Record, TypedKeysArriveWithScanCodeVirtualKeyAndCharacter) {
  struct Case {
    const char* keys;  // as xdotool names them
    std::vector<Expect> expect;
  };
  const uint16_t S = VK_SHIFT, C = VK_CTRL;
  const Case cases[] = {
      {"a", {{0x1E, 0, 'a', true}, {0x1E, 0, 'a', false}}},
      {"1", {{0x02, 0, '1', true}, {0x02, 0, '1', false}}},
      // xdotool lets go of the keys in the order it pressed them.
      {"shift+b",
       {{SC_LSHIFT, S, 0, true}, {0x30, 0, 'B', true}, {SC_LSHIFT, S, 0, false}, {0x30, 0, 'b', false}}},
      // Control combinations carry the plain character, not a control code.
      {"ctrl+c",
       {{SC_LCTRL, C, 0, true}, {0x2E, 0, 'c', true}, {SC_LCTRL, C, 0, false}, {0x2E, 0, 'c', false}}},
      {"Return", {{SC_NEWLINE, VK_NEWLINE, 0x0D, true}, {SC_NEWLINE, VK_NEWLINE, 0x0D, false}}},
      {"KP_Enter", {{SC_PADENTER, VK_ENTER, 0x0D, true}, {SC_PADENTER, VK_ENTER, 0x0D, false}}},
      {"BackSpace", {{SC_BACKSPACE, VK_BACKSPACE, 0x08, true}, {SC_BACKSPACE, VK_BACKSPACE, 0x08, false}}},
      {"Tab", {{SC_TAB, VK_TAB, 0x09, true}, {SC_TAB, VK_TAB, 0x09, false}}},
      {"shift+Tab",
       {{SC_LSHIFT, S, 0, true},
        {SC_TAB, VK_BACKTAB, 0, true},
        {SC_LSHIFT, S, 0, false},
        {SC_TAB, VK_TAB, 0x09, false}}},
      {"Escape", {{SC_ESCAPE, VK_ESC, 0x1B, true}, {SC_ESCAPE, VK_ESC, 0x1B, false}}},
      {"space", {{SC_SPACE, VK_SPACE, ' ', true}, {SC_SPACE, VK_SPACE, ' ', false}}},
      {"F1", {{SC_F1, VK_F1, 0, true}, {SC_F1, VK_F1, 0, false}}},
      {"F12", {{SC_F12, VK_F12, 0, true}, {SC_F12, VK_F12, 0, false}}},
      {"Up", {{SC_UP, VK_UP, 0, true}, {SC_UP, VK_UP, 0, false}}},
      {"Home", {{SC_HOME, VK_HOME, 0, true}, {SC_HOME, VK_HOME, 0, false}}},
      {"Next", {{SC_PAGEDOWN, VK_PAGEDOWN, 0, true}, {SC_PAGEDOWN, VK_PAGEDOWN, 0, false}}},
      {"Insert", {{SC_INSERT, VK_INSERT, 0, true}, {SC_INSERT, VK_INSERT, 0, false}}},
      {"Delete", {{SC_DELETE, VK_DELETE, 0, true}, {SC_DELETE, VK_DELETE, 0, false}}},
      {"Print", {{SC_PRINTSCRN, VK_PRINTSCRN, 0, true}, {SC_PRINTSCRN, VK_PRINTSCRN, 0, false}}},
      {"Pause", {{SC_PAUSE, VK_PAUSE, 0, true}, {SC_PAUSE, VK_PAUSE, 0, false}}},
      {"Alt_L", {{SC_LALT, VK_ALT, 0, true}, {SC_LALT, VK_ALT, 0, false}}},
      // xdotool finds the right-hand modifiers on their keys' second level
      // and holds a modifier of its choice for them.
      {"Shift_R",
       {{SC_LSHIFT, S, 0, true},
        {SC_RSHIFT, S, 0, true},
        {SC_LSHIFT, S, 0, false},
        {SC_RSHIFT, S, 0, false}}},
      {"Control_R",
       {{SC_LCTRL, C, 0, true}, {SC_RCTRL, C, 0, true}, {SC_LCTRL, C, 0, false}, {SC_RCTRL, C, 0, false}}},
      {"KP_Divide", {{SC_PADSLASH, 0, '/', true}, {SC_PADSLASH, 0, '/', false}}},
      // Num Lock is off: the keypad's 7 is Home.
      {"KP_Home", {{0x47, VK_HOME, 0, true}, {0x47, VK_HOME, 0, false}}},
      // Beyond the named keys: keycode - 8, no virtual key.
      {"Super_L", {{0x7D, 0, 0, true}, {0x7D, 0, 0, false}}},
  };
  const HWND client = b_->foreign_focus();
  ASSERT_TRUE(pl::backend::is_foreign_handle(client));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    collected().clear();
    ASSERT_EQ(xt::run({"xdotool", "key", c.keys}), 0);
    ASSERT_TRUE(pump_until([&] { return n_keys() >= c.expect.size(); }));
    pump_for(20);  // nothing more may follow
    std::vector<std::string> got, want;
    for (const Expect& e : c.expect) want.push_back(describe(e.scan, e.vk, e.ch, e.down));
    for (const xt::Recorded& r : collected().rec_keys) {
      got.push_back(describe(r.key.scan, r.key.vk, r.key.ch, r.key.down));
      EXPECT_EQ(r.hwnd, client);
      // The pointer's place at the key, in the layer's coordinates.
      EXPECT_EQ(r.x, 300);
      EXPECT_EQ(r.y, kScreenCy - 1 - 200);
    }
    EXPECT_EQ(got, want);
  }
  // The keys reached the foreign client too: recording does not take them.
  std::string line;
  EXPECT_TRUE(foreign_.child->wait_for("KeyPress keycode=38 keysym=a", &line, xt::kEventTimeoutMs));
}

TEST_F(X11Record, PointerEventsArriveAtScreenPositionsOriginBottomLeft) {
  ASSERT_EQ(xt::run({"xdotool", "mousemove", "150", "220", "click", "1", "click", "3", "click", "2", "click",
                     "4", "mousemove", "0", "0", "mousemove", "1023", "767"}),
            0);
  struct P {
    int32_t x, y;
    uint8_t button;
    bool down;
  };
  const int32_t y = kScreenCy - 1 - 220;
  // X's right button is the layer's button 2, the middle one button 3; the
  // wheel (X button 4) is not recorded.
  const P expect[] = {{150, y, 0, false}, {150, y, 1, true}, {150, y, 1, false}, {150, y, 2, true},
                      {150, y, 2, false}, {150, y, 3, true}, {150, y, 3, false}, {0, kScreenCy - 1, 0, false},
                      {1023, 0, 0, false}};
  ASSERT_TRUE(pump_until([&] { return n_pointer() >= std::size(expect); }));
  pump_for(20);
  ASSERT_EQ(n_pointer(), std::size(expect));
  for (size_t i = 0; i < std::size(expect); ++i) {
    const pl::backend::RawPointer& p = collected().rec_pointer[i].p;
    EXPECT_EQ(p.x, expect[i].x) << i;
    EXPECT_EQ(p.y, expect[i].y) << i;
    EXPECT_EQ(p.button, expect[i].button) << i;
    EXPECT_EQ(p.down, expect[i].down) << i;
  }
  // The clicks reached the foreign client at the same place (its window
  // starts at 100,100 on X).
  std::string line;
  EXPECT_TRUE(foreign_.child->wait_for("ButtonPress button=1 x=50 y=120", &line, xt::kEventTimeoutMs));
}

// Every scan code the layer can inject comes back recorded as itself, keys
// and pointer moves in the order they were sent, none lost.
TEST_F(X11Record, InjectedEventsComeBackInOrderWithTheSameScanCodes) {
  std::vector<uint16_t> scans;
  for (uint16_t s = 0x01; s <= 0x58; ++s) scans.push_back(s);
  for (uint16_t s = SC_PADENTER; s <= SC_DELETE; ++s) scans.push_back(s);
  for (uint16_t s : {0x7D, 0x7E, 0x7F}) scans.push_back(s);  // Super, Menu
  std::vector<std::pair<uint16_t, int32_t>> sent;            // scan or 0 and x of a move
  for (size_t i = 0; i < scans.size(); ++i) {
    ASSERT_TRUE(b_->inject_key(scans[i], true)) << scans[i];
    ASSERT_TRUE(b_->inject_key(scans[i], false)) << scans[i];
    ASSERT_TRUE(b_->inject_pointer(int32_t(10 + i), 400));
    sent.push_back({scans[i], 0});
    sent.push_back({scans[i], 0});
    sent.push_back({0, int32_t(10 + i)});
  }
  // No key has these scan codes; nothing is sent for them.
  EXPECT_FALSE(b_->inject_key(0x59, true));
  EXPECT_FALSE(b_->inject_key(0x00, true));
  EXPECT_FALSE(b_->inject_key(0x6A, true));  // keycode 114 is Right, scan 0x64
  const size_t keys = scans.size() * 2, moves = scans.size();
  ASSERT_TRUE(pump_until([&] { return n_keys() >= keys && n_pointer() >= moves; }));
  pump_for(20);
  ASSERT_EQ(n_keys(), keys);
  ASSERT_EQ(n_pointer(), moves);
  // Recorded times are the server's: they never run backwards.
  for (size_t i = 0; i < keys; ++i) {
    const xt::Recorded& r = collected().rec_keys[i];
    EXPECT_EQ(r.key.scan, scans[i / 2]);
    EXPECT_EQ(r.key.down, i % 2 == 0);
    if (i) {
      EXPECT_GE(int32_t(r.key.time_ms - collected().rec_keys[i - 1].key.time_ms), 0);
    }
  }
  for (size_t i = 0; i < moves; ++i) {
    EXPECT_EQ(collected().rec_pointer[i].p.x, int32_t(10 + i));
    EXPECT_EQ(collected().rec_pointer[i].p.y, 400);
  }
}

TEST_F(X11Record, AStormOfMovesIsCapturedWithoutLoss) {
  constexpr int kMoves = 5000;
  for (int i = 0; i < kMoves; ++i) ASSERT_TRUE(b_->inject_pointer(i % 1000, 10 + (i / 1000)));
  bool all = pump_until([&] { return n_pointer() >= size_t(kMoves); }, 20000);
  if (!all) {
    size_t j = 0;
    for (int i = 0; i < kMoves && j < n_pointer(); ++i) {
      if (collected().rec_pointer[j].p.x == i % 1000) {
        ++j;
        continue;
      }
      ADD_FAILURE() << "missing " << i << " got x " << collected().rec_pointer[j].p.x;
    }
  }
  ASSERT_TRUE(all) << n_pointer();
  pump_for(20);
  ASSERT_EQ(n_pointer(), size_t(kMoves));
  for (int i = 0; i < kMoves; ++i) {
    ASSERT_EQ(collected().rec_pointer[size_t(i)].p.x, i % 1000) << i;
    ASSERT_EQ(collected().rec_pointer[size_t(i)].p.y, 10 + i / 1000) << i;
  }
}

// The stop key of a recording ends it from inside the record hook.
TEST_F(X11Record, StopFromInsideTheHookDeliversNothingAfterwards) {
  pl::backend::Sink sink = xt::collecting_sink();
  static pl::backend::Backend* backend;
  backend = b_;
  b_->close();
  sink.recorded_key = [](const pl::backend::RawKey& k, HWND h, int32_t x, int32_t y) {
    collected().rec_keys.push_back({k, h, x, y});
    if (k.scan == SC_NUMLOCK) backend->record_stop();
  };
  ASSERT_TRUE(b_->open(sink));
  ASSERT_TRUE(b_->record_start());
  for (uint16_t s : {0x1E, SC_NUMLOCK, 0x30}) {
    ASSERT_TRUE(b_->inject_key(s, true));
    ASSERT_TRUE(b_->inject_key(s, false));
  }
  ASSERT_TRUE(pump_until([&] { return n_keys() >= 3; }));
  pump_for(50);
  ASSERT_EQ(n_keys(), 3u);  // a down, a up, Num Lock down: then nothing
  EXPECT_EQ(collected().rec_keys[2].key.scan, SC_NUMLOCK);
  int fds[4];
  EXPECT_EQ(b_->fds(fds, 4), 1);  // the capture's connection is gone
  // A new recording starts afresh.
  collected().clear();
  ASSERT_TRUE(b_->record_start());
  ASSERT_TRUE(b_->inject_key(0x1F, true));
  ASSERT_TRUE(b_->inject_key(0x1F, false));
  ASSERT_TRUE(pump_until([&] { return n_keys() >= 2; }));
  EXPECT_EQ(collected().rec_keys[0].key.scan, 0x1F);
}

}  // namespace
