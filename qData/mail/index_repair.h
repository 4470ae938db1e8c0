#pragma once

#include "qdata/types.h"

namespace qoro_data {

// For a mail file closed after damage met on its worker. The two full-text indexes hold only what their
// tables give: one that fails its check is made again from its table, and where even that fails, every other
// table is carried into a fresh file with new indexes, which takes the old one's place only once it is whole.
// A file that cannot be read for this stays as it is.
void RepairMailIndexes(const Text& path, const SecretText& key);

}  // namespace qoro_data
