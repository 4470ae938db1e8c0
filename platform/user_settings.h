#pragma once

#include <functional>

namespace Dvn {

// Called on the thread that changes the setting. What `option` means is the host's own business.
using UserSettingHook = std::function<void(int policyId, bool value, int option)>;

// Returns once no other thread is in the former hook; the host may then free what that hook uses.
void SetUserSettingHook(UserSettingHook hook);

// Asks the host to change one of its user settings. Does nothing without a hook.
void UpdateUserSettingAsBoolean(int policyId, bool value, int option);

}  // namespace Dvn
