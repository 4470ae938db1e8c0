#include "host.h"
#include "qdata/phone/pbx_data.h"
#include "qdata/phone/sip_call_data_storage.h"

namespace example {
namespace {

using namespace qoro_data;

// A real host has a key of its own for each user; the module's random one serves here.
SipDBInitInfo PhoneKeys(Host& host, SipDBType type) {
  const SipDBKeyInfo key{.jid = kUserID, .dbType = type, .key = host.client().GetMeetingDBKey()};
  const SipDBKeyInfoEx newest{key, "key-1", [](const Text&) { return true; }, /*canApply=*/true};
  return {.encKeyInfo = std::make_shared<SipDBKeyInfo>(key),
          .enc3KeyInfo = std::make_shared<SipDBKeyInfoEx>(newest)};
}

struct SearchPrinter : ISipCallMsgSearchSink {
  void OnSearchResult(const Text& /*requestID*/, const std::vector<SipCallMsgSearchHit>& hits,
                      const SipCallMsgSearchMessages& messages) override {
    Check(!hits.empty(), "finding the text message");
    Say("A search for \"dentist\" finds: ", messages.at(hits[0].sessionId).at(hits[0].messageId)->msg_text);
    answered = true;
  }

  bool answered = false;
};

const Step kStep(40, "Phone", [](Host& host) {
  ISipCallDataStorage& phone = *host.client().GetSipCallDataStorage();
  IQoroPBXData& index = *host.client().GetPBXData();
  SecretText keyInUse;
  Check(phone.Initialize(PhoneKeys(host, kSipMainDB), keyInUse) && index.Init(PhoneKeys(host, kSipIndexDB)),
        "opening the phone databases");

  qSipCallHistoryItemDataNew call;
  call.id = "call-1";
  call.personFrom = "+1 555 0100";
  call.duration = 42;
  RecordList<qSipCallHistoryItemDataNew> calls;
  Check(phone.AddCallLogNew(call, /*inTrash=*/false) && phone.QueryAllCallLogNew(calls, /*inTrash=*/false),
        "storing the call");
  Say("The call log has a call of ", calls.at(0)->duration, " seconds from ", calls.at(0)->personFrom, ".");

  qSipMessageSessionItemData session;
  session.session_id = "session-1";
  qSipMessageItemData message;
  message.message_id = "sms-1";
  message.session_id = session.session_id;
  message.msg_text = "Your dentist expects you at nine.";
  Check(phone.AddMessageSession(session) &&
            phone.GetMessageTableOfSession(session.session_id)->AddMessage(&message),
        "storing the text message");
  Check(index.IsIndexDBNewlyCreated() ? index.MigrateMsgDataForLocalSearchIndex()
                                      : index.UpdateMessage(&message),
        "indexing the text message");

  SearchPrinter printer;
  Text requestID;
  Check(index.SearchMessages({.keyword = "dentist"}, requestID, &printer), "searching");
  host.RunUntil([&printer] { return printer.answered; });
  phone.Release();
});

}  // namespace
}  // namespace example
