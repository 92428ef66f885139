// The registry of compiled resources: one entry per registered block, keyed
// by the dynamic loader's record of the module that holds it, so that the
// program, a library linked to it and a library loaded later are told apart
// whatever names their files were loaded by.
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "dos/dos_internal.h"
#include "res.h"

namespace pl::res {

namespace {

struct Registration {
  const void* anchor;
  const void* module;  // the module's link_map
  std::shared_ptr<const ResourceSet> set;
};

class Registry {
 public:
  bool add(const void* anchor, const void* module, std::shared_ptr<const ResourceSet> set) {
    std::lock_guard lock(m_);
    for (const auto& r : regs_)
      if (r.anchor == anchor) return false;
    regs_.push_back({anchor, module, std::move(set)});
    return true;
  }
  bool remove(const void* anchor) {
    std::lock_guard lock(m_);
    auto it = std::find_if(regs_.begin(), regs_.end(), [&](const auto& r) { return r.anchor == anchor; });
    if (it == regs_.end()) return false;
    regs_.erase(it);
    return true;
  }
  // The blocks of one module, in the order they were registered.
  std::vector<std::shared_ptr<const ResourceSet>> of(const void* module) {
    std::lock_guard lock(m_);
    std::vector<std::shared_ptr<const ResourceSet>> out;
    for (const auto& r : regs_)
      if (r.module == module) out.push_back(r.set);
    return out;
  }

 private:
  std::mutex m_;
  std::vector<Registration> regs_;
};

// Never destroyed: modules withdraw their blocks from static destructors that
// may run after this file's own.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

std::atomic<ModulePathFn> g_resolver{nullptr};

const void* link_map_of(void* handle) {
  struct link_map* lm = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &lm) != 0) return nullptr;
  return lm;
}

// The link_map of the module a handle names, or null.
const void* module_of(HMODULE hmod) {
  void* h;
  if (hmod == 0) {
    h = dlopen(nullptr, RTLD_LAZY);
  } else {
    ModulePathFn fn = g_resolver.load();
    std::string path;
    if (fn) {
      const char* p = fn(hmod);
      if (p) path = p;
    } else {
      path = pl::dos::module_path(hmod);
    }
    if (path.empty()) return nullptr;
    // Only a module that is loaded already: looking something up never loads.
    h = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  }
  if (!h) return nullptr;
  const void* lm = link_map_of(h);
  dlclose(h);
  return lm;
}

template <typename T>
Ref<T> lookup(HMODULE hmod, USHORT id, const std::map<USHORT, T> ResourceSet::*member) {
  const void* module = module_of(hmod);
  if (!module) return nullptr;
  for (const auto& set : registry().of(module)) {
    const auto& map = (*set).*member;
    auto it = map.find(id);
    if (it != map.end()) return Ref<T>(set, &it->second);  // shares the block's lifetime
  }
  return nullptr;
}

SHORT copy_out(const std::optional<std::string>& s, SHORT cch_max, PSZ buf) {
  if (!buf || cch_max < 1) return 0;
  if (!s) {
    buf[0] = '\0';
    return 0;
  }
  size_t n = std::min(s->size(), static_cast<size_t>(cch_max - 1));
  std::memcpy(buf, s->data(), n);
  buf[n] = '\0';
  return static_cast<SHORT>(n);
}

}  // namespace

