/* Resources: string and message tables of a module, and the registration by
 * which a module's compiled resources become known to the layer.
 *
 * A module (the program or a shared library) owns the resources compiled into
 * it (quintaro_add_resources in the build). A module handle of 0 names the
 * program; any other handle names a module the kernel layer loaded. */
#ifndef PL_RES_H
#define PL_RES_H

#include "pl_ctl_consts.h"
#include "pl_types.h"

PL_EXTERN_C_BEGIN

/* Copies string `id` of the module's string table into `buf`: at most
 * cchMax - 1 characters and a NUL. Returns the number of characters copied;
 * 0 (and an empty buffer when cchMax > 0) when the string does not exist,
 * the buffer is null or cchMax < 1. The anchor block is not used. */
PLAPI SHORT WinLoadString(HAB hab, HMODULE hmod, USHORT id, SHORT cchMax, PSZ buf);

/* The same for the module's message table. */
PLAPI SHORT WinLoadMessage(HAB hab, HMODULE hmod, USHORT id, SHORT cchMax, PSZ buf);

/* Called by the code the resource compiler generates, not by hand: records
 * the compiled block under the module that holds the address `anchor`, or
 * withdraws it. FALSE when the block is damaged or the anchor is unknown. */
PLAPI BOOL pl_res_register(const void* data, ULONG size, const void* anchor);
PLAPI BOOL pl_res_unregister(const void* anchor);

PL_EXTERN_C_END

#endif
