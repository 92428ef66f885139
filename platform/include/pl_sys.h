/* What all processes of one desktop share: the system atom table, system
 * semaphores, fast-safe RAM semaphores and the shared data blocks of
 * libraries.
 *
 * A desktop is named after the display: $DISPLAY when the x11 backend is in
 * use, else $QUINTARO_DESKTOP, else "default". Every process of the same
 * user with the same desktop name sees the same atoms, semaphores and
 * blocks; desktops of other names (and of other users) are fully separate.
 * A process joins its desktop at its first call of any function here (or at
 * WinInitialize) and leaves it when it ends; what a process that died left
 * behind (its semaphore handles, its windows) is removed by the next
 * process that notices. The desktop itself, with its atoms and blocks, lasts
 * while at least one process is in it.
 *
 * Every call here takes the desktop's lock for a moment. A process that is
 * stopped while it holds it (a debugger, Ctrl-Z) does not hang the others:
 * a call that cannot take the lock within 2 seconds fails, with ERROR_BUSY
 * ("desktop busy") where it returns a code, as "none" (0) otherwise. An
 * entry of the shared memory that another process has damaged is refused
 * (ERROR_INVALID_DATA), never followed.
 *
 * Kernel services (Dos*) return 0 for success and an error code of
 * pl_errors.h otherwise. */
#ifndef PL_SYS_H
#define PL_SYS_H

#include "pl_errors.h"
#include "pl_types.h"

PL_EXTERN_C_BEGIN

/* ---- Atom tables ------------------------------------------------------
 *
 * An atom names a string of 1 to 255 characters, compared exactly (case
 * matters). Adding a string that is already there gives the same atom and
 * counts one use more; each delete takes one use away and the last frees
 * the atom. The atoms of the system table are shared by all processes of the
 * desktop and are not owned by the process that added them: one process
 * adds, another deletes. Atoms are 0xC000 upwards; 0 means "none". */

#define ATOM_TEXT_MAX 255

/* The system atom table of this desktop (never 0 unless the desktop cannot
 * be reached). */
PLAPI HATOMTBL WinQuerySystemAtomTable(void);

/* A private table of the calling process (the arguments, sizes in the
 * original, are not needed and ignored). WinDestroyAtomTable returns 0 on
 * success, else the handle it was given. */
PLAPI HATOMTBL WinCreateAtomTable(USHORT cbInitial, USHORT cBuckets);
PLAPI HATOMTBL WinDestroyAtomTable(HATOMTBL hAtomTbl);

/* 0 for a null, empty or too long string, a bad table or a full table. */
PLAPI ATOM WinAddAtom(HATOMTBL hAtomTbl, PCSZ pszAtomName);
/* The atom of a string without counting a use; 0 when there is none. */
PLAPI ATOM WinFindAtom(HATOMTBL hAtomTbl, PCSZ pszAtomName);
/* 0 when one use was taken away, else (no such atom) the atom itself. */
PLAPI ATOM WinDeleteAtom(HATOMTBL hAtomTbl, ATOM atom);
/* Number of uses, 0 for no such atom. */
PLAPI USHORT WinQueryAtomUsage(HATOMTBL hAtomTbl, ATOM atom);
/* Length of the string without its NUL, 0 for no such atom. */
PLAPI USHORT WinQueryAtomLength(HATOMTBL hAtomTbl, ATOM atom);
/* Copies the string into the buffer of cchBuffer bytes, cut to fit and
 * always NUL-terminated; returns the characters copied (0 for no such atom,
 * with an empty string in the buffer). */
PLAPI USHORT WinQueryAtomName(HATOMTBL hAtomTbl, ATOM atom, PSZ pchBuffer, USHORT cchBuffer);

/* ---- System semaphores --------------------------------------------------
 *
 * Named "\SEM\..." (any case; at most 127 characters), scoped to the
 * desktop, compared without regard to case. A semaphore is either set or
 * clear; it is created clear. Waiting returns when it is clear, or when it
 * was cleared at some moment during the wait.
 *
 * CSEM_PUBLIC (the non-exclusive flag 1) lets every process with a handle
 * set and clear it. CSEM_PRIVATE (exclusive) makes it the creating process's:
 * other processes may open it and wait on it, but their DosSemSet and
 * DosSemClear fail with ERROR_EXCL_SEM_ALREADY_OWNED. When the owner of an
 * exclusive semaphore ends while it is set, it is cleared and its waiters
 * return ERROR_SEM_OWNER_DIED; a semaphore set by a process that ended is
 * otherwise left as it is (its waiters wait for their time limit).
 *
 * Every create and open gives a handle that counts one use; DosCloseSem
 * takes it away, and the last close (also the implicit one when a process
 * ends or dies) removes the semaphore, so that its name can be created
 * again. */

