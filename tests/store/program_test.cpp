// The store inside the whole program: dialog 256 at start-up creates and
// opens a product level, F2 saves what was put into it, and the Open command
// goes to another product level and back, finding everything as it was.
#include "app_fixture.h"
#include "klvutils.h"
#include "messages.h"
#include "store.h"

namespace apptest {
namespace {

class StoreProgramTest : public AppTest {
 protected:
  static std::vector<std::string> items(HWND hwndList) {
    std::vector<std::string> v;
    for (SHORT i = 0, n = LST_SIZE(hwndList); i < n; ++i) {
      char buf[64] = {};
      LST_FINDTEXT(hwndList, i, sizeof buf, buf);
      v.push_back(buf);
    }
    return v;
  }
  static std::vector<std::string> cases_of(const char* group) {
    SHORT i = LST_FIND(pl()->hwndGroups, LIT_FIRST, (PSZ)group);
    if (i < 0) return {"(no group)"};
    PGROUPREC pg = (PGROUPREC)LST_GETTAGDATA(pl()->hwndGroups, i);
    return pg->hwndCaseList ? items(pg->hwndCaseList) : std::vector<std::string>{};
  }
  static void put(const char* group, const char* name) {
    PCASEREC pc = (PCASEREC)calloc(1, sizeof(CASEREC));
    strcpy(pc->hdr.szType, "CASE");
    strcpy(pc->hdr.szName, name);
    pc->usConfirmStyle = CONFIRM_NONE;
    pc->usBitmapStyle = BITMAP_NONE;
    USHORT code = 0;
    qroAddCaseToGroup(pl(), group, pc, &code);
    EXPECT_EQ(code, OBJ_OK);
  }
};

TEST_F(StoreProgramTest, ALevelCreatedAtStartIsSavedAndOpenedAgainAsItWas) {
  ASSERT_EQ(start({}, create_and_open("Editor", "2.1")), QRO_START_RUNNING);
  EXPECT_EQ(file_size("QUINTARO.PL"), 310);
  EXPECT_EQ(file_size("0.PL"), 0);
  ASSERT_NE(pl(), nullptr);
  EXPECT_STREQ(pl()->hdr.szProduct, "Editor");
  EXPECT_STREQ(pl()->hdr.szLevel, "2.1");
  EXPECT_STREQ(pl()->hdr.szAttachFile, "0.PL");
  put("Smoke", "Login");
  put("Smoke", "Save");
  put("Printing", "Print");
  PGROUPREC smoke = (PGROUPREC)LST_GETTAGDATA(pl()->hwndGroups, 0);
  ASSERT_NE(smoke, nullptr);
  LST_INSERT(smoke->hwndCaseList, LIT_END, (PSZ) "Login");  // a second reference
  EXPECT_EQ(pl()->fModified, 1);
  command(IDM_SAVE);
  EXPECT_EQ(pl()->fModified, 0);
  EXPECT_GT(file_size("0.PL"), 0);

  // To another product level, made in the dialog; nothing to ask, it was saved.
  on_window(256, [this](HWND dlg) {
    pl_create(dlg, "Mailer", "1.0");
    pl_open(dlg);
  });
  command(IDM_OPEN);
  ASSERT_NE(pl(), nullptr);
  EXPECT_STREQ(pl()->hdr.szProduct, "Mailer");
  EXPECT_STREQ(pl()->hdr.szAttachFile, "1.PL");
  EXPECT_EQ(LST_SIZE(pl()->hwndGroups), 0);
  EXPECT_EQ(file_size("QUINTARO.PL"), 618);

  // And back.
  on_window(256, open_entry(0));
  command(IDM_OPEN);
  ASSERT_NE(pl(), nullptr);
  EXPECT_STREQ(pl()->hdr.szProduct, "Editor");
  EXPECT_EQ(items(pl()->hwndGroups), (std::vector<std::string>{"Smoke", "Printing"}));
  EXPECT_EQ(items(pl()->hwndAllCases), (std::vector<std::string>{"Login", "Save", "Print"}));
  EXPECT_EQ(cases_of("Smoke"), (std::vector<std::string>{"Login", "Save", "Login"}));
  EXPECT_EQ(cases_of("Printing"), std::vector<std::string>{"Print"});
  EXPECT_EQ(pl()->fModified, 0);
  for (const Box& b : boxes) ADD_FAILURE() << "a box: " << b.caption << ": " << b.text;
  end();
}

}  // namespace
}  // namespace apptest
