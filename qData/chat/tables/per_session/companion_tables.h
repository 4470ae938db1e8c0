#pragma once

#include "chat/tables/per_session/per_session_table.h"
#include "qdata/chat/messages.h"

// The four tables that hold what does not fit a message's row. Each is made from the name of its session's
// message table. Their reads run at once, ensure the table first, and leave `out` alone without a row.
namespace qoro_data {

struct MsgImagePreviewItem_s {
  Text preview;
  Text preview_ext;
  Text messageID;
  Text kms_preview;
  Text kms_preview_ext;
};

struct QappMessageInfoItem_s {
  Text messageId;
  Text qappCurrentUrl;
  Text qappAppId;
  Text extraDataJsonStr;
};

MsgImagePreviewItem_s MakeImagePreviewItem(const MMMessageItem_s& message);
QappMessageInfoItem_s MakeQappMessageInfoItem(const MMMessageItem_s& message);
void SetAppData(MMMessageItem_s& message, QappMessageInfoItem_s item);

// A span's numbers are stored without their sign: -1 is 4294967295 in the keys of stored rows.
template <int32_t MsgExtensionItem_s::*kField>
inline constexpr auto kUnsignedSpanColumn = Computed<uint32_t>(
    [](const MsgExtensionItem_s& span) { return static_cast<uint32_t>(span.*kField); },
    [](MsgExtensionItem_s& span, uint32_t value) { span.*kField = static_cast<int32_t>(value); });

template <>
inline constexpr auto kColumns<MsgExtensionItem_s> =
    Columns(&MsgExtensionItem_s::messageID, kUnsignedSpanColumn<&MsgExtensionItem_s::posStart>,
            kUnsignedSpanColumn<&MsgExtensionItem_s::posEnd>, kUnsignedSpanColumn<&MsgExtensionItem_s::type>,
            kUnsignedSpanColumn<&MsgExtensionItem_s::idx>, Col(&MsgExtensionItem_s::shortcut).Sensitive(),
            Col(&MsgExtensionItem_s::repstr).Sensitive())
        .AtLeast(7);

// Older layouts end after signature, it_Signature or kms_it_iv.
template <>
inline constexpr auto kColumns<MsgE2EPartItem_s> = [] {
  using P = MsgE2EPartItem_s;
  return Columns(&P::messageID, &P::tid, &P::encrypt, &P::iv, &P::key_owner, &P::scsn, &P::signature,
                 &P::it_cm, &P::it_iv, &P::it_Signature, &P::kms_encrypt_type, &P::kms_tid, &P::kms_encrypt,
                 &P::kms_iv, &P::kms_alias, &P::kms_it_cm, &P::kms_it_iv, &P::signature_v2,
                 &P::it_Signature_v2)
      .AtLeast(7);
}();

// For MsgImagePreviewItem_s and for MsgE2EPartItem_s, which has the same fields.
template <class Record>
inline constexpr auto kPreviewColumns = Columns(&Record::messageID, Col(&Record::preview).Sensitive(),
                                                Col(&Record::preview_ext).Sensitive(),
                                                Col(&Record::kms_preview).Sensitive(),
                                                Col(&Record::kms_preview_ext).Sensitive())
                                            .AtLeast(3);

template <>
inline constexpr auto kColumns<MsgImagePreviewItem_s> = kPreviewColumns<MsgImagePreviewItem_s>;

template <>
inline constexpr auto kColumns<QappMessageInfoItem_s> =
    Columns(&QappMessageInfoItem_s::messageId, &QappMessageInfoItem_s::qappAppId,
            Col(&QappMessageInfoItem_s::qappCurrentUrl).Sensitive(),
            Col(&QappMessageInfoItem_s::extraDataJsonStr).Sensitive());

// What a write does when its message already has a row.
enum class OnConflict { kFail, kReplace };

class CMSGMessageExtensionTable : public PerSessionTable {
 public:
  explicit CMSGMessageExtensionTable(const Text& msgTableName, DBHandles handles = {});

  SQLExecParams MakeInsertSQLParams(const Text& messageID,
                                    const std::vector<MsgExtensionItem_s>& spans) const;
  // Appends.
  void QueryByMessageId(const Text& messageID, std::vector<MsgExtensionItem_s>& out);

 private:
  Schema MakeSchema() const override;
};

class CMSGMessageE2EPart : public PerSessionTable {
 public:
  explicit CMSGMessageE2EPart(const Text& msgTableName, DBHandles handles = {});

  // Not valid for a part without its key text.
  SQLExecParam MakeInsertSQLParam(const Text& messageID, const MsgE2EPartItem_s& part,
                                  OnConflict conflict = OnConflict::kFail) const;
  // The preview texts of `out` stay.
  void QueryByMessageId(const Text& messageID, MsgE2EPartItem_s& out);

 private:
  Schema MakeSchema() const override;
};

class CMSGImagePreview : public PerSessionTable {
 public:
  explicit CMSGImagePreview(const Text& msgTableName, DBHandles handles = {});

  // Not valid for an item with neither preview.
  SQLExecParam MakeInsertSQLParam(const MsgImagePreviewItem_s& item,
                                  OnConflict conflict = OnConflict::kFail) const;
  void QueryByMessageId(const Text& messageID, MsgImagePreviewItem_s& out);

 private:
  Schema MakeSchema() const override;
};

class CQappMessageInfoTable : public PerSessionTable {
 public:
  explicit CQappMessageInfoTable(const Text& msgTableName, DBHandles handles = {});

  // Not valid for an item without an app.
  SQLExecParam MakeReplaceSQLParam(const QappMessageInfoItem_s& item) const;
  void QueryByMessageId(const Text& messageID, QappMessageInfoItem_s& out);

 private:
  Schema MakeSchema() const override;
};

}  // namespace qoro_data
