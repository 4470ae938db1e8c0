#pragma once

#include "phone/tables/phone_table.h"
#include "qdata/phone/calls.h"

namespace qoro_data {

// The attachment ids, joined by ";". An empty piece is an empty id, except at the very end.
struct AttachmentListAccess {
  static Text Get(const qSipVoiceMailItemData& voiceMail);
  static void Read(const Row& row, int column, qSipVoiceMailItemData& voiceMail);
};

template <>
inline constexpr auto kColumns<qSipVoiceMailItemData> = [] {
  using R = qSipVoiceMailItemData;
  return Columns(Col("id", "text primary key", &R::id), Col("create_time", "integer64", &R::create_time),
                 Col("from_user_name", "text", &R::from_user_name),
                 Col("from_phone_number", "text", &R::from_phone_number),
                 Col("is_unread", "integer", Flag(&R::is_unread, Reduced::kBothWays)),
                 Col("attachment_list", "text", Column<AttachmentListAccess>{}),
                 Col("transcript_result", "integer", &R::transcript_result),
                 Col("transcript", "text", &R::transcript),
                 Col("forward_extension_id", "text", &R::forward_extension_id),
                 Col("to_name", "text", &R::to_name),
                 Col("forward_extension_level", "integer", &R::forward_extension_level),
                 Col("spam", "integer default 1", &R::spam), Col("block", "integer default 1", &R::block),
                 Col("delete_time", "integer64", &R::delete_time),
                 Col("is_trashed", "integer default 0", Flag(&R::is_trashed, Reduced::kOnRead)),
                 Col("attest_level", "integer default -1", &R::attest_level),
                 Col("mail_type", "integer", &R::mail_type), Col("from_jid", "text", &R::from_jid),
                 Col("asr_engine_type", "integer default 0", &R::asr_engine_type),
                 Col("share_type", "integer default 0", &R::share_type),
                 Col("shared_by_name", "text", &R::shared_by_name),
                 Col("version", "integer default 1", &R::version),
                 Col("follow_up_type", "integer default 0", &R::follow_up_type),
                 Col("is_fxo_enabled", "integer default 0", Flag(&R::is_fxo_enabled, Reduced::kOnRead)),
                 Col("advanced_encryption", "integer default 0", &R::advanced_encryption),
                 Col("encryption_metadata", "blob", Col(&R::encryption_metadata).AsBlob()),
                 Col("is_from_vip", "integer default 0", Flag(&R::is_from_vip, Reduced::kOnRead)),
                 Col("trans_lang", "text", &R::trans_lang),
                 Col("remote_trans_status", "integer default 0", &R::remote_trans_status),
                 Col("trans_task", "text", &R::trans_task),
                 Col("qcc_transfer_info", "text", &R::qcc_transfer_info),
                 Col("mask_pii_flag", "integer default 0", &R::mask_pii_flag),
                 Col("intents", "text", &R::intents),
                 Col("from_partner_account_id", "text", &R::from_partner_account_id))
      .ByName();
}();

class CSipCallVoiceMailTable final : public RecordTable<qSipVoiceMailItemData> {
 public:
  using RecordTable::RecordTable;

 private:
  Schema Layout() const override;
};

}  // namespace qoro_data
