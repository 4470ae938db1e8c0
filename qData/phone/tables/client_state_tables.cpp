#include "phone/tables/client_state_tables.h"

#include "phone/column_types.h"
#include "storage/shifted_time.h"

namespace qoro_data {

template <>
inline constexpr auto kColumns<qSipCallPbxInfoData> = [] {
  using R = qSipCallPbxInfoData;
  return Columns(Col("mainCompanyNumber", &R::mainCompanyNumber), Col("extension", &R::extension),
                 Col("countryCode", &R::countryCode), Col("areaCode", &R::areaCode),
                 Col("directNumbers", &R::directNumbers), Col("callerIDs", &R::callerIDs),
                 Col("cloudType", &R::cloudType), Col("featureOption", &R::featureOption),
                 Col("sipPhoneIntegration", &R::sipPhoneIntegration), Col("sharedUsers", &R::sharedUsers),
                 Col("sipLines", &R::sipLines),
                 Col("voicemailSharedRelationship", &R::voicemailSharedRelationship),
                 Col("primaryLineid", &R::primaryLineid), Col("extensionId", &R::extensionId),
                 Col("backupSipZone", &R::backupSipZone))
      .ByName();
}();

Schema CSipCallPbxInfoTable::Layout() const {
  return {
      .create =
          "create table cloud_pbx_info (                     id integer primary key autoincrement,                     mainCompanyNumber text,                     extension text,                     countryCode text,                     areaCode text,                     directNumbers text,                     callerIDs text,                     cloudType integer,                     featureOption integer64,                     sipPhoneIntegration text,                     sharedUsers text,                     sipLines text,                     voicemailSharedRelationship text,                     primaryLineid text,                      extensionId text,                      backupSipZone text);",
      .addedColumns = {{"extensionId", "text"}, {"backupSipZone", "text"}}};
}

bool CSipCallPbxInfoTable::QueryPbxInfo(qSipCallPbxInfoData& out) {
  return QueryOne(Sql("select * from cloud_pbx_info limit 1;"), out);
}

bool CSipCallPbxInfoTable::Store(const qSipCallPbxInfoData& info) {
  return Run(Sql(
      "insert or replace into cloud_pbx_info (id,mainCompanyNumber,extension,countryCode,areaCode,directNumbers,callerIDs,cloudType,featureOption,sipPhoneIntegration,sharedUsers,sipLines,voicemailSharedRelationship,primaryLineid,extensionId,backupSipZone) values(1,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);",
      Sensitive(info)));
}

template <>
inline constexpr auto kColumns<PBXFeedbackErrorInfo> = [] {
  using R = PBXFeedbackErrorInfo;
  return Columns(Col("error_type", &R::error_type), Col("error_date", &R::error_date)).ByName();
}();

Schema CSipCallFeedbackErrorTable::Layout() const {
  return {
      .create =
          "create table if not exists feedback_error_table (error_type integer primary key, error_date text);",
      .addedColumns = {{"error_type", "integer default -1"}}};
}

bool CSipCallFeedbackErrorTable::AddFeedbackError(const PBXFeedbackErrorInfo& error) {
  return Run(
      Sql("insert or replace into feedback_error_table (error_type, error_date) values (?, DATE('now'));",
          error.error_type));
}

bool CSipCallFeedbackErrorTable::DeleteFeedbackError(const PBXFeedbackErrorInfo& error) {
  return Run(Sql("delete from feedback_error_table where error_type=?;", error.error_type));
}

bool CSipCallFeedbackErrorTable::QueryFeedbackError(const PBXFeedbackErrorInfo& key,
                                                    PBXFeedbackErrorInfo* out, bool onlyOlderThanThreeDays) {
  const char* const sql =
      onlyOlderThanThreeDays
          ? "select * from feedback_error_table where error_type=? and error_date <= DATE('now', '-3 day');"
          : "select * from feedback_error_table where error_type=?;";
  return out && ForEachRow(Sql(sql, key.error_type),
                           [out](const Row& row) { kColumns<PBXFeedbackErrorInfo>.Read(row, *out); });
}

template <>
inline constexpr auto kColumns<CameraEffectResourceItem> = [] {
  using R = CameraEffectResourceItem;
  return Columns(&R::primary_key, &R::web_id, &R::create_time, &R::update_time, &R::url, &R::name, &R::type,
                 &R::thumbnail_img_url, &R::file_id, &R::file_server_type, &R::local_path);
}();

namespace {

class CPBXCameraEffectResourceTableInterface final : public IPBXCameraEffectResourceTableInterface {
 public:
  explicit CPBXCameraEffectResourceTableInterface(std::weak_ptr<CPBXCameraEffectResourceTable> table)
      : table_(std::move(table)) {}

