// Resources inside the layer: the typed objects of every loaded module, found
// by module handle, type and id. The controls, menus, dialogs, pointers and
// the help layer read their templates from here.
#ifndef PL_RES_RES_H
#define PL_RES_RES_H

#include <memory>
#include <optional>
#include <string>

#include "pl_res.h"
#include "resformat.h"

namespace pl::res {

// A found resource stays valid for as long as the caller holds it, even when
// its module is unloaded meanwhile.
template <typename T>
using Ref = std::shared_ptr<const T>;

Ref<MenuTemplate> findMenu(HMODULE hmod, USHORT id);
Ref<AccelTable> findAccelTable(HMODULE hmod, USHORT id);
Ref<DialogTemplate> findDialog(HMODULE hmod, USHORT id);
Ref<PointerImage> findPointer(HMODULE hmod, USHORT id);  // pointers and icons
Ref<HelpTable> findHelpTable(HMODULE hmod, USHORT id);
Ref<HelpSubtable> findHelpSubtable(HMODULE hmod, USHORT id);
std::optional<std::string> findString(HMODULE hmod, USHORT id);
std::optional<std::string> findMessage(HMODULE hmod, USHORT id);

// Whether the module holds a resource of this type (RT_*) and id.
bool exists(HMODULE hmod, USHORT type, USHORT id);

// How a module handle other than 0 becomes the file of the module. The kernel
// layer's module table answers by default (pl::dos::module_path); a test may put
// its own table in place, and nullptr restores the default.
using ModulePathFn = const char* (*)(HMODULE);
void setModulePathResolver(ModulePathFn fn);

// The same calls as a table, for code outside libplatform that must reach
// them (the layer's tests): the functions above are internal to the library,
// the table is handed out by one exported C entry point.
struct Api {
  Ref<MenuTemplate> (*findMenu)(HMODULE, USHORT);
  Ref<AccelTable> (*findAccelTable)(HMODULE, USHORT);
  Ref<DialogTemplate> (*findDialog)(HMODULE, USHORT);
  Ref<PointerImage> (*findPointer)(HMODULE, USHORT);
  Ref<HelpTable> (*findHelpTable)(HMODULE, USHORT);
  Ref<HelpSubtable> (*findHelpSubtable)(HMODULE, USHORT);
  std::optional<std::string> (*findString)(HMODULE, USHORT);
  std::optional<std::string> (*findMessage)(HMODULE, USHORT);
  bool (*exists)(HMODULE, USHORT, USHORT);
  void (*setModulePathResolver)(ModulePathFn);
};

}  // namespace pl::res

extern "C" PLAPI const pl::res::Api* pl_res_internal_api(void);

#endif
