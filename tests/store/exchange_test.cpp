// Import and Export touch only regular files inside the set and the data
// directory, on the whole program: a set whose manifest names a file by
// more than a bare name, or whose file (or manifest) is a symbolic link, a
// FIFO or a device, is refused with the name; the data directory is then
// byte for byte as it was and the product level unchanged and not marked,
// and the same set made good again imports. A case whose Recording File or
// bitmap is not a regular file is not exported, and nothing is left in
// EXPORT.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>

#include "app_fixture.h"
#include "klvutils.h"
#include "messages.h"
#include "store.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;

constexpr const char kSecret[] = "bytes from outside the data directory";

// A box's text as one line (the box breaks long lines where blanks were).
std::string one_line(std::string s) {
  std::replace(s.begin(), s.end(), '\n', ' ');
  return s;
}

class ExchangeFilesTest : public AppTest {
 public:
  void SetUp() override {
    AppTest::SetUp();
    ASSERT_EQ(start({}, create_and_open("Editor", "2.1")), QRO_START_RUNNING);
    secret = root + "secret.txt";
    std::ofstream(secret) << kSecret;
    fs::create_directories(path("EXPORT"));  // start-up makes it
    add("G1", "Login", "recording one", "bitmap one");
    add("G1", "Save", "recording two", "");
    add("G2", "Print", "recording three", "");
  }

  // A case with a recording (and a bitmap when given) of these bytes.
  void add(const char* group, const char* name, const std::string& rec, const std::string& bmp) {
    PCASEREC c = static_cast<PCASEREC>(calloc(1, sizeof(CASEREC)));
    strcpy(c->hdr.szProduct, "Editor");
    strcpy(c->hdr.szLevel, "2.1");
    strcpy(c->hdr.szType, "CASE");
    strcpy(c->hdr.szName, name);
    snprintf(c->hdr.szAttachFile, sizeof c->hdr.szAttachFile, "%s.CSE", name);
    write(c->hdr.szAttachFile, rec);
    c->fRecorded = 1;
    c->usConfirmStyle = CONFIRM_NONE;
    c->usBitmapStyle = BITMAP_NONE;
    if (!bmp.empty()) {
      snprintf(c->szBitmapFile1, sizeof c->szBitmapFile1, "%s.BMP", name);
      write(c->szBitmapFile1, bmp);
      c->usBitmapStyle = BITMAP_COLOR;
    }
    USHORT code = 0;
    qroAddCaseToGroup(pl(), group, c, &code);
    ASSERT_EQ(code, OBJ_OK);
  }

  // Every name under a directory with what it is, a regular file with its
  // bytes; nothing but regular files is opened.
  static std::map<std::string, std::string> listing(const std::string& top) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
      struct stat st {};
      lstat(it->path().c_str(), &st);
      std::string& what = out[fs::relative(it->path(), top).string()];
      if (S_ISREG(st.st_mode))
        what = "file: " + read_file(it->path().string());
      else if (S_ISLNK(st.st_mode))
        what = "link to " + fs::read_symlink(it->path()).string();
      else
        what = S_ISDIR(st.st_mode) ? "directory" : "mode " + std::to_string(st.st_mode & S_IFMT);
    }
    return out;
  }

  // Answers the boxes of windows 1 (Import, Export) and 77 (the store's
  // errors) with Enter; they are kept in `boxes`.
  void take_boxes() {
    for (USHORT id : {USHORT(1), USHORT(77)})
      on_window(
          id, [this](HWND) { press(SC_NEWLINE); }, true);
  }

  // Quit, saying Yes to the save question; its caption and text.
  std::string quit_saving() {
    std::string question;
    on_window(77, [&](HWND box) {
      question = text_of(box) + ": " + box_text(box);
      WinSendMsg(box, WM_COMMAND, MPFROMSHORT(MBID_YES), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
    });
    close_and_run();
    return question;
  }

  HWND case_list(const char* group) {
    SHORT i = LST_FIND(pl()->hwndGroups, LIT_FIRST, (PSZ)group);
    return i < 0 ? NULLHANDLE
                 : reinterpret_cast<PGROUPREC>(LST_GETTAGDATA(pl()->hwndGroups, i))->hwndCaseList;
  }

  using AppTest::path;
  std::string secret;  // a file outside the data directory
};

