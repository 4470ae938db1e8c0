#pragma once

#include "phone/manager/phone_tables.h"

namespace qoro_data {

inline constexpr int kPhoneSchemaVersion = 32;

// What an upgrade has to tell the host.
struct UpgradeNotes {
  bool voiceMailUpgraded = false;
  SavedSessionDrafts sessionDrafts;
};

// Climbs from `version` to kPhoneSchemaVersion, after the missing tables have been created. False, with the
// later steps not run, when a strict step fails. A version that the ladder does not know has no steps.
bool UpgradeFromVersion(int version, PhoneTables& tables, UpgradeNotes& notes);

// Replaces voicemail and call history with empty tables when their columns are not the current ones in the
// current order. Their sync tokens go too, so that the host fetches the rows again.
void RecreateTablesWithOtherColumns(PhoneTables& tables);

}  // namespace qoro_data
