/*
 * Stores a phone call and a text message, indexes the message, and after the restart reads the
 * call and searches for the message. Two databases take part: the main one holds calls and
 * messages, and the index one serves the search. OpenPhone opens both in each half, and the search
 * answers through SearchPrinter.
 */
#include "host.h"
#include "qdata/phone/pbx_data.h"
#include "qdata/phone/sip_call_data_storage.h"

namespace example {
namespace {

using namespace qoro_data;

// A real host has a key of its own for each user; the module's random one serves here.
SipDBInitInfo PhoneKeys(Host& host, SipDBType type) {
  // Both databases get the same key and differ only in type. The key must be the same after the
  // restart, or ReadBack could not open what Store wrote.
  const SipDBKeyInfo key{.jid = kUserID, .dbType = type, .key = host.client().GetMeetingDBKey()};
  const SipDBKeyInfoEx newest{key, "key-1", [](const Text&) { return true; }, /*canApply=*/true};
  return {.encKeyInfo = std::make_shared<SipDBKeyInfo>(key),
          .enc3KeyInfo = std::make_shared<SipDBKeyInfoEx>(newest)};
}

struct SearchPrinter : ISipCallMsgSearchSink {
  void OnSearchResult(const Text& /*requestID*/, const std::vector<SipCallMsgSearchHit>& hits,
                      const SipCallMsgSearchMessages& messages) override {
    // An answer without hits ends the program, which also makes hits[0] valid below.
    Check(!hits.empty(), "finding the text message");
    Say("A search for \"dentist\" finds: ", messages.at(hits[0].sessionId).at(hits[0].messageId)->msg_text);
    answered = true;
  }

  bool answered = false;
};

ISipCallDataManager& OpenPhone(Host& host) {
  ISipCallDataManager& phone = *host.client().GetSipCallDataStorage();
  SecretText keyInUse;
  // The main database is opened before the index, and a failure there leaves the index unopened.
  Check(phone.Initialize(PhoneKeys(host, kSipMainDB), keyInUse) &&
            host.client().GetPBXData()->Init(PhoneKeys(host, kSipIndexDB)),
        "opening the phone databases");
  return phone;
}

void Store(Host& host) {
  ISipCallDataManager& phone = OpenPhone(host);

  qSipCallHistoryItemDataNew call;
  call.id = "call-1";
  call.personFrom = "+1 555 0100";
  call.duration = 42;
  Check(phone.AddCallLogNew(call, /*inTrash=*/false), "storing the call");

  qSipMessageSessionItemData session;
  session.session_id = "session-1";
  qSipMessageItemData message;
  message.message_id = "sms-1";
  message.session_id = session.session_id;
  message.msg_text = "Your dentist expects you at nine.";
  // The session goes in first because the message is added to that session's table, whose pointer
  // is used at once.
  Check(phone.AddMessageSession(session) &&
            phone.GetMessageTableOfSession(session.session_id)->AddMessage(&message),
        "storing the text message");
  IQoroPBXData& index = *host.client().GetPBXData();
  // A new index is filled from the stored messages, which include the one just added, so the
  // message must be stored before this. An index that already exists needs only this one message.
  Check(index.IsIndexDBNewlyCreated() ? index.MigrateMsgDataForLocalSearchIndex()
                                      : index.UpdateMessage(&message),
        "indexing the text message");
  Say("A phone call and a text message.");
}

void ReadBack(Host& host) {
  ISipCallDataManager& phone = OpenPhone(host);
  RecordList<qSipCallHistoryItemDataNew> calls;
  // A query can succeed with an empty log, so both are checked before calls[0] is read.
  Check(phone.QueryAllCallLogNew(calls, /*inTrash=*/false) && !calls.empty(), "reading the call log");
  Say("The call log has a call of ", calls[0]->duration, " seconds from ", calls[0]->personFrom, ".");
  qSipCallHistoryItemDataNew call;
  // The same call is fetched again by its id, and its duration must still be 42.
  Check(phone.QueryCallLogNew("call-1", call) && call.duration == 42, "reading one call");

  SearchPrinter printer;
  Text requestID;
  Check(host.client().GetPBXData()->SearchMessages({.keyword = "dentist"}, requestID, &printer), "searching");
  // The printer is a local object that the pending search points to, so it has to stay until the
  // answer is in.
  host.RunUntil([&printer] { return printer.answered; });
}

const Step kStep(40, "Phone", Store, ReadBack);

}  // namespace
}  // namespace example
