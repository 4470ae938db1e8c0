/*
 * Keeps ringtone settings per user and ringtones per contact in two SQLite tables of the main
 * database. AttachDB has to come first, as it hands both tables their connection and schema. The
 * column lists tie record fields to stored columns: reads use a whole list, while writes bind a
 * slice of it after a fresh ShiftedNow(). Writes to the contact table return the row's id, which
 * shows whether a row was touched.
 */
#include "phone/ringtones/ringtone_config_data.h"

#include "phone/column_types.h"
#include "storage/shifted_time.h"

namespace qoro_data {

template <>
inline constexpr auto kColumns<RingtoneConfigItem_s> = [] {
  using R = RingtoneConfigItem_s;
  // Keep the order of the create statement below: rows come from "SELECT *", and the slices count
  // columns from the front.
  return Columns(&R::user_id, &R::modify_time, &R::volume, &R::waiting_volume, &R::meeting_ring,
                 &R::phone_ring, &R::cci_ring);
}();

template <>
inline constexpr auto kColumns<ContactRingtoneItem_s> = [] {
  using R = ContactRingtoneItem_s;
  return Columns(&R::id, &R::modify_time, &R::user_id, &R::contact_jid, &R::ring).AtLeast(5);
}();

namespace {

// Leaves out user_id and modify_time, which the insert binds itself, so the caller's modify_time
// is not stored.
constexpr auto kConfigValues = kColumns<RingtoneConfigItem_s>.Slice<2>();
// Leaves out id and modify_time; user_id, contact_jid and ring remain, in the order of the
// placeholders.
constexpr auto kContactValues = kColumns<ContactRingtoneItem_s>.Slice<2>();

}  // namespace

bool CQoroRingtoneConfigData::AttachDB(sqlite3* mainDB, sqlite3* /*tempDB*/) {
  configs_.EnsureSchema(
      {.sync = mainDB},
      {.create =
           "      CREATE TABLE qoro_ringtone_config       (user_id text PRIMARY KEY, modify_time INTEGER, volume REAL, waiting_volume REAL, meeting_ring TEXT, phone_ring TEXT,cci_ring TEXT);     "});
  contacts_.EnsureSchema(
      {.sync = mainDB},
      {.create =
           "      CREATE TABLE qoro_ringtone_contacts       (id INTEGER PRIMARY KEY,modify_time INTEGER, user_id TEXT, contact_jid TEXT,ring TEXT);     "});
  return true;
}

void CQoroRingtoneConfigData::DetachDB() {
  configs_.Detach();
  contacts_.Detach();
}

bool CQoroRingtoneConfigData::QueryRingtoneConfig(RingtoneConfigItem_s& config) {
  if (!configs_.IsAttached()) return false;
  // Empties user_id, so that a filled one after the query proves that a row was read. If none was,
  // the caller's record stays without its id.
  const Text userID = std::exchange(config.user_id, {});
  const auto read = [&config](const Row& row) {
    // The types are checked before any field is filled, so a row with a NULL is refused.
    return HasColumnTypes(row,
                          {SQLITE_TEXT, SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_TEXT,
                           SQLITE_TEXT},
                          "[CQoroRingtoneConfigTable::HandleStmt]") &&
           kColumns<RingtoneConfigItem_s>.Read(row, config);
  };
  return configs_.ForEachRow(Sql("SELECT * FROM qoro_ringtone_config WHERE user_id=?;", Sensitive(userID)),
                             read) &&
         !config.user_id.IsEmpty();
}

bool CQoroRingtoneConfigData::UpdateRingtoneConfig(const RingtoneConfigItem_s& config) {
  // user_id is the primary key, so an existing row is replaced whole and `config` must carry all
  // values.
  return configs_.Run(Sql(
      "insert or replace into qoro_ringtone_config (user_id,modify_time, volume, waiting_volume, meeting_ring, phone_ring, cci_ring) VALUES (?,?,?,?,?,?,?);",
      Sensitive(config.user_id), ShiftedNow(), Sensitive(Fields(config, kConfigValues))));
}

bool CQoroRingtoneConfigData::AddContactRingtone(ContactRingtoneItem_s& ringtone) {
  const auto id = contacts_.WriteRow(Sql(
      "INSERT INTO qoro_ringtone_contacts (modify_time, user_id, contact_jid, ring) VALUES (?,?,?,?) RETURNING id;",
      ShiftedNow(), Sensitive(Fields(ringtone, kContactValues))));
  // A failed insert leaves the caller's id as it was.
  ringtone.id = id.value_or(ringtone.id);
  return id.has_value();
}

bool CQoroRingtoneConfigData::UpdateContactRingtone(const ContactRingtoneItem_s& ringtone) {
  // An UPDATE that matches no row is no error in SQL; the missing RETURNING row is what turns an
  // unknown id into false. RemoveContactRingtone works the same way.
  const auto id = contacts_.WriteRow(Sql(
      "UPDATE qoro_ringtone_contacts SET modify_time=?, user_id=?, contact_jid=?, ring=? WHERE id=? RETURNING id;",
      ShiftedNow(), Sensitive(Fields(ringtone, kContactValues)), ringtone.id));
  return id.has_value();
}

bool CQoroRingtoneConfigData::RemoveContactRingtone(int64_t id) {
  return contacts_.WriteRow(Sql("DELETE FROM qoro_ringtone_contacts WHERE id=? RETURNING id;", id))
      .has_value();
}

bool CQoroRingtoneConfigData::QueryContactRingtones(const Text& userID,
                                                    std::vector<ContactRingtoneItem_s>& out) {
  return contacts_.QueryAll(Sql("SELECT * FROM qoro_ringtone_contacts WHERE user_id=?;", Sensitive(userID)),
                            out);
}

}  // namespace qoro_data
