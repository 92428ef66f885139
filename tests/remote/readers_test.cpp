// One reader of the product level's files for QUINTARO and qroremote: every
// damaged data file is refused by the store's reader (qroReadPlData), by the
// program's load path, which names the reason in its message, and by
// qroremote's read_level and parse_level, all with the same reason; a damaged
// QUINTARO.PL likewise by qroReadPlList and read_pl_list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "plfile.h"
#include "results.h"
#include "klvutils.h"

namespace {

// A product level as QUINTARO writes it: group G lists A and B; A is
// recorded. The damaged files are this text with one thing changed.
PLDATA sample() {
  PLDATA d{};
  strcpy(d.szProduct, "Demo");
  strcpy(d.szLevel, "1.0");
  for (const char* name : {"A", "B"}) {
    CASEREC c{};
    strcpy(c.hdr.szProduct, "Demo");
    strcpy(c.hdr.szLevel, "1.0");
    strcpy(c.hdr.szType, "CASE");
    strcpy(c.hdr.szName, name);
    if (name[0] == 'A') {
      strcpy(c.hdr.szAttachFile, "1.CSE");
      c.fRecorded = 1;
    }
    c.usConfirmStyle = CONFIRM_NONE;
    c.usBitmapStyle = BITMAP_NONE;
    d.cases.push_back(c);
  }
  PLDATAGROUP g;
  memset(&g.rec, 0, sizeof g.rec);
  strcpy(g.rec.hdr.szProduct, "Demo");
  strcpy(g.rec.hdr.szLevel, "1.0");
  strcpy(g.rec.hdr.szType, "GROUP");
  strcpy(g.rec.hdr.szName, "G");
  g.rec.hdr.lDataLength = 4;
  g.cases = {"A", "B"};
  d.groups.push_back(g);
  return d;
}

// The sample as QUINTARO writes it once its windows were arranged.
PLDATA sample_placed() {
  PLDATA d = sample();
  d.groups[0].rec.place = WINPLACE{1, 1, 50, 201, 200, 142, 0, 0};
  d.placeGroups = WINPLACE{1, 0, 153, 373, 450, 142, 1, 0};
  d.placeClipboard = WINPLACE{1, 0, -20, 0, 200, 142, 2, 0};
  return d;
}

// The sample's text with the first `from` (groups come before cases)
// replaced by `to`.
std::string edited(const std::string& from, const std::string& to) {
  std::string text = qroFormatPlData(sample());
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

constexpr const char* kHead =
    "{\"format\": \"QUINTARO product level\", \"version\": \"2.20\", \"product\": \"Demo\", \"level\": "
    "\"1.0\", ";

// n complete cases, each of its own name: a file only its count damages.
std::string many_cases(size_t n) {
  std::string t = std::string(kHead) + "\"groups\": [], \"cases\": [";
  for (size_t i = 0; i < n; ++i) {
    if (i) t += ',';
    t += "{\"product\": \"\", \"level\": \"\", \"type\": \"CASE\", \"name\": \"C" + std::to_string(i) +
         "\", \"description\": \"\", \"attachFile\": \"\", \"dataLength\": 0, \"confirmProgram\": \"\", "
         "\"confirmDll\": \"\", \"confirmFunction\": \"\", \"recorded\": 0, \"confirmFile1\": \"\", "
         "\"confirmFile2\": \"\", \"bitmapFile1\": \"\", \"confirmStyle\": 274, \"bitmapStyle\": 281}";
  }
  return t + "]}";
}

// A list nested `depth` deep: valid JSON that a reader recursing on the
// nesting would overflow its stack on.
std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

struct Damage {
  const char* id;
  std::string (*make)();
  const char* why;  // in the store's reason
};

const Damage kDamages[] = {
    {"OverlongText",
     +[] { return edited("\"description\": \"\"", "\"description\": \"" + std::string(256, 'd') + "\""); },
     "group 1: \"description\" is longer than 255 bytes"},
    {"LengthOf1e30", +[] { return edited("\"dataLength\": 4", "\"dataLength\": 1e30"); },
     "group 1: \"dataLength\" is not a whole number"},
    {"LengthOfMinus2To63",
     +[] { return edited("\"dataLength\": 0", "\"dataLength\": -9223372036854775808"); },
     "case 1: \"dataLength\" is out of range (-2147483648 to 2147483647)"},
    {"DuplicateCase", +[] { return edited("\"name\": \"B\"", "\"name\": \"A\""); },
     "the case name \"A\" is there twice"},
    {"GroupNamesAnUnknownCase", +[] { return edited("\"B\"\n      ]", "\"Nobody\"\n      ]"); },
     "group 1 (\"G\"), case 2: \"Nobody\" is not among the cases"},
    {"MoreThan32767Cases", +[] { return many_cases(QRO_MAXITEMS + 1); }, "it has more than 32767 cases"},
    {"GroupOfMoreThan32767Names",
     +[] {
       std::string names = "\"A\"";
       for (int i = 0; i < QRO_MAXITEMS; ++i) names += ", \"A\"";
       return edited("\"A\",\n        \"B\"", names);
     },
     "case 32768: the group has more than 32767 cases"},
    {"AWindowPlaceOutOfRange",
     +[] {
       std::string text = qroFormatPlData(sample_placed());
       text.replace(text.find("\"cx\": 450"), 10, "\"cx\": 0");
       return text;
     },
     "the file: \"windows\": \"groups\": \"cx\" is out of range (1 to 32767)"},
    {"AGroupsWindowOfAnUnknownKey",
     +[] {
       std::string text = qroFormatPlData(sample_placed());
       text.replace(text.find("\"x\": 50"), 8, "\"left\": 50");
       return text;
     },
     "group 1: \"window\" has the unknown key \"left\""},
    {"GroupsNestedAMillionDeep",
     +[] { return std::string(kHead) + "\"groups\": " + nested(1000000) + ", \"cases\": []}"; },
     "group 1 is not a record"},
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.id; }

class OneReader : public apptest::AppTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(OneReader, RefusesTheDamagedDataFileWithTheStoresReason) {
  const Damage& d = GetParam();
  const std::string text = d.make();
  write("0.PL", text);
  write("1.CSE", std::string(26, 'r'));
  const std::string file = path("0.PL");

  PLDATA data = sample();
  std::string why;
  ASSERT_EQ(qroReadPlData(file.c_str(), &data, &why), QRO_FILE_DAMAGED);
  EXPECT_NE(why.find(d.why), std::string::npos) << why;
  EXPECT_TRUE(data.groups.empty() && data.cases.empty());

  qroremote::Level level;
  level.groups.push_back({"stale", {}});
  std::string err;
  bool missing = true;
  EXPECT_FALSE(qroremote::read_level(file, dir, &level, &err, &missing));
  EXPECT_EQ(err, file + ": " + why);
  EXPECT_FALSE(missing);
  EXPECT_TRUE(level.groups.empty() && level.recorded.empty());
  err.clear();
  EXPECT_FALSE(qroremote::parse_level(text, dir, &level, &err));
  EXPECT_EQ(err, why);

  // The program opens the level empty and names the reason.
  write_pl_list({{"Demo", "1.0", "0.PL"}});
  answer(1, MBID_OK);
  ASSERT_EQ(start({}, open_entry(0)), QRO_START_RUNNING);
  ASSERT_EQ(boxes.size(), 1u);
  std::string shown = boxes[0].text;
  std::replace(shown.begin(), shown.end(), '\n', ' ');  // the box breaks long lines
  EXPECT_NE(shown.find("0.PL cannot be read: " + why + "."), std::string::npos) << shown;
  ASSERT_NE(pl(), nullptr);
  EXPECT_EQ(LST_SIZE(pl()->hwndAllCases), 0);
  EXPECT_EQ(LST_SIZE(pl()->hwndGroups), 0);
  end();
  EXPECT_EQ(read("0.PL"), text) << "left as it was";
}

INSTANTIATE_TEST_SUITE_P(Damaged, OneReader, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& i) { return std::string(i.param.id); });

// A directory of the test's own, removed afterwards.
class BothReaders : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    std::string t = (std::filesystem::temp_directory_path() / "qroreaders-XXXXXX").string();
    ASSERT_NE(mkdtemp(t.data()), nullptr);
    dir = t + "/";
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir + name, std::ios::binary | std::ios::trunc) << bytes;
  }
};

