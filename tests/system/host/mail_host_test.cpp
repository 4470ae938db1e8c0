// The mail store driven as a host may drive it. QDATA_HOST_CASES sets the number of cases, QDATA_HOST_SEED
// the seed; a failure prints its shrunk sequence and the "reproduce" value that runs it again.
//
// What it draws of the calls that write, remove, move or search, with faults, kills, restarts, another
// thread and another process's lock among them:
// - mails: AddMails, also in large batches, UpdateMail, UpdateMailLabels, UpdateMailLabelsAndHistory,
//   DeleteMails and AddAttachments (of one or two attachments), read back through AsyncGetMessages (by
//   qids and by msgIds), AsyncGetMailsByThreads, AsyncGetThreadsByMsgIds, GetMailsByThreadQid(s), the bodies,
//   plain texts and attachments, posted and at once; AsyncGetMailCount and AsyncGetExpiredMessages, with the
//   large batches' mails, for times at the mails' dates and past them;
// - attachments: UpdateAttachmentDownloadStatus with no path, a file's of 0 or 5 bytes and a missing one's,
//   UpdateAttachmentExtraJson, and ReplaceAttachmentId to the same id, a free one and one the mail has, on
//   ids stored, missing and empty;
// - SearchMailIndex for each text's marker, for all of its matches and then with a limit below them and
//   time bounds, their order, bounds and what each hit shows checked;
// - labels: AddLabels, UpdateLabels and DeleteLabels;
// - settings and outgoing mails, sent at once: SetKeyValue, DeleteKeyValue, AddSendItems and
//   DeleteSendItems, found by the reads at once once the worker has run them;
// - calendar events: AddCalendarEvent, read posted and at once;
// - recent contacts: AddRecentContacts, with equal times among them, and AsyncSearchRecentContacts with
//   texts that hold its wildcards, its order and its bound checked;
// - stickers: AddStickers, UpdateSticker (private or not), DeleteSticker, DeleteStickers and
//   DeleteStickersByMsgIds, with empty lists, and SearchStickers with the private ones, then without them
//   by each field and order, with a time bound, its order checked;
// - tooltips: AddOrIncrementTooltip, read one by one and all together;
// - DeleteAllTrimmedMessages, which finds none: no call adds a trimmed mail, so the store holds one only in
//   a file of an older version, which no host can make;
// - Init, Reset, the heart beat and IsDbPassphraseCorrect with the right and a wrong passphrase; Init with a
//   wrong passphrase, which deletes the file, and the right one after it, before any fault is drawn (after
//   one the file may be one whose check cannot tell, which Init keeps).
// - a mail's other fields: UpdateMailDraftIds, UpdateMailHistoryIds and UpdateMailExtraData, of none, one or
//   several mails, UpdateMailCalendarInfo and UpdateMailDraftIdAndDate, by qids stored, missing, empty and
//   with bytes past a zero byte, with texts empty, long, of every script and cut by a zero byte, types and
//   dates at the edges of their numbers; each field read back by every read of mails, AddMails and
//   UpdateMail setting or keeping it as the header says, a date moved in the searches' order and bounds and
//   the expired threads;
// - two threads of the host, each with its own calls of those that a fault may strike but a restart, which
//   take the store in a drawn order of turns, one thread at a time as the header asks, a fault striking one
//   of the turns at times, and another process reading the mail file or holding its write lock beside them
//   at times; each hears its own posted answers.
// It leaves out none of the calls that write, remove, move or search.
#include <array>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "mail/mail_fixture.h"
#include "platform/log.h"
#include "storage/runner/runner.h"
#include "system/host/host_support.h"
#include "system/other_process.h"