  void Release() override { delete this; }

  bool Update(CameraEffectResourceItem& resource) override {
    const auto table = table_.lock();
    return table && table->Insert(resource);
  }

  bool DeleteByPrimaryKey(int64_t primaryKey) override {
    const auto table = table_.lock();
    return table && table->DeleteByPrimaryKey(primaryKey);
  }

  bool QueryAll(std::vector<CameraEffectResourceItem>* out) override {
    const auto table = table_.lock();
    return table && out && table->QueryResources(*out);
  }

 private:
  std::weak_ptr<CPBXCameraEffectResourceTable> table_;
};

}  // namespace

Schema CPBXCameraEffectResourceTable::Layout() const {
  return {
      .create =
          "      CREATE TABLE camera_effect_resource       (         primary_key INTEGER PRIMARY KEY,         web_id TEXT,         create_time INTEGER,         update_time INTEGER,         url TEXT,         name TEXT,         type INTEGER,         thumbnail_img_url TEXT,         file_id TEXT,         file_server_type INTEGER,         local_path TEXT       );     "};
}

IPBXCameraEffectResourceTableInterface* CPBXCameraEffectResourceTable::NewHandle() {
  return new CPBXCameraEffectResourceTableInterface(self_);
}

bool CPBXCameraEffectResourceTable::Insert(CameraEffectResourceItem& resource) {
  static constexpr auto kFromUrlOn = kColumns<CameraEffectResourceItem>.Slice<4>();
  const int64_t now = ShiftedNow();
  const std::optional<int64_t> key = WriteRow(Sql(
      "INSERT INTO camera_effect_resource (web_id, create_time, update_time, url, name, type, thumbnail_img_url, file_id, file_server_type, local_path) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING primary_key;",
      resource.web_id, now, now, Sensitive(Fields(resource, kFromUrlOn))));
  if (!key) return false;
  resource.primary_key = *key;
  return true;
}

bool CPBXCameraEffectResourceTable::DeleteByPrimaryKey(int64_t primaryKey) {
  return Run(Sql("DELETE FROM camera_effect_resource WHERE primary_key = ?;", primaryKey));
}

bool CPBXCameraEffectResourceTable::QueryResources(std::vector<CameraEffectResourceItem>& out) {
  return ForEachRow(
      Sql("SELECT primary_key, web_id, create_time, update_time, url, name, type, thumbnail_img_url, file_id, file_server_type, local_path FROM camera_effect_resource;"),
      [&out](const Row& row) {
        return HasColumnTypes(
                   row,
                   {SQLITE_INTEGER, SQLITE_TEXT, SQLITE_INTEGER, SQLITE_INTEGER, SQLITE_TEXT, SQLITE_TEXT,
                    SQLITE_INTEGER, SQLITE_TEXT, SQLITE_TEXT, SQLITE_INTEGER, SQLITE_TEXT},
                   "[CPBXCameraEffectResourceTable::HandleStmt]") &&
               AppendRow(row, out);
      });
}

}  // namespace qoro_data
