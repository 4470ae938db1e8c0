// The host properties draw QDATA_HOST_CASES sequences each, from QDATA_HOST_SEED when it is given.
// RapidCheck's own RC_PARAMS still wins: a failure prints the "reproduce" value that runs its shrunk sequence
// again.
#include <cstdlib>
#include <string>

#include "system/faults.h"

namespace qoro_data::test {
namespace {

// Before any property runs: RapidCheck reads its parameters once, at its first check.
const bool kConfigured = [] {
  const char* given = std::getenv("RC_PARAMS");
  std::string params = given ? given : "";
  if (params.find("max_success") == std::string::npos) {
    params += " max_success=" + std::to_string(Trials("QDATA_HOST_CASES", 10));
  }
  if (const char* seed = std::getenv("QDATA_HOST_SEED"); seed && params.find("seed") == std::string::npos) {
    params += std::string(" seed=") + seed;
  }
  setenv("RC_PARAMS", params.c_str(), 1);
  return true;
}();

}  // namespace
}  // namespace qoro_data::test
