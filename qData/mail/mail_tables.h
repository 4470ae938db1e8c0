#pragma once

#include <array>

#include "mail/mail_columns.h"
#include "storage/table.h"

namespace qoro_data {

inline constexpr Route kMailRoute{.dbType = DBType::kMail};

// A table of the mail file. It is created when it is missing, and never altered.
class MailStoreTable : public Table {
 public:
  void AttachDB(DBHandles handles);

 protected:
  MailStoreTable(Text name, Schema schema, bool isIndex = false)
      : Table(std::move(name), kMailRoute), schema_(std::move(schema)), isIndex_(isIndex) {}

 private:
  bool Ensure(DBHandles handles);

  Schema schema_;
  // A full-text index of a table, which may hold rows before it: then it could not be made without the
  // tokenizer.
  bool isIndex_;
};

struct MailTable : MailStoreTable {
  MailTable();
};

struct MailContentTable : MailStoreTable {
  MailContentTable();
};

struct MailAttachTable : MailStoreTable {
  MailAttachTable();
};

struct LabelTable : MailStoreTable {
  LabelTable();
};

struct MailKeyValueTable : MailStoreTable {
  MailKeyValueTable();
};

struct MailSendTable : MailStoreTable {
  MailSendTable();
};

struct MailAddrTable : MailStoreTable {
  MailAddrTable();
};

struct MailCalendarTable : MailStoreTable {
  MailCalendarTable();
};

struct MailDelMsgTable : MailStoreTable {
  MailDelMsgTable();
};

struct MailStickerTable : MailStoreTable {
  MailStickerTable();
};

struct MailTooltipTable : MailStoreTable {
  MailTooltipTable();
};

// The two indexes hold only tokens, and triggers keep them in step with their tables. Only the worker
// connection has their tokenizer.

struct MailIndexTable : MailStoreTable {
  MailIndexTable();
  static SQLExecParam SearchIndex(const MailSearchParam_s& search);
};

struct MailStickerIndexTable : MailStoreTable {
  MailStickerIndexTable();
  static SQLExecParam SearchIndex(const MailStickerSearchParam_s& search);
};

struct MailTables {
  // Both in the order of creation.
  std::array<MailStoreTable*, 11> Ordinary() {
    return {&mails,       &labels, &keyValues, &sendItems, &contacts, &contents,
            &attachments, &events, &trimmed,   &stickers,  &tooltips};
  }
  std::array<MailStoreTable*, 2> Indexes() { return {&mailIndex, &stickerIndex}; }

  MailTable mails;
  LabelTable labels;
  MailKeyValueTable keyValues;
  MailSendTable sendItems;
  MailAddrTable contacts;
  MailContentTable contents;
  MailAttachTable attachments;
  MailCalendarTable events;
  MailDelMsgTable trimmed;
  MailStickerTable stickers;
  MailTooltipTable tooltips;
  MailIndexTable mailIndex;
  MailStickerIndexTable stickerIndex;
};

}  // namespace qoro_data
