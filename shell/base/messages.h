/* QUINTARO's own message numbers and command ids: the one table of the main
 * client window's custom messages, its timers and the menu commands.
 *
 * The hook library's notifications (JHK_*) and the remote requests (RMT_*)
 * are defined once, in klvhooks.h, whose numbers the library and every
 * remote client share; the list window's notifications (LSTN_*) in
 * klvutils.h. This header adds the program's own and checks that the shared
 * ones sit where the main window expects them. */
#ifndef QRO_MESSAGES_H
#define QRO_MESSAGES_H

#include "klvhooks.h"
#include "klvutils.h"
#include "platform.h"

/* ---- Custom messages of the main client window (WM_USER = 0x1000) ----
 *
 *   0x1000 JHK_RECORDMSG          record hook, sent            recording
 *   0x1001 JHK_PLAYNEXT           playback hook, sent          replay (result returned)
 *   0x1002 JHK_BEGINRECORD        JHKDLL_BEGINRECORD, sent     recording
 *   0x1003 JHK_EXITRECORD         JHKDLL_EXITRECORD, sent      recording, then dispatcher
 *   0x1004 JHK_BEGINPLAY          JHKDLL_BEGINPLAY, sent       replay
 *   0x1005 JHK_EXITPLAY           JHKDLL_EXITPLAY, sent        replay
 *   0x104C QRO_STOPRUNPRESSED     the layer's key watch, posted replay (mp1: the scan code)
 *   0x104D QRO_PLAYNEXTCASE       run sequencer, posted        run sequencer
 *   0x104E QRO_PLAYNEXTGROUP      run sequencer, posted        run sequencer
 *   0x104F QRO_ABORTRUN           end of a replay, posted      run sequencer
 *   0x1050 RMT_OPEN_PRODUCTLEVEL  RMT_OPENPRODUCTLEVEL, posted remote requests
 *   0x1051 RMT_SELECT_GROUP       RMT_SELECTGROUP, posted      remote requests
 *   0x1052 RMT_SELECT_CASE        RMT_SELECTCASE, posted       remote requests
 *   0x1053 RMT_COMMAND            RMT_RUN..., posted           remote requests
 *   0x1054 RMT_QUERY              RMT_QUERY..., sent           remote requests (result returned)
 *   0x1064 LSTN_SELECT            a list window, sent          store lists
 *   0x1065 LSTN_ENTER             a list window, sent          object editor (Properties) */
#define QRO_STOPRUNPRESSED 0x104C
#define QRO_PLAYNEXTCASE 0x104D
#define QRO_PLAYNEXTGROUP 0x104E
#define QRO_ABORTRUN 0x104F

/* Private message of dialog 256 (WM_USER + 1): (re)fill its list. */
#define QRO_FILLPLLIST 0x1001

static_assert(JHK_RECORDMSG == 0x1000 && JHK_EXITPLAY == 0x1005, "hook notifications");
static_assert(RMT_OPEN_PRODUCTLEVEL == 0x1050 && RMT_COMMAND == 0x1053 && RMT_QUERY == 0x1054,
              "remote requests");
static_assert(LSTN_SELECT == 0x1064 && LSTN_ENTER == 0x1065, "list notifications");

/* ---- Timers of the main client window ---- */
#define QRO_TID_RECORDING 1   /* recording indicator, 500 ms */
#define QRO_TID_PLAYING 2     /* replay indicator, 500 ms */
#define QRO_TID_RECORDDELAY 3 /* record-delay countdown, 1000 ms */
#define QRO_TID_LOCKKEY 4     /* a lock key's state put back once the key is up, 50 ms */

/* ---- Menu commands (resource 1) and the ids without a menu item ---- */
#define IDM_OBJECT 5000
#define IDM_CREATE 5001
#define IDM_PROPERTIES 5003
#define IDM_SAVE 5005
#define IDM_QUIT 5006
#define IDM_SAVEQUIT 5007
#define IDM_OPEN 5008
#define IDM_DISPLAYLOG 5009
#define IDM_EDIT 5010
#define IDM_CUT 5011
#define IDM_COPY 5012
#define IDM_PASTE 5013
#define IDM_RENAME 5014
#define IDM_CASESETTINGS 5015 /* Object > Case Settings...: dialog 263 on the selected case */
#define IDM_WINDOWS 5020
#define IDM_MINIMIZEALL 5021
#define IDM_CASCADEALL 5022
#define IDM_RECORD 5030
#define IDM_STOPRECORD 5031 /* no menu item: end the recording */
#define IDM_RUNMENU 5032
#define IDM_RUN 5033
#define IDM_RUNFOREVER 5034
#define IDM_RUNALLGROUPS 5035
#define IDM_RUNALLGROUPSFOREVER 5036
#define IDM_PLAYDEFAULT 5037 /* no menu item: replay */
#define IDM_ABOUT 5038
#define IDM_SETUP 5040
#define IDM_RECORDBEEPING 5041
#define IDM_RUNBEEPING 5042
#define IDM_HOTKEYS 5043
#define IDM_STOPRECORDKEY 5044
#define IDM_STOPRUNKEY 5045
#define IDM_LOGGING 5046
#define IDM_HIDEMODE 5047
#define IDM_RECORDDELAY 5048
#define IDM_RUNSPEED 5050
#define IDM_SPEEDNORMAL 5051
#define IDM_SPEEDTUNE 5052
#define IDM_SPEEDFASTER 5053
#define IDM_SPEEDSLOWER 5054
#define IDM_RECORDDEFAULT 5061 /* no menu item: record into the current path */
#define IDM_STOPRECORD2 5062   /* no menu item: end the recording */
#define IDM_PLAYFIRST 5063     /* 5063..5065: no menu item */
#define IDM_PLAYLAST 5065
#define IDM_RESUME 5066
#define IDM_PRODUCTLEVEL 5070
#define IDM_SHOWLISTS 5080 /* Alt+S */
#define IDM_HELP 5090
#define IDM_EXTHELPPANEL 5091
#define IDM_HELPINDEXPANEL 5092
#define IDM_KEYSHELPPANEL 5093
#define IDM_HELPFORHELP 5094
#define IDM_IMPORT 5100
#define IDM_EXPORT 5101
#define IDM_DELAY0 5200 /* 5200..5205: No Delay, 5, 10, 15, 30, 60 seconds */
#define IDM_DELAY60 5205
#define IDM_RECORDNOW 5300
#define IDM_WINDOWSEP 6000 /* the separator; window items 6001 upwards */

/* Help: table 501, subtable 502, extended help panel 1, keys help 275. */
#define QRO_HELPTABLE 501
#define QRO_HELPSUBTABLE 502
#define QRO_EXTHELP 1
#define QRO_KEYSHELP 275

/* String 384 of the program's table: the product title line. */
#define QRO_IDS_TITLE 384

#endif
