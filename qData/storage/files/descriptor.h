/*
 * Closes a descriptor when its scope ends, early returns included.
 */
#pragma once

#include <unistd.h>

namespace qoro_data {

// Owns a file descriptor.
class Descriptor {
 public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  // A copy would close the same number twice.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (IsOpen()) close(descriptor_);
  }

  // A failed open() leaves -1 here.
  bool IsOpen() const { return descriptor_ >= 0; }
  int get() const { return descriptor_; }

 private:
  int descriptor_;
};

}  // namespace qoro_data
