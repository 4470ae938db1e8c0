#include "account/google_profile_table.h"

#include "storage/text_util.h"

namespace qoro_data {
namespace {

using Profile = GoogleUserProfile_s;

struct ProtectedColumn {
  const char* name;
  int position;
  Text Profile::*field;
};

constexpr ProtectedColumn kProtectedColumns[] = {
    {"id", 1, &Profile::id},
    {"name", 3, &Profile::name},
    {"givenName", 4, &Profile::givenName},
    {"familyName", 5, &Profile::familyName},
    {"picUrl", 6, &Profile::picUrl},
    {"gender", 7, &Profile::gender},
    {"locale", 8, &Profile::locale},
};
constexpr int kVerifiedPosition = 2;
constexpr int kColumnCount = 9;

}  // namespace

void CGoogleUserProfileTable::Init(sqlite3* handle, const Text& name, bool encrypted) {
  Attach(handle, name, encrypted);
  if (!Exists()) CreateTable();
}

bool CGoogleUserProfileTable::CreateTable() {
  return Run(Sql(
      "create table if not exists " + Name() +
      " (email text primary key, id text, verifiedEmail integer,name text, givenName text, familyName text,picUrl text, gender text, locale text)"));
}

std::optional<bool> CGoogleUserProfileTable::QueryProfile(const Text& email, Profile& profile, bool whole) {
  profile = {};
  if (!IsAttached() || email.IsEmpty()) return false;
  // Decrypted once the row is read: the protector may wait for a thread that waits for the handle's turn.
  std::optional<Profile> found;
  int mode = 0;
  const bool read =
      ForEachRow(Sql("select * from " + Name() + " where email=?;", Sensitive(email)), [&](const Row& row) {
        if (row.ColumnCount() < kColumnCount) return false;
        mode = ProtectorMode();
        found.emplace();
        found->email = email;
        found->verifiedEmail = row.GetColumnInt64(kVerifiedPosition) == 1;
        for (const auto& column : kProtectedColumns)
          found.value().*column.field = row.GetColumnText(column.position);
        return true;
      });
  if (!read) return std::nullopt;
  if (!found) return false;
  for (const auto& column : kProtectedColumns) {
    std::optional<Text> text = TryUnprotect(found.value().*column.field, mode, whole);
    if (!text) return std::nullopt;
    found.value().*column.field = *std::move(text);
  }
  profile = *std::move(found);
  return true;
}

bool CGoogleUserProfileTable::SaveProfile(const Profile& profile) {
  const std::optional<SQLExecParams> steps = SaveProfileSteps(profile);
  return steps && RunAll(*steps);
}

std::optional<SQLExecParams> CGoogleUserProfileTable::SaveProfileSteps(const Profile& profile) {
  if (profile.email.IsEmpty() || !HasDataProtector()) return std::nullopt;
  Profile stored;
  const std::optional<bool> found = QueryProfile(profile.email, stored);
  if (!found) return std::nullopt;
  const bool exists = *found;

  // A new row gets every column, an existing one only those that changed.
  SQLExecParam statement;
  std::vector<Text> columns;
  for (const auto& column : kProtectedColumns) {
    if (exists && stored.*column.field == profile.*column.field) continue;
    if (!BindProtected(statement, profile.*column.field)) return std::nullopt;
    columns.emplace_back(column.name);
  }
  if (const int verified = profile.verifiedEmail != 0; !exists || verified != stored.verifiedEmail) {
    BindNext(statement, verified);
    columns.emplace_back("verifiedEmail");
  }
  if (columns.empty()) return SQLExecParams();

  BindNext(statement, Sensitive(profile.email));
  statement.SetSQL(exists ? "update " + Name() + " set " + Join(columns, " = ? , ") + " = ? where email=?;"
                          : "insert into " + Name() + " (" + Join(columns, ",") + ",email) values (" +
                                Placeholders(kColumnCount) + ");");
  SQLExecParams steps;
  steps.push_back(std::move(statement));
  return steps;
}

std::optional<std::vector<std::string>> CGoogleUserProfileTable::StoredProfile(const Text& email) {
  return StoredRows(Sql("select * from " + Name() + " where email=?;", Sensitive(email)));
}

bool CGoogleUserProfileTable::DeleteProfile(const Text& email) { return Run(DeleteProfileStep(email)); }

SQLExecParam CGoogleUserProfileTable::DeleteProfileStep(const Text& email) const {
  return Sql("delete from " + Name() + " where email=?;", Sensitive(email));
}

bool CGoogleUserProfileTable::DeleteAllProfiles() { return Run(Sql("delete from " + Name() + ";")); }

}  // namespace qoro_data
