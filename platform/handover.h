#pragma once

#include <atomic>
#include <utility>

// Objects that the host hands over and may free once a later hand-over has returned: the data protector, the
// report sink, the web service, the log sink, the user-setting hook, and the open state of a store's
// callbacks.
namespace Dvn {

namespace handover {

// Marks the calling thread as inside `object` until the matching Leave. Calls nest, last in first out.
std::atomic<const void*>& Enter();
void Leave();
// Wakes the hand-overs that wait, after a mark has moved from one object to another.
void Moved();
// Returns once no thread other than the caller is inside `object`.
void WaitForOtherThreads(const void* object);
// Frees `object` now, or, when the caller is inside it, once the caller has left every call. The others have
// left it already.
void Retire(const void* object, void (*free)(const void*));

}  // namespace handover

// A pointer that any thread may call through while another hands over a new one. A hand-over returns only
// when no other thread is still in a call of the former value, so that the host may free it then. The
// thread that hands over may itself be in a call of the former one: it waits for the others only, and it
// may call again from inside a call. Entering costs two atomic stores and a load; nothing is locked.
template <class T>
class HandedOver {
 public:
  // Holds the value that it gives for as long as it lives. Keep it on the stack.
  class Use {
   public:
    Use(Use&& other) noexcept
        : value_(std::exchange(other.value_, nullptr)), entered_(std::exchange(other.entered_, false)) {}
    Use& operator=(Use&&) = delete;
    ~Use() {
      if (entered_) handover::Leave();
    }

    T* get() const { return value_; }
    T* operator->() const { return value_; }
    T& operator*() const { return *value_; }
    explicit operator bool() const { return value_ != nullptr; }

   private:
    friend class HandedOver;
    explicit Use(const std::atomic<T*>& slot) : entered_(true) {
      std::atomic<const void*>& mark = handover::Enter();
      T* value = slot.load();
      // Marked first and read again: a hand-over that missed the mark has changed the slot.
      bool moved = false;
      for (;;) {
        mark.store(value);
        T* again = slot.load();
        if (again == value) break;
        value = again;
        moved = true;
      }
      // A hand-over may have seen the former mark, and wait for it to go.
      if (moved) handover::Moved();
      value_ = value;
    }

    T* value_ = nullptr;
    bool entered_ = false;
  };

  HandedOver() = default;
  explicit HandedOver(T* value) : value_(value) {}
  HandedOver(const HandedOver&) = delete;
  HandedOver& operator=(const HandedOver&) = delete;

  Use Enter() const { return Use(value_); }

  // Gives the former value once no other thread is in it. Null is a value like any other.
  T* Exchange(T* value) {
    T* former = value_.exchange(value);
    if (former && former != value) handover::WaitForOtherThreads(former);
    return former;
  }

  // A look only: the value may be gone as soon as this returns. Call through Enter.
  T* Peek() const { return value_.load(); }

 private:
  std::atomic<T*> value_ = nullptr;
};

// A function of the host's, kept by value and called in place. The former one is freed once no thread is in
// it, also when it is handed over from inside itself. Nothing is freed at the end of the process, so that a
// thread that ends may still call.
template <class F>
class HandedOverFunction {
 public:
  typename HandedOver<const F>::Use Enter() const { return value_.Enter(); }

  void Set(F function) {
    const F* former = value_.Exchange(function ? new F(std::move(function)) : nullptr);
    if (former) handover::Retire(former, [](const void* value) { delete static_cast<const F*>(value); });
  }

 private:
  HandedOver<const F> value_;
};

}  // namespace Dvn
