#include "module/stores/key_version_data.h"

#include <set>

#include "platform/log.h"
#include "storage/text_util.h"

namespace qoro_data {
namespace {

// Ends `statement` with a condition on each field of `owner` that is not empty as stored.
SQLExecParam ForOwner(SQLExecParam statement, const LocalDBKeyOwner& owner) {
  Text text = statement.GetSQL();
  const char* joint = " where ";
  const auto filter = [&](const char* condition, const Text& value) {
    if (IsEmptyAsStored(value)) return;
    text += Text(std::exchange(joint, " AND ")) + condition;
    BindNext(statement, Sensitive(value));
  };
  filter("userId = ?", owner.userId);
  filter("moduleId = ?", owner.moduleId);
  filter("mailAccount = ?", owner.mailAccount);
  statement.SetSQL(text + ";");
  return statement;
}

bool IsNamed(const LocalDBKeyOwner& owner) {
  return !IsEmptyAsStored(owner.userId) && !IsEmptyAsStored(owner.moduleId);
}

bool Refuse(const char* line) {
  QLOG(kInfo) << line;
  return false;
}

}  // namespace

CQoroLocalDBEncryptOrDecryptKeyData::CQoroLocalDBEncryptOrDecryptKeyData()
    : SingleTableData(
          "qoro_localDBEncryptOrDecryptKey",
          {
              .create =
                  "create table qoro_localDBEncryptOrDecryptKey (userId text NOT NULL, moduleId text NOT NULL,version text NOT NULL, mailAccount text DEFAULT 'not_mail' NOT NULL, PRIMARY KEY (userId, moduleId, mailAccount));",
          }) {}

bool CQoroLocalDBEncryptOrDecryptKeyData::QueryKeyVersions(const LocalDBKeyOwner& owner, Text& versions) {
  std::set<Text> found;
  const bool read =
      table_.QueryAll(ForOwner(Sql("select version from qoro_localDBEncryptOrDecryptKey"), owner), found);
  for (const Text& version : found) versions += version + ";";
  return read;
}

bool CQoroLocalDBEncryptOrDecryptKeyData::HasVersion(const LocalDBKeyOwner& owner) {
  Text versions;
  QueryKeyVersions(owner, versions);
  return !versions.IsEmpty();
}

bool CQoroLocalDBEncryptOrDecryptKeyData::AddLocalDBEncryptOrDecryptKey(const LocalDBKeyOwner& owner,
                                                                        const Text& version) {
  if (!IsNamed(owner) || IsEmptyAsStored(version)) {
    return Refuse(
        "[CQoroLocalDBEncryptOrDecryptKeyTable::AddLocalDBEncryptOrDecryptKey] userId, moduleId, version should not be empty.");
  }
  if (HasVersion(owner)) {
    return Refuse(
        "[CQoroLocalDBEncryptOrDecryptKeyTable::AddLocalDBEncryptOrDecryptKey] have same data in table.");
  }
  return table_.Run(Sql(
      "insert into qoro_localDBEncryptOrDecryptKey (userId, moduleId, version, mailAccount) values (?,?,?,?);",
      Sensitive(owner.userId), owner.moduleId, version,
      Sensitive(IsEmptyAsStored(owner.mailAccount) ? Text("not_mail") : owner.mailAccount)));
}

bool CQoroLocalDBEncryptOrDecryptKeyData::DeleteLocalDBEncryptOrDecryptKey(const LocalDBKeyOwner& owner) {
  if (!IsNamed(owner)) {
    return Refuse(
        "[CQoroLocalDBEncryptOrDecryptKeyTable::DeleteLocalDBEncryptOrDecryptKey] userId, moduleId should not be empty.");
  }
  if (!HasVersion(owner)) {
    return Refuse(
        "[CQoroLocalDBEncryptOrDecryptKeyTable::DeleteLocalDBEncryptOrDecryptKey] have no data in table.");
  }
  return table_.Run(ForOwner(Sql("delete from qoro_localDBEncryptOrDecryptKey"), owner));
}

bool CQoroLocalDBEncryptOrDecryptKeyData::UpdateLocalDBEncryptOrDecryptKey(const LocalDBKeyOwner& owner,
                                                                           const Text& version) {
  if (!IsNamed(owner) || IsEmptyAsStored(version)) {
    return Refuse(
        "[CQoroLocalDBEncryptOrDecryptKeyTable::UpdateLocalDBEncryptOrDecryptKey] userId, moduleId, version should not be empty.");
  }
  if (!HasVersion(owner)) {
    return Refuse(
        "[CQoroLocalDBEncryptOrDecryptKeyTable::UpdateLocalDBEncryptOrDecryptKey] have no relevant data in table.");
  }
  return table_.Run(ForOwner(Sql("update qoro_localDBEncryptOrDecryptKey set version = ?", version), owner));
}

bool CQoroLocalDBEncryptOrDecryptKeyData::DeleteAllKeyVersions() {
  return table_.Run(Sql("delete from qoro_localDBEncryptOrDecryptKey;"));
}

}  // namespace qoro_data
