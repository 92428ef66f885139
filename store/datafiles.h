// The store's helpers for the files of the data directory, which records
// name without their directory, and for the records' fixed text fields and kinds.
//
// Files are copied only from a regular file found under a bare name in its
// directory: never through a symbolic link, never from a FIFO or a device
// (which could hold the program or hand it anything), each read from the
// descriptor that was checked, and written whole (qroWriteFileWhole).
#ifndef QRO_STORE_DATAFILES_H
#define QRO_STORE_DATAFILES_H

#include <stddef.h>
#include <stdint.h>

#include <string.h>

#include <string>
#include <vector>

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
// Copies one data-directory file over another, replacing it, by the rules
// above; FALSE (nothing written) when the first is not a regular file or the
// copy failed.
BOOL copy_data_file(PCSZ fromBare, PCSZ toBare);
// Deletes a data-directory file; an empty name deletes nothing.
void delete_data_file(PCSZ bare);

// The results of the checked reads and copies; with each but the first,
// *pwhy completes a sentence that names the file ("is a FIFO").
#define QRO_COPY_OK 0
#define QRO_COPY_MISSING 1 /* nothing of that name */
#define QRO_COPY_REFUSED 2 /* not a bare name, or not a regular file */
#define QRO_COPY_FAILED 3  /* it could not be read, or the copy not written */

// The data directory opened as a directory (close it), -1 when it cannot be.
int open_data_dir();
// What stands under `name` in the directory dirfd, looked at without
// opening it (a device is never opened).
USHORT check_file_at(int dirfd, PCSZ name, std::string* pwhy);
// Reads the regular file `name` of dirfd whole, at most cbMax bytes.
USHORT read_file_at(int dirfd, PCSZ name, size_t cbMax, std::vector<BYTE>* pbytes, std::string* pwhy);
// Copies the regular file `name` of dirfd to the path `to`, written whole.
USHORT copy_file_at(int dirfd, PCSZ name, PCSZ to, std::string* pwhy);

// A record's kind by its header's Type.
inline bool is_group(const OBJHEADER* hdr) { return strcmp(hdr->szType, "GROUP") == 0; }
inline bool is_case(const OBJHEADER* hdr) { return strcmp(hdr->szType, "CASE") == 0; }

}  // namespace store

#endif
