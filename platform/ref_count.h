/*
 * Shares ownership of heap objects through a count stored in the object itself. make_ref creates
 * an object with count 0 and wraps it, which makes the count 1; copies add to it, moves leave it
 * alone, and the release that brings it to 0 deletes the object.
 */
#pragma once

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace ulk {

struct null_lock {};

// Base of objects that go when their last ref_ptr does. The count starts at 0; any thread may change it.
template <class Lock = null_lock>
class ref_count_t {
 public:
  ref_count_t() = default;
  ref_count_t(const ref_count_t&) = delete;
  ref_count_t& operator=(const ref_count_t&) = delete;

  virtual void* query_interface(uint64_t id) {
    return id == kRefCountId || id == kQueriableId ? this : nullptr;
  }
  virtual uint32_t add_ref() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  virtual uint32_t release() {
    // fetch_sub gives the former count, so 1 means that this was the last reference.
    // Acquire-release order makes what other threads wrote before their release visible to the
    // thread that destroys.
    const uint32_t left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) destroy_self();
    // Returns the local, since the object may be gone.
    return left;
  }
  virtual uint32_t ref_count() const { return count_.load(std::memory_order_acquire); }
  virtual void destroy_self() { delete this; }
  virtual ~ref_count_t() = default;

 private:
  static constexpr uint64_t kRefCountId = 0xd2714ae1;
  static constexpr uint64_t kQueriableId = 0x17034d58d;

  std::atomic<uint32_t> count_{0};
};

// Holds one reference on an object that has add_ref and release.
template <class T>
class ref_ptr {
 public:
  using element_type = T;

  ref_ptr() = default;
  ref_ptr(T* object) : object_(object) {
    if (object_) object_->add_ref();
  }
  ref_ptr(const ref_ptr& other) : ref_ptr(other.object_) {}
  ref_ptr(ref_ptr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  template <class U>
  ref_ptr(const ref_ptr<U>& other) requires std::convertible_to<U*, T*> : ref_ptr(other.get()) {}
  // Taken by value: the new object is counted before the former one is released, when `other`
  // goes. Assigning a pointer to itself therefore cannot drop the last reference.
  ref_ptr& operator=(ref_ptr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~ref_ptr() {
    if (object_) object_->release();
  }

  T* get() const { return object_; }
  T& operator*() const { return *object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

  friend bool operator==(const ref_ptr& a, const ref_ptr& b) { return a.object_ == b.object_; }

 private:
  T* object_ = nullptr;
};

template <class T, class... Args>
ref_ptr<T> make_ref(Args&&... args) {
  return ref_ptr<T>(new T(std::forward<Args>(args)...));
}

}  // namespace ulk
