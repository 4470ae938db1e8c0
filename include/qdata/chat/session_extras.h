#pragma once

#include "qdata/types.h"

namespace qoro_data {}  // namespace qoro_data
