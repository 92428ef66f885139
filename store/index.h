/* Finding an item of a list window by its text without walking the list:
 * the name index of the open product level's groups list and all-cases
 * list.
 *
 * qroIndexList puts an index on a list box made by LST_CREATE. From then on
 * the index sees every change of the list's items, whoever makes it: it
 * subclasses the list box and follows each insert, delete, change of text
 * and emptying as the list box carries it out, and it goes with the window.
 * Its answer is always that of LST_FIND(hwndList, LIT_FIRST, name), the
 * first item whose text is the name, and is checked against the list before
 * it is given (the list's size, the text at the item); should they disagree
 * the index is built again from the items first.
 *
 * The store's thread only: the list boxes' procedures run on it. */
#ifndef QRO_INDEX_H
#define QRO_INDEX_H

#include "platform.h"

/* TRUE when the list has an index now (also when it had one), FALSE when
 * hwndList names no window or the index cannot be had. */
BOOL qroIndexList(HWND hwndList);
BOOL qroHasIndex(HWND hwndList);
/* The first item whose text is pszName (case-sensitive, whole text), or
 * LIT_NONE. A list without an index is searched as LST_FIND searches it,
 * with LST_FIND's answers (LIT_ERROR for a handle that names no window). */
SHORT qroFindName(HWND hwndList, PCSZ pszName);

#endif
