#include "system/all_stores.h"

#include "qdata/module/app_properties.h"
#include "qdata/phone/pbx_data.h"
#include "qdata/phone/sip_call_data_storage.h"
#include "system/faults.h"

namespace qoro_data::test {
namespace {

std::optional<Text> If(bool found, const Text& text) { return found ? std::optional(text) : std::nullopt; }

Text SessionOf(const Text& id) {
  return "peer" + Dvn::IntToString(static_cast<int>(std::hash<Text>()(id) % 7)) + "@x";
}

}  // namespace

AllStoresTest::AllStoresTest() : ChatTest(NotOpened()) {
  Stop();
  FaultInjector::Install();
  RemoveDatabase(DataPath("qorous.enc.db"));
  params.key = Text(kKeyMarker) + " of chat";
  params.enablePartitionDB = 1;
  stores = {PropertiesProbe(), ChatProbe(), ContactsProbe(), PhoneProbe()};
}

bool AllStoresTest::StartModule() {
  Load();
  bool isNew = false;
  const bool opened = client().Init(DataDir(), true, isNew);
  client().MigrateForMeetingTrustCertData(&protector());
  return opened;
}

void AllStoresTest::StartAll() {
  StartModule();
  for (const StoreProbe& store : stores) store.open();
  WaitForWorkers();
}

void AllStoresTest::ExpectSoundFiles() {
  for (const StoreProbe& store : stores) {
    for (const DBFile& file : store.files) {
      EXPECT_TRUE(FileHasData(file.path)) << file.path;
      EXPECT_EQ(RawDB(file).Value("pragma integrity_check"), "ok") << file.path;
    }
  }
}

StoreProbe& AllStoresTest::Store(std::string_view name) {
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
          .heartBeat = [] {},
          .files = {KeyedFile("qorous.enc.db")}};
}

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
  StoreProbe probe{
      .name = "chat",
      .writesAtOnce = false,
      .open = [this] { chat().Init(params); },
      .write = [this](const Text& id,
                      const Text& text) { return chat().InsertMessage(RichMessage(id, text)); },
      .read =
          [this](const Text& id) {
            MMMessageItem_s message;
            const bool found = chat().QueryMessage(SessionOf(id), id, message, false);
            // A message is never without its companions.
            EXPECT_TRUE(!found || (message.extensions.size() == 1 && message.e2ePart.tid == "tid" &&
                                   message.e2ePart.preview == message.body))
                << id;
            return If(found, message.body);
          },
      .heartBeat = [this] { chat().ReportSQLStatistics(); }};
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
          .heartBeat = [] {},
          .files = {ChatDBFile("")}};
}

SipDBInitInfo AllStoresTest::PhoneKeys(SipDBType type) const {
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
                client().GetPBXData()->UpdateMessage(&message);
                return table(id) && table(id)->AddMessage(&message);
              },
          .read =
              [table](const Text& id) {
                qSipMessageItemData message;
                return If(table(id) && table(id)->QueryMessage(id, &message), message.msg_text);
              },
          .heartBeat = [this] { client().GetPBXData()->HeartBeat(); },
          .files = {{PhoneFile("qoro.sip.enc3.db"), key}, {PhoneFile("qoro.sip.index.enc3.db"), key}}};
}

}  // namespace qoro_data::test