Ref<MenuTemplate> find_menu(HMODULE hmod, USHORT id) { return lookup(hmod, id, &ResourceSet::menus); }
Ref<AccelTable> find_accel_table(HMODULE hmod, USHORT id) { return lookup(hmod, id, &ResourceSet::accels); }
Ref<DialogTemplate> find_dialog(HMODULE hmod, USHORT id) { return lookup(hmod, id, &ResourceSet::dialogs); }
Ref<PointerImage> find_pointer(HMODULE hmod, USHORT id) { return lookup(hmod, id, &ResourceSet::pointers); }
Ref<HelpTable> find_help_table(HMODULE hmod, USHORT id) {
  return lookup(hmod, id, &ResourceSet::help_tables);
}
Ref<HelpSubtable> find_help_subtable(HMODULE hmod, USHORT id) {
  return lookup(hmod, id, &ResourceSet::help_subtables);
}
std::optional<std::string> find_string(HMODULE hmod, USHORT id) {
  auto s = lookup(hmod, id, &ResourceSet::strings);
  return s ? std::optional<std::string>(*s) : std::nullopt;
}
std::optional<std::string> find_message(HMODULE hmod, USHORT id) {
  auto s = lookup(hmod, id, &ResourceSet::messages);
  return s ? std::optional<std::string>(*s) : std::nullopt;
}

bool exists(HMODULE hmod, USHORT type, USHORT id) {
  switch (type) {
    case RT_MENU:
      return find_menu(hmod, id) != nullptr;
    case RT_ACCELTABLE:
      return find_accel_table(hmod, id) != nullptr;
    case RT_DIALOG:
      return find_dialog(hmod, id) != nullptr;
    case RT_POINTER:
      return find_pointer(hmod, id) != nullptr;
    case RT_HELPTABLE:
      return find_help_table(hmod, id) != nullptr;
    case RT_HELPSUBTABLE:
      return find_help_subtable(hmod, id) != nullptr;
    case RT_STRING:
      return find_string(hmod, id).has_value();
    case RT_MESSAGE:
      return find_message(hmod, id).has_value();
    default:
      return false;
  }
}

void set_module_path_resolver(ModulePathFn fn) { g_resolver.store(fn); }

}  // namespace pl::res

extern "C" PLAPI const pl::res::Api* pl_res_internal_api(void) {
  using namespace pl::res;
  static const Api api = {find_menu,       find_accel_table,        find_dialog, find_pointer,
                          find_help_table, find_help_subtable,      find_string, find_message,
                          exists,          set_module_path_resolver};
  return &api;
}

PL_EXTERN_C_BEGIN

PLAPI SHORT WinLoadString(HAB, HMODULE hmod, USHORT id, SHORT cchMax, PSZ buf) {
  try {
    return pl::res::copy_out(pl::res::find_string(hmod, id), cchMax, buf);
  } catch (...) {
    return pl::res::copy_out(std::nullopt, cchMax, buf);
  }
}

PLAPI SHORT WinLoadMessage(HAB, HMODULE hmod, USHORT id, SHORT cchMax, PSZ buf) {
  try {
    return pl::res::copy_out(pl::res::find_message(hmod, id), cchMax, buf);
  } catch (...) {
    return pl::res::copy_out(std::nullopt, cchMax, buf);
  }
}

PLAPI BOOL pl_res_register(const void* data, ULONG size, const void* anchor) {
  try {
    Dl_info info{};
    struct link_map* lm = nullptr;
    if (!anchor || !dladdr1(anchor, &info, reinterpret_cast<void**>(&lm), RTLD_DL_LINKMAP) || !lm) {
      std::fprintf(stderr, "resources: no module holds the registered block\n");
      return FALSE;
    }
    auto set = std::make_shared<pl::res::ResourceSet>();
    std::string error;
    if (!pl::res::decode(static_cast<const uint8_t*>(data), size, *set, error)) {
      // A module built against another layer: say which, rather than run
      // without resources and fail somewhere far away.
      std::fprintf(stderr, "resources of %s: %s\n", info.dli_fname ? info.dli_fname : "?", error.c_str());
      return FALSE;
    }
    return pl::res::registry().add(anchor, lm, std::move(set)) ? TRUE : FALSE;
  } catch (...) {
    return FALSE;
  }
}

PLAPI BOOL pl_res_unregister(const void* anchor) {
  try {
    return pl::res::registry().remove(anchor) ? TRUE : FALSE;
  } catch (...) {
    return FALSE;
  }
}

PL_EXTERN_C_END
