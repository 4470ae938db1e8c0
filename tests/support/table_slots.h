#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qoro_data::test {

// The entry of the table of virtual operations that a call through `operation` uses, as a host's compiler
// encodes it: a pointer to a virtual operation holds one more than the entry's offset in bytes. -1 when the
// operation is not virtual or lies in another face of the object.
template <class Operation>
std::ptrdiff_t TableSlot(Operation operation) {
  struct {
    std::uintptr_t address;
    std::ptrdiff_t adjustment;
  } encoded;
  static_assert(sizeof encoded == sizeof operation);
  std::memcpy(&encoded, &operation, sizeof encoded);
  if ((encoded.address & 1) == 0 || encoded.adjustment != 0) return -1;
  return static_cast<std::ptrdiff_t>((encoded.address - 1) / sizeof(void*));
}

}  // namespace qoro_data::test
