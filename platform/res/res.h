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

Ref<MenuTemplate> find_menu(HMODULE hmod, USHORT id);
Ref<AccelTable> find_accel_table(HMODULE hmod, USHORT id);
Ref<DialogTemplate> find_dialog(HMODULE hmod, USHORT id);
Ref<PointerImage> find_pointer(HMODULE hmod, USHORT id);  // pointers and icons
Ref<HelpTable> find_help_table(HMODULE hmod, USHORT id);
Ref<HelpSubtable> find_help_subtable(HMODULE hmod, USHORT id);
std::optional<std::string> find_string(HMODULE hmod, USHORT id);
std::optional<std::string> find_message(HMODULE hmod, USHORT id);

// Whether the module holds a resource of this type (RT_*) and id.
bool exists(HMODULE hmod, USHORT type, USHORT id);

// How a module handle other than 0 becomes the file of the module. The kernel
// layer's module table answers by default (pl::dos::module_path); a test may put
// its own table in place, and nullptr restores the default.
using ModulePathFn = const char* (*)(HMODULE);
void set_module_path_resolver(ModulePathFn fn);

// The same calls as a table, for code outside libplatform that must reach
// them (the layer's tests): the functions above are internal to the library,
// the table is handed out by one exported C entry point.
struct Api {
  Ref<MenuTemplate> (*find_menu)(HMODULE, USHORT);
  Ref<AccelTable> (*find_accel_table)(HMODULE, USHORT);
  Ref<DialogTemplate> (*find_dialog)(HMODULE, USHORT);
  Ref<PointerImage> (*find_pointer)(HMODULE, USHORT);
  Ref<HelpTable> (*find_help_table)(HMODULE, USHORT);
  Ref<HelpSubtable> (*find_help_subtable)(HMODULE, USHORT);
  std::optional<std::string> (*find_string)(HMODULE, USHORT);
  std::optional<std::string> (*find_message)(HMODULE, USHORT);
  bool (*exists)(HMODULE, USHORT, USHORT);
  void (*set_module_path_resolver)(ModulePathFn);
};

}  // namespace pl::res

extern "C" PLAPI const pl::res::Api* pl_res_internal_api(void);

#endif