// ---- Import ----

// What a row does to the exported set EXPORT/Editor-2.1 (its folder `set`,
// the test's own folder `root` outside the data directory).
struct Tamper {
  const char* name;
  void (*apply)(const std::string& set, const std::string& root, const std::string& secret);
  USHORT box;        // the window id of the box that refuses it
  const char* text;  // the box's text
};

void replace_in_manifest(const std::string& set, const std::string& from, const std::string& to) {
  std::ifstream in(set + "OBJECTS.PL", std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), {}};
  in.close();
  size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  std::ofstream(set + "OBJECTS.PL", std::ios::trunc) << text.replace(at, from.size(), to);
}
void link_over(const std::string& file, const std::string& target) {
  ASSERT_EQ(unlink(file.c_str()), 0) << file;
  ASSERT_EQ(symlink(target.c_str(), file.c_str()), 0) << file;
}

const Tamper kTampers[] = {
    {"ASymlinkToAFileOutside",
     [](const std::string& set, const std::string&, const std::string& secret) {
       link_over(set + "Login.CSE", secret);
     },
     1,
     "The file Login.CSE of the case Login in the import set EXPORT/Editor-2.1 is a symbolic link.\n"
     "Nothing was imported."},
    {"ASymlinkToAFileOfTheSet",
     [](const std::string& set, const std::string&, const std::string&) {
       link_over(set + "Save.CSE", "Print.CSE");
     },
     1,
     "The file Save.CSE of the case Save in the import set EXPORT/Editor-2.1 is a symbolic link.\n"
     "Nothing was imported."},
    {"AFifo",
     [](const std::string& set, const std::string&, const std::string&) {
       ASSERT_EQ(unlink((set + "Print.CSE").c_str()), 0);
       ASSERT_EQ(mkfifo((set + "Print.CSE").c_str(), 0600), 0);
     },
     1,
     "The file Print.CSE of the case Print in the import set EXPORT/Editor-2.1 is a FIFO.\n"
     "Nothing was imported."},
    {"ADevice",
     [](const std::string& set, const std::string&, const std::string&) {
       ASSERT_EQ(unlink((set + "Login.BMP").c_str()), 0);
       // The device /dev/zero is: a read of it never ends.
       if (mknod((set + "Login.BMP").c_str(), S_IFCHR | 0600, makedev(1, 5)) != 0)
         GTEST_SKIP() << "no device can be made here: " << strerror(errno);
     },
     1,
     "The file Login.BMP of the case Login in the import set EXPORT/Editor-2.1 is a device.\n"
     "Nothing was imported."},
    {"ASymlinkToADevice",
     [](const std::string& set, const std::string&, const std::string&) {
       link_over(set + "Login.BMP", "/dev/zero");
     },
     1,
     "The file Login.BMP of the case Login in the import set EXPORT/Editor-2.1 is a symbolic link.\n"
     "Nothing was imported."},
    {"ADirectory",
     [](const std::string& set, const std::string&, const std::string&) {
       ASSERT_EQ(unlink((set + "Save.CSE").c_str()), 0);
       ASSERT_EQ(mkdir((set + "Save.CSE").c_str(), 0700), 0);
     },
     1,
     "The file Save.CSE of the case Save in the import set EXPORT/Editor-2.1 is a directory.\n"
     "Nothing was imported."},
    {"ANameUpAndOut",
     [](const std::string& set, const std::string&, const std::string&) {
       replace_in_manifest(set, "\"Login.CSE\"", "\"../../../secret.txt\"");
     },
     1,
     "The import manifest EXPORT/Editor-2.1/OBJECTS.PL names the file \"../../../secret.txt\" for the case "
     "Login, which is not the bare name of a file in the set.\nNothing was imported."},
    {"ANameUpAndBackIn",
     [](const std::string& set, const std::string&, const std::string&) {
       replace_in_manifest(set, "\"Print.CSE\"", "\"../Editor-2.1/Print.CSE\"");
     },
     1,
     "The import manifest EXPORT/Editor-2.1/OBJECTS.PL names the file \"../Editor-2.1/Print.CSE\" for the "
     "case "
     "Print, which is not the bare name of a file in the set.\nNothing was imported."},
    {"AnAbsoluteName",
     [](const std::string& set, const std::string&, const std::string& secret) {
       replace_in_manifest(set, "\"Login.BMP\"", "\"" + secret + "\"");
     },
     1, nullptr},  // the text names the test's own folder: checked by its start below
    {"ANameWithASlash",
     [](const std::string& set, const std::string&, const std::string&) {
       ASSERT_EQ(mkdir((set + "sub").c_str(), 0700), 0);
       ASSERT_EQ(rename((set + "Save.CSE").c_str(), (set + "sub/Save.CSE").c_str()), 0);
       replace_in_manifest(set, "\"Save.CSE\"", "\"sub/Save.CSE\"");
     },
     1,
     "The import manifest EXPORT/Editor-2.1/OBJECTS.PL names the file \"sub/Save.CSE\" for the case Save, "
     "which is not the bare name of a file in the set.\nNothing was imported."},
    {"DotDotAlone",
     [](const std::string& set, const std::string&, const std::string&) {
       replace_in_manifest(set, "\"Login.BMP\"", "\"..\"");
     },
     1,
     "The import manifest EXPORT/Editor-2.1/OBJECTS.PL names the file \"..\" for the case Login, which is "
     "not "
     "the bare name of a file in the set.\nNothing was imported."},
    {"AManifestThatIsASymlink",
     [](const std::string& set, const std::string& root, const std::string&) {
       fs::copy_file(set + "OBJECTS.PL", root + "OBJECTS.PL");
       link_over(set + "OBJECTS.PL", root + "OBJECTS.PL");
     },
     1, "The import manifest EXPORT/Editor-2.1/OBJECTS.PL is a symbolic link.\nNothing was imported."},
    {"AManifestThatIsAFifo",
     [](const std::string& set, const std::string&, const std::string&) {
       ASSERT_EQ(unlink((set + "OBJECTS.PL").c_str()), 0);
       ASSERT_EQ(mkfifo((set + "OBJECTS.PL").c_str(), 0600), 0);
     },
     1, "The import manifest EXPORT/Editor-2.1/OBJECTS.PL is a FIFO.\nNothing was imported."},
    {"AGroupOfTheTypeCase",
     [](const std::string& set, const std::string&, const std::string&) {
       replace_in_manifest(set, "\"type\": \"GROUP\"", "\"type\": \"CASE\"");
     },
     1,
     "The import manifest EXPORT/Editor-2.1/OBJECTS.PL gives the group G1 the type \"CASE\".\nNothing was "
     "imported."},
    {"AGroupNamedTwice",
     [](const std::string& set, const std::string&, const std::string&) {
       replace_in_manifest(set, "\"name\": \"G2\"", "\"name\": \"G1\"");
     },
     1, "The import manifest EXPORT/Editor-2.1/OBJECTS.PL names the group G1 twice.\nNothing was imported."},
    // A set is a folder of EXPORT itself: a link to one elsewhere is none.
    {"ASetThatIsASymlink",
     [](const std::string& set, const std::string& root, const std::string&) {
       fs::rename(set, root + "elsewhere");
       ASSERT_EQ(symlink((root + "elsewhere").c_str(), set.substr(0, set.size() - 1).c_str()), 0);
     },
     77, "The File was not found"},
};

