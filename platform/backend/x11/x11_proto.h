// X protocol structures (events as RECORD hands them over, XTEST requests).
// The protocol headers define BOOL and BYTE as types of their own, which
// clash with the layer's; they are renamed while those headers are read.
#ifndef PL_BACKEND_X11_PROTO_H
#define PL_BACKEND_X11_PROTO_H

#include "x11_internal.h"

#define BOOL XPROTO_BOOL
#define BYTE XPROTO_BYTE
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <X11/extensions/xtestproto.h>
#undef BOOL
#undef BYTE

#endif
