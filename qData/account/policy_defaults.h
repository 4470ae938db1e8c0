#pragma once

#include "platform/policy.h"

namespace qoro_data {

// What a boolean policy is while nobody has set it. Nothing for a policy without a built-in default.
std::optional<bool> DefaultPolicyValue(qpref::qPolicyId id, int64_t masterFeatures);

}  // namespace qoro_data
