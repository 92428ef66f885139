/* The whole C surface of the platform layer. */
#ifndef PLATFORM_H
#define PLATFORM_H

#include "pl_types.h"
#include "pl_errors.h"
#include "pl_keys.h"
#include "pl_win.h"
#include "pl_gpi.h"
#include "pl_ctl_consts.h"
#include "pl_res.h"
#include "pl_ctl.h"
#include "pl_frame.h"
#include "pl_dos.h"
#include "pl_sys.h"

#endif
