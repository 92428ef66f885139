// The registry: resources compiled into the program are found with module
// handle 0, those of a library by the library's handle while it is loaded;
// WinLoadString cuts to the buffer; bad arguments give the error result.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pl_res.h"
#include "res/res.h"
#include "res_test_util.h"

namespace res = pl::res;

namespace {

constexpr HMODULE kTestModule = 5;

const char* testModulePath(HMODULE h) { return h == kTestModule ? RES_TESTMOD_PATH : nullptr; }

// Loads the test module for the length of a test and lets the registry find
// it by handle, as the kernel layer's module table will.
class TestModule : public ::testing::Test {
 protected:
  void SetUp() override { pl_res_internal_api()->set_module_path_resolver(testModulePath); }
  void TearDown() override {
    unload();
    pl_res_internal_api()->set_module_path_resolver(nullptr);
  }
  void load() {
    handle_ = dlopen(RES_TESTMOD_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  void unload() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
  }
  void* handle_ = nullptr;
};

std::string loadString(HMODULE h, USHORT id, SHORT cch = 256) {
  char buf[256];
  SHORT n = WinLoadString(0, h, id, cch, buf);
  EXPECT_EQ(n, static_cast<SHORT>(std::strlen(buf)));
  return buf;
}

TEST(Registry, ProgramResourcesHaveHandleZero) {
  EXPECT_EQ(loadString(0, 1), "string one of the program");
  EXPECT_EQ(loadString(0, 384), "QUINTARO 3.00");
  auto d = pl_res_internal_api()->find_dialog(0, 100);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->title, "Program dialog");
  ASSERT_EQ(d->controls.size(), 1u);
  EXPECT_EQ(d->controls[0].id, DID_OK);
  EXPECT_TRUE(pl_res_internal_api()->exists(0, RT_DIALOG, 100));
  EXPECT_FALSE(pl_res_internal_api()->exists(0, RT_DIALOG, 101));
  EXPECT_FALSE(pl_res_internal_api()->exists(0, RT_MENU, 100));
  EXPECT_FALSE(pl_res_internal_api()->exists(0, 0x7777, 1));
}

TEST(Registry, WinLoadStringCutsToTheBuffer) {
  const std::string full = "QUINTARO 3.00";  // string 384, 13 characters
  struct Case {
    SHORT cchMax;
    SHORT copied;
  } cases[] = {{1, 0}, {2, 1}, {5, 4}, {13, 12}, {14, 13}, {15, 13}, {255, 13}};
  for (const auto& c : cases) {
    char buf[300];
    std::memset(buf, 'x', sizeof buf);
    SHORT n = WinLoadString(0, 0, 384, c.cchMax, buf);
    EXPECT_EQ(n, c.copied) << "cchMax " << c.cchMax;
    EXPECT_EQ(std::string(buf), full.substr(0, c.copied)) << "cchMax " << c.cchMax;
    EXPECT_EQ(buf[c.cchMax], 'x') << "wrote past cchMax";
  }
}

TEST(Registry, WinLoadStringErrorResults) {
  char buf[8];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(WinLoadString(0, 0, 384, 0, buf), 0);  // no room at all: untouched
  EXPECT_EQ(buf[0], 'x');
  EXPECT_EQ(WinLoadString(0, 0, 384, -3, buf), 0);
  EXPECT_EQ(buf[0], 'x');
  EXPECT_EQ(WinLoadString(0, 0, 384, 8, nullptr), 0);
  EXPECT_EQ(WinLoadString(0, 0, 999, 8, buf), 0);  // missing: empty buffer
  EXPECT_EQ(buf[0], '\0');
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(WinLoadString(0, 0, 3, 8, buf), 0);  // an empty string exists
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(WinLoadString(0, 0x1234, 1, 8, buf), 0);  // no such module
  EXPECT_EQ(buf[0], '\0');
}

TEST(Registry, WinLoadMessage) {
  char buf[64];
  EXPECT_EQ(WinLoadMessage(0, 0, 1, sizeof buf, buf), 24);
  EXPECT_STREQ(buf, "a message of the program");
  EXPECT_EQ(WinLoadMessage(0, 0, 2, sizeof buf, buf), 0);
  EXPECT_EQ(WinLoadMessage(0, 0, 1, 2, buf), 1);
  EXPECT_STREQ(buf, "a");
  // Messages and strings are separate tables.
  EXPECT_EQ(loadString(0, 1), "string one of the program");
}

TEST_F(TestModule, FoundByItsHandleWhileLoaded) {
  EXPECT_EQ(loadString(kTestModule, 1), "") << "not loaded yet: nothing, and nothing loaded by looking";
  EXPECT_EQ(dlopen(RES_TESTMOD_PATH, RTLD_LAZY | RTLD_NOLOAD), nullptr);

  load();
  EXPECT_EQ(loadString(kTestModule, 1), "string one of the module");
  EXPECT_EQ(loadString(0, 1), "string one of the program");
  EXPECT_EQ(loadString(kTestModule, 300), "only in the module");
  EXPECT_EQ(loadString(0, 300), "");
  EXPECT_EQ(loadString(kTestModule, 384), "") << "the program's strings are not the module's";
  // The module's KLVUTILS key names, as UTL_GETKEYNAME reads them.
  EXPECT_EQ(loadString(kTestModule, 300 + 0x1C), "Newline");
  char small[5];
  EXPECT_EQ(WinLoadString(0, kTestModule, 300 + 0x5B, sizeof small, small), 4);
  EXPECT_STREQ(small, "Righ");

  auto menu = pl_res_internal_api()->find_menu(kTestModule, 1);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->items.size(), 1u);
  EXPECT_EQ(menu->items[0].text, "~Module item");
  auto barOfProgram = pl_res_internal_api()->find_menu(0, 1);
  ASSERT_NE(barOfProgram, nullptr);
  EXPECT_EQ(barOfProgram->items.size(), 6u);
  EXPECT_EQ(loadString(kTestModule + 1, 1), "") << "a handle the module table does not know";
}

