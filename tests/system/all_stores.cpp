/*
 * Puts seven stores behind one set of closures, so that a test can write a text under an ID, read
 * it back, search for it and check the files without knowing which store it has. The constructor
 * builds the probes before any store is open, and StartModule or StartAll brings the module up.
 * The closures ask client() or chat() for the store at each call, so the same probes serve again
 * after a Stop and a new start.
 */
#include "system/all_stores.h"

#include <filesystem>

#include "qdata/calendar/calendar_data.h"
#include "qdata/mail/mail_data.h"
#include "qdata/meeting/meeting_data.h"
#include "qdata/module/app_properties.h"
#include "qdata/phone/pbx_data.h"
#include "qdata/phone/sip_call_data_storage.h"
#include "support/file_checks.h"
#include "system/faults.h"

namespace qoro_data::test {
namespace {

// `text` has to be a reference: callers pass a query and the field it fills as two arguments of
// one call, whose order of evaluation is open. It is read only in here, after the query has run.
std::optional<Text> If(bool found, const Text& text) { return found ? std::optional(text) : std::nullopt; }

// Derived from the ID alone, so that a read finds the session that the write used. A hash of 23
// gives 23 % 7 = 2, thus "peer2@x"; the sessions run from peer0 to peer6.
Text SessionOf(const Text& id) {
  return "peer" + Dvn::IntToString(static_cast<int>(std::hash<Text>()(id) % 7)) + "@x";
}

}  // namespace

struct AllStoresTest::SearchSink : ISearchMSGIndexDataCallBack, ISipCallMsgSearchSink, IMailDataSink {
  explicit SearchSink(std::atomic<size_t>& total) : hits(total) {}

  void OnSearchMSGIndexResult(const Text&, const std::vector<MsgIndexHitItem_s>& found,
                              const MessagesBySession&) override {
    hits += found.size();
  }
  void OnSearchResult(const Text&, const std::vector<SipCallMsgSearchHit>& found,
                      const SipCallMsgSearchMessages&) override {
    hits += found.size();
  }
  void OnSearchMailIndex(const Text&, const std::vector<MailSearchResultItem_s>& found, const Text&,
                         int32_t) override {
    hits += found.size();
  }

  // The fixture's counter, declared there before sink_ and so destroyed after it. It is atomic
  // because stores searched from several threads may deliver at the same time.
  std::atomic<size_t>& hits;
};

// Stop comes before the removal of the module's database, so that the first StartModule begins
// without that file. A test can still change `params` after this, since the chat probe reads them
// only when it opens.
AllStoresTest::AllStoresTest() : ChatTest(NotOpened()), sink_(std::make_unique<SearchSink>(hits)) {
  Stop();
  FaultInjector::Install();
  RemoveDatabase(DataPath("qorous.enc.db"));
  params.key = Text(kKeyMarker) + " of chat";
  params.enablePartitionDB = 1;
  stores = {PropertiesProbe(), ChatProbe(), ContactsProbe(), PhoneProbe(),
            MeetingProbe(),    MailProbe(), CalendarProbe()};
}

// Defined here because the header only declares SearchSink, and destroying the unique_ptr needs
// the complete type.
AllStoresTest::~AllStoresTest() = default;

bool AllStoresTest::StartModule() {
  Load();
  bool isNew = false;
  const bool opened = client().Init(DataDir(), true, isNew);
  client().MigrateForMeetingTrustCertData(&protector());
  return opened;
}

void AllStoresTest::StartAll() {
  StartModule();
  // A module that did not open does not end the start: each `open` still runs, and a test learns
  // of the failure from write and read.
  for (const StoreProbe& store : stores) store.open();
  WaitForWorkers();
}

void AllStoresTest::ExpectSoundFiles() {
  for (const StoreProbe& store : stores) {
    for (const DBFile& file : store.files) {
      // An empty database also answers "ok" to the integrity check, so the file has to hold data
      // as well. With EXPECT, one bad file does not hide the next.
      EXPECT_TRUE(FileHasData(file.path)) << file.path;
      EXPECT_EQ(RawDB(file).Value("pragma integrity_check"), "ok") << file.path;
    }
  }
}

void AllStoresTest::ExpectNothingSetAside() {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(DataDir().str())) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(name.ends_with(".decfail") || name.ends_with(".malformed")) << entry.path();
  }
}

void AllStoresTest::HeartBeatAll() {
  // Queued writes finish before the clock moves; the second wait lets work that the heartbeats
  // queued end before the caller goes on.
  WaitForWorkers();
  clock.Advance(std::chrono::minutes(1));
  for (const StoreProbe& store : stores) store.heartBeat();
  WaitForWorkers();
}

StoreProbe& AllStoresTest::Store(std::string_view name) {
  // The name has to be that of a probe, as the iterator is dereferenced unchecked. The reference
  // points into `stores` and holds until that vector changes.
  return *std::ranges::find_if(stores, [name](const StoreProbe& store) { return store.name == name; });
}

