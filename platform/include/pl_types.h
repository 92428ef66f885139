/* Base types of the platform layer's C surface.
 *
 * Every public header of the layer includes this one. Widths are fixed:
 * USHORT/BOOL 16-bit unsigned, SHORT 16-bit, ULONG 32-bit unsigned, LONG
 * 32-bit; window-system handles are 32-bit values allocated by the layer;
 * MPARAM/MRESULT are pointer-sized so that list items can carry pointers. */
#ifndef PL_TYPES_H
#define PL_TYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define PL_EXTERN_C_BEGIN extern "C" {
#define PL_EXTERN_C_END }
#else
#define PL_EXTERN_C_BEGIN
#define PL_EXTERN_C_END
#endif

/* Exported from libplatform.so (built with hidden visibility by default). */
#define PLAPI __attribute__((visibility("default")))
/* Internal C++ entry points of the layer that its own tests and the
 * system's libraries reach; not part of the C surface. */
#define PLINTERNAL __attribute__((visibility("default")))

PL_EXTERN_C_BEGIN

typedef uint8_t UCHAR;
typedef uint8_t BYTE;
typedef char CHAR;
typedef uint16_t USHORT;
typedef int16_t SHORT;
typedef uint32_t ULONG;
typedef int32_t LONG;
typedef uint16_t BOOL;

typedef char* PSZ;
typedef const char* PCSZ;
typedef CHAR* PCH;
typedef BYTE* PBYTE;
typedef void* PVOID;
typedef USHORT* PUSHORT;
typedef SHORT* PSHORT;
typedef ULONG* PULONG;
typedef LONG* PLONG;
typedef BOOL* PBOOL;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

/* 32-bit handles of the window system and graphics. */
typedef ULONG LHANDLE;
typedef LHANDLE HAB;
typedef LHANDLE HMQ;
typedef LHANDLE HWND;
typedef LHANDLE HPS;
typedef LHANDLE HDC;
typedef LHANDLE HBITMAP;
typedef LHANDLE HATOMTBL;
typedef LHANDLE HPOINTER;
typedef LHANDLE HACCEL;
typedef LHANDLE HWND_HELP;
typedef HWND* PHWND;

#define NULLHANDLE ((LHANDLE)0)

/* 16-bit handles and values of the kernel layer. */
typedef USHORT ATOM;
typedef USHORT HMODULE;
typedef USHORT SEL;
typedef USHORT HFILE;
typedef USHORT HDIR;
typedef HMODULE* PHMODULE;
typedef SEL* PSEL;
typedef HFILE* PHFILE;
typedef HDIR* PHDIR;

/* System and RAM semaphores are named by pointer-sized handles. */
typedef void* HSEM;
typedef HSEM HSYSSEM;
typedef HSEM* PHSEM;
typedef HSYSSEM* PHSYSSEM;

/* Message parameters and results. */
typedef uintptr_t MPARAM;
typedef uintptr_t MRESULT;

typedef MRESULT (*PFNWP)(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
typedef void (*PFN)(void);

/* Fixed window handles. */
#define HWND_DESKTOP ((HWND)1)
#define HWND_OBJECT ((HWND)2)
#define HWND_TOP ((HWND)3)
#define HWND_BOTTOM ((HWND)4)

typedef struct _POINTL {
  LONG x;
  LONG y;
} POINTL, *PPOINTL;

typedef struct _RECTL {
  LONG xLeft;
  LONG yBottom;
  LONG xRight; /* exclusive */
  LONG yTop;   /* exclusive */
} RECTL, *PRECTL;

typedef struct _SIZEL {
  LONG cx;
  LONG cy;
} SIZEL, *PSIZEL;

/* A queue message as it lives in memory. The 26-byte record of a recording
 * file is a packed structure of its own with 32-bit parameters. */
typedef struct _QMSG {
  HWND hwnd;
  USHORT msg;
  MPARAM mp1;
  MPARAM mp2;
  ULONG time;
  POINTL ptl;
} QMSG, *PQMSG;

/* Window position, as WinSetWindowPos takes it apart and WinQueryWindowPos
 * gives it back. */
typedef struct _SWP {
  USHORT fs;
  SHORT cy;
  SHORT cx;
  SHORT y;
  SHORT x;
  HWND hwndInsertBehind;
  HWND hwnd;
} SWP, *PSWP;

/* Packing and unpacking of message parameters. */
#define MAKEUSHORT(l, h) ((USHORT)(((UCHAR)(l)) | (((USHORT)(UCHAR)(h)) << 8)))
#define MAKESHORT(l, h) ((SHORT)MAKEUSHORT(l, h))
#define MAKEULONG(l, h) ((ULONG)(((USHORT)(l)) | (((ULONG)(USHORT)(h)) << 16)))
#define MAKELONG(l, h) ((LONG)MAKEULONG(l, h))
#define LOUCHAR(w) ((UCHAR)(w))
#define HIUCHAR(w) ((UCHAR)(((USHORT)(w)) >> 8))
#define LOUSHORT(l) ((USHORT)(ULONG)(l))
#define HIUSHORT(l) ((USHORT)(((ULONG)(l)) >> 16))

#define MPVOID ((MPARAM)0)
#define MPFROMP(p) ((MPARAM)(uintptr_t)(p))
#define MPFROMHWND(h) ((MPARAM)(ULONG)(h))
#define MPFROMCHAR(c) ((MPARAM)(USHORT)(UCHAR)(c))
#define MPFROMSHORT(s) ((MPARAM)(USHORT)(s))
#define MPFROM2SHORT(s1, s2) ((MPARAM)MAKEULONG(s1, s2))
#define MPFROMSH2CH(s, c1, c2) ((MPARAM)MAKEULONG(s, MAKEUSHORT(c1, c2)))
#define MPFROMLONG(l) ((MPARAM)(ULONG)(l))

#define PVOIDFROMMP(mp) ((PVOID)(uintptr_t)(mp))
#define HWNDFROMMP(mp) ((HWND)(ULONG)(mp))
#define CHAR1FROMMP(mp) ((UCHAR)(ULONG)(mp))
#define CHAR2FROMMP(mp) ((UCHAR)(((ULONG)(mp)) >> 8))
#define CHAR3FROMMP(mp) ((UCHAR)(((ULONG)(mp)) >> 16))
#define CHAR4FROMMP(mp) ((UCHAR)(((ULONG)(mp)) >> 24))
#define SHORT1FROMMP(mp) ((USHORT)(ULONG)(mp))
#define SHORT2FROMMP(mp) ((USHORT)(((ULONG)(mp)) >> 16))
#define LONGFROMMP(mp) ((ULONG)(mp))

#define MRFROMP(p) ((MRESULT)(uintptr_t)(p))
#define MRFROMSHORT(s) ((MRESULT)(USHORT)(s))
#define MRFROM2SHORT(s1, s2) ((MRESULT)MAKEULONG(s1, s2))
#define MRFROMLONG(l) ((MRESULT)(ULONG)(l))
#define LONGFROMMR(mr) ((ULONG)(mr))
#define SHORT1FROMMR(mr) ((USHORT)(ULONG)(mr))
#define SHORT2FROMMR(mr) ((USHORT)(((ULONG)(mr)) >> 16))
#define PVOIDFROMMR(mr) ((PVOID)(uintptr_t)(mr))

PL_EXTERN_C_END

#endif
