#include <dlfcn.h>

#include "platform/registry.h"
#include "qdata/module/entry_points.h"
#include "support/module_fixture.h"

namespace qoro_data::test {
namespace {

template <class Function>
Function* Find(void* library, const char* name) {
  return reinterpret_cast<Function*>(dlsym(library, name));
}

TEST(SharedLibrary, UsesItsOwnSQLiteAndStaysLoaded) {
  const Sandbox sandbox;
  ASSERT_EQ(Find<int()>(RTLD_DEFAULT, "sqlite3_initialize"), &sqlite3_initialize)
      << "the host must offer its SQLite";
  void* library = dlopen(QDATA_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  const int64_t hostMemory = sqlite3_memory_used();

  Dvn::IDvnMessageQueueClient* module = Find<decltype(InitModule)>(library, "InitModule")();
  // The names that a host finds in the headers go to QueryInterface as they are.
  auto* client = static_cast<IQoroClientData*>(module->QueryInterface(Dvn::kClientDataInterface));
  ASSERT_EQ(client, module->QueryInterface("qorous.class.IQoroClientData"));
  EXPECT_NE(module->QueryInterface(Dvn::kDvnClientDataInterface), nullptr);
  EXPECT_EQ(module->QueryInterface("qorous.class.IQoroClientData "), nullptr);
  bool isNew = false;
  EXPECT_TRUE(client->Init(sandbox.folder.Path(), true, isNew));
  EXPECT_EQ(sqlite3_memory_used(), hostMemory);
  // Nor does the host meet the module's: a lookup in the module finds none of SQLite's names.
  for (const char* name : {"sqlite3_initialize", "sqlite3_open_v2", "sqlite3_key_v2", "sqlite3_memory_used"})
    EXPECT_EQ(Find<void()>(library, name), nullptr) << name;

  EXPECT_EQ(Find<decltype(TermModule)>(library, "TermModule")(module), 0u);
  EXPECT_TRUE(sandbox.log.Contains("[DBTermSQLite]"));
  dlclose(library);
  EXPECT_NE(dlopen(QDATA_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(SharedLibrary, FillsNoMoreThanTheDestinationHolds) {
  char bytes[] = "abcdef";
  EXPECT_EQ(memset_s(bytes, 0, '-', 3), 0);
  EXPECT_EQ(memset_s(nullptr, 3, '-', 3), 400);
  EXPECT_EQ(memset_s(bytes, 0x6400001, '-', 3), 403);
  EXPECT_STREQ(bytes, "abcdef");
  EXPECT_EQ(memset_s(bytes, 4, 'x', 20), 406);
  EXPECT_EQ(memset_s(bytes, 4, 'y', 2), 0);
  EXPECT_STREQ(bytes, "yyxxef");
}

}  // namespace
}  // namespace qoro_data::test