StoreProbe AllStoresTest::PropertiesProbe() {
  return {.name = "properties",
          .writesAtOnce = true,
          .open = [] {},
          .write =
              [this](const Text& id, const Text& text) {
                return client().GetAppPropData()->SetKeyValue(id, text, "probe", true);
              },
          .read =
              [this](const Text& id) {
                Text text;
                return If(client().GetAppPropData()->GetKeyValue(id, text, "probe", false, false), text);
              },
          .files = {KeyedFile("qorous.enc.db")}};
}

// The same text goes into the body, the span and the preview, and the session follows from the ID.
// ChatProbe's read relies on both to find the message and judge whether it is whole.
MMMessageItem_s AllStoresTest::RichMessage(const Text& id, const Text& text) {
  MMMessageItem_s message{.msgTime = Dvn::Time::FromTimeT(1),
                          .buddyID = SessionOf(id),
                          .sentByMe = 0,
                          .msgType = 0,
                          .body = text,
                          .msgState = 7,
                          .messageID = id,
                          .messageTimestamp = "0",
                          .messageOption = MMMessageItem_s::kHasExtensions | MMMessageItem_s::kHasE2EPart};
  message.sessionID = message.buddyID;
  message.extensions.emplace_back().repstr = text;
  message.e2ePart.tid = "tid";
  message.e2ePart.encrypt = "cipher text";
  message.e2ePart.preview = text;
  return message;
}

StoreProbe AllStoresTest::ChatProbe() {
  StoreProbe probe{.name = "chat",
                   .writesAtOnce = false,
                   .open = [this] { chat().Init(params); },
                   .write = [this](const Text& id,
                                   const Text& text) { return chat().InsertMessage(RichMessage(id, text)); },
                   .read =
                       [this](const Text& id) {
                         MMMessageItem_s message;
                         const bool found = chat().QueryMessage(SessionOf(id), id, message, false);
                         // A message without its span or end-to-end part is still found, but "text
                         // of id4" then reads as "text of id4 (incomplete)" and no longer equals
                         // what was written.
                         const bool whole = message.extensions.size() == 1 && message.e2ePart.tid == "tid" &&
                                            message.e2ePart.preview == message.body;
                         return If(found, whole ? message.body : message.body + kIncomplete);
                       },
                   .search =
                       [this](const Text& keyword) {
                         Text requestID;
                         chat().AsynSearchMessageIndex({.keyword = keyword}, requestID, sink_.get());
                       },
                   .heartBeat = [this] { chat().ReportSQLStatistics(); }};
  // .im_part0 has to stay in front, since a probe's first file is the one with the texts. The file
  // with the empty infix is listed by ContactsProbe.
  for (const char* infix :
       {".im_part0", ".im_part1", ".im_part2", ".im_part3", ".meta", ".asyn", ".sync", ".idx"}) {
    probe.files.push_back(ChatDBFile(infix));
  }
  return probe;
}

StoreProbe AllStoresTest::ContactsProbe() {
  return {.name = "contacts",
          .writesAtOnce = true,
          .open = [] {},
          .write =
              [this](const Text& id, const Text& text) {
                MMBuddyItem_s buddy;
                buddy.phoneNo = buddy.jid = id;
                buddy.firstName = text;
                return chat().AddOrUpdateBuddies(buddy, true);
              },
          .read =
              [this](const Text& id) {
                MMBuddyItem_s buddy;
                return If(chat().QueryBuddyByPhoneNo(id, buddy), buddy.firstName);
              },
          .files = {ChatDBFile("")}};
}

SipDBInitInfo AllStoresTest::PhoneKeys(SipDBType type) const {
  // The generations differ in the key's suffix: the last one is "KEY-MARKER enc3". `type` does not
  // enter the key's text, which is why PhoneProbe can list the main and the index file with one
  // key.
  const auto key = [type](const char* generation) {
    return SipDBKeyInfo{kJid, type, Text(kKeyMarker) + generation};
  };
  return {.encKeyInfo = std::make_shared<SipDBKeyInfo>(key(" enc")),
          .enc2KeyInfo = std::make_shared<SipDBKeyInfo>(key(" enc2")),
          .enc3KeyInfo = std::make_shared<SipDBKeyInfoEx>(
              SipDBKeyInfoEx{key(" enc3"), "tag", [](const Text&) { return true; }, true})};
}

