#include "platform/user_settings.h"

#include <mutex>

namespace Dvn {
namespace {

std::mutex hookMutex;
UserSettingHook currentHook;

}  // namespace

void SetUserSettingHook(UserSettingHook hook) {
  const std::lock_guard lock(hookMutex);
  currentHook = std::move(hook);
}

void UpdateUserSettingAsBoolean(int policyId, bool value, int option) {
  std::unique_lock lock(hookMutex);
  const UserSettingHook hook = currentHook;
  lock.unlock();
  if (hook) hook(policyId, value, option);
}

}  // namespace Dvn
