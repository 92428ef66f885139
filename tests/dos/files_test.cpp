// File handles: open actions, share modes within and across processes,
// reading, writing, the file pointer, file status and bad input.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "dos_test_util.h"
#include "platform.h"

namespace {

using dostest::read_file;
using dostest::TempDir;
using dostest::write_file;

constexpr USHORT kR = OPEN_ACCESS_READONLY, kW = OPEN_ACCESS_WRITEONLY, kRW = OPEN_ACCESS_READWRITE;
constexpr USHORT kDenyRW = OPEN_SHARE_DENYREADWRITE, kDenyW = OPEN_SHARE_DENYWRITE,
                 kDenyR = OPEN_SHARE_DENYREAD, kDenyNone = OPEN_SHARE_DENYNONE;

USHORT open_existing(const std::string& path, USHORT mode, HFILE* hf) {
  USHORT action = 0;
  return DosOpen(path.c_str(), hf, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS, mode, 0);
}

// ---- open actions -------------------------------------------------------

struct ActionCase {
  const char* name;
  bool exists;
  USHORT flags;
  USHORT rc;
  USHORT action;               // when rc is 0
  const char* contents_after;  // nullptr: no file
};

// Test names in listings show the case name, not its bytes.
void PrintTo(const ActionCase& c, std::ostream* os) { *os << c.name; }

const ActionCase kActionCases[] = {
    {"open_existing", true, OPEN_ACTION_OPEN_IF_EXISTS, NO_ERROR, FILE_EXISTED, "hello"},
    {"replace_existing", true, OPEN_ACTION_REPLACE_IF_EXISTS, NO_ERROR, FILE_TRUNCATED, ""},
    {"create_only_on_existing", true, OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_FAIL_IF_EXISTS,
     ERROR_OPEN_FAILED, 0, "hello"},
    {"open_only_on_missing", false, OPEN_ACTION_OPEN_IF_EXISTS, ERROR_OPEN_FAILED, 0, nullptr},
    {"create_only_on_missing", false, OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_FAIL_IF_EXISTS, NO_ERROR,
     FILE_CREATED, ""},
    {"open_or_create_on_missing", false, OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS, NO_ERROR,
     FILE_CREATED, ""},
    {"replace_or_create_on_existing", true, OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS,
     NO_ERROR, FILE_TRUNCATED, ""},
    {"fail_both_ways", true, OPEN_ACTION_FAIL_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW, ERROR_INVALID_PARAMETER, 0,
     "hello"},
    {"unknown_action", true, 0x0003, ERROR_INVALID_PARAMETER, 0, "hello"},
};

class OpenAction : public testing::TestWithParam<ActionCase> {};

TEST_P(OpenAction, GivesResultActionAndContents) {
  const auto& c = GetParam();
  TempDir dir;
  std::string path = dir / "F";
  if (c.exists) write_file(path, "hello");
  HFILE hf = 0;
  USHORT action = 0;
  USHORT rc = DosOpen(path.c_str(), &hf, &action, 0, FILE_NORMAL, c.flags, kRW | kDenyNone, 0);
  ASSERT_EQ(rc, c.rc);
  if (rc == NO_ERROR) {
    EXPECT_EQ(action, c.action);
    EXPECT_EQ(DosClose(hf), NO_ERROR);
  }
  auto after = read_file(path);
  if (c.contents_after == nullptr)
    EXPECT_FALSE(after.has_value());
  else
    EXPECT_EQ(after.value_or("<missing>"), c.contents_after);
}

INSTANTIATE_TEST_SUITE_P(Dos, OpenAction, testing::ValuesIn(kActionCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(DosOpen, CreatedFileGetsInitialSizeAndReadOnlyAttribute) {
  TempDir dir;
  HFILE hf = 0;
  USHORT action = 0;
  ASSERT_EQ(DosOpen2((dir / "N").c_str(), &hf, &action, 100, FILE_READONLY,
                     OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_FAIL_IF_EXISTS, kW | kDenyRW, nullptr, 0),
            NO_ERROR);
  FILESTATUS st;
  ASSERT_EQ(DosQFileInfo(hf, FIL_STANDARD, &st, sizeof st), NO_ERROR);
  EXPECT_EQ(st.cbFile, 100u);
  EXPECT_EQ(st.attrFile & FILE_READONLY, FILE_READONLY);
  EXPECT_EQ(DosClose(hf), NO_ERROR);
}

TEST(DosOpen, BadArgumentsAreRefused) {
  TempDir dir;
  std::string path = dir / "F";
  std::string missing_dir = dir / "no/such";
  write_file(path, "x");
  HFILE hf = 0;
  USHORT action = 0;
  struct {
    PCSZ name;
    PHFILE phf;
    USHORT flags, mode;
    USHORT rc;
  } cases[] = {
      {nullptr, &hf, OPEN_ACTION_OPEN_IF_EXISTS, kR | kDenyNone, ERROR_INVALID_PARAMETER},
      {path.c_str(), nullptr, OPEN_ACTION_OPEN_IF_EXISTS, kR | kDenyNone, ERROR_INVALID_PARAMETER},
      {path.c_str(), &hf, OPEN_ACTION_OPEN_IF_EXISTS, kR, ERROR_INVALID_PARAMETER},  // no share mode
      {path.c_str(), &hf, OPEN_ACTION_OPEN_IF_EXISTS, 3 | kDenyNone, ERROR_INVALID_PARAMETER},  // access 3
      {path.c_str(), &hf, OPEN_ACTION_OPEN_IF_EXISTS, kR | 0x50, ERROR_INVALID_PARAMETER},      // share 0x50
      {path.c_str(), &hf, OPEN_ACTION_OPEN_IF_EXISTS, kR | kDenyNone | OPEN_FLAGS_DASD, ERROR_NOT_SUPPORTED},
      {dir.path().c_str(), &hf, OPEN_ACTION_OPEN_IF_EXISTS, kR | kDenyNone, ERROR_ACCESS_DENIED},
      {missing_dir.c_str(), &hf, OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW, kRW | kDenyNone,
       ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    std::string name = c.name ? c.name : "<null>";
    EXPECT_EQ(DosOpen(c.name, c.phf, &action, 0, FILE_NORMAL, c.flags, c.mode, 0), c.rc) << name;
  }
  EXPECT_EQ(
      DosOpen(path.c_str(), &hf, nullptr, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS, kR | kDenyNone, 0),
      ERROR_INVALID_PARAMETER);
  EAOP ea = {nullptr, &ea, 0};
  EXPECT_EQ(DosOpen2(path.c_str(), &hf, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS, kR | kDenyNone,
                     &ea, 0),
            ERROR_NOT_SUPPORTED);
}

// ---- share modes ---------------------------------------------------------

struct ShareCase {
  const char* name;
  USHORT held;   // mode of the handle already open
  USHORT asked;  // mode of the second open
  USHORT rc;
};

// Test names in listings show the case name, not its bytes.
void PrintTo(const ShareCase& c, std::ostream* os) { *os << c.name; }

const ShareCase kShareCases[] = {
    {"second_writer_refused", kW | kDenyW, kW | kDenyNone, ERROR_SHARING_VIOLATION},
    {"two_writers_deny_none", kW | kDenyNone, kW | kDenyNone, NO_ERROR},
    {"exclusive_while_read", kR | kDenyNone, kR | kDenyRW, ERROR_SHARING_VIOLATION},
    {"exclusive_while_written", kRW | kDenyNone, kR | kDenyRW, ERROR_SHARING_VIOLATION},
    {"read_while_exclusive", kR | kDenyRW, kR | kDenyNone, ERROR_SHARING_VIOLATION},
    {"readers_deny_write", kR | kDenyW, kR | kDenyW, NO_ERROR},
    {"writer_while_deny_write", kR | kDenyW, kW | kDenyNone, ERROR_SHARING_VIOLATION},
    {"deny_write_while_write_only", kW | kDenyNone, kR | kDenyW, ERROR_SHARING_VIOLATION},
    {"reader_while_deny_read", kW | kDenyR, kR | kDenyNone, ERROR_SHARING_VIOLATION},
    {"writer_while_deny_read", kW | kDenyR, kW | kDenyNone, NO_ERROR},
    {"deny_read_while_read", kRW | kDenyNone, kW | kDenyR, ERROR_SHARING_VIOLATION},
};

class ShareMode : public testing::TestWithParam<ShareCase> {
 protected:
  TempDir dir;
  std::string path = dir / "SHARED";
  HFILE held = 0;
  void SetUp() override {
    write_file(path, "data");
    ASSERT_EQ(open_existing(path, GetParam().held, &held), NO_ERROR);
  }
  void TearDown() override { DosClose(held); }
};

TEST_P(ShareMode, InThisProcess) {
  HFILE second = 0;
  EXPECT_EQ(open_existing(path, GetParam().asked, &second), GetParam().rc);
  if (GetParam().rc == NO_ERROR) {
    EXPECT_EQ(DosClose(second), NO_ERROR);
  }
}

TEST_P(ShareMode, AcrossProcesses) {
  // The child opens the same file with the second mode and exits with the
  // result of its DosOpen.
  std::string args = "dos_child";
  args += '\0';
  args += "open " + path + " " + std::to_string(GetParam().asked);
  args += '\0';
  args += '\0';
  RESULTCODES res;
  ASSERT_EQ(DosExecPgm(nullptr, 0, EXEC_SYNC, args.c_str(), nullptr, &res, "dos_child"), NO_ERROR);
  EXPECT_EQ(res.codeTerminate, TC_EXIT);
  EXPECT_EQ(res.codeResult, GetParam().rc);
}

TEST_P(ShareMode, RefusalLastsOnlyWhileTheHandleIsOpen) {
  ASSERT_EQ(DosClose(held), NO_ERROR);
  HFILE second = 0;
  EXPECT_EQ(open_existing(path, GetParam().asked, &second), NO_ERROR);
  EXPECT_EQ(DosClose(second), NO_ERROR);
  ASSERT_EQ(open_existing(path, GetParam().held, &held), NO_ERROR);  // for TearDown
}

INSTANTIATE_TEST_SUITE_P(Dos, ShareMode, testing::ValuesIn(kShareCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(ShareModeReplace, RefusedReplaceLeavesTheFileAlone) {
  TempDir dir;
  std::string path = dir / "KEEP";
  write_file(path, "precious");
  HFILE held = 0;
  ASSERT_EQ(open_existing(path, kR | kDenyW, &held), NO_ERROR);
  HFILE hf = 0;
  USHORT action = 0;
  EXPECT_EQ(
      DosOpen(path.c_str(), &hf, &action, 0, FILE_NORMAL, OPEN_ACTION_REPLACE_IF_EXISTS, kW | kDenyNone, 0),
      ERROR_SHARING_VIOLATION);
  EXPECT_EQ(read_file(path).value_or(""), "precious");
  DosClose(held);
}

TEST(ShareModeWriteOnly, ManyWriteOnlyHandlesCoexist) {
  TempDir dir;
  std::string path = dir / "W";
  write_file(path, "");
  std::vector<HFILE> handles(20);
  for (auto& h : handles) ASSERT_EQ(open_existing(path, kW | kDenyNone, &h), NO_ERROR);
  HFILE excl = 0;
  EXPECT_EQ(open_existing(path, kR | kDenyW, &excl), ERROR_SHARING_VIOLATION);
  for (auto h : handles) EXPECT_EQ(DosClose(h), NO_ERROR);
  EXPECT_EQ(open_existing(path, kR | kDenyW, &excl), NO_ERROR);
  DosClose(excl);
}

// ---- reading, writing, file pointer, status -----------------------------

TEST(DosFileIo, WriteSeekReadAndStatus) {
  TempDir dir;
  std::string path = dir / "IO";
  HFILE hf = 0;
  USHORT action = 0, n = 0;
  ASSERT_EQ(DosOpen(path.c_str(), &hf, &action, 0, FILE_NORMAL, OPEN_ACTION_CREATE_IF_NEW, kRW | kDenyRW, 0),
            NO_ERROR);
  ASSERT_EQ(DosWrite(hf, "abcdef", 6, &n), NO_ERROR);
  EXPECT_EQ(n, 6);
  ULONG pos = 99;
  ASSERT_EQ(DosChgFilePtr(hf, 2, FILE_BEGIN, &pos), NO_ERROR);
  EXPECT_EQ(pos, 2u);
  char buf[8] = {};
  ASSERT_EQ(DosRead(hf, buf, 3, &n), NO_ERROR);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(std::string(buf, 3), "cde");
  EXPECT_EQ(DosChgFilePtr(hf, -1, FILE_CURRENT, &pos), NO_ERROR);
  EXPECT_EQ(pos, 4u);
  EXPECT_EQ(DosChgFilePtr(hf, -1, FILE_END, &pos), NO_ERROR);
  EXPECT_EQ(pos, 5u);
  EXPECT_EQ(DosChgFilePtr(hf, -7, FILE_END, &pos), ERROR_NEGATIVE_SEEK);
  EXPECT_EQ(DosChgFilePtr(hf, 0, 3, &pos), ERROR_INVALID_PARAMETER);
  ASSERT_EQ(DosChgFilePtr(hf, 0, FILE_END, &pos), NO_ERROR);
  ASSERT_EQ(DosRead(hf, buf, sizeof buf, &n), NO_ERROR);
  EXPECT_EQ(n, 0) << "end of file reads nothing";

  static_assert(sizeof(FILESTATUS) == 22);
  FILESTATUS st;
  ASSERT_EQ(DosQFileInfo(hf, FIL_STANDARD, &st, sizeof st), NO_ERROR);
  EXPECT_EQ(st.cbFile, 6u);
  EXPECT_EQ(st.attrFile, FILE_NORMAL);
  EXPECT_GE(st.fdateLastWrite.year, 2020 - 1980);
  EXPECT_EQ(DosQFileInfo(hf, FIL_STANDARD, &st, sizeof st - 1), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(DosQFileInfo(hf, 2, &st, sizeof st), ERROR_INVALID_LEVEL);
  EXPECT_EQ(DosQFileInfo(hf, FIL_STANDARD, nullptr, sizeof st), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DosClose(hf), NO_ERROR);
  EXPECT_EQ(read_file(path).value_or(""), "abcdef");
}

TEST(DosFileIo, AccessModeIsEnforced) {
  TempDir dir;
  std::string path = dir / "A";
  write_file(path, "abc");
  HFILE ro = 0, wo = 0;
  ASSERT_EQ(open_existing(path, kR | kDenyNone, &ro), NO_ERROR);
  ASSERT_EQ(open_existing(path, kW | kDenyNone, &wo), NO_ERROR);
  char buf[4];
  USHORT n = 7;
  EXPECT_EQ(DosWrite(ro, "x", 1, &n), ERROR_ACCESS_DENIED);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(DosRead(wo, buf, 1, &n), ERROR_ACCESS_DENIED);
  DosClose(ro);
  DosClose(wo);
  EXPECT_EQ(read_file(path).value_or(""), "abc");
}

TEST(DosFileIo, StaleAndUnknownHandlesAreRefused) {
  TempDir dir;
  std::string path = dir / "S";
  write_file(path, "abc");
  HFILE stale = 0;
  ASSERT_EQ(open_existing(path, kRW | kDenyNone, &stale), NO_ERROR);
  ASSERT_EQ(DosClose(stale), NO_ERROR);
  char buf[4];
  USHORT n;
  ULONG pos;
  FILESTATUS st;
  for (HFILE h : {stale, HFILE(0), HFILE(0xBEEF), HFILE(0xFFFF)}) {
    EXPECT_EQ(DosRead(h, buf, 1, &n), ERROR_INVALID_HANDLE) << h;
    EXPECT_EQ(DosWrite(h, "x", 1, &n), ERROR_INVALID_HANDLE) << h;
    EXPECT_EQ(DosChgFilePtr(h, 0, FILE_BEGIN, &pos), ERROR_INVALID_HANDLE) << h;
    EXPECT_EQ(DosQFileInfo(h, FIL_STANDARD, &st, sizeof st), ERROR_INVALID_HANDLE) << h;
    EXPECT_EQ(DosClose(h), ERROR_INVALID_HANDLE) << h;
  }
  HFILE hf = 0;
  ASSERT_EQ(open_existing(path, kRW | kDenyNone, &hf), NO_ERROR);
  EXPECT_EQ(DosRead(hf, nullptr, 1, &n), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DosRead(hf, buf, 1, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DosWrite(hf, nullptr, 1, &n), ERROR_INVALID_PARAMETER);
  DosClose(hf);
}

}  // namespace