void PrintTo(const Tamper& t, std::ostream* os) { *os << t.name; }

class ImportRefused : public ExchangeFilesTest, public ::testing::WithParamInterface<Tamper> {};

TEST_P(ImportRefused, NamesWhatIsWrongAndCopiesNothing) {
  const Tamper& t = GetParam();
  answer(1, MBID_OK);
  command(IDM_EXPORT);
  const std::string set = path("EXPORT/Editor-2.1/");
  ASSERT_TRUE(fs::is_directory(set));
  fs::copy(set, root + "pristine");
  // Into another product level, made anew.
  command(IDM_SAVE);
  on_window(256, [this](HWND dlg) {
    pl_create(dlg, "Other", "1.0");
    pl_open(dlg);
  });
  command(IDM_OPEN);
  ASSERT_STREQ(pl()->hdr.szProduct, "Other");
  boxes.clear();

  t.apply(set, root, secret);
  if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;
  const auto before = listing(dir);
  take_boxes();
  command(IDM_IMPORT);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].id, t.box);
  if (t.text) {
    EXPECT_EQ(one_line(boxes[0].text), one_line(t.text));
  } else {
    EXPECT_EQ(one_line(boxes[0].text),
              "The import manifest EXPORT/Editor-2.1/OBJECTS.PL names the file \"" + secret +
                  "\" for the case Login, which is not the bare name of a file in the "
                  "set. Nothing was imported.");
  }
  EXPECT_EQ(listing(dir), before);
  EXPECT_EQ(LST_SIZE(pl()->hwndGroups), 0);
  EXPECT_EQ(LST_SIZE(pl()->hwndAllCases), 0);
  EXPECT_EQ(pl()->fModified, 0);

  // The set made good again imports, each file under a name of its own.
  fs::remove_all(set.substr(0, set.size() - 1));
  fs::copy(root + "pristine", set);
  boxes.clear();
  command(IDM_IMPORT);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Imported 2 group(s) and 3 case(s) from EXPORT/Editor-2.1");
  EXPECT_EQ(LST_SIZE(pl()->hwndGroups), 2);
  EXPECT_EQ(LST_SIZE(pl()->hwndAllCases), 3);
  SHORT i = LST_FIND(pl()->hwndAllCases, LIT_FIRST, (PSZ) "Login");
  ASSERT_GE(i, 0);
  const CASEREC* login = reinterpret_cast<const CASEREC*>(LST_GETTAGDATA(pl()->hwndAllCases, i));
  EXPECT_STRNE(login->hdr.szAttachFile, "Login.CSE");
  EXPECT_EQ(read(login->hdr.szAttachFile), "recording one");
  EXPECT_EQ(read(login->szBitmapFile1), "bitmap one");
  EXPECT_EQ(pl()->fModified, 1);
  EXPECT_EQ(quit_saving(), "Quit QUINTARO: Do you want to save your changes ?");
}

