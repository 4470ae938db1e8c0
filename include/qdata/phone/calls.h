#pragma once

#include "qdata/phone/counted_record.h"

namespace qoro_data {

// A call of the call log.
struct qSipCallHistoryItemDataNew : simple_ref_count_t {
  Text id;
  Text callId;
  int32_t callType = 0;
  int32_t connectType = 0;
  int64_t startTime = 0;
  int64_t duration = 0;
  int32_t direction = 0;
  int32_t event = 0;
  int32_t result = 0;
  Text personFrom;
  Text personTo;
  Text personOperator;
  Text recId;
  int32_t recType = 0;
  Text vmId;
  int32_t spam = 0;
  int64_t delTime = 0;
  int32_t attest = 0;
  int32_t e2e = 0;
  int32_t resultReason = 0;
  int64_t fxo = 0;
  int64_t policies = 0;
  int64_t createTime = 0;
  int32_t version = 0;
  Text d911Ex;
  Text qccTransferInfo;
  Text callSummary;
  int32_t isTrash = 0;

  bool operator==(const qSipCallHistoryItemDataNew&) const = default;
};

// A call of the call history, the older of the two call lists. Its flags read back as 0 or 1.
struct qSipCallHistoryItemData : simple_ref_count_t {
  Text id;
  int64_t create_time = 0;
  uint32_t call_duration = 0;
  uint32_t call_result = 0;
  int32_t is_inbound = 0;
  Text from_user_name;
  Text from_phone_number;
  Text from_did_number;
  Text to_user_name;
  Text to_phone_number;
  Text to_did_number;
  Text recording_id;
  Text from_extension_id;
  Text to_extension_id;
  Text line_id;
  Text call_id;
  Text intercept_extension_id;
  Text intercept_phone_number;
  Text intercept_name;
  Text intercept_location;
  Text owner_extension_id;
  Text owner_name;
  Text owner_location;
  Text owner_phone_number;
  Text owner_did_number;
  uint32_t call_type = 0;
  uint32_t from_level = 0;
  uint32_t to_level = 0;
  uint32_t intercept_level = 0;
  uint32_t owner_level = 0;
  Text recordingex_id;
  Text emergency_info;
  int32_t spam = 0;
  int32_t block = 0;
  int32_t version = 0;
  Text from_location;
  Text to_location;
  int64_t deleted_time = 0;
  int32_t is_trashed = 0;
  int32_t attest_level = 0;
  uint32_t e2e_encrypted = 0;
  Text to_jid;
  Text from_jid;
  Text reason_for_result;
  int32_t has_did_number = 0;
  int32_t is_fxo_enabled = 0;
  Text qcc_transfer_info;
  Text call_summary_id;

  bool operator==(const qSipCallHistoryItemData&) const = default;
};

// A voicemail. Its flags read back as 0 or 1.
struct qSipVoiceMailItemData : simple_ref_count_t {
  Text id;
  int64_t create_time = 0;
  int64_t delete_time = 0;
  Text from_user_name;
  Text from_phone_number;
  Text to_name;
  int32_t is_unread = 0;
  std::vector<Text> attachment_ids;  // stored joined by semicolons, so an id must hold none
  Text transcript;
  uint32_t transcript_result = 0;
  uint32_t asr_engine_type = 0;
  Text forward_extension_id;
  int32_t forward_extension_level = 0;
  int32_t spam = 0;
  int32_t block = 0;
  int32_t is_trashed = 0;
  int32_t attest_level = 0;
  int32_t mail_type = 0;
  Text from_jid;
  int32_t share_type = 0;
  Text shared_by_name;
  uint32_t version = 0;
  int32_t follow_up_type = 0;
  int32_t is_fxo_enabled = 0;
  int32_t advanced_encryption = 0;
  Text encryption_metadata;  // any bytes, also zero ones
  int32_t is_from_vip = 0;
  Text trans_lang;
  uint32_t remote_trans_status = 0;
  Text trans_task;
  Text qcc_transfer_info;
  Text intents;
  int32_t mask_pii_flag = 0;
  Text from_partner_account_id;

  bool operator==(const qSipVoiceMailItemData&) const = default;
};

// A label that the user can select for calls. Its flag reads back as 0 or 1.
struct qSipIntentItemData : simple_ref_count_t {
  Text id;
  Text name;
  Text description;
  int32_t is_select = 0;

  bool operator==(const qSipIntentItemData&) const = default;
};

struct CallSummaryItem {
  Text summary_id;
  Text summary_text;
  Text detailed_summary_text;
  Text next_step_text;
  int32_t thumb_up = 0;
  int64_t last_modify_time = 0;
  int32_t edited = 0;
  Text shared_recipient;

  bool operator==(const CallSummaryItem&) const = default;
};

// A range of call history that the host has fetched. Category, option, start and end make its key.
struct PBXTimeBlockItem {
  Text channel;
  Text category;
  int64_t type = 0;
  int64_t start = 0;
  int64_t end = 0;
  int64_t option = 0;

  bool operator==(const PBXTimeBlockItem&) const = default;
};

// The time blocks. See ISipCallDataStorage for threads and lifetime.
class IPBXTimeBlockTable {
 public:
  virtual bool QueryTimeBlocksByCategory(const Text& category, std::vector<PBXTimeBlockItem>* out) = 0;
  // False for an empty category, and when a block with that key is stored.
  virtual bool AddTimeBlock(const PBXTimeBlockItem& block) = 0;
  // Deletes the blocks with that category, start and end, whatever their other fields.
  virtual bool DeleteTimeBlock(const PBXTimeBlockItem& block) = 0;
  // Latest start first.
  virtual bool QueryTimeBlocks(const Text& channel, int64_t type, std::vector<PBXTimeBlockItem>* out) = 0;
  virtual bool DeleteAllTimeBlocks() = 0;
  virtual bool DeleteTimeBlocksByChannel(const Text& channel) = 0;
  // Drops the table and creates it again, empty.
  virtual bool RecreateTable() = 0;

 protected:
  ~IPBXTimeBlockTable() = default;
};

}  // namespace qoro_data
