#pragma once

#include <array>
#include <cstdint>

#include "platform/text.h"

namespace Dvn {

// A new random identifier. Unique, but not secret.
class DvnGUID {
 public:
  DvnGUID();

  // "xxxxxxxx-xxxx-4xxx-xxxx-xxxxxxxxxxxx"
  CStringT<char> GetStr() const;

 private:
  std::array<uint64_t, 2> bits_;
};

}  // namespace Dvn