INSTANTIATE_TEST_SUITE_P(Sets, ImportRefused, ::testing::ValuesIn(kTampers),
                         [](const ::testing::TestParamInfo<Tamper>& i) { return std::string(i.param.name); });

// ---- Export ----

struct Unexportable {
  const char* name;
  const char* file;  // of the data directory, made what the row says
  void (*make)(const std::string& file, const std::string& secret);
  const char* text;
};

const Unexportable kUnexportables[] = {
    {"ARecordingThatIsASymlinkToAFileOutside", "Login.CSE",
     [](const std::string& file, const std::string& secret) { link_over(file, secret); },
     "The file Login.CSE of the case Login is a symbolic link.\nNothing was exported."},
    {"ARecordingThatIsAFifo", "Save.CSE",
     [](const std::string& file, const std::string&) {
       ASSERT_EQ(unlink(file.c_str()), 0);
       ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
     },
     "The file Save.CSE of the case Save is a FIFO.\nNothing was exported."},
    {"ABitmapThatIsASymlinkToADevice", "Login.BMP",
     [](const std::string& file, const std::string&) { link_over(file, "/dev/zero"); },
     "The file Login.BMP of the case Login is a symbolic link.\nNothing was exported."},
};

void PrintTo(const Unexportable& u, std::ostream* os) { *os << u.name; }

class ExportRefused : public ExchangeFilesTest, public ::testing::WithParamInterface<Unexportable> {};

TEST_P(ExportRefused, NamesTheFileAndLeavesNothingInExport) {
  const Unexportable& u = GetParam();
  const std::string file = path(u.file), kept = read(u.file);
  u.make(file, secret);
  if (HasFatalFailure()) return;
  take_boxes();
  command(IDM_EXPORT);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].id, 1);
  EXPECT_EQ(boxes[0].caption, "Export");
  EXPECT_EQ(one_line(boxes[0].text), one_line(u.text));
  EXPECT_TRUE(listing(path("EXPORT")).empty());  // no set, and no half-made one

  // A regular file again: the export goes through.
  ASSERT_EQ(unlink(file.c_str()), 0);
  write(u.file, kept);
  boxes.clear();
  command(IDM_EXPORT);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Exported 2 group(s) and 3 case(s) to EXPORT/Editor-2.1");
  EXPECT_EQ(read("EXPORT/Editor-2.1/" + std::string(u.file)), kept);
  EXPECT_EQ(quit_saving(), "Quit QUINTARO: Do you want to save your changes ?");
}

