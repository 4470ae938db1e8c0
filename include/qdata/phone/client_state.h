#pragma once

#include "qdata/phone/counted_record.h"

namespace qoro_data {

// The user's cloud PBX account, as older clients stored it.
struct qSipCallPbxInfoData : simple_ref_count_t {
  Text mainCompanyNumber;
  Text extension;
  Text countryCode;
  Text areaCode;
  int32_t cloudType = -1;
  int64_t featureOption = 0;
  Text primaryLineid;
  Text directNumbers;
  Text extensionId;
  Text backupSipZone;
  Text callerIDs;
  Text sipPhoneIntegration;
  Text sharedUsers;
  Text sipLines;
  Text voicemailSharedRelationship;

  bool operator==(const qSipCallPbxInfoData&) const = default;
};

struct PBXFeedbackErrorInfo {
  int64_t error_type = 0;
  Text error_date;  // UTC, as in 2024-01-31

  bool operator==(const PBXFeedbackErrorInfo&) const = default;
};

// The store sets both times: the seconds since 1970, less the local offset from UTC.
struct CameraEffectResourceItem {
  int64_t primary_key = 0;
  Text web_id;
  int64_t create_time = 0;
  int64_t update_time = 0;
  Text url;
  Text name;
  int32_t type = 0;
  Text thumbnail_img_url;
  Text file_id;
  int32_t file_server_type = 0;
  Text local_path;

  bool operator==(const CameraEffectResourceItem&) const = default;
};

// The day on which each type of feedback error was last recorded. See ISipCallDataStorage for threads and
// lifetime.
class IPBXFeedbackErrorInfoTable {
 public:
  // Stores today's date, not the record's.
  virtual bool AddFeedbackError(const PBXFeedbackErrorInfo& error) = 0;
  virtual bool DeleteFeedbackError(const PBXFeedbackErrorInfo& error) = 0;
  // True also when no row matched; `out` then stays as it is.
  virtual bool QueryFeedbackError(const PBXFeedbackErrorInfo& key, PBXFeedbackErrorInfo* out,
                                  bool onlyOlderThanThreeDays) = 0;

 protected:
  ~IPBXFeedbackErrorInfoTable() = default;
};

// A handle on the camera-effect resources, which the host owns. It may outlive the phone store, and then
// gives false. See ISipCallDataStorage for threads.
class IPBXCameraEffectResourceTableInterface {
 public:
  // Destroys the handle.
  virtual void Release() = 0;
  // Always adds a row, and sets `primary_key`.
  virtual bool Update(CameraEffectResourceItem& resource) = 0;
  virtual bool DeleteByPrimaryKey(int64_t primaryKey) = 0;
  virtual bool QueryAll(std::vector<CameraEffectResourceItem>* out) = 0;

 protected:
  ~IPBXCameraEffectResourceTableInterface() = default;
};

}  // namespace qoro_data
