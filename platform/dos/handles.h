// A table from 16-bit handles to objects of the kernel layer. Handles are
// handed out round-robin from `first` to 0xFFFE, so a closed handle is not
// given out again soon and a stale one is caught as unknown.
#ifndef PL_DOS_HANDLES_H
#define PL_DOS_HANDLES_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace pl::dos {

template <class T>
class HandleTable {
 public:
  explicit HandleTable(uint16_t first) : first_(first), next_(first) {}

  // 0 when every handle is in use.
  uint16_t add(std::shared_ptr<T> obj) {
    std::lock_guard lock(mutex_);
    for (uint32_t tries = 0; tries < kLast - first_ + 1u; ++tries) {
      uint16_t h = next_;
      next_ = next_ == kLast ? first_ : static_cast<uint16_t>(next_ + 1);
      if (!map_.contains(h)) {
        map_.emplace(h, std::move(obj));
        return h;
      }
    }
    return 0;
  }

  // Puts an object under a fixed handle (replacing what was there).
  std::shared_ptr<T> put(uint16_t h, std::shared_ptr<T> obj) {
    std::lock_guard lock(mutex_);
    auto old = map_[h];
    map_[h] = std::move(obj);
    return old;
  }

  std::shared_ptr<T> get(uint16_t h) {
    std::lock_guard lock(mutex_);
    auto it = map_.find(h);
    return it == map_.end() ? nullptr : it->second;
  }

  // Removes and returns the object; nullptr for an unknown handle.
  std::shared_ptr<T> take(uint16_t h) {
    std::lock_guard lock(mutex_);
    auto it = map_.find(h);
    if (it == map_.end()) return nullptr;
    auto obj = std::move(it->second);
    map_.erase(it);
    return obj;
  }

  // The first handle whose object satisfies pred, 0 when none does.
  template <class Pred>
  uint16_t find(Pred pred) {
    std::lock_guard lock(mutex_);
    for (auto& [h, obj] : map_)
      if (pred(*obj)) return h;
    return 0;
  }

 private:
  static constexpr uint16_t kLast = 0xFFFE;
  std::mutex mutex_;
  std::unordered_map<uint16_t, std::shared_ptr<T>> map_;
  uint16_t first_;
  uint16_t next_;
};

}  // namespace pl::dos

#endif