INSTANTIATE_TEST_SUITE_P(Files, ExportRefused, ::testing::ValuesIn(kUnexportables),
                         [](const ::testing::TestParamInfo<Unexportable>& i) {
                           return std::string(i.param.name);
                         });

// ---- The copies within the data directory ----

// Save As New Object and a local rename give the new case copies of the old
// one's files by the same rules: a recording that is a link to a file
// outside is not followed, and the new case's file holds nothing of it.
TEST_F(ExchangeFilesTest, NewCasesGetNoCopyThroughALink) {
  link_over(path("Login.CSE"), secret);
  LST_SELECTITEM(case_list("G1"), 0, TRUE);
  WinSetFocus(HWND_DESKTOP, case_list("G1"));
  pump();
  on_window(257, [this](HWND dlg) {
    WinSetDlgItemText(dlg, 265, (PSZ) "Login as new");
    answer(77, MBID_OK);  // Save As New Object
    click(WinWindowFromID(dlg, 260));
  });
  command(IDM_PROPERTIES);
  LST_INSERT(case_list("G2"), LIT_END, (PSZ) "Login");  // a second reference, then renamed locally
  LST_SELECTITEM(case_list("G2"), 1, TRUE);
  WinSetFocus(HWND_DESKTOP, case_list("G2"));
  pump();
  on_window(261, [this](HWND dlg) {
    WinSetDlgItemText(dlg, 298, (PSZ) "Login split");
    click(WinWindowFromID(dlg, 294));
  });
  command(IDM_RENAME);
  for (const char* name : {"Login as new", "Login split"}) {
    SCOPED_TRACE(name);
    SHORT i = LST_FIND(pl()->hwndAllCases, LIT_FIRST, (PSZ)name);
    ASSERT_GE(i, 0);
    const CASEREC* c = reinterpret_cast<const CASEREC*>(LST_GETTAGDATA(pl()->hwndAllCases, i));
    EXPECT_STRNE(c->hdr.szAttachFile, "Login.CSE");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path(c->hdr.szAttachFile))));
    EXPECT_EQ(read(c->hdr.szAttachFile), "");
    EXPECT_EQ(read(c->szBitmapFile1), "bitmap one");  // the bitmap, a regular file, is copied
  }
  EXPECT_EQ(read_file(secret), kSecret);
  EXPECT_EQ(quit_saving(), "Quit QUINTARO: Do you want to save your changes ?");
}

// A replay leaves the data directory in front of the record's names (a save
// takes it off again): a local rename copies the file all the same.
TEST_F(ExchangeFilesTest, ALocalRenameAfterAReplayCopiesTheRecording) {
  SHORT i = LST_FIND(pl()->hwndAllCases, LIT_FIRST, (PSZ) "Login");
  ASSERT_GE(i, 0);
  PCASEREC login = reinterpret_cast<PCASEREC>(LST_GETTAGDATA(pl()->hwndAllCases, i));
  snprintf(login->hdr.szAttachFile, sizeof login->hdr.szAttachFile, "%s", path("Login.CSE").c_str());
  LST_INSERT(case_list("G2"), LIT_END, (PSZ) "Login");
  LST_SELECTITEM(case_list("G2"), 1, TRUE);
  WinSetFocus(HWND_DESKTOP, case_list("G2"));
  pump();
  on_window(261, [this](HWND dlg) {
    WinSetDlgItemText(dlg, 298, (PSZ) "Login split");
    click(WinWindowFromID(dlg, 294));
  });
  command(IDM_RENAME);
  i = LST_FIND(pl()->hwndAllCases, LIT_FIRST, (PSZ) "Login split");
  ASSERT_GE(i, 0);
  const CASEREC* split = reinterpret_cast<const CASEREC*>(LST_GETTAGDATA(pl()->hwndAllCases, i));
  EXPECT_STRNE(split->hdr.szAttachFile, login->hdr.szAttachFile);
  EXPECT_EQ(read(split->hdr.szAttachFile), "recording one");
  EXPECT_EQ(quit_saving(), "Quit QUINTARO: Do you want to save your changes ?");
}

}  // namespace
}  // namespace apptest
