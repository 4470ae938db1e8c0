#pragma once

#include <cstdint>
#include <vector>

#include "qdata/types.h"

namespace qoro_data {

// Base of the phone records that queries hand out in lists. The count is not atomic, so a record belongs to
// one thread at a time. It is no part of the record's value: records can be copied and compared, and one that
// no Ref points at can live anywhere.
class simple_ref_count_t {
 public:
  simple_ref_count_t() = default;
  simple_ref_count_t(const simple_ref_count_t& /*other*/) noexcept {}
  // NOLINTNEXTLINE(bugprone-unhandled-self-assignment)
  simple_ref_count_t& operator=(const simple_ref_count_t& /*other*/) noexcept { return *this; }

  virtual uint32_t add_ref() { return ++count_; }
  virtual uint32_t release() {
    const uint32_t left = --count_;
    if (left == 0) destroy_self();
    return left;
  }
  virtual uint32_t ref_count() const { return count_; }
  virtual void destroy_self() { delete this; }
  virtual ~simple_ref_count_t() = default;

  bool operator==(const simple_ref_count_t& /*other*/) const { return true; }

 private:
  uint32_t count_ = 0;
};

// Queries append to such a list, and never empty it.
template <class Record>
using RecordList = std::vector<Ref<Record>>;

}  // namespace qoro_data
