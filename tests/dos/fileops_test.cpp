// Copy, move, delete and directories: results and what is on disk after.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <ostream>
#include <string>

#include "dos_test_util.h"
#include "platform.h"

namespace {

using dostest::read_file;
using dostest::TempDir;
using dostest::write_file;

enum class Op { kCopy, kMove, kDelete, kMkDir };

struct OpCase {
  const char* name;
  Op op;
  const char* from;
  const char* to;
  USHORT option;
  USHORT rc;
  // Files after the operation: name -> contents, "-" for "does not exist",
  // "<dir>" for a directory.
  std::map<std::string, std::string> after;
};

// Test names in listings show the case name, not its bytes.
void PrintTo(const OpCase& c, std::ostream* os) { *os << c.name; }

const OpCase kOpCases[] = {
    {"copy_new", Op::kCopy, "a", "c", 0, NO_ERROR, {{"a", "A"}, {"c", "A"}}},
    {"copy_onto_existing", Op::kCopy, "a", "b", 0, ERROR_FILE_EXISTS, {{"b", "B"}}},
    {"copy_replacing", Op::kCopy, "a", "b", DCPY_EXISTING, NO_ERROR, {{"a", "A"}, {"b", "A"}}},
    {"copy_appending", Op::kCopy, "a", "b", DCPY_APPEND, NO_ERROR, {{"a", "A"}, {"b", "BA"}}},
    {"copy_appending_new", Op::kCopy, "a", "c", DCPY_APPEND, NO_ERROR, {{"c", "A"}}},
    {"copy_onto_itself", Op::kCopy, "a", "a", DCPY_EXISTING, NO_ERROR, {{"a", "A"}}},
    {"copy_missing", Op::kCopy, "x", "c", 0, ERROR_FILE_NOT_FOUND, {{"c", "-"}}},
    {"copy_into_missing_dir", Op::kCopy, "a", "no/c", 0, ERROR_PATH_NOT_FOUND, {{"a", "A"}}},
    {"copy_directory", Op::kCopy, "sub", "c", 0, ERROR_ACCESS_DENIED, {{"c", "-"}}},
    {"copy_replacing_directory",
     Op::kCopy,
     "a",
     "sub",
     DCPY_EXISTING,
     ERROR_ACCESS_DENIED,
     {{"sub", "<dir>"}}},
    {"copy_bad_option", Op::kCopy, "a", "c", 0x10, ERROR_INVALID_PARAMETER, {{"c", "-"}}},
    {"move_new", Op::kMove, "a", "c", 0, NO_ERROR, {{"a", "-"}, {"c", "A"}}},
    {"move_into_dir", Op::kMove, "a", "sub/a", 0, NO_ERROR, {{"a", "-"}, {"sub/a", "A"}}},
    {"move_onto_existing", Op::kMove, "a", "b", 0, ERROR_FILE_EXISTS, {{"a", "A"}, {"b", "B"}}},
    {"move_missing", Op::kMove, "x", "c", 0, ERROR_FILE_NOT_FOUND, {{"c", "-"}}},
    {"move_into_missing_dir", Op::kMove, "a", "no/c", 0, ERROR_PATH_NOT_FOUND, {{"a", "A"}}},
    {"delete_file", Op::kDelete, "a", nullptr, 0, NO_ERROR, {{"a", "-"}, {"b", "B"}}},
    {"delete_missing", Op::kDelete, "x", nullptr, 0, ERROR_FILE_NOT_FOUND, {}},
    {"delete_in_missing_dir", Op::kDelete, "no/x", nullptr, 0, ERROR_PATH_NOT_FOUND, {}},
    {"delete_directory", Op::kDelete, "sub", nullptr, 0, ERROR_ACCESS_DENIED, {{"sub", "<dir>"}}},
    {"mkdir_new", Op::kMkDir, "EXPORT", nullptr, 0, NO_ERROR, {{"EXPORT", "<dir>"}}},
    {"mkdir_existing", Op::kMkDir, "sub", nullptr, 0, ERROR_FILE_EXISTS, {{"sub", "<dir>"}}},
    {"mkdir_over_file", Op::kMkDir, "a", nullptr, 0, ERROR_FILE_EXISTS, {{"a", "A"}}},
    {"mkdir_missing_parent", Op::kMkDir, "no/new", nullptr, 0, ERROR_PATH_NOT_FOUND, {{"no", "-"}}},
};

std::string state_of(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return "-";
  if (S_ISDIR(st.st_mode)) return "<dir>";
  return read_file(path).value_or("?");
}

class FileOp : public testing::TestWithParam<OpCase> {};

TEST_P(FileOp, ResultAndFilesAfter) {
  const auto& c = GetParam();
  TempDir dir;
  write_file(dir / "a", "A");
  write_file(dir / "b", "B");
  mkdir((dir / "sub").c_str(), 0777);
  std::string from = dir / c.from;
  std::string to = c.to ? dir / c.to : "";
  USHORT rc = 0;
  switch (c.op) {
    case Op::kCopy:
      rc = DosCopy(from.c_str(), to.c_str(), c.option, 0);
      break;
    case Op::kMove:
      rc = DosMove(from.c_str(), to.c_str(), 0);
      break;
    case Op::kDelete:
      rc = DosDelete(from.c_str(), 0);
      break;
    case Op::kMkDir:
      rc = DosMkDir2(from.c_str(), nullptr, 0);
      break;
  }
  EXPECT_EQ(rc, c.rc);
  for (const auto& [name, want] : c.after) EXPECT_EQ(state_of(dir / name), want) << name;
  // No temporary file is left behind, whatever happened.
  USHORT count = 1;
  HDIR h = HDIR_CREATE;
  FILEFINDBUF buf;
  EXPECT_EQ(
      DosFindFirst2((dir / ".dcpy*").c_str(), &h, FILE_HIDDEN, &buf, sizeof buf, &count, FIL_STANDARD, 0),
      ERROR_NO_MORE_FILES);
}

INSTANTIATE_TEST_SUITE_P(Dos, FileOp, testing::ValuesIn(kOpCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(DosCopy, KeepsPermissionsAndRespectsDenyWrite) {
  TempDir dir;
  std::string src = dir / "s", dst = dir / "d";
  write_file(src, "payload");
  chmod(src.c_str(), 0640);
  ASSERT_EQ(DosCopy(src.c_str(), dst.c_str(), 0, 0), NO_ERROR);
  struct stat st;
  ASSERT_EQ(stat(dst.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // A source that a writer holds under deny-write is not copied half-way.
  HFILE hf = 0;
  USHORT action = 0;
  ASSERT_EQ(DosOpen(src.c_str(), &hf, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                    OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYREADWRITE, 0),
            NO_ERROR);
  EXPECT_EQ(DosCopy(src.c_str(), dst.c_str(), DCPY_EXISTING, 0), ERROR_SHARING_VIOLATION);
  DosClose(hf);
}

TEST(DosFileOps, NullAndExtendedAttributes) {
  EXPECT_EQ(DosCopy(nullptr, "x", 0, 0), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DosCopy("x", nullptr, 0, 0), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DosMove(nullptr, "x", 0), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DosDelete(nullptr, 0), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DosMkDir2(nullptr, nullptr, 0), ERROR_INVALID_PARAMETER);
  TempDir dir;
  EAOP none = {nullptr, nullptr, 0};
  EXPECT_EQ(DosMkDir2((dir / "ok").c_str(), &none, 0), NO_ERROR);
  EAOP some = {nullptr, &some, 0};
  EXPECT_EQ(DosMkDir2((dir / "ea").c_str(), &some, 0), ERROR_NOT_SUPPORTED);
  write_file(dir / "ok/f", "x");
  EXPECT_EQ(DosRmDir((dir / "ok").c_str(), 0), ERROR_DIR_NOT_EMPTY);
  EXPECT_EQ(DosDelete((dir / "ok/f").c_str(), 0), NO_ERROR);
  EXPECT_EQ(DosRmDir((dir / "ok").c_str(), 0), NO_ERROR);
}

}  // namespace
