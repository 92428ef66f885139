// The library's data: one block of the desktop for every process, and the
// hook semaphore inside it.
#include <cstring>
#include <type_traits>

#include "hooks_internal.h"
#include "pl_win.h"

namespace klv::hooks {

static_assert(std::is_standard_layout_v<Shared> && std::is_trivially_copyable_v<Shared>,
              "the block is plain bytes mapped in every process");
static_assert(sizeof(QROREC) == QRO_RECSIZE, "records are packed");
static_assert(offsetof(Shared, speedAdjust) % alignof(int32_t) == 0 &&
                  offsetof(Shared, notifyWindow) % alignof(HWND) == 0 &&
                  offsetof(Shared, readyFrame) % alignof(HWND) == 0 &&
                  offsetof(Shared, remoteReturn) % alignof(uint16_t) == 0 &&
                  offsetof(Shared, hmod) % alignof(uint16_t) == 0,
              "words reached atomically are aligned");

namespace {

Shared initial() {
  Shared s;
  std::memset(&s, 0, sizeof s);
  s.sem.cb = sizeof(DOSFSRSEM);
  s.speedAdjust = int32_t(JHK_SPEED_BASE);
  s.stopRecordScan = JHK_STOPKEY_DEFAULT;
  s.stopRunScan = JHK_STOPKEY_DEFAULT;
  return s;
}

Shared* attach() {
  static const Shared init = initial();
  void* data = nullptr;
  if (DosGetSharedData(kBlockName, sizeof(Shared), &init, &data) == NO_ERROR && data)
    return static_cast<Shared*>(data);
  // No desktop: the process works on its own, never on nothing.
  static Shared local = initial();
  return &local;
}

}  // namespace

Shared& shared() {
  static Shared* const block = attach();
  return *block;
}

HookLock::HookLock() {
  USHORT rc = DosFSRamSemRequest(&shared().sem, SEM_INDEFINITE_WAIT);
  held_ = rc == NO_ERROR || rc == ERROR_SEM_OWNER_DIED;
}

HookLock::~HookLock() {
  if (held_) DosFSRamSemClear(&shared().sem);
}

MRESULT notify(USHORT msg, MPARAM mp1, MPARAM mp2) {
  HWND app = word(shared().notifyWindow).load();
  return app ? WinSendMsg(app, msg, mp1, mp2) : 0;
}

}  // namespace klv::hooks