TEST_F(TestModule, UnloadingWithdrawsButKeepsWhatIsHeld) {
  load();
  auto pointer = pl_res_internal_api()->find_pointer(kTestModule, 777);
  ASSERT_NE(pointer, nullptr);
  unload();
  EXPECT_EQ(dlopen(RES_TESTMOD_PATH, RTLD_LAZY | RTLD_NOLOAD), nullptr) << "the module stayed loaded";
  EXPECT_EQ(pl_res_internal_api()->find_pointer(kTestModule, 777), nullptr);
  EXPECT_EQ(loadString(kTestModule, 1), "");
  // Still readable after its module went (ASan watches).
  EXPECT_EQ(pointer->cx, 64);
  EXPECT_EQ(pointer->pels.size(), 64u * 64u);

  load();  // loaded again: registered again
  EXPECT_EQ(loadString(kTestModule, 1), "string one of the module");
}

TEST_F(TestModule, AHandleTheModuleTableDoesNotKnowFindsNothing) {
  load();
  pl_res_internal_api()->set_module_path_resolver([](HMODULE) -> const char* { return nullptr; });
  EXPECT_EQ(loadString(kTestModule, 1), "");
  pl_res_internal_api()->set_module_path_resolver([](HMODULE) -> const char* { return ""; });
  EXPECT_EQ(loadString(kTestModule, 1), "");
  EXPECT_EQ(loadString(0, 1), "string one of the program");
}

TEST(Registry, RegistrationRefusesBadBlocksAndAnchors) {
  static const unsigned char junk[] = "not a block";
  EXPECT_FALSE(pl_res_register(junk, sizeof junk, junk));
  EXPECT_FALSE(pl_res_register(nullptr, 0, junk));
  std::vector<uint8_t> block = res::encode(res::ResourceSet{});
  EXPECT_FALSE(pl_res_register(block.data(), block.size(), nullptr));
  int onTheStack = 0;
  EXPECT_FALSE(pl_res_register(block.data(), block.size(), &onTheStack)) << "an anchor in no module";
  EXPECT_FALSE(pl_res_unregister(junk));
  EXPECT_FALSE(pl_res_unregister(nullptr));
}

TEST(Registry, RegisteredUnderTheModuleOfTheAnchor) {
  static const int anchor = 0;  // lives in the test program
  res::ResourceSet set;
  set.strings[4242] = "registered by hand";
  std::vector<uint8_t> block = res::encode(set);
  ASSERT_TRUE(pl_res_register(block.data(), block.size(), &anchor));
  EXPECT_FALSE(pl_res_register(block.data(), block.size(), &anchor)) << "twice under one anchor";
  block.clear();  // the registry holds its own decoded copy
  EXPECT_EQ(loadString(0, 4242), "registered by hand");
  EXPECT_TRUE(pl_res_unregister(&anchor));
  EXPECT_EQ(loadString(0, 4242), "");
}

}  // namespace
