/*
 * Draws 128 random bits for each identifier from a generator that each thread seeds once, so
 * threads need no lock, and fills a fixed pattern with hex digits from them.
 */
#include "platform/guid.h"

#include <random>

namespace Dvn {
namespace {

std::mt19937_64 SeededGenerator() {
  std::random_device device;
  std::seed_seq seed{device(), device(), device(), device()};
  return std::mt19937_64(seed);
}

}  // namespace

DvnGUID::DvnGUID() {
  thread_local std::mt19937_64 generator = SeededGenerator();
  bits_ = {generator(), generator()};
}

CStringT<char> DvnGUID::GetStr() const {
  std::string text = "xxxxxxxx-xxxx-4xxx-xxxx-xxxxxxxxxxxx";
  size_t digit = 0;
  for (char& c : text) {
    if (c != 'x') continue;
    // Digit 17 is bits 4 to 7 of the second number.
    c = "0123456789abcdef"[(bits_[digit / 16] >> (digit % 16 * 4)) & 0xf];
    ++digit;
  }
  return text;
}

}  // namespace Dvn
