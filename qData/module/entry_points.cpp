#include "qdata/module/entry_points.h"

#include <algorithm>
#include <cstring>

#include "module/module_client.h"

Dvn::IDvnMessageQueueClient* InitModule() { return new qoro_data::CQoroDataModuleClient; }

uint32_t TermModule(Dvn::IDvnMessageQueueClient* module) {
  if (!module) return UINT32_MAX;
  delete module;
  return 0;
}

int memset_s(void* destination, size_t destinationSize, int value, size_t count) {
  constexpr size_t kMaxSize = 0x6400000;
  if (destinationSize == 0 || count == 0) return 0;
  if (!destination) return 400;
  if (destinationSize > kMaxSize) return 403;
  std::memset(destination, value, std::min(count, destinationSize));
  return count > destinationSize ? 406 : 0;
}