TEST_F(BothReaders, AtTheLimitsAndUnderADeepKeyOfALaterVersionBothTakeTheSameLevel) {
  struct Good {
    const char* what;
    std::string text;
    size_t groups, cases;
  };
  const Good kGood[] = {
      {"as QUINTARO writes it", qroFormatPlData(sample()), 1, 2},
      {"with its windows' places", qroFormatPlData(sample_placed()), 1, 2},
      {"32767 cases", many_cases(QRO_MAXITEMS), 0, QRO_MAXITEMS},
      {"a key of a later version nested a million deep",
       edited("\"groups\": [", "\"later\": " + nested(1000000) + ",\n  \"groups\": ["), 1, 2},
      {"a product level never saved", "", 0, 0},
  };
  for (const Good& g : kGood) {
    SCOPED_TRACE(g.what);
    write("0.PL", g.text);
    PLDATA data;
    std::string why;
    ASSERT_EQ(qroReadPlData((dir + "0.PL").c_str(), &data, &why), QRO_FILE_OK) << why;
    qroremote::Level level;
    std::string err;
    ASSERT_TRUE(qroremote::read_level(dir + "0.PL", dir, &level, &err)) << err;
    ASSERT_EQ(level.groups.size(), g.groups);
    ASSERT_EQ(data.groups.size(), g.groups);
    for (size_t i = 0; i < g.groups; ++i) {
      EXPECT_EQ(level.groups[i].name, data.groups[i].rec.hdr.szName);
      EXPECT_EQ(level.groups[i].cases, data.groups[i].cases);
    }
    EXPECT_EQ(level.recorded.size(), g.cases);
    EXPECT_EQ(data.cases.size(), g.cases);
  }
}

