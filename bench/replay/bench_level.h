// What the replay benchmarks share: dialog 256 answered from inside its
// modal loop, creating the product level "Bench" 1 and opening it.
#ifndef BENCH_REPLAY_BENCH_LEVEL_H
#define BENCH_REPLAY_BENCH_LEVEL_H

#include "platform.h"

inline void OpenBenchLevel(HWND dlg, USHORT, PVOID) {
  WinSendMsg(dlg, WM_CONTROL, MPFROM2SHORT(260, BN_CLICKED), 0);
  WinSetDlgItemText(dlg, 257, const_cast<PSZ>("Bench"));
  WinSetDlgItemText(dlg, 258, const_cast<PSZ>("1"));
  WinSendMsg(dlg, WM_COMMAND, MPFROMSHORT(262), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
  SHORT n = SHORT1FROMMR(WinSendDlgItemMsg(dlg, 256, LM_QUERYITEMCOUNT, 0, 0));
  WinSendDlgItemMsg(dlg, 256, LM_SELECTITEM, MPFROMSHORT(n - 1), MPFROMSHORT(TRUE));
  WinSendMsg(dlg, WM_CONTROL, MPFROM2SHORT(259, BN_CLICKED), 0);
  WinSendMsg(dlg, WM_COMMAND, MPFROMSHORT(262), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
}

#endif
