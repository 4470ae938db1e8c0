#include "platform/user_settings.h"

#include "platform/handover.h"

namespace Dvn {
namespace {

HandedOverFunction<UserSettingHook> currentHook;

}  // namespace

void SetUserSettingHook(UserSettingHook hook) { currentHook.Set(std::move(hook)); }

void UpdateUserSettingAsBoolean(int policyId, bool value, int option) {
  if (const auto hook = currentHook.Enter()) (*hook)(policyId, value, option);
}

}  // namespace Dvn
