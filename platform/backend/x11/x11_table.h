// The X11 backend's table for programs outside the library that drive the
// backend directly: the backend's own tests and benchmarks. The layer
// itself reaches it through pl::backend::choose().
#ifndef PL_BACKEND_X11_TABLE_H
#define PL_BACKEND_X11_TABLE_H

#include "backend/backend.h"

PL_EXTERN_C_BEGIN
/* The x11 backend's pl::backend::Backend, every entry filled in. */
PLAPI void* pl_x11_backend_table(void);
PL_EXTERN_C_END

namespace pl::x11 {
inline backend::Backend& table() { return *static_cast<backend::Backend*>(pl_x11_backend_table()); }
}  // namespace pl::x11

#endif
