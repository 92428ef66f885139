// Text width in a presentation space.
#include "klvutils.h"
#include "pl_gpi.h"

extern "C" {

KLVAPI BOOL UTL_TEXTSTRINGSIZE(HPS hps, LONG cch, PCH pch, PSHORT pcx) {
  if (!pcx) return FALSE;
  POINTL box[TXTBOX_COUNT] = {};
  // A text box that cannot be had (a bad presentation space, no text) is
  // reported, with a width of 0, rather than passed off as a width.
  if (!GpiQueryTextBox(hps, cch, pch, TXTBOX_COUNT, box)) {
    *pcx = 0;
    return FALSE;
  }
  *pcx = SHORT(box[TXTBOX_BOTTOMRIGHT].x - box[TXTBOX_BOTTOMLEFT].x);
  return TRUE;
}

}  // extern "C"