StoreProbe AllStoresTest::PhoneProbe() {
  const SecretText key = PhoneKeys(kSipMainDB).enc3KeyInfo->key;
  // Looks the table up anew at each call. It may be null, so the closures below test it before
  // they use it; they hold copies of this lambda.
  const auto table = [this](const Text& id) {
    return client().GetSipCallDataStorage()->GetMessageTableOfSession(SessionOf(id));
  };
  return {.name = "phone",
          .writesAtOnce = true,
          .open =
              [this] {
                SecretText keyInUse;
                client().GetSipCallDataStorage()->Initialize(PhoneKeys(kSipMainDB), keyInUse);
                client().GetPBXData()->Init(PhoneKeys(kSipIndexDB));
              },
          .write =
              [this, table](const Text& id, const Text& text) {
                qSipMessageItemData message;
                message.message_id = id;
                message.session_id = SessionOf(id);
                message.msg_text = text;
                // A host indexes what its store kept: the index is a copy of its own, filled by the host.
                if (!table(id) || !table(id)->AddMessage(&message)) return false;
                // The result is left out of the answer: true says that the store took the message,
                // whatever became of its index entry. The probe's search asks this index and not
                // the store.
                client().GetPBXData()->AddMessageItem(&message);
                return true;
              },
          .read =
              [table](const Text& id) {
                qSipMessageItemData message;
                return If(table(id) && table(id)->QueryMessage(id, &message), message.msg_text);
              },
          .search =
              [this](const Text& keyword) {
                Text requestID;
                client().GetPBXData()->SearchMessages({.keyword = keyword}, requestID, sink_.get());
              },
          .heartBeat = [this] { client().GetPBXData()->HeartBeat(); },
          .files = {{PhoneFile("qoro.sip.enc3.db"), key}, {PhoneFile("qoro.sip.index.enc3.db"), key}}};
}

StoreProbe AllStoresTest::MeetingProbe() {
  // Also serves as `open`, where asking for the table is all that is done and the pointer is
  // dropped. With a null table, write gives false and read gives nullopt.
  const auto table = [this] { return client().GetMeetingData()->GetConfChatData(); };
  return {.name = "meeting",
          .writesAtOnce = true,
          .open = table,
          .write =
              [table](const Text& id, const Text& text) {
                return table() && table()->AddChatItems({{.confID = id, .guid = id, .content = text}});
              },
          .read =
              [table](const Text& id) {
                std::vector<ConfChatItem_s> lines;
                // The test for an empty list also guards back() below. The ID is the conference
                // too, so each text has a list of its own.
                const bool found = table() && table()->QueryChatItems(id, &lines) && !lines.empty();
                return If(found, found ? lines.back().content : Text());
              },
          .files = {KeyedFile("qoromeeting.enc.db")}};
}

StoreProbe AllStoresTest::MailProbe() {
  // `open` and `files` share this passphrase, so a raw look at the file uses the store's key. The
  // path in `files` repeats Init's "user", kJid and "U1".
  const SecretText passphrase = Text(kKeyMarker) + " of mail";
  const auto mail = [this] { return client().GetMailData(); };
  return {.name = "mail",
          .writesAtOnce = false,
          .open = [mail, passphrase] { mail()->Init("user", kJid, "U1", passphrase); },
          .write =
              [mail](const Text& id, const Text& text) {
                return mail()->AddMails({{.msgQid = id, .threadQid = id, .msgId = id, .subject = text}},
                                        {{.msgQid = id, .content = text}}, {});
              },
          .read =
              [mail](const Text& id) {
                std::vector<MailItem_s> mails;
                // An optional is spelled out because all returns of the lambda must have one type
                // for it to be deduced; std::nullopt has another.
                if (!mail()->GetMailsByThreadQid(id, mails) || mails.empty()) return std::optional<Text>();
                std::vector<MailContentItem_s> bodies;
                const bool whole = mail()->GetMailContents({id}, bodies) && bodies.size() == 1;
                return std::optional(whole ? mails.back().subject : mails.back().subject + kIncomplete);
              },
          .search =
              [this, mail](const Text& keyword) {
                Text requestID;
                mail()->SearchMailIndex({.limit = 10, .endTime = INT64_MAX, .keyword = keyword}, requestID,
                                        sink_.get());
              },
          .heartBeat = [mail] { mail()->HeartBeat(); },
          .files = {{DataDir() + "user/mail/" + kJid + "_U1/mail.asyn.encv3.db", passphrase}}};
}

StoreProbe AllStoresTest::CalendarProbe() {
  const auto calendar = [this] { return client().GetCalendarDBData(); };
  const auto count = [this](const Text&, const std::vector<SearchHistoryMeetingResult_s>& found) {
    hits += found.size();
  };
  return {.name = "calendar",
          .writesAtOnce = false,
          .open = [calendar] { calendar()->Init("user"); },
          .write =
              [calendar](const Text& id, const Text& text) {
                return calendar()->SaveHistoryMeetings({{.meeting_id = id, .topic = text}});
              },
          .read =
              [calendar](const Text& id) {
                std::vector<CalendarHistoryMeeting_s> meetings;
                // A query that succeeds with an empty list counts as not found. Of several
                // meetings, the topic of the last one is given.
                const bool found = calendar()->GetHistoryMeetingById(id, meetings) && !meetings.empty();
                return If(found, found ? meetings.back().topic : Text());
              },
          .search =
              [calendar, count](const Text& keyword) {
                Text requestID;
                calendar()->SearchHistoryMeetings(requestID, {.keyword = keyword, .callback = count});
              },
          .heartBeat = [calendar] { calendar()->HeartBeat(); },
          .files = {KeyedFile("user/calendar/calendar-history-meeting.enc.db"),
                    KeyedFile("user/calendar/calendar-file.enc.db"),
                    KeyedFile("user/calendar/auto-call.enc.db")}};
}

}  // namespace qoro_data::test