namespace qoro_data::test {
namespace {

// Hostile ids among them, as a peer may send.
const std::vector<Text> kMailQids = {"q0", "q'1", "q2; drop table qoro_mail"};
// The qids that the updates of a mail's fields name: the pool's, one that no mail has, an empty one, and one
// that is compared as the pool's before its zero byte.
const std::vector<Text> kUpdatedQids = {"q0", "q'1", "q2; drop table qoro_mail",
                                        "q9", "",    Text(std::string("q'1\0q0", 6))};
const std::vector<Text> kAttachmentIDs = {"a", "b'", ""};
const std::vector<Text> kMailSettingKeys = {"k0", "k'1"};
const std::vector<Text> kSections = {"s1", "s2"};
const std::vector<Text> kLabels = {"INBOX", "SENT", "标签"};
const std::vector<Text> kLabelIDs = {"L0", "L'1"};
const std::vector<Text> kStickerIDs = {"st0", "st'1"};
const std::vector<Text> kFeatures = {"f0", "f'1"};
const std::vector<Text> kEventIDs = {"cal0", "cal'1"};
// Of which a search's text, with its wildcards, may hold any part.
const std::vector<Text> kContactAddresses = {"ann@example.com", "Bo'b@Example.com", "c%d_e@example.com"};
const std::vector<Text> kContactSearches = {"", "example", "ANN", "%", "_e@", "'", "c%d", "nobody"};
// A large batch: calls of AddMails, of so many mails each, that take the worker several parts of its time.
constexpr int kShortestBatch = 30;
constexpr int kMailsInACall = 10;

// Some of the labels, in their order.
std::vector<Text> DrawLabels() {
  std::vector<Text> drawn;
  for (const Text& label : kLabels)
    if (*rc::gen::arbitrary<bool>()) drawn.push_back(label);
  return drawn;
}

// A record as the promises hold it: its parts, each as the store keeps it, one after the other.
constexpr char kPartEnd = '\x1f';
Text Record(const std::vector<Text>& parts) {
  std::string joined;
  for (const Text& part : parts) joined += AsStored(part).str() + kPartEnd;
  return Text(joined);
}
std::vector<Text> Parts(const Text& record) {
  std::vector<Text> parts;
  const std::string whole = record.str();
  for (size_t at = 0, end; (end = whole.find(kPartEnd, at)) != std::string::npos; at = end + 1)
    parts.emplace_back(whole.substr(at, end - at));
  return parts;
}

Text Joined(const std::vector<Text>& labels) {
  Text joined;
  for (const Text& label : labels) joined += (joined.IsEmpty() ? "" : ";") + label;
  return joined;
}

// What of a mail the commands write and the reads check.
Text MailRecord(const MailItem_s& mail) {
  return Record({mail.threadQid, Dvn::Int64ToString(mail.internalDate), Joined(mail.labels), mail.subject,
                 mail.plainTextData, mail.snippet, mail.mailfrom, mail.historyId, mail.draftId,
                 Dvn::Int64ToString(mail.calendarType), mail.calendarId, mail.extraDataJsonStr});
}
enum MailPart {
  kThread,
  kDate,
  kLabelsPart,
  kSubject,
  kPlainText,
  kSnippet,
  kFrom,
  kHistory,
  kDraft,
  kCalendarType,
  kCalendarId,
  kExtraData
};
// UpdateMail keeps these of the stored mail and replaces the others.
constexpr MailPart kKeptByUpdateMail[] = {kThread, kLabelsPart, kDraft, kCalendarType, kCalendarId};

// A text of a field that no search looks in: as GenText makes it, empty, one that a zero byte ends at once,
// or one of some 70 kB.
rc::Gen<Text> GenField(int serial) {
  return rc::gen::weightedOneOf<Text>(
      {{3, GenText(serial)},
       {1, rc::gen::just(Text())},
       {1, rc::gen::map(GenText(serial),
                        [](const Text& text) { return Text(std::string(1, '\0') + text.str()); })},
       {1, rc::gen::map(GenText(serial), [](const Text& text) {
          std::string longer = text.str();
          while (longer.size() < 70'000) longer += " 中文字 Привет lunch";
          return Text(longer);
        })}});
}
// Dates at the edges of their numbers, and among the other mails'.
rc::Gen<int64_t> GenDate() {
  return rc::gen::weightedOneOf<int64_t>({{1, rc::gen::element<int64_t>(INT64_MIN, -1, 0, 1000, INT64_MAX)},
                                          {2, rc::gen::inRange<int64_t>(1, 1000)}});
}

// What of an attachment the writes change and the reads check.
Text AttachmentRecord(const MailAttachmentItem_s& attachment) {
  return Record({attachment.fileName, attachment.filePath, Dvn::Int64ToString(attachment.isDownloadComplete),
                 Dvn::Int64ToString(attachment.attachmentSize), attachment.extraJsonData,
                 attachment.attIndex});
}
enum AttachmentPart { kFileName, kFilePath, kDownloaded, kSize, kExtraJson, kAttIndex };

Text StickerRecord(const MailStickerItem_s& sticker) {
  return Record({sticker.msgId, sticker.content, sticker.note, Dvn::IntToString(sticker.isPrivate),
                 Dvn::Int64ToString(sticker.createTime), Dvn::Int64ToString(sticker.lastModifyTime)});
}
enum StickerPart { kMsgIdPart, kContentPart, kNotePart, kPrivate, kCreated, kModified };

MailItem_s MakeHostMail(const Text& qid, const Text& thread, int64_t date, std::vector<Text> labels,
                        const Text& subject, const Text& text, const Text& snippet) {
  MailItem_s mail = MakeMail("", "", date, text);
  mail.msgQid = qid;
  // One msgId is kept once: each mail has its own.
  mail.msgId = "m" + qid;
  mail.threadQid = thread;
  mail.threadId = "t" + thread;
  mail.labels = std::move(labels);
  mail.subject = subject;
  mail.snippet = snippet;
  mail.mailfrom = "Ada <ada@example.com>";
  return mail;
}

// Quoted, with its length where that cuts it.
std::string QuotedField(const Text& text) {
  return Quoted(text) + (text.GetLength() > 40 ? " (" + std::to_string(text.GetLength()) + " bytes)" : "");
}

std::string Shown(const MailItem_s& mail) {
  return "{" + Quoted(mail.msgQid) + ", " + Quoted(mail.threadQid) + ", " +
         std::to_string(mail.internalDate) + ", " + Quoted(Joined(mail.labels)) + ", " +
         Quoted(mail.subject) + ", " + Quoted(mail.plainTextData) + ", " + Quoted(mail.snippet) +
         "; history " + QuotedField(mail.historyId) + ", draft " + QuotedField(mail.draftId) + ", calendar " +
         std::to_string(mail.calendarType) + " " + QuotedField(mail.calendarId) + ", extra " +
         QuotedField(mail.extraDataJsonStr) + "}";
}

// What a search may draw beyond its text: its bounds, and those of the search of stickers.
struct SearchBounds {
  int32_t limit = 100;
  int64_t startTime = MailSearchParam_s::kNoStartTime;
  int64_t endTime = INT64_MAX;
  int32_t stickerField = MailStickerSearchParam_s::kAnyText;
  int32_t stickerOrder = MailStickerSearchParam_s::kByCreateTime;
  int64_t stickersBefore = INT64_MAX;
};

// A host of one mail account in a module, with what each answer promised.
class MailHost : public PropertyHost<ModuleTest> {
 public:
  using AttachmentKey = std::pair<Text, Text>;

  MailHost() {
    logging::SetMinLogLevel(logging::kError);
    Stop();
    FaultInjector::Install();
    RC_ASSERT(StartModuleAsHost());
  }

  // The store, each call of it watched.
  BoundedCall<IMailData> mail(const std::source_location& where = std::source_location::current()) {
    return Bounded(client().GetMailData(), where);
  }

  // Writes. Each is queued: true says only that it was accepted.

  void AddMail(const MailItem_s& added, const Text& body, const Text& attachment) {
    Contents bodies;
    if (!body.IsEmpty()) bodies.push_back({added.msgQid, body});
    Attachments attachments;
    if (!attachment.IsEmpty()) attachments.push_back(Attachment(added.msgQid, kAttachmentIDs[0], attachment));
    if (!mail()->AddMails({added}, bodies, attachments)) return Refused("AddMails " + Quoted(added.msgQid));
    mails_.Queued(added.msgQid, Write::kSet, MailRecord(added));
    Mark({added.subject, added.plainTextData, added.snippet, added.historyId, added.draftId, added.calendarId,
          added.extraDataJsonStr});
    if (!body.IsEmpty()) bodies_.Queued(added.msgQid, Write::kSet, AsStored(body));
    if (!attachment.IsEmpty())
      attachments_.Queued({added.msgQid, kAttachmentIDs[0]}, Write::kSet, AttachmentRecord(attachments[0]));
    Mark({body, attachment});
  }

  void UpdateMail(const MailItem_s& changed, const Text& body, const Text& attachment) {
    Attachments attachments;
    if (!attachment.IsEmpty())
      attachments.push_back(Attachment(changed.msgQid, kAttachmentIDs[1], attachment));
    if (!mail()->UpdateMail(changed, body, attachments))
      return Refused("UpdateMail " + Quoted(changed.msgQid));
    const Text record = MailRecord(changed);
    mails_.Queued(changed.msgQid, [record](const auto& stored) -> std::optional<Text> {
      if (!stored) return std::nullopt;
      std::vector<Text> parts = Parts(record);
      const std::vector<Text> before = Parts(*stored);
      for (const MailPart kept : kKeptByUpdateMail) parts[kept] = before[kept];
      return Record(parts);
    });
    // The body and the attachments are replaced whether or not the mail is there.
    bodies_.Queued(changed.msgQid, Write::kSet, AsStored(body));
    for (const Text& id : kAttachmentIDs) attachments_.Queued({changed.msgQid, id}, Write::kErase);
    if (!attachment.IsEmpty())
      attachments_.Queued({changed.msgQid, kAttachmentIDs[1]}, Write::kSet, AttachmentRecord(attachments[0]));
    Mark({changed.subject, changed.plainTextData, changed.snippet, body, attachment, changed.historyId,
          changed.extraDataJsonStr});
  }

  // With its history, or alone.
  void UpdateLabels(const Text& qid, const std::set<Text>& labels, bool withHistory) {
    const bool updated =
        withHistory
            ? mail()->UpdateMailLabelsAndHistory({{.labels = labels, .msgQid = qid, .historyId = "h" + qid}})
            : mail()->UpdateMailLabels({{qid, labels}});
    if (!updated)
      return Refused((withHistory ? "UpdateMailLabelsAndHistory " : "UpdateMailLabels ") + Quoted(qid));
    std::map<MailPart, Text> changed = {{kLabelsPart, Joined({labels.begin(), labels.end()})}};
    if (withHistory) changed[kHistory] = "h" + qid;
    ChangeMail(qid, changed);
  }

  // The drafts', histories' or extra data's texts of the mails that `values` names. An empty list gives
  // false. The list's qids are different as they are compared, so that their order does not count.
  void UpdateMailTexts(MailPart part, const std::vector<std::pair<Text, Text>>& values) {
    const char* call = part == kDraft     ? "UpdateMailDraftIds"
                       : part == kHistory ? "UpdateMailHistoryIds"
                                          : "UpdateMailExtraData";
    const std::map<Text, Text> byQid(values.begin(), values.end());
    const bool updated = part == kDraft     ? mail()->UpdateMailDraftIds(byQid)
                         : part == kHistory ? mail()->UpdateMailHistoryIds(byQid)
                                            : mail()->UpdateMailExtraData({values.begin(), values.end()});
    if (values.empty()) {
      if (updated) RC_FAIL(std::string(call) + " of none gave true");
      return;
    }
    if (!updated) return Refused(call);
    for (const auto& [qid, value] : values) {
      ChangeMail(qid, {{part, value}});
      Mark({AsStored(value)});
    }
  }

  // False for an empty qid.
  void UpdateMailCalendarInfo(const Text& qid, int32_t type, const Text& calendarId) {
    const bool updated = mail()->UpdateMailCalendarInfo(qid, type, calendarId);
    if (qid.IsEmpty()) {
      if (updated) RC_FAIL("UpdateMailCalendarInfo of an empty qid gave true");
      return;
    }
    if (!updated) return Refused("UpdateMailCalendarInfo " + Quoted(qid));
    ChangeMail(qid,
               {{kCalendarType, Dvn::Int64ToString(static_cast<uint32_t>(type))}, {kCalendarId, calendarId}});
    Mark({AsStored(calendarId)});
  }

  void UpdateMailDraftIdAndDate(const Text& qid, const Text& draftId, int64_t date) {
    if (!mail()->UpdateMailDraftIdAndDate(qid, draftId, date))
      return Refused("UpdateMailDraftIdAndDate " + Quoted(qid));
    ChangeMail(qid, {{kDraft, draftId}, {kDate, Dvn::Int64ToString(date)}});
    Mark({AsStored(draftId)});
  }

  void DeleteMails(const Texts& qids) {
    if (!mail()->DeleteMails(qids)) return Refused("DeleteMails");
    for (const Text& qid : qids) {
      mails_.Queued(qid, Write::kErase);
      bodies_.Queued(qid, Write::kErase);
      for (const Text& id : kAttachmentIDs) attachments_.Queued({qid, id}, Write::kErase);
    }
  }

  // A key is kept once: setting it in another section moves it there.
  void SetKeyValue(const Text& key, const Text& value, const Text& section) {
    if (!mail()->SetKeyValue(key, value, section)) return Refused("SetKeyValue " + Quoted(key));
    settings_.Queued(key, Write::kSet, Record({section, value}));
    Mark({value});
  }

  void DeleteKeyValue(const Text& key, const Text& section) {
    if (!mail()->DeleteKeyValue(key, section)) return Refused("DeleteKeyValue " + Quoted(key));
    settings_.Queued(key, [section](const auto& stored) -> std::optional<Text> {
      if (stored && Parts(*stored)[0] == section) return std::nullopt;
      return stored;
    });
  }

  void AddSendItem(const Text& qid, const Text& url) {
    if (!mail()->AddSendItems({{.msgQid = qid, .uploadUrl = url, .draftId = "d" + qid}}))
      return Refused("AddSendItems " + Quoted(qid));
    sends_.Queued(qid, Write::kSet, AsStored(url));
    Mark({url});
  }

  void DeleteSendItems(const Texts& qids) {
    if (!mail()->DeleteSendItems(qids)) return Refused("DeleteSendItems");
    for (const Text& qid : qids) sends_.Queued(qid, Write::kErase);
  }

  // UpdateLabels is the same as AddLabels.
  void AddLabel(const Text& id, const Text& name, bool update) {
    const std::vector<MailLabelItem_s> labels = {{.labelId = id, .labelName = name}};
    if (!(update ? mail()->UpdateLabels(labels) : mail()->AddLabels(labels)))
      return Refused((update ? "UpdateLabels " : "AddLabels ") + Quoted(id));
    labels_.Queued(id, Write::kSet, AsStored(name));
    Mark({name});
  }

  void DeleteLabels(const Texts& ids) {
    if (!mail()->DeleteLabels(ids)) return Refused("DeleteLabels");
    for (const Text& id : ids) labels_.Queued(id, Write::kErase);
  }

  // A sticker on a mail of the pool, by its msgId.
  void AddSticker(const Text& id, const Text& qid, const Text& content, const Text& note, bool isPrivate) {
    const MailStickerItem_s sticker{.isPrivate = isPrivate,
                                    .createTime = ++time_,
                                    .lastModifyTime = time_,
                                    .stickerId = id,
                                    .msgId = "m" + qid,
                                    .content = content,
                                    .note = note};
    if (!mail()->AddStickers({sticker})) return Refused("AddStickers " + Quoted(id));
    stickers_.Queued(id, Write::kSet, StickerRecord(sticker));
    Mark({content, note});
  }

  // Its note, its time and whether it is private; at once, behind the queued writes.
  void UpdateSticker(const Text& id, const Text& note, bool isPrivate) {
    const MailStickerItem_s sticker{
        .isPrivate = isPrivate, .lastModifyTime = ++time_, .stickerId = id, .note = note};
    if (!mail()->UpdateSticker(sticker)) return Refused("UpdateSticker " + Quoted(id));
    stickers_.Queued(id, [sticker](const auto& stored) -> std::optional<Text> {
      if (!stored) return std::nullopt;
      std::vector<Text> parts = Parts(*stored);
      parts[kNotePart] = sticker.note;
      parts[kPrivate] = Dvn::IntToString(sticker.isPrivate);
      parts[kModified] = Dvn::Int64ToString(sticker.lastModifyTime);
      return Record(parts);
    });
    Mark({note});
  }

  void DeleteSticker(const Text& id) {
    if (!mail()->DeleteSticker(id)) return Refused("DeleteSticker " + Quoted(id));
    stickers_.Queued(id, Write::kErase);
  }

  // True for an empty list.
  void DeleteStickers(const Texts& ids) {
    if (!mail()->DeleteStickers(ids)) return Refused("DeleteStickers");
    for (const Text& id : ids) stickers_.Queued(id, Write::kErase);
  }

  // The stickers of these mails, by their msgIds.
  void DeleteStickersOfMails(const Texts& qids) {
    Texts msgIds;
    for (const Text& qid : qids) msgIds.push_back("m" + qid);
    if (!mail()->DeleteStickersByMsgIds(msgIds)) return Refused("DeleteStickersByMsgIds");
    const std::set<Text> gone(msgIds.begin(), msgIds.end());
    for (const Text& id : kStickerIDs) {
      stickers_.Queued(id, [gone](const auto& stored) -> std::optional<Text> {
        if (stored && gone.contains(Parts(*stored)[kMsgIdPart])) return std::nullopt;
        return stored;
      });
    }
  }

  // Each mail that the list names loses the attachments that it had, whether or not the mail is stored.
  // A second one has the same name.
  void AddAttachment(const Text& qid, const Text& id, const Text& name, const std::optional<Text>& second) {
    Attachments added = {Attachment(qid, id, name)};
    if (second) added.push_back(Attachment(qid, *second, name));
    if (!mail()->AddAttachments(added)) return Refused("AddAttachments " + Quoted(qid));
    for (const Text& other : kAttachmentIDs) attachments_.Queued({qid, other}, Write::kErase);
    for (const MailAttachmentItem_s& attachment : added)
      attachments_.Queued({qid, attachment.attachmentId}, Write::kSet, AttachmentRecord(attachment));
    Mark({name});
  }

  // With no path, one of a file of the host's, or one of a file that is missing: the size that the file
  // has as the call is made, 0 for a missing one, replaces the stored one.
  void DownloadAttachment(const Text& qid, const Text& id, int path, bool complete) {
    const Text filePath = path == 0 ? Text() : DownloadPath(path);
    if (!mail()->UpdateAttachmentDownloadStatus(qid, id, filePath, complete))
      return Refused("UpdateAttachmentDownloadStatus " + Quoted(qid));
    const std::optional<int64_t> size =
        filePath.IsEmpty() ? std::nullopt : std::optional<int64_t>(kDownloadSizes[path]);
    attachments_.Queued({qid, id}, [filePath, complete, size](const auto& stored) -> std::optional<Text> {
      if (!stored) return std::nullopt;
      std::vector<Text> parts = Parts(*stored);
      parts[kFilePath] = filePath;
      parts[kDownloaded] = complete ? "1" : "0";
      if (size) parts[kSize] = Dvn::Int64ToString(*size);
      return Record(parts);
    });
  }

  void SetAttachmentExtraJson(const Text& qid, const Text& id, const Text& json) {
    if (!mail()->UpdateAttachmentExtraJson(qid, id, json))
      return Refused("UpdateAttachmentExtraJson " + Quoted(qid));
    attachments_.Queued({qid, id}, [json](const auto& stored) -> std::optional<Text> {
      if (!stored) return std::nullopt;
      std::vector<Text> parts = Parts(*stored);
      parts[kExtraJson] = json;
      return Record(parts);
    });
    Mark({json});
  }

  // The attachment moves to the new id with the given index; of the two that one mail then has under it,
  // the one moved there is kept, as an added one replaces the one there. The model follows a move from
  // what the attachments are known to be once the writes before it have run: where a fault leaves that in
  // doubt, the reads behind them tell first.
  void ReplaceAttachmentId(const Text& qid, const Text& from, const Text& to, const Text& index) {
    if (!attachments_.Latest({qid, from}) || !attachments_.Latest({qid, to})) ReadMails();
    const std::optional<std::optional<Text>> moved = attachments_.Latest({qid, from});
    if (!moved || !attachments_.Latest({qid, to})) return;
    if (!mail()->ReplaceAttachmentId(qid, from, to, index))
      return Refused("ReplaceAttachmentId " + Quoted(qid));
    if (!*moved) return;
    std::vector<Text> parts = Parts(**moved);
    parts[kAttIndex] = index;
    attachments_.Queued({qid, from}, Write::kErase);
    attachments_.Queued({qid, to}, Write::kSet, Record(parts));
  }

  void AddEvent(const Text& calId, const Text& summary, const Text& location) {
    if (!mail()->AddCalendarEvent({.calId = calId, .summary = summary, .location = location, .startTime = 3}))
      return Refused("AddCalendarEvent " + Quoted(calId));
    events_.Queued(calId, Write::kSet, Record({summary, location}));
    Mark({summary, location});
  }

  // They replace those that are stored.
  void AddContacts(const std::vector<MailContactItem_s>& contacts) {
    if (!mail()->AddRecentContacts(contacts)) return Refused("AddRecentContacts");
    for (const MailContactItem_s& contact : contacts)
      contacts_.Queued(contact.emailAddr, Write::kSet, Dvn::Int64ToString(contact.updateTime));
  }

  // No call adds any: there are none to delete, nor to read afterwards.
  void DeleteAllTrimmedMessages() {
    mail()->DeleteAllTrimmedMessages();
    std::set<Text> trimmed;
    mail()->GetTrimmedMessages(trimmed);
    if (!trimmed.empty()) RC_FAIL("GetTrimmedMessages found " + ::testing::PrintToString(trimmed));
  }

  // A new feature starts with the given count; a known one counts up by one.
  void UseFeature(const Text& feature, uint32_t count) {
    if (!mail()->IsIndexReady()) return Refused("IsIndexReady");
    const int64_t now = ++time_;
    if (!mail()->AddOrIncrementTooltip({.featureName = feature, .lastUsedTimestamp = now, .useCount = count}))
      return Refused("AddOrIncrementTooltip " + Quoted(feature));
    tooltips_.Queued(feature, [now, count](const auto& stored) -> std::optional<Text> {
      const uint32_t used = stored ? static_cast<uint32_t>(std::stoul(Parts(*stored)[1].str())) + 1 : count;
      return Record({Dvn::Int64ToString(now), Dvn::Int64ToString(used)});
    });
  }

  // Reads.

  // Every mail of the pool, its body and its attachments, each posted behind the queued writes. The mails
  // come by their qids, by the threads that hold them, by the threads of their msgIds, or by their msgIds;
  // each of the reads in turn.
  void ReadMails() {
    const int way = reads_++ % 4;
    const char* call = way == 0   ? "AsyncGetMessages"
                       : way == 1 ? "AsyncGetMailsByThreads"
                       : way == 2 ? "AsyncGetThreadsByMsgIds"
                                  : "AsyncGetMessages by msgIds";
    const std::optional<Answers> messages = Posted(call, [&] {
      if (way == 1) return mail()->AsyncGetMailsByThreads({"tq0", "tq1"}, true, 0, sink_, requestID_);
      Texts msgIds;
      for (const Text& qid : kMailQids) msgIds.push_back("m" + qid);
      if (way == 2) return mail()->AsyncGetThreadsByMsgIds(msgIds, 0, sink_, requestID_);
      if (way == 3)
        return mail()->AsyncGetMessages({msgIds.begin(), msgIds.end()}, false, 0, sink_, requestID_);
      return mail()->AsyncGetMessages({kMailQids.begin(), kMailQids.end()}, true, 0, sink_, requestID_);
    });
    if (!messages) return;
    std::map<Text, MailItem_s> seen;
    for (const MailItem_s& found : messages->mails) {
      if (!seen.emplace(found.msgQid, found).second)
        RC_FAIL(std::string(call) + " gave twice " + Quoted(found.msgQid));
      if (std::ranges::find(kMailQids, found.msgQid) == kMailQids.end())
        RC_FAIL(std::string(call) + " gave " + Quoted(found.msgQid));
    }
    for (const Text& qid : kMailQids) {
      const auto found = seen.find(qid);
      Check(mails_, qid, found == seen.end() ? std::nullopt : std::optional(MailRecord(found->second)),
            "mail");
    }
    const bool encrypted = way == 1;
    if (const std::optional<Answers> bodies =
            Posted(encrypted ? "AsyncGetEncryptBody" : "AsyncGetMailContents", [&] {
              return encrypted ? mail()->AsyncGetEncryptBody({"e"}, kMailQids, sink_)
                               : mail()->AsyncGetMailContents("b", kMailQids, sink_);
            })) {
      std::map<Text, Text> found;
      for (const MailContentItem_s& body : bodies->contents) found[body.msgQid] = body.content;
      for (const Text& qid : kMailQids) Check(bodies_, qid, Found(found, qid), "body");
    }
    if (const std::optional<Answers> attachments = Posted(
            "AsyncGetAttachments", [&] { return mail()->AsyncGetAttachments("a", kMailQids, sink_); })) {
      std::map<AttachmentKey, Text> found = AttachmentsFound(attachments->attachments, "AsyncGetAttachments");
      for (const Text& qid : kMailQids) {
        for (const Text& id : kAttachmentIDs)
          Check(attachments_, {qid, id}, Found(found, {qid, id}), "attachment");
      }
    }
  }

  // The labels, the tooltips and the stickers of the pool's mails, posted behind the queued writes.
  void ReadOthers() {
    if (const std::optional<Answers> labels =
            Posted("AsyncGetAllLabels", [&] { return mail()->AsyncGetAllLabels(sink_, "l"); })) {
      std::map<Text, Text> found;
      for (const MailLabelItem_s& label : labels->labels) found[label.labelId] = label.labelName;
      for (const Text& id : kLabelIDs) Check(labels_, id, Found(found, id), "label");
    }
    for (const Text& calId : kEventIDs) {
      if (const std::optional<Answers> event = Posted("AsyncGetCalendarEvent", [&] {
            return mail()->AsyncGetCalendarEvent(calId, sink_, requestID_);
          })) {
        Check(events_, calId, EventFound(event->event, calId), "calendar event");
      }
    }
    SearchContacts(kContactSearches[contactSearches_++ % kContactSearches.size()]);
    if (!mail()->IsIndexReady()) return Refused("IsIndexReady");
    if (const std::optional<Answers> all =
            Posted("ListAllTooltips", [&] { return mail()->ListAllTooltips("t", sink_, requestID_); })) {
      std::map<Text, Text> found;
      for (const MailTooltipItem_s& item : all->tooltips) {
        if (!found
                 .emplace(item.featureName, Record({Dvn::Int64ToString(item.lastUsedTimestamp),
                                                    Dvn::Int64ToString(item.useCount)}))
                 .second)
          RC_FAIL("ListAllTooltips gave twice " + Quoted(item.featureName));
      }
      for (const Text& feature : kFeatures) {
        Check(tooltips_, feature, Found(found, feature), "tooltip");
        found.erase(feature);
      }
      if (!found.empty()) RC_FAIL("ListAllTooltips gave " + Quoted(found.begin()->first));
    }
    for (const Text& feature : kFeatures) {
      const std::optional<Answers> tooltip = Posted("QueryTooltipByFeatureName", [&] {
        return mail()->QueryTooltipByFeatureName("t", feature, sink_, requestID_);
      });
      if (!tooltip) continue;
      const MailTooltipItem_s& item = tooltip->tooltips.at(0);
      const std::optional<Text> found =
          tooltip->echo.at(0) == "tooltip" ? std::optional(Record({Dvn::Int64ToString(item.lastUsedTimestamp),
                                                                   Dvn::Int64ToString(item.useCount)}))
                                           : std::nullopt;
      Check(tooltips_, feature, found, "tooltip");
    }
    Texts msgIds;
    for (const Text& qid : kMailQids) msgIds.push_back("m" + qid);
    if (const std::optional<Answers> ids = Posted("AsyncGetStickerIdsByMsgIds", [&] {
          return mail()->AsyncGetStickerIdsByMsgIds("s", msgIds, sink_, requestID_);
        })) {
      std::set<Text> found(ids->ids.begin(), ids->ids.end());
      for (const Text& id : kStickerIDs) {
        const bool there = found.erase(id) > 0;
        if (!stickers_.SettleBy(id, there, [](const auto& stored) { return stored.has_value(); }))
          RC_FAIL(std::string("AsyncGetStickerIdsByMsgIds ") + (there ? "found " : "missed ") + Quoted(id));
      }
      if (!found.empty()) RC_FAIL("AsyncGetStickerIdsByMsgIds found " + ::testing::PrintToString(found));
    }
  }

  // What the reads on this thread give: they may miss the queued writes on their way, and find the writes
  // sent at once once the worker has run them, unless a large batch holds it.
  void ReadAtOnce() {
    if (!besideABatch_) {
      WaitForWorkers();
      if (!MayRefuse() && !mayBeKept_) {
        settings_.Committed();
        sends_.Committed();
      }
    }
    std::vector<MailKVItem_s> settings;
    if (!mail()->GetAllKeyValues(settings)) return Refused("GetAllKeyValues");
    std::map<Text, Text> seenSettings;
    for (const MailKVItem_s& setting : settings) {
      if (!seenSettings.emplace(setting.key, Record({setting.section, setting.value})).second)
        RC_FAIL("GetAllKeyValues gave twice " + Quoted(setting.key));
    }
    for (const Text& key : kMailSettingKeys) Check(settings_, key, Found(seenSettings, key), "setting");
    for (const Text& section : kSections) {
      std::vector<MailKVItem_s> inSection;
      if (!mail()->SelectAllValuesInSection(section, inSection)) return Refused("SelectAllValuesInSection");
      std::map<Text, Text> seen;
      for (const MailKVItem_s& setting : inSection) {
        if (setting.section != section) RC_FAIL("SelectAllValuesInSection gave another section's setting");
        seen[setting.key] = Record({setting.section, setting.value});
      }
      for (const Text& key : kMailSettingKeys) {
        Text value = "not read";
        if (!mail()->GetKeyValue(key, value, section)) return Refused("GetKeyValue " + Quoted(key));
        const auto found = Found(seen, key);
        if (!besideABatch_ && (found ? Parts(*found)[1] : Text()) != value)
          RC_FAIL("GetKeyValue " + Quoted(key) + " gave " + Quoted(value) + " beside its section's " +
                  ::qoro_data::test::Shown(found));
        CheckBy(
            settings_, key, found,
            [&](const std::optional<Text>& stored) {
              return stored && Parts(*stored)[0] == section ? stored : std::nullopt;
            },
            "setting in its section");
      }
    }
    std::vector<MailSendItem_s> sends;
    if (!mail()->GetAllSendItems(sends)) return Refused("GetAllSendItems");
    std::map<Text, Text> seenSends;
    for (const MailSendItem_s& item : sends) seenSends[item.msgQid] = item.uploadUrl;
    for (const Text& qid : kMailQids) Check(sends_, qid, Found(seenSends, qid), "outgoing mail");
    // These give false also where they find nothing, so that a failure shows only as rows missing.
    if (MayRefuse()) return;
    std::vector<MailItem_s> mails;
    if (!mail()->GetMailsByThreadQids({"tq0", "tq1"}, mails) && !mails.empty())
      RC_FAIL("GetMailsByThreadQids gave false and mails");
    std::map<Text, Text> seenMails;
    for (const MailItem_s& found : mails) seenMails[found.msgQid] = MailRecord(found);
    for (const Text& qid : kMailQids) Check(mails_, qid, Found(seenMails, qid), "mail at once");
    Contents texts;
    mail()->GetMailPlainTexts(kMailQids, texts);
    std::map<Text, Text> seenTexts;
    for (const MailContentItem_s& text : texts) seenTexts[text.msgQid] = text.content;
    for (const Text& qid : kMailQids) {
      CheckBy(
          mails_, qid, Found(seenTexts, qid),
          [](const std::optional<Text>& stored) {
            return stored ? std::optional(Parts(*stored)[kPlainText]) : std::nullopt;
          },
          "plain text");
    }
    Contents bodies;
    mail()->GetMailContents(kMailQids, bodies);
    std::map<Text, Text> seenBodies;
    for (const MailContentItem_s& body : bodies) seenBodies[body.msgQid] = body.content;
    for (const Text& qid : kMailQids) Check(bodies_, qid, Found(seenBodies, qid), "body at once");
    Attachments attachments;
    mail()->GetAttachments(kMailQids, attachments);
    std::map<AttachmentKey, Text> seenAttachments = AttachmentsFound(attachments, "GetAttachments");
    for (const Text& qid : kMailQids) {
      for (const Text& id : kAttachmentIDs)
        Check(attachments_, {qid, id}, Found(seenAttachments, {qid, id}), "attachment at once");
    }
    for (const Text& calId : kEventIDs) {
      MailCalendarEventItem_s event;
      if (!mail()->GetCalendarEvent(calId, event)) return Refused("GetCalendarEvent");
      Check(events_, calId, EventFound(event, calId), "calendar event at once");
    }
  }

  // How many mails the store holds, the large batches' among them, and those of the threads whose newest
  // mail is older than `time`, behind the reads that tell what the pool and the batches hold.
  void CountMails(int64_t time) {
    ReadMails();
    CheckBatches();
    std::optional<int64_t> count = 0;
    std::map<Text, std::pair<int64_t, std::set<Text>>> threads;
    const auto add = [&](const Text& thread, int64_t date, const Text& qid) {
      auto& [newest, qids] = threads.try_emplace(thread, INT64_MIN, std::set<Text>{}).first->second;
      newest = std::max(newest, date);
      qids.insert(qid);
    };
    for (const Text& qid : kMailQids) {
      const std::optional<std::optional<Text>> known = mails_.Known(qid);
      if (!known) {
        count.reset();
        break;
      }
      if (!*known) continue;
      ++*count;
      const std::vector<Text> parts = Parts(**known);
      add(parts[kThread], std::stoll(parts[kDate].str()), qid);
    }
    for (const Batch& batch : batches_) {
      if (!count || !batch.stored) {
        count.reset();
        break;
      }
      *count += *batch.stored;
      for (int number = 0; number < *batch.stored; ++number)
        add(BatchThread(batch), number, BatchQid(batch, number));
    }
    if (const std::optional<Answers> counted =
            Posted("AsyncGetMailCount", [&] { return mail()->AsyncGetMailCount(sink_, requestID_); })) {
      if (count && counted->count != *count)
        RC_FAIL("AsyncGetMailCount gave " + std::to_string(counted->count) + ", promised " +
                std::to_string(*count));
    }
    const std::optional<Answers> expired = Posted(
        "AsyncGetExpiredMessages", [&] { return mail()->AsyncGetExpiredMessages(time, sink_, requestID_); });
    if (!expired || !count) return;
    std::set<Text> promised;
    for (const auto& [thread, mails] : threads)
      if (mails.first < time) promised.insert(mails.second.begin(), mails.second.end());
    const std::multiset<Text> found(expired->ids.begin(), expired->ids.end());
    if (found != std::multiset<Text>(promised.begin(), promised.end()))
      RC_FAIL("AsyncGetExpiredMessages(" + std::to_string(time) + ") gave " +
              ::testing::PrintToString(found) + ", promised " + ::testing::PrintToString(promised));
  }

  // The ten latest contacts whose address holds `text`, in which "%" and "_" are wildcards.
  void SearchContacts(const Text& text) {
    const std::optional<Answers> found = Posted("AsyncSearchRecentContacts", [&] {
      return mail()->AsyncSearchRecentContacts("c", text, sink_, requestID_);
    });
    if (!found) return;
    const std::string call = "AsyncSearchRecentContacts(" + Quoted(text) + ")";
    std::map<Text, Text> hits;
    int64_t before = INT64_MAX;
    for (const MailContactItem_s& contact : found->contacts) {
      if (contact.updateTime > before) RC_FAIL(call + " gave an older contact before a newer one");
      before = contact.updateTime;
      if (!contact.extraDataJsonStr.IsEmpty()) RC_FAIL(call + " gave the extra data");
      if (!hits.emplace(contact.emailAddr, Dvn::Int64ToString(contact.updateTime)).second)
        RC_FAIL(call + " gave twice " + Quoted(contact.emailAddr));
    }
    if (hits.size() > 10) RC_FAIL(call + " gave more than ten");
    for (const Text& address : kContactAddresses) {
      const auto hit = Found(hits, address);
      hits.erase(address);
      if (Like(address.str(), "%" + text.str() + "%")) {
        Check(contacts_, address, hit, "contact");
      } else if (hit) {
        RC_FAIL(call + " found " + Quoted(address));
      }
    }
    if (!hits.empty()) RC_FAIL(call + " found " + Quoted(hits.begin()->first));
  }

  // The mails whose subject, text or snippet is text number `serial`: all of them, then the `limit` newest
  // of those whose date is within the bounds, which are included.
  void Search(int serial, const SearchBounds& bounds = {}) {
    const Text marker = Marker(serial);
    if (!mail()->IsIndexReady()) return Refused("IsIndexReady");
    const std::optional<Answers> found = Posted("SearchMailIndex", [&] {
      return mail()->SearchMailIndex({.limit = 100, .endTime = INT64_MAX, .keyword = marker}, requestID_,
                                     sink_);
    });
    if (!found) return;
    std::set<Text> hits;
    for (const MailSearchResultItem_s& hit : found->hits) hits.insert(hit.msgQid);
    for (const Text& qid : kMailQids) {
      const bool hit = hits.erase(qid) > 0;
      const auto holds = [&](const std::optional<Text>& stored) {
        if (!stored) return false;
        const std::vector<Text> parts = Parts(*stored);
        return MarkerOf(parts[kSubject]) == marker || MarkerOf(parts[kPlainText]) == marker ||
               MarkerOf(parts[kSnippet]) == marker;
      };
      if (!mails_.SettleBy(qid, hit, holds)) {
        RC_FAIL("SearchMailIndex(" + marker.str() + ") " + (hit ? "found " : "missed ") + Quoted(qid) +
                ", promised " + ::qoro_data::test::Shown(mails_, qid));
      }
    }
    if (!hits.empty())
      RC_FAIL("SearchMailIndex(" + marker.str() + ") found " + ::testing::PrintToString(hits));
    SearchWithin(marker, serial, bounds);
    SearchStickers(marker, bounds.stickerField, bounds.stickerOrder, bounds.stickersBefore);
  }

  void SearchWithin(const Text& marker, int32_t value, const SearchBounds& bounds) {
    const MailSearchParam_s search{.limit = bounds.limit,
                                   .startTime = bounds.startTime,
                                   .endTime = bounds.endTime,
                                   .keyword = marker,
                                   .value = value};
    const std::string call = "SearchMailIndex(" + marker.str() + ", limit " + std::to_string(bounds.limit) +
                             ", from " + std::to_string(bounds.startTime) + " to " +
                             std::to_string(bounds.endTime) + ")";
    const std::optional<Answers> found =
        Posted("SearchMailIndex", [&] { return mail()->SearchMailIndex(search, requestID_, sink_); });
    if (!found) return;
    if (found->echo.at(2) != marker || found->echo.at(3) != Dvn::IntToString(value))
      RC_FAIL(call + " handed back " + ::testing::PrintToString(found->echo));
    // What the search for all of them has told.
    std::map<Text, std::vector<Text>> matches;
    bool known = true;
    for (const Text& qid : kMailQids) {
      const std::optional<std::optional<Text>> stored = mails_.Known(qid);
      if (!stored) known = false;
      if (!stored || !*stored) continue;
      std::vector<Text> parts = Parts(**stored);
      const int64_t date = std::stoll(parts[kDate].str());
      if ((MarkerOf(parts[kSubject]) == marker || MarkerOf(parts[kPlainText]) == marker ||
           MarkerOf(parts[kSnippet]) == marker) &&
          date <= bounds.endTime &&
          (bounds.startTime == MailSearchParam_s::kNoStartTime || date >= bounds.startTime))
        matches.emplace(qid, std::move(parts));
    }
    int64_t oldest = INT64_MAX;
    std::set<Text> hits;
    for (const MailSearchResultItem_s& hit : found->hits) {
      if (hit.internalDate > oldest) RC_FAIL(call + " gave an older mail before a newer one");
      oldest = hit.internalDate;
      if (!hits.insert(hit.msgQid).second) RC_FAIL(call + " gave twice " + Quoted(hit.msgQid));
      if (!known) continue;
      const auto match = matches.find(hit.msgQid);
      if (match == matches.end()) RC_FAIL(call + " found " + Quoted(hit.msgQid));
      const std::vector<Text>& parts = match->second;
      std::set<Text> labels;
      std::stringstream joined(parts[kLabelsPart].str());
      for (std::string label; std::getline(joined, label, ';');)
        if (!label.empty()) labels.insert(Text(label));
      if (hit.threadQid != parts[kThread] || Dvn::Int64ToString(hit.internalDate) != parts[kDate] ||
          hit.labels != labels)
        RC_FAIL(call + " gave " + Quoted(hit.msgQid) + " in " + Quoted(hit.threadQid) + " at " +
                std::to_string(hit.internalDate) + ", stored " + ::qoro_data::test::Shown(Record(parts)));
    }
    if (!known) return;
    const size_t wanted = std::min<size_t>(std::max(bounds.limit, 0), matches.size());
    if (hits.size() != wanted)
      RC_FAIL(call + " gave " + std::to_string(hits.size()) + " of " + std::to_string(matches.size()));
    // Those that the limit left out are no newer than the oldest that it gave.
    for (const auto& [qid, parts] : matches) {
      if (!hits.contains(qid) && std::stoll(parts[kDate].str()) > oldest)
        RC_FAIL(call + " left out the newer " + Quoted(qid));
    }
  }

  // The stickers whose content or note is the text with `marker`, private ones included, and then those of
  // them that are not private, whose `field` it is and whose time that `order` names is before `before`:
  // newest first.
  void SearchStickers(const Text& marker, int32_t field, int32_t order, int64_t before) {
    using Search = MailStickerSearchParam_s;
    for (const Search& search :
         {Search{.includePrivate = true, .limit = 100, .beforeTime = INT64_MAX, .keyword = marker},
          Search{.limit = 100,
          .matchField = field,
          .orderBy = order,
          .beforeTime = before,
          .keyword = marker}}) {
      const std::string call = "SearchStickers(" + marker.str() + (search.includePrivate ? "" : ", public") +
                               ", field " + std::to_string(search.matchField) + ", order " +
                               std::to_string(search.orderBy) + ", before " +
                               std::to_string(search.beforeTime) + ")";
      const std::optional<Answers> found =
          Posted("SearchStickers", [&] { return mail()->SearchStickers("s", search, sink_, requestID_); });
      if (!found) return;
      const int timePart = search.orderBy == Search::kByCreateTime ? kCreated : kModified;
      std::map<Text, Text> hits;
      int64_t newest = INT64_MAX;
      for (const MailStickerItem_s& sticker : found->stickers) {
        const int64_t time = timePart == kCreated ? sticker.createTime : sticker.lastModifyTime;
        if (time > newest) RC_FAIL(call + " gave an older sticker before a newer one");
        newest = time;
        if (!hits.emplace(sticker.stickerId, StickerRecord(sticker)).second)
          RC_FAIL(call + " gave twice " + Quoted(sticker.stickerId));
      }
      const auto holds = [&](const std::optional<Text>& stored) {
        if (!stored) return false;
        const std::vector<Text> parts = Parts(*stored);
        const bool inContent = MarkerOf(parts[kContentPart]) == marker;
        const bool inNote = MarkerOf(parts[kNotePart]) == marker;
        return (search.includePrivate || parts[kPrivate] == "0") &&
               std::stoll(parts[timePart].str()) < search.beforeTime &&
               (search.matchField == Search::kContent ? inContent
                : search.matchField == Search::kNote  ? inNote
                                                      : inContent || inNote);
      };
      for (const Text& id : kStickerIDs) {
        const auto hit = hits.find(id);
        if (hit != hits.end()) {
          // What a hit shows must be what is stored, and match.
          Check(stickers_, id, hit->second, "sticker");
          if (!holds(hit->second)) RC_FAIL(call + " found " + Quoted(id) + " as " + Quoted(hit->second));
          hits.erase(hit);
          continue;
        }
        if (!stickers_.SettleBy(id, false, holds))
          RC_FAIL(call + " missed " + Quoted(id) + ", promised " + ::qoro_data::test::Shown(stickers_, id));
      }
      if (!hits.empty()) RC_FAIL(call + " found what is not stored");
    }
  }

  void CheckPassphrase(bool right) {
    const bool correct =
        mail()->IsDbPassphraseCorrect("sub", "Ada@Example.com", "U1", right ? kPassphrase : "not it");
    if (correct != right && !MayFail())
      RC_FAIL(std::string("IsDbPassphraseCorrect gave ") + (correct ? "true" : "false"));
  }

  // Init with a wrong passphrase deletes the file and starts afresh; the right one then deletes that file in
  // turn. Either way the store holds nothing, nor do the files any text in the clear.
  void InitWithWrongPassphrase() {
    if (!mail()->Init("sub", "Ada@Example.com", "U1", "not it")) RC_FAIL("mail Init gave false");
    WaitForWorkers();
    EmptyAll();
    std::vector<MailKVItem_s> settings;
    if (!mail()->GetAllKeyValues(settings))
      RC_FAIL("the mail store did not open afresh with a wrong passphrase");
    CheckContents();
    OpenMail();
    EmptyAll();
    CheckContents();
  }

  // The others.

  void HeartBeat(int seconds) {
    clock.Advance(std::chrono::seconds(seconds));
    mail()->HeartBeat();
  }
  void Flush() { mail()->Flush(); }
  void AppInActive() { mail()->NotifyAppInActive(); }

  // A close and an open of the account, or of the whole module: the store holds what was promised.
  void Reopen(bool wholeModule) {
    if (wholeModule) {
      Stop();
      if (!StartModuleAsHost()) {
        if (!MayFail()) RC_FAIL("the module did not start with no fault");
        if (striking_) return;
        if (!StartModuleAsHost()) RC_FAIL("the module did not start within two starts after a fault");
      }
    } else {
      mail()->Reset();
    }
    // Uninit and Reset store what was queued, and what waited to run again or lose it for good.
    Settled();
    mayBeKept_ = false;
    OpenMail();
    if (striking_) return;
    CheckContents();
  }

  // The module stopped, then a child process that starts it, writes a mail with its body and is killed or
  // loses its power at its file operation `at`. The next start finds the mail whole or not at all.
  void KilledWhileWriting(Fault end, int64_t at, const MailItem_s& added, const Text& body) {
    Stop();
    // Uninit stored what was queued, and what waited to run again or lost it for good.
    Settled();
    mayBeKept_ = false;
    const bool ended = RunAndEnd(end, at, [&] {
      if (StartModuleAsHost() && mail()->Init("sub", "Ada@Example.com", "U1", kPassphrase)) {
        WaitForWorkers();
        mail()->AddMails({added}, {{added.msgQid, body}}, {});
        mail()->Flush();
        WaitForWorkers();
      }
      Stop();
    });
    if (!ended) RC_FAIL("the child process ended otherwise");
    mails_.Queued(added.msgQid, Write::kSet, MailRecord(added));
    bodies_.Queued(added.msgQid, Write::kSet, AsStored(body));
    InDoubt();
    Mark({added.subject, added.plainTextData, added.snippet, body});
    struck_ = true;
    if (!StartModuleAsHost() && !StartModuleAsHost())
      RC_FAIL("the module did not start within two starts after the end");
    OpenMail();
    CheckContents();
    // Both or neither.
    const auto mail = mails_.Known(added.msgQid);
    const auto stored = bodies_.Known(added.msgQid);
    if (mail && stored && (*mail == MailRecord(added)) != (*stored == AsStored(body)))
      RC_FAIL("the mail and its body of one write were not stored together");
  }

  // Another process reads the mail file, or holds its write lock, for a moment: a second client, or the
  // shell. The module starts again beside it, as no process forks while the module's threads run; the host
  // adds a mail with its body, reads all behind it, beats and reads again. Beside a reader all goes as ever.
  // A write lock is let go at the module's pause number `letGoAt` between the tries of the file (0: at none),
  // or by the host before its heart beat (`letGoBeforeBeat`). The worker waits for it as long as a host's
  // thread waits for a transaction, and a batch still refused then waits, with the reads behind it, until a
  // heart beat or the close stores it: no read answers before. Only a lock that the close does not outlast
  // may leave the mail out, and once the other process lets go, the module starts again and the store holds
  // what was promised.
  void AddBesideAnotherProcess(bool writeLock, int letGoAt, bool letGoBeforeBeat, const MailItem_s& added,
                               const Text& body) {
    Stop();
    // Uninit stored what was queued.
    Settled();
    {
      OtherProcess other({DataPath("sub/mail/ada@example.com_U1/mail.asyn.encv3.db"), kPassphrase},
                         writeLock ? "begin immediate;" : "begin; select count(*) from sqlite_master;");
      if (!other.Holds()) RC_FAIL("the other process could not hold the mail file");
      besideWriteLock_ = writeLock;
      // A repair of the file that an earlier fault damaged gives up what waits for it.
      bool letGone = (!writeLock || letGoBeforeBeat) && !MayFail();
      {
        const BusyPauses pauses(clock, other, letGoAt);
        if (!StartModuleAsHost() && !MayFail()) RC_FAIL("the module did not start beside another process");
        if (!mail()->Init("sub", "Ada@Example.com", "U1", kPassphrase)) RC_FAIL("mail Init gave false");
        WaitForWorkers();
        AddMail(added, body, {});
        ReadMails();
        ReadAtOnce();
        if (letGoBeforeBeat) other.LetGo();
        HeartBeat(5);
        WaitForWorkers();
        ReadMails();
        // Where it lets go only as the store closes, the writes may be given up just before.
        letGone = letGone || (letGoAt > 0 && pauses.Pauses() >= letGoAt && !MayFail());
        Stop();
      }
      besideWriteLock_ = false;
      other.LetGo();
      if (letGone) {
        Settled();
      } else {
        InDoubt();
      }
    }
    if (!StartModuleAsHost() && (!MayFail() || !StartModuleAsHost()))
      RC_FAIL("the module did not start once the other process let go");
    OpenMail();
    CheckContents();
  }

  // A large batch of mails of their own, in `calls` calls of AddMails, flushed at once. The host's thread
  // meanwhile makes the `beside` calls, then reads at once for as long as the batch runs: none fails for
  // waiting. None of them waits for the worker either, as the reads at once have a connection of their own
  // and the writes are queued, so that the worker stores the batch in one part when no other thread waits
  // for a database. `fault`, when there is one, strikes once the first of them has run, in the batch's
  // middle. A part that could not be stored costs the batch its mails from there on, or waits with them to
  // run again: it stores its first mails, in its order, and no later one. A read posted behind it answers,
  // unless its writes wait to run again.
  void BatchBesideCalls(int serial, int calls, const Text& subject,
                        const std::vector<std::function<void()>>& beside,
                        const std::optional<DrawnFault>& fault) {
    const auto began = std::chrono::steady_clock::now();
    Batch batch{.serial = serial, .count = calls * kMailsInACall, .subject = subject};
    for (int call = 0; call < calls; ++call) {
      std::vector<MailItem_s> mails;
      for (int number = call * kMailsInACall; number < (call + 1) * kMailsInACall; ++number) {
        mails.push_back(
            MakeHostMail(BatchQid(batch, number), BatchThread(batch), number, {}, subject, "", ""));
      }
      if (!mail()->AddMails(mails, {}, {})) return Refused("AddMails of a batch");
    }
    mail()->Flush();
    Mark({subject});
    batches_.push_back(batch);
    const auto stored = std::make_shared<std::atomic<bool>>(false);
    client().GetMailData()->GetSQLOperationRunner()->PostToThread([stored] { *stored = true; });
    size_t next = 0;
    besideABatch_ = true;
    if (!beside.empty()) beside[next++]();
    const auto rest = [&] {
      while (next < beside.size()) beside[next++]();
      besideABatch_ = false;
      while (!*stored) {
        // False also while it finds none.
        std::vector<MailItem_s> found;
        mail()->GetMailsByThreadQid(BatchThread(batch), found);
        std::vector<MailKVItem_s> settings;
        if (!mail()->GetAllKeyValues(settings)) Refused("GetAllKeyValues beside a batch");
        if (std::chrono::steady_clock::now() - began > std::chrono::seconds(20))
          RC_FAIL("a batch of " + std::to_string(batch.count) + " ran for 20 s");
      }
      ReadMails();
    };
    if (fault) {
      Strike(*fault, rest);
    } else {
      rest();
    }
    if (!MayFail()) batches_.back().stored = batch.count;
    CheckBatches();
  }

  // What runs beside two threads of the host: nothing, or another process that reads the mail file, or
  // holds its write lock until the module's pause number `letGoAt` (0: at none) or the host's heart beat.
  using enum Neighbour;
  static constexpr const char* kBesideFile = "the mail file";

  // Two threads of the host, each making its own calls. The store takes one thread at a time, so each call
  // waits for its thread's turn, and `order` says whose turn follows whose: 0 for the first thread, 1 for the
  // second. A call and what it promised are one step, so the promises follow the order that the calls ran
  // in. Each thread hears the answers of its own posted reads. After a failure the other thread stops.
  // Beside another process the module starts again as in AddBesideAnotherProcess, the threads take their
  // turns, the host beats, and once the other process has let go the module starts again and the store
  // holds what was promised.
  void OnTwoThreads(const std::array<std::vector<std::function<void()>>, 2>& runs,
                    const std::vector<int>& order, Neighbour beside, int letGoAt, bool letGoBeforeBeat) {
    if (beside == kAlone) {
      TakeTurns(runs, order);
      return;
    }
    Stop();
    // Uninit stored what was queued, and what waited to run again or lost it for good.
    Settled();
    mayBeKept_ = false;
    {
      const bool writeLock = beside == kWriteLock;
      OtherProcess other({DataPath("sub/mail/ada@example.com_U1/mail.asyn.encv3.db"), kPassphrase},
                         writeLock ? "begin immediate;" : "begin; select count(*) from sqlite_master;");
      if (!other.Holds()) RC_FAIL("the other process could not hold the mail file");
      besideWriteLock_ = writeLock;
      bool letGone = false;
      {
        const BusyPauses pauses(clock, other, letGoAt);
        if (!StartModuleAsHost() && !MayFail()) RC_FAIL("the module did not start beside another process");
        if (!mail()->Init("sub", "Ada@Example.com", "U1", kPassphrase)) RC_FAIL("mail Init gave false");
        WaitForWorkers();
        TakeTurns(runs, order);
        if (letGoBeforeBeat) other.LetGo();
        HeartBeat(5);
        WaitForWorkers();
        // A repair of the file that a fault damaged gives up what waits for it. Where the lock is let go
        // only as the store closes, the writes may be given up just before.
        letGone =
            (!writeLock || letGoBeforeBeat || (letGoAt > 0 && pauses.Pauses() >= letGoAt)) && !MayFail();
        Stop();
      }
      besideWriteLock_ = false;
      other.LetGo();
      if (letGone) {
        Settled();
      } else {
        InDoubt();
      }
      mayBeKept_ = false;
    }
    if (!StartModuleAsHost() && (!MayFail() || !StartModuleAsHost()))
      RC_FAIL("the module did not start once the other process let go");
    OpenMail();
    CheckContents();
  }

  void CheckContents() {
    ReadMails();
    CheckBatches();
    ReadOthers();
    ReadAtOnce();
    for (int serial = 0; serial < serials; ++serial) Search(serial);
    const std::vector<std::string> inTheClear = FilesHoldingMarkers(DataDir(), markers_);
    if (!inTheClear.empty()) RC_FAIL("in the clear: " + ::testing::PrintToString(inTheClear));
  }

  // `work`, with `drawn` striking one of its file operations or one of the batch that it leaves.
  void Strike(const DrawnFault& drawn, const std::function<void()>& work) {
    striking_ = true;
    {
      const FaultInjector injector(drawn.fault, drawn.at);
      work();
      mail()->Flush();
      WaitForWorkers();
    }
    striking_ = false;
    struck_ = true;
    InDoubt();
    mayBeKept_ = true;
  }

  // Within two starts after a fault. Init answers true whatever it opened: a read at once tells.
  void OpenMail() {
    for (int start = 0; start < 2; ++start) {
      if (!mail()->Init("sub", "Ada@Example.com", "U1", kPassphrase)) RC_FAIL("mail Init gave false");
      WaitForWorkers();
      std::vector<MailKVItem_s> settings;
      if (mail()->GetAllKeyValues(settings)) {
        if (!striking_) struck_ = false;
        return;
      }
      if (striking_) return;
      if (!struck_) RC_FAIL("the mail store did not open with no fault");
    }
    RC_FAIL("the mail store did not open within two starts after a fault");
  }

  // The texts drawn so far.
  int serials = 0;

 private:
  // A large batch: its mails, numbered from 0 in one thread, and how many of them, from the first, are
  // stored, once a read has told that since a fault.
  struct Batch {
    int serial = 0;
    int count = 0;
    Text subject;
    std::optional<int> stored;
  };
  static Text BatchThread(const Batch& batch) { return "bt" + Dvn::IntToString(batch.serial); }
  static Text BatchQid(const Batch& batch, int number) {
    return "b" + Dvn::IntToString(batch.serial) + "." + Dvn::IntToString(number);
  }

  // Each batch stored its first mails, as it was given them, and none after one that it lost. Writes that
  // wait to run again may still add to them.
  void CheckBatches() {
    for (Batch& batch : batches_) {
      // False also for none.
      std::vector<MailItem_s> mails;
      if (!mail()->GetMailsByThreadQid(BatchThread(batch), mails) && MayFail()) return;
      if (striking_) return;
      std::map<Text, Text> found;
      for (const MailItem_s& mail : mails) found.emplace(mail.msgQid, mail.subject);
      int stored = 0;
      for (; stored < batch.count && found.contains(BatchQid(batch, stored)); ++stored) {
        if (found[BatchQid(batch, stored)] != AsStored(batch.subject))
          RC_FAIL("the batch's " + Quoted(BatchQid(batch, stored)) + " has the subject " +
                  ::qoro_data::test::Shown(found[BatchQid(batch, stored)]));
      }
      for (int later = stored + 1; later < batch.count; ++later) {
        if (found.contains(BatchQid(batch, later)))
          RC_FAIL("a batch of " + std::to_string(batch.count) + " stored " + Quoted(BatchQid(batch, later)) +
                  " but not " + Quoted(BatchQid(batch, stored)) + ", which came before it");
      }
      if (batch.stored && *batch.stored != stored)
        RC_FAIL("a batch of " + std::to_string(batch.count) + " holds " + std::to_string(stored) +
                " mails, promised " + std::to_string(*batch.stored));
      if (!mayBeKept_ && !MayFail()) batch.stored = stored;
    }
  }

  static std::optional<Text> EventFound(const MailCalendarEventItem_s& event, const Text& calId) {
    if (event.calId.IsEmpty()) return std::nullopt;
    if (event.calId != calId)
      RC_FAIL("the calendar event " + Quoted(calId) + " came as " + Quoted(event.calId));
    return Record({event.summary, event.location});
  }
  // SQLite's LIKE: "%" any run, "_" any one character, ASCII letters in either case.
  static bool Like(std::string_view text, std::string_view pattern) {
    if (pattern.empty()) return text.empty();
    if (pattern[0] == '%') {
      for (size_t at = 0; at <= text.size(); ++at)
        if (Like(text.substr(at), pattern.substr(1))) return true;
      return false;
    }
    if (text.empty()) return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (pattern[0] != '_' && lower(pattern[0]) != lower(text[0])) return false;
    return Like(text.substr(1), pattern.substr(1));
  }

  // By mail and id, each once, and none of another mail or id.
  static std::map<AttachmentKey, Text> AttachmentsFound(const Attachments& attachments, const char* call) {
    std::map<AttachmentKey, Text> found;
    for (const MailAttachmentItem_s& attachment : attachments) {
      const AttachmentKey key{attachment.msgQid, attachment.attachmentId};
      if (std::ranges::find(kMailQids, key.first) == kMailQids.end() ||
          std::ranges::find(kAttachmentIDs, key.second) == kAttachmentIDs.end() ||
          !found.emplace(key, AttachmentRecord(attachment)).second)
        RC_FAIL(std::string(call) + " gave " + ::testing::PrintToString(key));
    }
    return found;
  }
  // The files that a host downloaded attachments to: 0 is none, the last is missing.
  static constexpr std::array<int64_t, 4> kDownloadSizes = {0, 0, 5, 0};
  Text DownloadPath(int path) const {
    const Text folder = DataDir() + "downloads/";
    const Text file = folder + (path == 1 ? "empty" : path == 2 ? "x'.pdf" : "missing");
    if (path < 3) {
      std::filesystem::create_directories(folder.str());
      std::ofstream(file.str(), std::ios::binary | std::ios::trunc) << std::string(kDownloadSizes[path], 'x');
    }
    return file;
  }

  static MailAttachmentItem_s Attachment(const Text& qid, const Text& id, const Text& name) {
    return {.msgQid = qid, .attachmentId = id, .fileName = name, .attachmentSize = 3};
  }
  template <class Key>
  static std::optional<Text> Found(const std::map<Key, Text>& found, const Key& key) {
    const auto at = found.find(key);
    return at == found.end() ? std::nullopt : std::optional(at->second);
  }

  // A queued update of the parts of a stored mail, by its qid as it is compared: up to its first zero byte.
  // One that names no mail of the pool changes none, as no other mail has such a qid.
  void ChangeMail(const Text& qid, const std::map<MailPart, Text>& changed) {
    const Text compared = AsStored(qid);
    if (std::ranges::find(kMailQids, compared) == kMailQids.end()) return;
    mails_.Queued(compared, [changed](const auto& stored) -> std::optional<Text> {
      if (!stored) return std::nullopt;
      std::vector<Text> parts = Parts(*stored);
      for (const auto& [part, value] : changed) parts[part] = value;
      return Record(parts);
    });
  }

  // A fault, or another process's write lock, may refuse a call.
  bool MayRefuse() const { return MayFail() || besideWriteLock_; }
  void Refused(const std::string& call) {
    if (!MayRefuse()) RC_FAIL(call + " gave false with no fault");
  }
  void Mark(const std::vector<Text>& texts) {
    for (const Text& text : texts)
      if (!text.IsEmpty()) markers_.insert(MarkerOf(text));
  }

  // A read posted behind the queued writes has answered: they are in the file, unless a fault may have
  // kept them out.
  void Settled() {
    if (MayFail()) return InDoubt();
    mails_.Committed();
    bodies_.Committed();
    attachments_.Committed();
    settings_.Committed();
    sends_.Committed();
    labels_.Committed();
    stickers_.Committed();
    tooltips_.Committed();
    events_.Committed();
    contacts_.Committed();
  }
  void EmptyAll() {
    mails_.Empty();
    bodies_.Empty();
    attachments_.Empty();
    settings_.Empty();
    sends_.Empty();
    labels_.Empty();
    stickers_.Empty();
    tooltips_.Empty();
    events_.Empty();
    contacts_.Empty();
    batches_.clear();
    mayBeKept_ = false;
  }
  void InDoubt() {
    mails_.InDoubt();
    bodies_.InDoubt();
    attachments_.InDoubt();
    settings_.InDoubt();
    sends_.InDoubt();
    labels_.InDoubt();
    stickers_.InDoubt();
    tooltips_.InDoubt();
    events_.InDoubt();
    contacts_.InDoubt();
  }

  // The answer of the read that `post` posts. One that meets a damaged file is never answered.
  // Each read has a sink of its own, kept until it answers: one behind writes that another process's lock
  // refused may answer on a later turn of its thread.
  std::optional<Answers> Posted(const char* call, const std::function<bool()>& post) {
    unanswered_.push_back(std::make_unique<Answers>());
    sink_ = unanswered_.back().get();
    const bool posted = post();
    WaitForWorkers();
    if (!posted || sink_->echo.empty()) {
      if (!MayRefuse()) RC_FAIL(std::string(call) + (posted ? " never answered" : " gave false"));
      if (!posted) unanswered_.pop_back();
      // Behind writes that another process's lock refused, they still wait to be stored, also after a fault,
      // and may land after a read at once.
      if (!besideWriteLock_) InDoubt();
      return std::nullopt;
    }
    // No read behind writes that wait to run again is answered.
    mayBeKept_ = false;
    Settled();
    Answers answered = std::move(*sink_);
    unanswered_.pop_back();
    return answered;
  }

  // A read that shows only part of the value: what `part` makes of a value that the promises allow. Those
  // that agree are what may be stored.
  template <class Key, class Part>
  void CheckBy(Promises<Key>& promises, const Key& key, const std::optional<Text>& found, Part&& part,
               const char* what) {
    const bool allowed =
        mayBeKept_ ? std::ranges::any_of(promises.Possible(key),
                                         [&](const auto& value) { return part(value) == found; })
                   : promises.SettleBy(key, true, [&](const auto& value) { return part(value) == found; });
    if (!allowed) {
      RC_FAIL(std::string(what) + " " + ::testing::PrintToString(key) + " read " +
              ::qoro_data::test::Shown(found) + ", promised " + ::qoro_data::test::Shown(promises, key));
    }
  }

  // A read at once does not settle what writes kept to run again may still change.
  template <class Key>
  void Check(Promises<Key>& promises, const Key& key, const std::optional<Text>& found, const char* what) {
    if (mayBeKept_ ? !promises.Allows(key, found) : !promises.Settle(key, found)) {
      RC_FAIL(std::string(what) + " " + ::testing::PrintToString(key) + " read " +
              ::qoro_data::test::Shown(found) + ", promised " + ::qoro_data::test::Shown(promises, key));
    }
  }

  Promises<Text> mails_;
  Promises<Text> bodies_;
  Promises<AttachmentKey> attachments_;
  Promises<Text> settings_;
  Promises<Text> sends_;
  Promises<Text> labels_;
  Promises<Text> stickers_;
  Promises<Text> tooltips_;
  // By calId: the summary and the location.
  Promises<Text> events_;
  // By address: the update time.
  Promises<Text> contacts_;
  std::set<Text> markers_;
  // Since a fault struck, the writes that it met may wait on the worker to run again (see KeptWrites in the
  // hosting notes), until a posted read answers behind them or the store closes.
  bool mayBeKept_ = false;
  int64_t time_ = 1'000;
  bool besideWriteLock_ = false;
  // While the host's calls run beside a large batch, which holds the worker.
  bool besideABatch_ = false;
  int reads_ = 0;
  int contactSearches_ = 0;
  // The sink of the read being posted, and those of the reads that have not answered.
  Answers* sink_ = nullptr;
  std::vector<std::unique_ptr<Answers>> unanswered_;
  Text requestID_;
  std::vector<Batch> batches_;
};

struct MailModel {
  int serial = 0;
  bool faultDrawn = false;
  // A large batch takes a while: a case has one at most.
  bool batched = false;
};

using MailCommand = rc::state::Command<MailModel, MailHost>;

// The fields that no search looks in, texts numbered from `serial`: a search for their markers finds none.
MailItem_s WithFields(MailItem_s mail, int serial) {
  mail.historyId = *GenField(serial);
  mail.draftId = *GenField(serial + 1);
  mail.calendarType = *rc::gen::element<uint32_t>(0, 1, 7, 1u << 31, UINT32_MAX);
  mail.calendarId = *GenField(serial + 2);
  mail.extraDataJsonStr = *GenField(serial + 3);
  return mail;
}
constexpr int kFieldTexts = 4;

// Commands that draw texts number them, so that a search can find each.
struct AddMail : MailCommand {
  MailItem_s mail;
  Text body, attachment;
  explicit AddMail(const MailModel& model)
      : mail(
            WithFields(MakeHostMail(*rc::gen::elementOf(kMailQids), *rc::gen::element<Text>("tq0", "tq1"),
                                    *rc::gen::inRange<int64_t>(1, 1000), DrawLabels(), *GenText(model.serial),
                                    *GenText(model.serial + 1), *GenText(model.serial + 2)),
                       model.serial + 5)),
        body(*rc::gen::weightedOneOf<Text>({{1, GenText(model.serial + 3)}, {1, rc::gen::just(Text())}})),
        attachment(
            *rc::gen::weightedOneOf<Text>({{1, GenText(model.serial + 4)}, {1, rc::gen::just(Text())}})) {}
  AddMail(MailItem_s m, Text b, Text a) : mail(std::move(m)), body(std::move(b)), attachment(std::move(a)) {}
  void apply(MailModel& model) const override { model.serial += 5 + kFieldTexts; }
  void run(const MailModel& model, MailHost& host) const override {
    host.serials = std::max(host.serials, model.serial + 5 + kFieldTexts);
    host.AddMail(mail, body, attachment);
  }
  void show(std::ostream& out) const override {
    out << "AddMail(" << Shown(mail) << ", " << Quoted(body) << ", " << Quoted(attachment) << ")";
  }
};

// With a thread, labels, a draft and calendar fields that it keeps as they were.
struct UpdateMail : MailCommand {
  MailItem_s mail;
  Text body, attachment;
  explicit UpdateMail(const MailModel& model)
      : mail(WithFields(
            MakeHostMail(*rc::gen::elementOf(kMailQids), "tq9", *rc::gen::inRange<int64_t>(1, 1000), {},
                         *GenText(model.serial), *GenText(model.serial + 1), *GenText(model.serial + 2)),
            model.serial + 5)),
        body(*GenText(model.serial + 3)),
        attachment(
            *rc::gen::weightedOneOf<Text>({{1, GenText(model.serial + 4)}, {1, rc::gen::just(Text())}})) {}
  UpdateMail(MailItem_s m, Text b, Text a)
      : mail(std::move(m)), body(std::move(b)), attachment(std::move(a)) {}
  void apply(MailModel& model) const override { model.serial += 5 + kFieldTexts; }
  void run(const MailModel& model, MailHost& host) const override {
    host.serials = std::max(host.serials, model.serial + 5 + kFieldTexts);
    host.UpdateMail(mail, body, attachment);
  }
  void show(std::ostream& out) const override {
    out << "UpdateMail(" << Shown(mail) << ", " << Quoted(body) << ", " << Quoted(attachment) << ")";
  }
};

struct UpdateLabels : MailCommand {
  Text qid = *rc::gen::elementOf(kMailQids);
  std::set<Text> labels;
  bool withHistory = *rc::gen::arbitrary<bool>();
  explicit UpdateLabels(const MailModel&) {
    for (const Text& label : DrawLabels()) labels.insert(label);
  }
  UpdateLabels(Text q, std::set<Text> l, bool h = false)
      : qid(std::move(q)), labels(std::move(l)), withHistory(h) {}
  void run(const MailModel&, MailHost& host) const override { host.UpdateLabels(qid, labels, withHistory); }
  void show(std::ostream& out) const override {
    out << (withHistory ? "UpdateMailLabelsAndHistory(" : "UpdateLabels(") << Quoted(qid) << ", "
        << ::testing::PrintToString(labels) << ")";
  }
};

// UpdateMailDraftIds, UpdateMailHistoryIds or UpdateMailExtraData of none, one or several of the qids that
// the updates name, each once as it is compared.
struct UpdateMailTexts : MailCommand {
  static constexpr int kMost = 4;
  MailPart part = *rc::gen::element(kDraft, kHistory, kExtraData);
  std::vector<std::pair<Text, Text>> values;
  explicit UpdateMailTexts(const MailModel& model) {
    std::set<Text> named;
    for (const Text& qid :
         *rc::gen::container<Texts>(*rc::gen::inRange<size_t>(0, kMost), rc::gen::elementOf(kUpdatedQids))) {
      if (named.insert(AsStored(qid)).second)
        values.emplace_back(qid, *GenField(model.serial + static_cast<int>(named.size())));
    }
  }
  UpdateMailTexts(MailPart p, std::vector<std::pair<Text, Text>> v) : part(p), values(std::move(v)) {}
  void apply(MailModel& model) const override { model.serial += kMost + 1; }
  void run(const MailModel& model, MailHost& host) const override {
    host.serials = std::max(host.serials, model.serial + kMost + 1);
    host.UpdateMailTexts(part, values);
  }
  void show(std::ostream& out) const override {
    out << (part == kDraft     ? "UpdateMailDraftIds("
            : part == kHistory ? "UpdateMailHistoryIds("
                               : "UpdateMailExtraData(");
    for (const auto& [qid, value] : values) out << Quoted(qid) << ": " << QuotedField(value) << " ";
    out << ")";
  }
};

struct UpdateMailCalendarInfo : MailCommand {
  Text qid = *rc::gen::elementOf(kUpdatedQids);
  int32_t type = *rc::gen::element<int32_t>(0, 1, 7, -1, INT32_MIN, INT32_MAX);
  Text calendarId;
  explicit UpdateMailCalendarInfo(const MailModel& model) : calendarId(*GenField(model.serial)) {}
  UpdateMailCalendarInfo(Text q, int32_t t, Text c) : qid(std::move(q)), type(t), calendarId(std::move(c)) {}
  void apply(MailModel& model) const override { ++model.serial; }
  void run(const MailModel& model, MailHost& host) const override {
    host.serials = std::max(host.serials, model.serial + 1);
    host.UpdateMailCalendarInfo(qid, type, calendarId);
  }
  void show(std::ostream& out) const override {
    out << "UpdateMailCalendarInfo(" << Quoted(qid) << ", " << type << ", " << QuotedField(calendarId) << ")";
  }
};

struct UpdateMailDraftIdAndDate : MailCommand {
  Text qid = *rc::gen::elementOf(kUpdatedQids);
  Text draftId;
  int64_t date = *GenDate();
  explicit UpdateMailDraftIdAndDate(const MailModel& model) : draftId(*GenField(model.serial)) {}
  UpdateMailDraftIdAndDate(Text q, Text d, int64_t t) : qid(std::move(q)), draftId(std::move(d)), date(t) {}
  void apply(MailModel& model) const override { ++model.serial; }
  void run(const MailModel& model, MailHost& host) const override {
    host.serials = std::max(host.serials, model.serial + 1);
    host.UpdateMailDraftIdAndDate(qid, draftId, date);
  }
  void show(std::ostream& out) const override {
    out << "UpdateMailDraftIdAndDate(" << Quoted(qid) << ", " << QuotedField(draftId) << ", " << date << ")";
  }
};

struct DeleteMails : MailCommand {
  Texts qids = *rc::gen::container<Texts>(*rc::gen::inRange<size_t>(1, 3), rc::gen::elementOf(kMailQids));
  explicit DeleteMails(const MailModel&) {}
  explicit DeleteMails(Texts q) : qids(std::move(q)) {}
  void run(const MailModel&, MailHost& host) const override { host.DeleteMails(qids); }
  void show(std::ostream& out) const override {
    out << "DeleteMails(" << ::testing::PrintToString(qids) << ")";
  }
};

struct SetKeyValue : MailCommand {
  Text key, value, section;
  explicit SetKeyValue(const MailModel& model)
      : key(*rc::gen::elementOf(kMailSettingKeys)),
        value(*GenText(model.serial)),
        section(*rc::gen::elementOf(kSections)) {}
  SetKeyValue(Text k, Text v, Text s) : key(std::move(k)), value(std::move(v)), section(std::move(s)) {}
  void apply(MailModel& model) const override { ++model.serial; }
  void run(const MailModel& model, MailHost& host) const override {
    host.serials = std::max(host.serials, model.serial + 1);
    host.SetKeyValue(key, value, section);
  }
  void show(std::ostream& out) const override {
    out << "SetKeyValue(" << Quoted(key) << ", " << Quoted(value) << ", " << Quoted(section) << ")";
  }
};

struct DeleteKeyValue : MailCommand {
  Text key = *rc::gen::elementOf(kMailSettingKeys);
  Text section = *rc::gen::elementOf(kSections);
  explicit DeleteKeyValue(const MailModel&) {}
  DeleteKeyValue(Text k, Text s) : key(std::move(k)), section(std::move(s)) {}
  void run(const MailModel&, MailHost& host) const override { host.DeleteKeyValue(key, section); }
  void show(std::ostream& out) const override {
    out << "DeleteKeyValue(" << Quoted(key) << ", " << Quoted(section) << ")";
  }
};

struct AddSendItem : MailCommand {
  Text qid, url;
  explicit AddSendItem(const MailModel& model)
      : qid(*rc::gen::elementOf(kMailQids)), url(*GenText(model.serial)) {}
  AddSendItem(Text q, Text u) : qid(std::move(q)), url(std::move(u)) {}
  void apply(MailModel& model) const override { ++model.serial; }
  void run(const MailModel& model, MailHost& host) const override {
    host.serials = std::max(host.serials, model.serial + 1);
    host.AddSendItem(qid, url);
  }
  void show(std::ostream& out) const override {
    out << "AddSendItem(" << Quoted(qid) << ", " << Quoted(url) << ")";
  }
};

struct DeleteSendItems : MailCommand {
  Texts qids = *rc::gen::container<Texts>(*rc::gen::inRange<size_t>(0, 3), rc::gen::elementOf(kMailQids));
  explicit DeleteSendItems(const MailModel&) {}
  explicit DeleteSendItems(Texts q) : qids(std::move(q)) {}
  void run(const MailModel&, MailHost& host) const override { host.DeleteSendItems(qids); }
  void show(std::ostream& out) const override {
    out << "DeleteSendItems(" << ::testing::PrintToString(qids) << ")";
  }
};

struct AddLabel : MailCommand {
  Text id, name;
  bool update = *rc::gen::arbitrary<bool>();
  explicit AddLabel(const MailModel& model)
      : id(*rc::gen::elementOf(kLabelIDs)), name(*GenText(model.serial)) {}
  AddLabel(Text i, Text n, bool u = false) : id(std::move(i)), name(std::move(n)), update(u) {}
  void apply(MailModel& model) const override { ++model.serial; }
  void run(const MailModel& model, MailHost& host) const override {
    host.serials = std::max(host.serials, model.serial + 1);
    host.AddLabel(id, name, update);
  }
  void show(std::ostream& out) const override {
    out << (update ? "UpdateLabels(" : "AddLabel(") << Quoted(id) << ", " << Quoted(name) << ")";
  }
};

struct DeleteLabels : MailCommand {
  Texts ids = *rc::gen::container<Texts>(*rc::gen::inRange<size_t>(1, 3), rc::gen::elementOf(kLabelIDs));
  explicit DeleteLabels(const MailModel&) {}
  explicit DeleteLabels(Texts i) : ids(std::move(i)) {}
  void run(const MailModel&, MailHost& host) const override { host.DeleteLabels(ids); }
  void show(std::ostream& out) const override {
    out << "DeleteLabels(" << ::testing::PrintToString(ids) << ")";
  }
};

struct AddSticker : MailCommand {
  Text id, qid, content, note;
  bool isPrivate;
  explicit AddSticker(const MailModel& model)
      : id(*rc::gen::elementOf(kStickerIDs)),
        qid(*rc::gen::elementOf(kMailQids)),
        content(*GenText(model.serial)),
        note(*GenText(model.serial + 1)),
        isPrivate(*rc::gen::arbitrary<bool>()) {}
  AddSticker(Text i, Text q, Text c, Text n, bool p)
      : id(std::move(i)), qid(std::move(q)), content(std::move(c)), note(std::move(n)), isPrivate(p) {}
  void apply(MailModel& model) const override { model.serial += 2; }
  void run(const MailModel& model, MailHost& host) const override {
    host.serials = std::max(host.serials, model.serial + 2);
    host.AddSticker(id, qid, content, note, isPrivate);
  }
  void show(std::ostream& out) const override {
    out << "AddSticker(" << Quoted(id) << ", " << Quoted(qid) << ", " << Quoted(content) << ", "
        << Quoted(note) << (isPrivate ? ", private)" : ")");
  }
};

struct UpdateSticker : MailCommand {
  Text id, note;
  bool isPrivate = *rc::gen::arbitrary<bool>();
  explicit UpdateSticker(const MailModel& model)
      : id(*rc::gen::elementOf(kStickerIDs)), note(*GenText(model.serial)) {}
  UpdateSticker(Text i, Text n, bool p = false) : id(std::move(i)), note(std::move(n)), isPrivate(p) {}
  void apply(MailModel& model) const override { ++model.serial; }
  void run(const MailModel& model, MailHost& host) const override {
    host.serials = std::max(host.serials, model.serial + 1);
    host.UpdateSticker(id, note, isPrivate);
  }
  void show(std::ostream& out) const override {
    out << "UpdateSticker(" << Quoted(id) << ", " << Quoted(note) << (isPrivate ? ", private)" : ")");
  }
};

struct DeleteSticker : MailCommand {
  Text id = *rc::gen::elementOf(kStickerIDs);
  explicit DeleteSticker(const MailModel&) {}
  explicit DeleteSticker(Text i) : id(std::move(i)) {}
  void run(const MailModel&, MailHost& host) const override { host.DeleteSticker(id); }
  void show(std::ostream& out) const override { out << "DeleteSticker(" << Quoted(id) << ")"; }
};

// DeleteStickers by their ids, or DeleteStickersByMsgIds by their mails', the list empty or not.
struct DeleteStickers : MailCommand {
  bool byMails = *rc::gen::arbitrary<bool>();
  Texts ids = *rc::gen::container<Texts>(*rc::gen::inRange<size_t>(0, 3),
                                         rc::gen::elementOf(byMails ? kMailQids : kStickerIDs));
  explicit DeleteStickers(const MailModel&) {}
  DeleteStickers(bool m, Texts i) : byMails(m), ids(std::move(i)) {}
  void run(const MailModel&, MailHost& host) const override {
    byMails ? host.DeleteStickersOfMails(ids) : host.DeleteStickers(ids);
  }
  void show(std::ostream& out) const override {
    out << (byMails ? "DeleteStickersOfMails(" : "DeleteStickers(") << ::testing::PrintToString(ids) << ")";
  }
};

// One attachment, or two of one mail, so that an id can be replaced by one that the mail has.
struct AddAttachment : MailCommand {
  Text qid = *rc::gen::elementOf(kMailQids);
  Text id = *rc::gen::elementOf(kAttachmentIDs);
  Text name;
  std::optional<Text> second;
  explicit AddAttachment(const MailModel& model) : name(*GenText(model.serial)) {
    if (*rc::gen::arbitrary<bool>()) second = *rc::gen::elementOf(kAttachmentIDs);
    if (second == id) second.reset();
  }
  AddAttachment(Text q, Text i, Text n, std::optional<Text> s)
      : qid(std::move(q)), id(std::move(i)), name(std::move(n)), second(std::move(s)) {}
  void apply(MailModel& model) const override { ++model.serial; }
  void run(const MailModel& model, MailHost& host) const override {
    host.serials = std::max(host.serials, model.serial + 1);
    host.AddAttachment(qid, id, name, second);
  }
  void show(std::ostream& out) const override {
    out << "AddAttachments(" << Quoted(qid) << ", " << Quoted(id) << (second ? ", " + Quoted(*second) : "")
        << ", " << Quoted(name) << ")";
  }
};

// Of a mail of the pool, an attachment's id that is there or not.
struct DownloadAttachment : MailCommand {
  Text qid = *rc::gen::elementOf(kMailQids);
  Text id = *rc::gen::elementOf(kAttachmentIDs);
  int path = *rc::gen::inRange(0, 4);
  bool complete = *rc::gen::arbitrary<bool>();
  explicit DownloadAttachment(const MailModel&) {}
  void run(const MailModel&, MailHost& host) const override {
    host.DownloadAttachment(qid, id, path, complete);
  }
  void show(std::ostream& out) const override {
    out << "UpdateAttachmentDownloadStatus(" << Quoted(qid) << ", " << Quoted(id) << ", path " << path
        << (complete ? ", complete)" : ")");
  }
};

struct SetAttachmentExtraJson : MailCommand {
  Text qid = *rc::gen::elementOf(kMailQids);
  Text id = *rc::gen::elementOf(kAttachmentIDs);
  Text json;
  explicit SetAttachmentExtraJson(const MailModel& model) : json(*GenText(model.serial)) {}
  void apply(MailModel& model) const override { ++model.serial; }
  void run(const MailModel& model, MailHost& host) const override {
    host.serials = std::max(host.serials, model.serial + 1);
    host.SetAttachmentExtraJson(qid, id, json);
  }
  void show(std::ostream& out) const override {
    out << "UpdateAttachmentExtraJson(" << Quoted(qid) << ", " << Quoted(id) << ", " << Quoted(json) << ")";
  }
};

// From an id to itself, to one that is free, or to one that another attachment of the mail has.
struct ReplaceAttachmentId : MailCommand {
  Text qid = *rc::gen::elementOf(kMailQids);
  Text from = *rc::gen::elementOf(kAttachmentIDs);
  Text to = *rc::gen::elementOf(kAttachmentIDs);
  Text index = *rc::gen::element<Text>("", "1", "2'");
  explicit ReplaceAttachmentId(const MailModel&) {}
  ReplaceAttachmentId(Text q, Text f, Text t, Text i)
      : qid(std::move(q)), from(std::move(f)), to(std::move(t)), index(std::move(i)) {}
  void run(const MailModel&, MailHost& host) const override {
    host.ReplaceAttachmentId(qid, from, to, index);
  }
  void show(std::ostream& out) const override {
    out << "ReplaceAttachmentId(" << Quoted(qid) << ", " << Quoted(from) << ", " << Quoted(to) << ", "
        << Quoted(index) << ")";
  }
};

struct AddEvent : MailCommand {
  Text calId = *rc::gen::elementOf(kEventIDs);
  Text summary, location;
  explicit AddEvent(const MailModel& model)
      : summary(*GenText(model.serial)), location(*GenText(model.serial + 1)) {}
  void apply(MailModel& model) const override { model.serial += 2; }
  void run(const MailModel& model, MailHost& host) const override {
    host.serials = std::max(host.serials, model.serial + 2);
    host.AddEvent(calId, summary, location);
  }
  void show(std::ostream& out) const override {
    out << "AddCalendarEvent(" << Quoted(calId) << ", " << Quoted(summary) << ", " << Quoted(location) << ")";
  }
};

// Times that are equal too, so that the order of a search is tried on ties.
struct AddContacts : MailCommand {
  std::vector<MailContactItem_s> contacts;
  explicit AddContacts(const MailModel&) {
    for (const Text& address : kContactAddresses) {
      if (*rc::gen::arbitrary<bool>())
        contacts.push_back({address, *rc::gen::inRange<int64_t>(0, 4), "{\"x\":1}"});
    }
    if (contacts.empty()) contacts.push_back({kContactAddresses[0], 1, ""});
  }
  void run(const MailModel&, MailHost& host) const override { host.AddContacts(contacts); }
  void show(std::ostream& out) const override {
    out << "AddRecentContacts(";
    for (const MailContactItem_s& contact : contacts)
      out << Quoted(contact.emailAddr) << " at " << contact.updateTime << " ";
    out << ")";
  }
};

using DeleteAllTrimmed =
    CallCommand<MailModel, &MailHost::DeleteAllTrimmedMessages, "DeleteAllTrimmedMessages">;

struct UseFeature : MailCommand {
  Text feature = *rc::gen::elementOf(kFeatures);
  uint32_t count = *rc::gen::inRange<uint32_t>(0, 3);
  explicit UseFeature(const MailModel&) {}
  UseFeature(Text f, uint32_t c) : feature(std::move(f)), count(c) {}
  void run(const MailModel&, MailHost& host) const override { host.UseFeature(feature, count); }
  void show(std::ostream& out) const override {
    out << "UseFeature(" << Quoted(feature) << ", " << count << ")";
  }
};

using ReadOthers = CallCommand<MailModel, &MailHost::ReadOthers, "ReadOthers">;

using ReadMails = CallCommand<MailModel, &MailHost::ReadMails, "ReadMails">;

using ReadAtOnce = CallCommand<MailModel, &MailHost::ReadAtOnce, "ReadAtOnce">;

// A time among the mails' dates, at their edges and past them.
struct CountMails : MailCommand {
  int64_t time = *rc::gen::weightedOneOf<int64_t>(
      {{1, rc::gen::element<int64_t>(INT64_MIN, 0, 1, 1000, 1001, INT64_MAX)},
       {2, rc::gen::inRange<int64_t>(0, 1002)}});
  explicit CountMails(const MailModel&) {}
  explicit CountMails(int64_t t) : time(t) {}
  void run(const MailModel&, MailHost& host) const override { host.CountMails(time); }
  void show(std::ostream& out) const override { out << "CountMails(expired before " << time << ")"; }
};

// Bounds below and above the mails' dates, at them and between them, and limits below the matches.
struct Search : MailCommand {
  int serial;
  SearchBounds bounds;
  explicit Search(const MailModel& model) : serial(*rc::gen::inRange(0, std::max(model.serial, 1))) {
    const auto date = [] {
      return *rc::gen::weightedOneOf<int64_t>(
          {{1, rc::gen::element<int64_t>(0, 1, 7, 9, 1000, 1001)}, {1, rc::gen::inRange<int64_t>(0, 1002)}});
    };
    bounds.limit = *rc::gen::inRange(0, 4);
    if (*rc::gen::arbitrary<bool>()) bounds.startTime = date();
    if (*rc::gen::arbitrary<bool>()) bounds.endTime = date();
    bounds.stickerField = *rc::gen::inRange(0, 3);
    bounds.stickerOrder = *rc::gen::inRange(0, 2);
    if (*rc::gen::arbitrary<bool>()) bounds.stickersBefore = *rc::gen::inRange<int64_t>(1000, 1040);
  }
  explicit Search(int s) : serial(s) {}
  void run(const MailModel&, MailHost& host) const override { host.Search(serial, bounds); }
  void show(std::ostream& out) const override {
    out << "Search(hm" << serial << ", limit " << bounds.limit << ", from " << bounds.startTime << " to "
        << bounds.endTime << "; stickers by field " << bounds.stickerField << ", order "
        << bounds.stickerOrder << ", before " << bounds.stickersBefore << ")";
  }
};

struct CheckPassphrase : MailCommand {
  bool right = *rc::gen::arbitrary<bool>();
  explicit CheckPassphrase(const MailModel&) {}
  explicit CheckPassphrase(bool r) : right(r) {}
  void run(const MailModel&, MailHost& host) const override { host.CheckPassphrase(right); }
  void show(std::ostream& out) const override {
    out << "CheckPassphrase(" << (right ? "right" : "wrong") << ")";
  }
};

// After a fault the file may be one whose check cannot tell, which Init keeps.
struct InitWithWrongPassphrase : MailCommand {
  explicit InitWithWrongPassphrase(const MailModel&) {}
  InitWithWrongPassphrase() = default;
  void checkPreconditions(const MailModel& model) const override { RC_PRE(!model.faultDrawn); }
  void run(const MailModel&, MailHost& host) const override { host.InitWithWrongPassphrase(); }
  void show(std::ostream& out) const override { out << "InitWithWrongPassphrase"; }
};

using HeartBeat = HeartBeatCommand<MailModel, &MailHost::HeartBeat, 1, 5, 16>;

struct Flush : MailCommand {
  bool appInActive = *rc::gen::arbitrary<bool>();
  explicit Flush(const MailModel&) {}
  explicit Flush(bool a) : appInActive(a) {}
  void run(const MailModel&, MailHost& host) const override {
    appInActive ? host.AppInActive() : host.Flush();
  }
  void show(std::ostream& out) const override { out << (appInActive ? "NotifyAppInActive" : "Flush"); }
};

struct Reopen : MailCommand {
  bool wholeModule = *rc::gen::arbitrary<bool>();
  explicit Reopen(const MailModel&) {}
  explicit Reopen(bool w) : wholeModule(w) {}
  void run(const MailModel&, MailHost& host) const override { host.Reopen(wholeModule); }
  void show(std::ostream& out) const override { out << (wholeModule ? "RestartModule" : "ReopenAccount"); }
};

struct KilledWhileWriting : MailCommand {
  Fault end = *rc::gen::element(Fault::kKill, Fault::kPowerCut);
  int64_t at = *rc::gen::inRange<int64_t>(0, 80);
  MailItem_s mail;
  Text body;
  explicit KilledWhileWriting(const MailModel& model)
      : mail(MakeHostMail(*rc::gen::elementOf(kMailQids), "tq0", 7, {}, *GenText(model.serial),
                          *GenText(model.serial + 1), *GenText(model.serial + 2))),
        body(*GenText(model.serial + 3)) {}
  KilledWhileWriting(Fault e, int64_t a, MailItem_s m, Text b)
      : end(e), at(a), mail(std::move(m)), body(std::move(b)) {}
  void checkPreconditions(const MailModel& model) const override { RC_PRE(!model.faultDrawn); }
  void apply(MailModel& model) const override {
    model.serial += 4;
    model.faultDrawn = true;
  }
  void run(const MailModel& model, MailHost& host) const override {
    host.serials = std::max(host.serials, model.serial + 4);
    host.KilledWhileWriting(end, at, mail, body);
  }
  void show(std::ostream& out) const override {
    out << "KilledWhileWriting(" << (end == Fault::kKill ? "kill" : "power cut") << " at " << at << ", "
        << Shown(mail) << ", " << Quoted(body) << ")";
  }
};

struct AddBesideAnotherProcess : MailCommand {
  bool writeLock = *rc::gen::arbitrary<bool>();
  // From under the worker's wait, through the heart beat's, to past the close's.
  int letGoAt = *rc::gen::inRange(0, 3 * kTurnWaitPauses + 10);
  bool letGoBeforeBeat = *rc::gen::arbitrary<bool>();
  MailItem_s mail;
  Text body;
  explicit AddBesideAnotherProcess(const MailModel& model)
      : mail(MakeHostMail(*rc::gen::elementOf(kMailQids), "tq1", 9, {"INBOX"}, *GenText(model.serial),
                          *GenText(model.serial + 1), *GenText(model.serial + 2))),
        body(*GenText(model.serial + 3)) {}
  AddBesideAnotherProcess(bool lock, int at, bool beforeBeat, MailItem_s m, Text b)
      : writeLock(lock), letGoAt(at), letGoBeforeBeat(beforeBeat), mail(std::move(m)), body(std::move(b)) {}
  void apply(MailModel& model) const override { model.serial += 4; }
  void run(const MailModel& model, MailHost& host) const override {
    host.serials = std::max(host.serials, model.serial + 4);
    host.AddBesideAnotherProcess(writeLock, letGoAt, letGoBeforeBeat, mail, body);
  }
  void show(std::ostream& out) const override {
    out << "AddMail(" << Shown(mail) << ", " << Quoted(body) << ") beside another process that "
        << (writeLock ? "holds the mail file's write lock" : "reads it");
    if (letGoAt > 0) out << " until the module's pause " << letGoAt;
    if (letGoBeforeBeat) out << ", or the host's next heart beat";
  }
};

using Strikable = CommandList<AddMail, UpdateMail, UpdateLabels, UpdateMailTexts, UpdateMailCalendarInfo,
                              UpdateMailDraftIdAndDate, DeleteMails, SetKeyValue, DeleteKeyValue, AddSendItem,
                              DeleteSendItems, AddLabel, DeleteLabels, AddSticker, UpdateSticker,
                              DeleteSticker, DeleteStickers, AddAttachment, DownloadAttachment,
                              SetAttachmentExtraJson, ReplaceAttachmentId, AddEvent, AddContacts, UseFeature,
                              ReadMails, ReadOthers, ReadAtOnce, CountMails, Search, HeartBeat, Reopen>;

using Struck = StruckCommand<MailModel, MailHost, Strikable>;

// The calls that a host makes beside a large batch: of every kind but the reads posted behind it.
using BesideABatch =
    CommandList<AddMail, UpdateMail, UpdateLabels, UpdateMailTexts, UpdateMailDraftIdAndDate, DeleteMails,
                SetKeyValue, AddSendItem, AddLabel, AddSticker, UseFeature, ReadAtOnce>;

// A batch's subject has a marker of its own, which no search for a text's marker finds.
Text BatchSubject(const Text& text) { return "hbatch" + text.str().substr(std::string_view("hmark").size()); }

struct BatchBesideCalls : MailCommand {
  int calls = *rc::gen::inRange(kShortestBatch, kShortestBatch * 2);
  Text subject;
  std::vector<std::shared_ptr<const MailCommand>> beside;
  std::optional<DrawnFault> fault;
  BatchBesideCalls(int c, Text s, std::vector<std::shared_ptr<const MailCommand>> b,
                   std::optional<DrawnFault> f)
      : calls(c), subject(std::move(s)), beside(std::move(b)), fault(f) {}
  explicit BatchBesideCalls(const MailModel& model) : subject(BatchSubject(*GenText(model.serial))) {
    MailModel next = model;
    ++next.serial;
    // The first reads the file as the batch begins.
    beside.push_back(std::make_shared<ReadAtOnce>());
    for (int count = *rc::gen::inRange(0, 5); count > 0; --count) {
      beside.push_back(*BesideABatch::Draw(next));
      beside.back()->apply(next);
    }
    if (!model.faultDrawn && *rc::gen::arbitrary<bool>()) fault = *GenFaultInABatch();
  }
  void checkPreconditions(const MailModel& model) const override {
    RC_PRE(!model.batched && (!fault || !model.faultDrawn));
  }
  void apply(MailModel& model) const override {
    ++model.serial;
    model.batched = true;
    for (const auto& call : beside) call->apply(model);
    model.faultDrawn = model.faultDrawn || fault;
  }
  void run(const MailModel& model, MailHost& host) const override {
    host.serials = std::max(host.serials, model.serial + 1);
    MailModel next = model;
    ++next.serial;
    std::vector<std::function<void()>> runs;
    for (const auto& call : beside) {
      runs.push_back([&host, call, before = next] { call->run(before, host); });
      call->apply(next);
    }
    host.BatchBesideCalls(model.serial, calls, subject, runs, fault);
  }
  void show(std::ostream& out) const override {
    out << "BatchOf(" << calls << " x " << kMailsInACall << ", " << Quoted(subject) << ") beside";
    for (const auto& call : beside) {
      out << " ";
      call->show(out);
    }
    if (fault) out << ", with " << *fault << " after the first";
  }
};

// The calls that either of two host threads makes: all but a restart, whose Init the host makes as it
// starts.
using OnEitherThread = Strikable::Without<Reopen>;

using OnTwoThreads = OnTwoThreadsCommand<MailModel, MailHost, OnEitherThread, Struck>;

// An added mail twice as likely as any other command.
using MailCommands =
    CommandList<AddMail, AddMail, UpdateMail, UpdateLabels, UpdateMailTexts, UpdateMailCalendarInfo,
                UpdateMailDraftIdAndDate, DeleteMails, SetKeyValue, DeleteKeyValue, AddSendItem,
                DeleteSendItems, AddLabel, DeleteLabels, AddSticker, UpdateSticker, DeleteSticker,
                DeleteStickers, AddAttachment, DownloadAttachment, SetAttachmentExtraJson,
                ReplaceAttachmentId, AddEvent, AddContacts, DeleteAllTrimmed, UseFeature, ReadMails,
                ReadOthers, ReadAtOnce, CountMails, Search, CheckPassphrase, InitWithWrongPassphrase,
                HeartBeat, Flush, Reopen, Struck, KilledWhileWriting, AddBesideAnotherProcess,
                BatchBesideCalls, OnTwoThreads>;

RC_GTEST_FIXTURE_PROP(MailHost, KeepsWhatItsAnswersPromised, ()) {
  OpenMail();
  rc::state::check(MailModel{}, *this, MailCommands::Generator());
  Reopen(true);
}

// The sequences that the property found, shrunk, run again as they were.
using MailRegression = Regression<MailCommand>;
using MailHostRegression = HostRegression<MailHost, MailModel>;

TEST_P(MailHostRegression, KeepsWhatItsAnswersPromised) {
  serials = 10;
  RunRow([&] { OpenMail(); }, [&] { Reopen(true); });
}

INSTANTIATE_TEST_SUITE_P(
    Found, MailHostRegression,
    ::testing::Values(
        MailRegression{
            "WriteUpdateRestart",
            {Do<AddMail>(MakeHostMail("q'1", "tq0", 5, {"SENT"}, "hmark0 中文字", "hmark1",
                                      "hmark2 x' or '1'='1"),
                         "hmark3", "hmark4 cut"),
             Do<UpdateMail>(MakeHostMail("q'1", "tq9", 6, {}, "hmark5", "hmark6", "hmark7"), "hmark8", ""),
             Do<Search>(5), Do<Reopen>(false), Do<Search>(0)}},
        // Seeds 16086606316698072075 and 9290794021936915277, after 31 and 63 of 100 cases: the kill cut the
        // log short in its first frame, and its recovery at the next start copied 32 KiB of the heap, the
        // mails' texts among them, into the file beside the database. Half of the runs of the
        // shrunk case showed it; run alone, as here, the heap holds no such texts yet, and the files' test of
        // a log cut short shows it at every run.
        MailRegression{
            "ALogThatAKillCutShortInItsFirstFrame",
            {Do<AddMail>(MakeHostMail("q2; drop table qoro_mail", "tq1", 1, {}, "hmark0 user_name", "hmark1",
                                      "hmark2"),
                         "", ""),
             Do<KilledWhileWriting>(Fault::kKill, 19,
                                    MakeHostMail("q0", "tq0", 7, {}, "hmark19", "hmark20", "hmark21"),
                                    "hmark22")}},
        // Seed 56744191908889265, after 70 of 100 cases: a read at once found the setting missing while the
        // batch that met the cipher failure waited to run again, and the model took that for its loss; the
        // close then stored it, as the hosting notes say. A fault of the model.
        MailRegression{
            "ASettingThatWaitsToRunAgainAfterACipherFailure",
            {Do<SetKeyValue>("k'1", "hmark5", "s2"),
             Do<Struck>(Do<UpdateLabels>("q0", std::set<Text>{}), DrawnFault{Fault::kOneCipherFailure, 0}),
             Do<ReadAtOnce>()}},
        // Seeds 2 and 3, 40 cases: falsifiable after 6 and 8. Another process's write lock refused the
        // mail's batch, and the read posted behind it answered without it, as if it were stored. It now
        // answers once the batch is stored.
        MailRegression{"AReadBehindAMailThatAnotherProcesssLockRefused",
                       {Do<AddBesideAnotherProcess>(true, 0, false,
                                                    MakeHostMail("q2; drop table qoro_mail", "tq1", 9,
                                                                 {"INBOX"}, "hmark0", "hmark1", "hmark2"),
                                                    "hmark3")}},
        // The worker dropped a batch that another process's lock refused past its wait, and only the first
        // read behind it went unanswered: the next one, after the lock was let go, said it was stored.
        MailRegression{"AMailThatALockRefusedUntilTheHeartBeat",
                       {Do<AddBesideAnotherProcess>(
                           true, 0, true,
                           MakeHostMail("q0", "tq1", 9, {"INBOX"}, "hmark0", "hmark1", "hmark2"), "hmark3")}},
        // Seed 1, 40 cases: falsifiable after 25. The sticker search behind a mail met a read error, and
        // answered as if it had found nothing: a sink has no word for a failed read. It now gets no answer.
        MailRegression{
            "AStickerSearchThatAReadErrorCutShort",
            {Do<AddSticker>("st0", "q2; drop table qoro_mail", "hmark0", "hmark1", false), Do<Reopen>(false),
             Do<AddMail>(MakeHostMail("q'1", "tq0", 1, {}, "hmark3", "hmark4", "hmark5"), "", "hmark7"),
             Do<Struck>(Do<Search>(0), DrawnFault{Fault::kReadErrors, 0})}},
        // An attachment's id replaced by one that another attachment of the mail has, behind an added mail
        // whose write shares the batch.
        MailRegression{"AnAttachmentIdReplacedByOneThatTheMailHas",
                       {Do<AddAttachment>("q0", "a", "hmark0", Text("b'")),
                        Do<AddMail>(MakeHostMail("q'1", "tq0", 5, {}, "hmark1", "hmark2", "hmark3"), "", ""),
                        Do<ReplaceAttachmentId>("q0", "a", "b'", "1"),
                        Do<AddAttachment>("q'1", "a", "hmark4", std::nullopt),
                        Do<AddMail>(MakeHostMail("q0", "tq1", 6, {}, "hmark5", "hmark6", "hmark7"), "", ""),
                        Do<ReadMails>()}},
        // The store holds nothing after Init with a wrong passphrase, nor after the right one then.
        MailRegression{
            "AnInitWithAWrongPassphraseStartsAfresh",
            {Do<AddMail>(MakeHostMail("q0", "tq0", 5, {}, "hmark0", "hmark1", "hmark2"), "hmark3", "hmark4"),
             Do<SetKeyValue>("k0", "hmark5", "s1"), Do<InitWithWrongPassphrase>(),
             Do<CountMails>(INT64_MAX)}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qoro_data::test
