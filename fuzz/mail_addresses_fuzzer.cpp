// The addresses are parts of the text, in order and apart, and each is found again on its own.

#include "mail/address_scanner.h"
#include "require.h"

extern "C" int LLVMFuzzerTestOneInput(const char* data, size_t size) {
  const char* rest = data;
  for (const std::string_view address : qoro_data::FindMailAddresses({data, size})) {
    Require(address.data() >= rest && address.find('@') != std::string_view::npos);
    rest = address.data() + address.size();
    Require(rest <= data + size);
    Require(qoro_data::FindMailAddresses(address) == std::vector{address});
  }
  return 0;
}
