// The store's helpers for the files of the data directory, which records
// name without their directory, and for the records' fixed text fields and kinds.
#ifndef QRO_STORE_DATAFILES_H
#define QRO_STORE_DATAFILES_H

#include <stddef.h>

#include <string.h>

#include "platform.h"
#include "store.h"

namespace store {

// Copies src into a field of cb bytes, cut to fit, always NUL-terminated.
void copy_text(PSZ dst, size_t cb, PCSZ src);
// The full name (the data directory in front) of a file named without one.
void full_name(PCSZ bare, CHAR out[256]);
// Makes a new empty file of the data directory with this extension and
// stores its bare name in dst; FALSE when none can be made.
BOOL new_data_file(PSZ dst, size_t cb, PCSZ ext);
// Copies one data-directory file over another, replacing it.
void copy_data_file(PCSZ fromBare, PCSZ toBare);
// Deletes a data-directory file; an empty name deletes nothing.
void delete_data_file(PCSZ bare);

// A record's kind by its header's Type.
inline bool is_group(const OBJHEADER* hdr) { return strcmp(hdr->szType, "GROUP") == 0; }
inline bool is_case(const OBJHEADER* hdr) { return strcmp(hdr->szType, "CASE") == 0; }

}  // namespace store

#endif
