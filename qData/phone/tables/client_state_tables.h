#pragma once

#include <memory>

#include "phone/tables/phone_table.h"
#include "qdata/phone/client_state.h"

namespace qoro_data {

// Has one row at most, which only an upgrade writes.
class CSipCallPbxInfoTable final : public PhoneTable {
 public:
  explicit CSipCallPbxInfoTable(ConnectionSlot connection) : PhoneTable(connection, "cloud_pbx_info") {}

  bool QueryPbxInfo(qSipCallPbxInfoData& out);
  bool Store(const qSipCallPbxInfoData& info);

 private:
  Schema Layout() const override;
};

class CSipCallFeedbackErrorTable final : public PhoneTable, public IPBXFeedbackErrorInfoTable {
 public:
  explicit CSipCallFeedbackErrorTable(ConnectionSlot connection)
      : PhoneTable(connection, "feedback_error_table") {}

  bool AddFeedbackError(const PBXFeedbackErrorInfo& error) override;
  bool DeleteFeedbackError(const PBXFeedbackErrorInfo& error) override;
  bool QueryFeedbackError(const PBXFeedbackErrorInfo& key, PBXFeedbackErrorInfo* out,
                          bool onlyOlderThanThreeDays) override;

 private:
  Schema Layout() const override;
};

class CPBXCameraEffectResourceTable final : public PhoneTable {
 public:
  explicit CPBXCameraEffectResourceTable(ConnectionSlot connection)
      : PhoneTable(connection, "camera_effect_resource") {}

  // The caller releases the handle, which may outlive the table.
  IPBXCameraEffectResourceTableInterface* NewHandle();

  bool Insert(CameraEffectResourceItem& resource);
  bool DeleteByPrimaryKey(int64_t primaryKey);
  bool QueryResources(std::vector<CameraEffectResourceItem>& out);

 private:
  Schema Layout() const override;

  // Owns nothing. The handles learn of the table's end through their weak pointers to it.
  std::shared_ptr<CPBXCameraEffectResourceTable> self_{this, [](auto*) {}};
};

}  // namespace qoro_data