TEST_F(BothReaders, ADamagedProductLevelListIsRefusedWithTheStoresReason) {
  std::string one(2 + 308, '\0');
  one[0] = 1;
  memcpy(&one[2], "Demo", 4);
  memcpy(&one[2 + 41], "1.0", 3);
  memcpy(&one[2 + 52], "0.PL", 4);
  std::string unended = one;
  memset(&unended[2 + 41], 'L', 11);  // the level without its NUL
  struct Bad {
    const char* what;
    std::string bytes;
    const char* why;
  };
  const Bad kBad[] = {
      {"a stray byte after the entries", one + "x", "its size (311 bytes) does not match its count of 1"},
      {"a text without its NUL", unended, "entry 1 has a text longer than its field"},
      {"fewer entries than its count", one.substr(0, 300), "does not match its count of 1"},
  };
  for (const Bad& b : kBad) {
    SCOPED_TRACE(b.what);
    write("QUINTARO.PL", b.bytes);
    const std::string file = dir + "QUINTARO.PL";
    std::vector<PLENTRY> entries;
    std::string why;
    ASSERT_EQ(qroReadPlList(file.c_str(), &entries, &why), QRO_FILE_DAMAGED);
    EXPECT_NE(why.find(b.why), std::string::npos) << why;
    std::vector<qroremote::PLEntry> list{{"stale", "", ""}};
    std::string err;
    bool missing = true;
    EXPECT_FALSE(qroremote::read_pl_list(file, &list, &err, &missing));
    EXPECT_EQ(err, file + ": " + why);
    EXPECT_FALSE(missing);
    EXPECT_TRUE(list.empty());
  }
  // No list at all is told apart: qroremote's record goes on without one.
  std::vector<qroremote::PLEntry> list;
  std::string err;
  bool missing = false;
  EXPECT_FALSE(qroremote::read_pl_list(dir + "NONE.PL", &list, &err, &missing));
  EXPECT_TRUE(missing);
  EXPECT_NE(err.find("NONE.PL"), std::string::npos) << err;
  qroremote::Level level;
  missing = false;
  EXPECT_FALSE(qroremote::read_level(dir + "9.PL", dir, &level, &err, &missing));
  EXPECT_TRUE(missing);
  EXPECT_NE(err.find("9.PL"), std::string::npos) << err;
}

}  // namespace
