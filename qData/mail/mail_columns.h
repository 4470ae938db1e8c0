/*
 * Maps the mail record types to database rows through kColumns specializations, whose entries
 * stand in column order. An entry is a member pointer, a computed conversion, or Ignored() for a
 * stored column that no member takes. The pairing goes by position, so an entry moved here without
 * the matching change in the table and its queries puts values into the wrong members. Labels are
 * the one converted value: a container in the record, a single text in the row.
 */
#pragma once

#include "qdata/mail/records.h"
#include "storage/sql/columns.h"
#include "storage/text_util.h"

// The stored columns of the mail records. Inserts name their columns in the same order.
namespace qoro_data {

// {"INBOX", "Work"} is stored as "INBOX;Work". Nothing is escaped, so a label must not contain
// ";": "a;b" would come back as the two labels "a" and "b".
inline Text JoinLabels(const auto& labels) { return Join(labels, ";"); }

// Reverses JoinLabels for any container with a positional insert, such as a vector or a set. It
// appends without clearing, so labels already in `out` stay there.
template <class Container>
void SplitLabels(const Text& stored, Container& out) {
  for (Text& label : Split(stored, ";")) {
    // Trimming comes before the empty test, so a piece of blanks alone is dropped too: "INBOX;
    // Work; ;" gives "INBOX" and "Work".
    label.TrimLeft();
    label.TrimRight();
    // Inserting at end() keeps the stored order in a vector; for a set it is only a hint, and a
    // duplicate label collapses into one.
    if (!label.IsEmpty()) out.insert(out.end(), std::move(label));
  }
}

// The first lambda makes the stored text from a record, the second fills the record from it. As a
// template on the record, it gives mails and search results the same label format.
template <class Record>
inline constexpr auto kLabelsColumn =
    Computed<Text>([](const Record& record) { return JoinLabels(record.labels); },
                   [](Record& record, const Text& stored) { SplitLabels(stored, record.labels); });

// Ignored() holds the place of the first stored column; without it msgQid would take that column
// and every later member would be off by one. The 27 given to AtLeast counts all entries, the
// ignored one included, so it changes together with the list.
template <>
inline constexpr auto kColumns<MailItem_s> =
    Columns(Ignored(), &MailItem_s::msgQid, &MailItem_s::threadQid, &MailItem_s::msgId, &MailItem_s::threadId,
            kLabelsColumn<MailItem_s>, &MailItem_s::snippet, &MailItem_s::internalDate, &MailItem_s::mailfrom,
            &MailItem_s::historyId, &MailItem_s::subject, &MailItem_s::mailReferences, &MailItem_s::mailTo,
            &MailItem_s::cc, &MailItem_s::bcc, &MailItem_s::replyto, &MailItem_s::plainTextData,
            &MailItem_s::messageId, &MailItem_s::inReplyTo, &MailItem_s::lastUpdateT, &MailItem_s::draftId,
            &MailItem_s::hasAttachment, &MailItem_s::atList, &MailItem_s::calendarType,
            &MailItem_s::calendarId, &MailItem_s::manifest, &MailItem_s::extraDataJsonStr)
        .AtLeast(27);

template <>
inline constexpr auto kColumns<MailContentItem_s> =
    Columns(Col(&MailContentItem_s::msgQid).Required(), &MailContentItem_s::content).AtLeast(2);

// Thirteen entries with the ignored first column. msgQid and attachmentId are both Required, as
// the attachment updates in MailDBData find their row by this pair.
template <>
inline constexpr auto kColumns<MailAttachmentItem_s> =
    Columns(Ignored(), Col(&MailAttachmentItem_s::msgQid).Required(),
            Col(&MailAttachmentItem_s::attachmentId).Required(), &MailAttachmentItem_s::cid,
            &MailAttachmentItem_s::filePath, &MailAttachmentItem_s::fileName, &MailAttachmentItem_s::isInline,
            &MailAttachmentItem_s::isDownloadComplete, &MailAttachmentItem_s::attachmentSize,
            &MailAttachmentItem_s::isFromInreplyToMail, &MailAttachmentItem_s::attIndex,
            &MailAttachmentItem_s::encodingType, &MailAttachmentItem_s::extraJsonData)
        .AtLeast(13);

// Only part of a mail, with no ignored first column: a query that fills it has to select these
// four values in this order.
template <>
inline constexpr auto kColumns<MailSearchResultItem_s> = Columns(&MailSearchResultItem_s::msgQid,
                                                                 &MailSearchResultItem_s::threadQid,
                                                                 kLabelsColumn<MailSearchResultItem_s>,
                                                                 &MailSearchResultItem_s::internalDate);

// Starts with labelId, without an ignored column, so the 13 in AtLeast are all members.
template <>
inline constexpr auto kColumns<MailLabelItem_s> =
    Columns(&MailLabelItem_s::labelId, &MailLabelItem_s::labelName, &MailLabelItem_s::labelType,
            &MailLabelItem_s::msgListVisible, &MailLabelItem_s::labelListVisible, &MailLabelItem_s::msgTotal,
            &MailLabelItem_s::msgUnread, &MailLabelItem_s::threadTotal, &MailLabelItem_s::threadUnread,
            &MailLabelItem_s::textColor, &MailLabelItem_s::backgroudColor, &MailLabelItem_s::isLocal,
            &MailLabelItem_s::extraDataJsonStr)
        .AtLeast(13);

// Nothing uses sendType, sendStep and pendingSendType.
template <>
inline constexpr auto kColumns<MailSendItem_s> = Columns(&MailSendItem_s::msgQid, &MailSendItem_s::threadQid,
                                                         &MailSendItem_s::uploadUrl, &MailSendItem_s::draftId,
                                                         &MailSendItem_s::attachmentSaveDir, Ignored(),
                                                         Ignored(), &MailSendItem_s::addAttachmentIds,
                                                         &MailSendItem_s::delAttachmentIds,
                                                         &MailSendItem_s::replyMsgQid,
                                                         &MailSendItem_s::replyMsgHistoryId, Ignored(),
                                                         &MailSendItem_s::extraDataJsonStr)
                                                     .AtLeast(13);

template <>
inline constexpr auto kColumns<MailContactItem_s> = Columns(&MailContactItem_s::emailAddr,
                                                            &MailContactItem_s::updateTime,
                                                            &MailContactItem_s::extraDataJsonStr);

template <>
inline constexpr auto kColumns<MailCalendarEventItem_s> =
    Columns(&MailCalendarEventItem_s::calId, &MailCalendarEventItem_s::calendarEventId,
            &MailCalendarEventItem_s::isMyEvent, &MailCalendarEventItem_s::summary,
            &MailCalendarEventItem_s::description, &MailCalendarEventItem_s::location,
            &MailCalendarEventItem_s::eventUrl, &MailCalendarEventItem_s::startTime,
            &MailCalendarEventItem_s::endTime, &MailCalendarEventItem_s::lastModifyTime,
            &MailCalendarEventItem_s::organizerEmail, &MailCalendarEventItem_s::conference_provider_name,
            &MailCalendarEventItem_s::conference_id, &MailCalendarEventItem_s::attendeesJsonStr,
            &MailCalendarEventItem_s::extraDataJsonStr)
        .AtLeast(15);

// DeleteKeyValue takes a key with its section, so the same key may stand in several sections;
// section is therefore Required like the other two.
template <>
inline constexpr auto kColumns<MailKVItem_s> = Columns(Col(&MailKVItem_s::key).Required(),
                                                       Col(&MailKVItem_s::value).Required(),
                                                       Col(&MailKVItem_s::section).Required());

// Without the row id, as the index has them.
template <>
inline constexpr auto kColumns<MailStickerItem_s> =
    Columns(&MailStickerItem_s::stickerId, &MailStickerItem_s::msgId, &MailStickerItem_s::content,
            &MailStickerItem_s::note, &MailStickerItem_s::sender, &MailStickerItem_s::msgDate,
            &MailStickerItem_s::createTime, &MailStickerItem_s::lastModifyTime, &MailStickerItem_s::isPrivate,
            &MailStickerItem_s::isEncryption);

// Three members and the ignored first column make the 4 of AtLeast.
template <>
inline constexpr auto kColumns<MailTooltipItem_s> = Columns(Ignored(), &MailTooltipItem_s::featureName,
                                                            &MailTooltipItem_s::lastUsedTimestamp,
                                                            &MailTooltipItem_s::useCount)
                                                        .AtLeast(4);

}  // namespace qoro_data
