#include "platform/user_settings.h"

#include "platform/handover.h"

namespace Dvn {
namespace {

// Never freed at the end of the process.
HandedOver<const UserSettingHook> currentHook;

}  // namespace

void SetUserSettingHook(UserSettingHook hook) {
  // What runs is a copy, so the former may go also when the hook hands over from inside itself.
  delete currentHook.Exchange(hook ? new UserSettingHook(std::move(hook)) : nullptr);
}

void UpdateUserSettingAsBoolean(int policyId, bool value, int option) {
  const auto hook = currentHook.Enter();
  if (!hook) return;
  const UserSettingHook call = *hook;
  call(policyId, value, option);
}

}  // namespace Dvn
