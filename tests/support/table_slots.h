#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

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

// One operation, by where a call through the object and through its public interface lands.
struct TableEntry {
  const char* name;
  std::ptrdiff_t inObject, inInterface;
};

#define QDATA_TABLE_ENTRY(Object, Interface, name) \
  ::qoro_data::test::TableEntry { #name, TableSlot(&Object::name), TableSlot(&Interface::name) }

// That the operations of `table` follow each other from entry `first` on, in both.
template <size_t N>
void ExpectInOrder(const TableEntry (&table)[N], std::ptrdiff_t first) {
  for (std::ptrdiff_t slot = first; slot < first + std::ssize(table); ++slot) {
    EXPECT_EQ(table[slot - first].inObject, slot) << table[slot - first].name;
    EXPECT_EQ(table[slot - first].inInterface, slot) << table[slot - first].name;
  }
}

}  // namespace qoro_data::test