#define CSEM_PRIVATE 0 /* exclusive: only the creating process sets and clears */
#define CSEM_PUBLIC 1  /* non-exclusive: every process with a handle may */

/* Time limits in milliseconds: -1 (any negative value) waits without
 * limit, 0 only tests. */
#define SEM_INDEFINITE_WAIT (-1L)
#define SEM_IMMEDIATE_RETURN 0L

#define SEM_NAME_MAX 127

/* ERROR_ALREADY_EXISTS when the name exists, ERROR_INVALID_NAME for a name
 * that is not "\SEM\..." or too long, ERROR_TOO_MANY_SEMAPHORES when the
 * desktop's table is full. */
PLAPI USHORT DosCreateSem(USHORT fNoExclusive, PHSYSSEM phsem, PCSZ pszSemName);
/* ERROR_SEM_NOT_FOUND when no semaphore of that name exists. */
PLAPI USHORT DosOpenSem(PHSEM phsem, PCSZ pszSemName);
PLAPI USHORT DosCloseSem(HSEM hsem);
PLAPI USHORT DosSemSet(HSEM hsem);
PLAPI USHORT DosSemClear(HSEM hsem);
/* ERROR_SEM_TIMEOUT when it stayed set for the whole time limit. */
PLAPI USHORT DosSemWait(HSEM hsem, LONG lTimeOut);
/* Sets the semaphore, then waits as DosSemWait does. */
PLAPI USHORT DosSemSetWait(HSEM hsem, LONG lTimeOut);

/* ---- Fast-safe RAM semaphores -------------------------------------------
 *
 * A DOSFSRSEM is a lock that lives in memory the user provides, normally a
 * shared data block (DosGetSharedData), so that it works across processes
 * as well as threads. Before its first use the user zeroes it and sets `cb`
 * to sizeof(DOSFSRSEM); the other fields belong to the layer.
 *
 * It is recursive: the owning thread may request it again, and it is free
 * when that thread has cleared it as often as it requested it. A thread that
 * ends (or a process that dies) while owning it does not block it for ever:
 * a requester that finds the owning thread gone takes the semaphore over
 * and gets ERROR_SEM_OWNER_DIED, and then owns it exactly as with 0 (it must
 * clear it); the data the semaphore guards may be half updated. The owner
 * is known by its thread id and that thread's start time, so a thread id the
 * kernel gives out again is not taken for the owner. */
typedef struct _DOSFSRSEM {
  USHORT cb;     /* sizeof(DOSFSRSEM), set by the user */
  USHORT cUsage; /* how many requests of the owning thread are outstanding */
  ULONG sem;     /* lock word: 0 free, else the owning thread's id
                    (bit 31: other threads wait) */
  ULONG pid;     /* owning process, 0 when free */
  ULONG startLo; /* start time of the owning thread (clock ticks since */
  ULONG startHi; /*   boot), low and high 32 bits */
} DOSFSRSEM, *PDOSFSRSEM;

/* ERROR_SEM_TIMEOUT when another thread kept it for the whole time limit,
 * ERROR_INVALID_PARAMETER for a null pointer or a wrong `cb`,
 * ERROR_TOO_MANY_SEM_REQUESTS when the owner's nesting reaches 65535. */
PLAPI USHORT DosFSRamSemRequest(PDOSFSRSEM pdosfsrs, LONG lTimeOut);
/* ERROR_EXCL_SEM_ALREADY_OWNED when the calling thread does not own it. */
PLAPI USHORT DosFSRamSemClear(PDOSFSRSEM pdosfsrs);

/* ---- Shared data blocks of libraries --------------------------------------
 *
 * Data that must exist once for all processes of the desktop (a library's
 * state, a lock guarding it) lives in a named block of the desktop. The
 * first process that asks for a name creates the block with `cb` bytes
 * copied from pInit (zeros when pInit is null); every later process gets
 * the same block, whatever pInit it passes. The block lasts as long as the
 * desktop: until the last process of the desktop has ended. Its address
 * stays valid in the calling process until that process ends. Blocks are
 * aligned to 16 bytes.
 *
 * Names are 1 to 63 characters, compared exactly; by convention the name of
 * the library, or the library's name, '.', and a part name. ERROR_ALREADY_EXISTS
 * when a block of that name exists with another size (a library of another
 * version), ERROR_NOT_ENOUGH_MEMORY when the desktop has no room left,
 * ERROR_INVALID_NAME / ERROR_INVALID_PARAMETER for a bad name, size (0 or
 * above the desktop's room) or null ppData. */
#define SHARED_DATA_NAME_MAX 63

PLAPI USHORT DosGetSharedData(PCSZ pszName, ULONG cb, const void* pInit, PVOID* ppData);

PL_EXTERN_C_END

#endif
