#pragma once

#include <cstdlib>

// The fuzzer keeps the input that gets here with false.
inline void Require(bool holds) {
  if (!holds) std::abort();
}
