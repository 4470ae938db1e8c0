// The chat host's subscribe requests and end-to-end keys.
#include <algorithm>
#include <memory>

#include "system/host/chat_host.h"

namespace qoro_data::test {
namespace {

// Makes drawn calls on the chat host's subscribe requests and its end-to-end key manager, and
// holds every answer against a model of what may be stored. The model is two sets of promises,
// requests_ and keys_, which keep records as packed text. Requests() and Keys() make one call
// each: a write that was taken adds a promise through Stored or Queued, and a read must agree with
// the promises through Settle or SettleBy. A refusal passes where MayFail() holds or the arguments
// allow it; other disagreements end in RC_FAIL. The two Check methods compare whole lists, so that
// missing records are noticed as well as wrong ones.
std::string S(const Text& text) { return text.str(); }
std::string N(int64_t number) { return std::to_string(number); }
int64_t ToNumber(const std::string& field) { return std::stoll(field); }

// A record as it reads back, and as the promises keep it.
Text RequestText(const SubscribeRequestItem_s& r) {
  // The order of the fields must match RequestOf, which reads them by index. The ID is left out
  // because it is the promise's key. The time goes in at full precision, so an expected record
  // must be cut to the second before it is packed.
  return Pack({S(r.requestid), S(r.requestMsg), S(r.note), N(r.requestStatus),
               N(r.requestTimestamp.ToInternalValue()), N(r.requestType), N(r.readedStatus)});
}

// Undoes RequestText, so that a promise can change one field of a stored record and pack it again.
// It expects seven fields, the last four numeric, and leaves the ID at its default.
SubscribeRequestItem_s RequestOf(const Text& text) {
  const std::vector<std::string> f = Unpack(text);
  return {.requestid = Text(f[0]),
          .requestMsg = Text(f[1]),
          .note = Text(f[2]),
          .requestStatus = static_cast<int32_t>(ToNumber(f[3])),
          .requestTimestamp = Dvn::Time::FromInternalValue(ToNumber(f[4])),
          .requestType = static_cast<int32_t>(ToNumber(f[5])),
          .readedStatus = static_cast<int32_t>(ToNumber(f[6]))};
}

// What a store keeps of a time stored to the second.
Dvn::Time ToTheSecond(const Dvn::Time& time) { return Dvn::Time::FromTimeT(time.ToTimeT()); }

// Thirteen fields, read back by index in KeyOf: a field added or moved here must be added or moved
// there too, or the promises that edit a stored key would mix up its fields.
Text KeyText(const E2EKeyItem_s& k) {
  return Pack({S(k.tid), S(k.session_id), S(k.owner), S(k.key), S(k.key_raw), N(k.kms_flag), S(k.kms_alias),
               N(k.create_time.ToInternalValue()), N(k.create_by_me), S(k.owner_jid), S(k.owner_csn),
               N(k.ck_binded), N(k.ck_decoded)});
}

// Lets the promises of SetKeyBinded, SetKeyDecoded and DeleteExpiredKeys look into a packed key.
// It expects the thirteen fields of KeyText.
E2EKeyItem_s KeyOf(const Text& text) {
  const std::vector<std::string> f = Unpack(text);
  return {.tid = Text(f[0]),
          .session_id = Text(f[1]),
          .owner = Text(f[2]),
          .key = Text(f[3]),
          .key_raw = Text(f[4]),
          .kms_flag = static_cast<int32_t>(ToNumber(f[5])),
          .kms_alias = Text(f[6]),
          .create_time = Dvn::Time::FromInternalValue(ToNumber(f[7])),
          .create_by_me = static_cast<int32_t>(ToNumber(f[8])),
          .owner_jid = Text(f[9]),
          .owner_csn = Text(f[10]),
          .ck_binded = static_cast<int32_t>(ToNumber(f[11])),
          .ck_decoded = static_cast<int32_t>(ToNumber(f[12]))};
}

// A configuration as it reads back, then the second that it was saved at, which no read shows.
Text ConfigText(const E2EDHConfigItem_s& c) { return Pack({S(c.jid), S(c.dh), S(c.my_csn), S(c.dh_raw)}); }

// A read shows a stored configuration but for the second that it was saved at.
bool ConfigShows(const std::optional<Text>& stored, const std::optional<Text>& shown) {
  // If either side is absent, both must be: a read that shows nothing agrees only with nothing
  // stored.
  if (!stored || !shown) return !stored && !shown;
  // A stored configuration packs five fields and a shown one four. The prefix compares those four,
  // and the count demands that just one more, the time of saving, follows them.
  return stored->str().starts_with(shown->str()) && Unpack(*stored).size() == Unpack(*shown).size() + 1;
}

// Ten fields in the order of DeviceOf. The inactive time is among them, so a read that gives a
// device back with another time disagrees with its promise.
Text DeviceText(const E2EDeviceItem_s& d) {
  return Pack({S(d.jid), S(d.device_id), S(d.csn), S(d.cert), S(d.pem), S(d.psw), S(d.cert_raw), S(d.pem_raw),
               S(d.psw_raw), N(d.inactive_time)});
}

// Undoes DeviceText for Usable and for the purge, which need the csn, the cert and the inactive
// time of a packed device.
E2EDeviceItem_s DeviceOf(const Text& text) {
  const std::vector<std::string> f = Unpack(text);
  return {.jid = Text(f[0]),
          .device_id = Text(f[1]),
          .csn = Text(f[2]),
          .cert = Text(f[3]),
          .pem = Text(f[4]),
          .psw = Text(f[5]),
          .cert_raw = Text(f[6]),
          .pem_raw = Text(f[7]),
          .psw_raw = Text(f[8]),
          .inactive_time = ToNumber(f[9])};
}

// Works on its own copy, so the device that the call was given stays as drawn. Only the nine texts
// are converted; the inactive time is kept.
E2EDeviceItem_s StoredDevice(E2EDeviceItem_s d) {
  for (Text* text :
       {&d.jid, &d.device_id, &d.csn, &d.cert, &d.pem, &d.psw, &d.cert_raw, &d.pem_raw, &d.psw_raw})
    *text = AsStored(*text);
  return d;
}

// Has no counterpart that unpacks it, since status promises replace the whole text and never edit
// a field.
Text StatusText(const E2EDeviceStatusItem_s& s) {
  return Pack({S(s.jid), N(s.dl_prev_sync_time), S(s.dl_curr_v)});
}

// The promises' keys of the key store, by table.
Text KeyKey(const Text& tid) { return "key/" + AsStored(tid); }
Text ConfigKey(const E2EDHConfigItem_s& c) {
  // Stored once per client and my_csn, as "clientid:my_csn", the form that GetAllDHConfigs gives.
  const Text csn = AsStored(c.my_csn);
  // Clientid "a" with my_csn "c0" gives "dh/a:c0", and without my_csn "dh/a". The prefix matters:
  // keys_ holds several tables, and the loops over its keys pick out one table by it.
  return "dh/" + AsStored(c.clientid) + (csn.IsEmpty() ? Text() : ":" + csn);
}
// The table comes first, so one device can have an active and a historic promise side by side. The
// "\001" keeps jid and csn apart: "a" with "bc" and "ab" with "c" get different keys.
Text DeviceKey(const Text& table, const E2EDeviceItem_s& d) {
  return table + AsStored(d.jid) + "\001" + AsStored(d.csn);
}
Text StatusKey(const Text& jid) { return "status/" + AsStored(jid); }

// The reads pass over devices without csn or cert.
bool Usable(const std::optional<Text>& stored) {
  // An absent device counts as not usable. A read that finds no device can therefore be explained
  // in two ways, by nothing stored or by a stored device that lacks csn or cert.
  if (!stored) return false;
  const E2EDeviceItem_s device = DeviceOf(*stored);
  return !device.csn.IsEmpty() && !device.cert.IsEmpty();
}

// Indexed by the kind of the call, so the order must follow the enumerators of RequestCall. A name
// out of place would blame the wrong method in failure messages.
constexpr const char* kRequestNames[] = {"AddSubscribeRequest",
                                         "DeleteSubscribeRequest",
                                         "UpdateSubscribeRequest",
                                         "DeleteAllSubscribeRequests",
                                         "QueryAllSubscribeRequests",
                                         "QuerySubscribeRequest",
                                         "UpdateSubscribeRequestReadStatus",
                                         "MarkAllSubscribeRequestsRead"};
// Indexed by the kind of the call as well, in the order of the enumerators of KeyCall.
constexpr const char* kKeyNames[] = {"AddKey",
                                     "SetKeyBinded",
                                     "SetKeyDecoded",
                                     "DeleteAllKeys",
                                     "DeleteExpiredKeys",
                                     "LoadAllKeys",
                                     "SaveDHConfig",
                                     "GetDHConfig",
                                     "GetAllDHConfigs",
                                     "PurgeDHConfigs",
                                     "AddActiveDevice",
                                     "RemoveActiveDevice",
                                     "GetActiveDevicesOfJid",
                                     "GetHistoricDevice",
                                     "GetAllActiveDevices",
                                     "GetAllHistoricDevices",
                                     "PurgeHistoricDevices",
                                     "ClearAllDevices",
                                     "GetDeviceStatus",
                                     "UpdateDeviceStatus",
                                     "UpdateDeviceList"};

// Drawn jids and csns, whose devices the reads look for.
const std::vector<Text> kDeviceJids = {"u0@x.example", "u1@x.example"};
// The empty csn is here for the calls that store a device which no read shows; CheckDevices skips
// it.
const std::vector<Text> kDeviceCsns = {"c0", "c1", ""};

}  // namespace

// Prints a drawn call with the arguments that its kind uses. The request number is printed as
// drawn, not as the ID that it stands for, because that is chosen only when the call runs.
std::ostream& operator<<(std::ostream& out, const RequestCall& call) {
  out << kRequestNames[call.kind] << "(";
  if (call.kind == RequestCall::kAdd || call.kind == RequestCall::kUpdate) {
    const SubscribeRequestItem_s& r = call.request;
    out << Quoted(r.requestid) << ", " << Quoted(r.requestMsg) << ", note " << Quoted(r.note) << ", status "
        << r.requestStatus << ", type " << r.requestType << ", read " << r.readedStatus << ", at "
        << r.requestTimestamp.ToTimeTInMS() << " ms";
    if (call.kind == RequestCall::kUpdate) out << ", ";
  }
  if (call.kind != RequestCall::kAdd && call.kind != RequestCall::kDeleteAll &&
      call.kind != RequestCall::kQueryAll && call.kind != RequestCall::kMarkAllRead)
    out << "ID number " << call.which;
  return out << ")";
}

// Prints a drawn key call. Kinds that take no arguments fall to the default and show empty
// parentheses.
std::ostream& operator<<(std::ostream& out, const KeyCall& call) {
  out << kKeyNames[call.kind] << "(";
  const auto device = [&](const E2EDeviceItem_s& d) {
    out << "{" << Quoted(d.jid) << ", " << Quoted(d.csn) << ", cert " << Quoted(d.cert) << ", inactive "
        << d.inactive_time << "}";
  };
  switch (call.kind) {
    case KeyCall::kAddKey:
      // The age is printed in seconds before the call, since the creation time itself is worked
      // out from the clock when the call runs.
      out << Quoted(call.key.tid) << ", " << Quoted(call.key.key) << ", by me " << call.key.create_by_me
          << ", bound " << call.key.ck_binded << ", decoded " << call.key.ck_decoded << ", kms "
          << call.key.kms_flag << ", made " << (call.absolute ? "at 0" : N(call.secondsAgo) + " s ago");
      break;
    case KeyCall::kSetKeyBinded:
    case KeyCall::kSetKeyDecoded:
      out << Quoted(call.key.tid);
      break;
    case KeyCall::kDeleteExpiredKeys:
      out << call.othersMinutes << ", " << call.mineMinutes;
      break;
    case KeyCall::kSaveDHConfig:
    case KeyCall::kGetDHConfig:
      out << Quoted(call.config.clientid) << ", " << Quoted(call.config.my_csn) << ", "
          << Quoted(call.config.jid) << ", " << Quoted(call.config.dh);
      break;
    case KeyCall::kPurgeDHConfigs:
      out << (call.absolute ? "0" : N(call.secondsAgo) + " s ago");
      break;
    case KeyCall::kAddActiveDevice:
    case KeyCall::kGetHistoricDevice:
    case KeyCall::kGetActiveDevicesOfJid:
      device(call.device);
      break;
    case KeyCall::kRemoveActiveDevice:
      device(call.device);
      out << (call.purge ? ", purge" : "");
      break;
    case KeyCall::kPurgeHistoricDevices:
      // The purge has no device: the inactive time of the drawn one serves as its bound.
      out << call.device.inactive_time;
      break;
    case KeyCall::kGetDeviceStatus:
    case KeyCall::kUpdateDeviceStatus:
      out << Quoted(call.status.jid) << ", " << Quoted(call.status.dl_curr_v) << ", "
          << call.status.dl_prev_sync_time;
      break;
    case KeyCall::kUpdateDeviceList:
      out << "joined";
      for (const auto& d : call.joined) device(d);
      out << ", departed";
      for (const auto& d : call.departed) device(d);
      out << ", " << Quoted(call.status.jid) << ", " << Quoted(call.status.dl_curr_v);
      break;
    default:
      break;
  }
  return out << ")";
}

void ChatHost::Mark(const Text& text) {
  // Only a drawn text has a marker.
  if (text.str().starts_with("hmark")) markers_.insert(MarkerOf(text));
}

// Turns a drawn number into an ID to call with: -1 and -2 give the special values, and other
// negative numbers, or an empty list, give one million. Otherwise it picks from the IDs given so
// far: with three of them, 7 gives the one at index 1. Deleting a request does not take its ID off
// the list, so calls reach deleted requests too.
int ChatHost::RequestID(int which) const {
  if (which == -1) return SubscribeRequestItem_s::kNoID;
  if (which == -2) return 0;
  if (which < 0 || requestIDs_.empty()) return 1'000'000;
  // The number must not be negative here: the remainder is taken with the unsigned size, which
  // would turn a negative number into a huge one.
  return requestIDs_[which % requestIDs_.size()];
}

void ChatHost::Requests(const RequestCall& call) {
  const std::string name = kRequestNames[call.kind];
  const int id = RequestID(call.which);
  SubscribeRequestItem_s written = call.request;
  // `written` is the record as a later read should show it. The host gets call.request unchanged,
  // so the conversion to the stored form is itself under test.
  for (Text* text : {&written.requestid, &written.requestMsg, &written.note}) *text = AsStored(*text);
  written.requestTimestamp = ToTheSecond(written.requestTimestamp);
  // A call that refused changed nothing: they run at once. Where nothing failed, only the cases that the
  // header names refuse.
  const auto refused = [&](bool given, bool mayRefuse) {
    // Asked before the other checks and for taken calls too. When it answers true the call is
    // finished, and no promise changes.
    if (RefusedAsClosed(given, requestsRefused_, name)) return true;
    if (given) return false;
    if (!MayFail() && !mayRefuse) RC_FAIL(name + " refused, ID " + N(id));
    return true;
  };
  switch (call.kind) {
    case RequestCall::kAdd: {
      const int given = chat()->AddSubscribeRequest(call.request);
      if (RefusedAsClosed(given > 0, requestsRefused_, name)) return;
      if (given <= 0) {
        // 0 when it was refused, as a request without ID may be; -1 when it could not be stored.
        if (!MayFail() && !(given == 0 && call.request.requestid.IsEmpty()))
          RC_FAIL(name + " gave " + N(given) + " for " + Quoted(call.request.requestid));
        return;
      }
      const std::set<std::optional<Text>> before = requests_.Possible(given);
      // The ID must be free in at least one of the states that the promises allow. An ID whose
      // request was deleted may thus be given again.
      if (!before.contains(std::nullopt)) RC_FAIL(name + " gave the ID of a stored request, " + N(given));
      requests_.Stored(given, Write::kSet, RequestText(written));
      // An ID can come back after a delete, so it is added only once.
      if (std::ranges::find(requestIDs_, given) == requestIDs_.end()) requestIDs_.push_back(given);
      Mark(call.request.requestMsg);
      return;
    }
    case RequestCall::kDelete:
      // Only kNoID may be refused. Deleting an ID that is not stored, such as 0 or one million,
      // must still answer true, and the erase then changes nothing.
      if (refused(chat()->DeleteSubscribeRequest(id), id == SubscribeRequestItem_s::kNoID)) return;
      requests_.Stored(id, Write::kErase);
      return;
    case RequestCall::kUpdate: {
      SubscribeRequestItem_s update = call.request;
      // The drawn request has no ID of its own choosing; the call finds its row by this one.
      update.id = id;
      if (refused(chat()->UpdateSubscribeRequest(update),
                  id == SubscribeRequestItem_s::kNoID || call.request.requestid.IsEmpty()))
        return;
      // The stored note stays.
      requests_.Stored(id, [written](const std::optional<Text>& before) -> std::optional<Text> {
        // The function is given an earlier state and returns the one after the update. An update
        // of an absent request is taken but creates no row, so absent stays absent.
        if (!before) return std::nullopt;
        SubscribeRequestItem_s after = written;
        after.note = RequestOf(*before).note;
        return RequestText(after);
      });
      Mark(call.request.requestMsg);
      return;
    }
    case RequestCall::kDeleteAll:
      if (refused(chat()->DeleteAllSubscribeRequests(), false)) return;
      for (const int stored : requests_.Keys()) requests_.Stored(stored, Write::kErase);
      return;
    case RequestCall::kMarkRead:
    case RequestCall::kMarkAllRead: {
      const bool all = call.kind == RequestCall::kMarkAllRead;
      const bool given =
          all ? chat()->MarkAllSubscribeRequestsRead() : chat()->UpdateSubscribeRequestReadStatus(id);
      if (refused(given, !all && id == SubscribeRequestItem_s::kNoID)) return;
      // Marking all touches each ID that the promises know, and marking one just that ID. An ID
      // without a request is no error: the call is taken and the request stays absent.
      for (const int stored : all ? requests_.Keys() : std::set<int>{id}) {
        requests_.Stored(stored, [](const std::optional<Text>& before) -> std::optional<Text> {
          if (!before) return std::nullopt;
          SubscribeRequestItem_s after = RequestOf(*before);
          after.readedStatus = 1;
          return RequestText(after);
        });
      }
      return;
    }
    case RequestCall::kQuery: {
      // The marker text shows whether a read that finds nothing leaves the caller's record alone.
      SubscribeRequestItem_s found{.requestid = "untouched"};
      const bool read = chat()->QuerySubscribeRequest(id, found);
      if (RefusedAsClosed(read, requestsRefused_, name)) return;
      // When calls may fail, a false may mean "not found" or "could not read". It proves nothing
      // about the request, so no promise is settled.
      if (!read && MayFail()) return;
      if (read && found.id != id) RC_FAIL(name + " of " + N(id) + " found ID " + N(found.id));
      const std::optional<Text> shown = read ? std::optional(RequestText(found)) : std::nullopt;
      if (!read && found.requestid != Text("untouched")) RC_FAIL(name + " gave false and changed the record");
      // A read that found nothing is compared too, as an absent request, so a lost record fails
      // here.
      if (!requests_.Settle(id, shown))
        RC_FAIL(name + " of " + N(id) + " found " + Shown(shown) + ", promised " + Shown(requests_, id));
      return;
    }
    case RequestCall::kQueryAll:
      CheckAllRequests();
      return;
  }
}

void ChatHost::CheckAllRequests() {
  // It appends: what the list held stays first.
  auto* const held = new SubscribeRequestItem_s{.id = -7, .requestid = "held"};
  std::vector<SubscribeRequestItem_s*> requests = {held};
  const bool read = chat()->QueryAllSubscribeRequests(requests);
  // The list hands over raw pointers that the caller must delete. They are wrapped before the
  // first check, since RC_FAIL throws and the early returns leave too. `requests` still points to
  // the same records, which live until `owned` goes.
  std::vector<std::unique_ptr<SubscribeRequestItem_s>> owned(requests.begin(), requests.end());
  if (requests.empty() || requests.front() != held) RC_FAIL("QueryAllSubscribeRequests did not append");
  if (RefusedAsClosed(read, requestsRefused_, "QueryAllSubscribeRequests")) return;
  if (!read) {
    if (!MayFail()) RC_FAIL("QueryAllSubscribeRequests refused");
    return;
  }
  std::map<int, Text> found;
  // Starts after the held entry, which the check above has placed at index 0.
  for (size_t index = 1; index < requests.size(); ++index) {
    if (!found.emplace(requests[index]->id, RequestText(*requests[index])).second)
      RC_FAIL("QueryAllSubscribeRequests found ID " + N(requests[index]->id) + " twice");
  }
  // Walks the promised and the found IDs together. With 1 and 2 promised and 2 and 3 found, 1 is
  // checked as absent, 2 by its text, and 3 as a request that was perhaps never stored.
  std::set<int> ids = requests_.Keys();
  for (const auto& [id, text] : found) ids.insert(id);
  for (const int id : ids) {
    const auto hit = found.find(id);
    const std::optional<Text> shown = hit == found.end() ? std::nullopt : std::optional(hit->second);
    if (!requests_.Settle(id, shown)) {
      RC_FAIL("QueryAllSubscribeRequests of " + N(id) + " found " + Shown(shown) + ", promised " +
              Shown(requests_, id));
    }
  }
}

// Checks a map of devices in both directions: what it holds must be promised, and what is surely
// stored and usable must be in it. An empty jid means that the read covered all users. Callers
// must take out their own "held" entry first, because its csn does not match its key.
void ChatHost::CheckDevices(const std::string& call, const Text& table, const E2EDevices& found,
                            const Text& jid) {
  for (const auto& [csn, device] : found) {
    if (csn != device.csn)
      RC_FAIL(call + " holds the device of csn " + Quoted(device.csn) + " at " + Quoted(csn));
    if (!jid.IsEmpty() && device.jid != jid) RC_FAIL(call + " found a device of " + Quoted(device.jid));
    const Text key = DeviceKey(table, device);
    // Matching a promise is not enough: a device without cert may well be stored, but showing it
    // is a failure.
    if (!keys_.Settle(key, DeviceText(device)) || !Usable(DeviceText(device)))
      RC_FAIL(call + " found " + Shown(DeviceText(device)) + ", promised " + Shown(keys_, key));
  }
  // Each usable device that is stored has its csn in the map: of one user's, or of the first of two users'.
  for (const Text& csn : kDeviceCsns) {
    if (csn.IsEmpty()) continue;
    const auto hit = found.find(csn);
    for (const Text& owner : kDeviceJids) {
      if (!jid.IsEmpty() && owner != jid) continue;
      const Text key = DeviceKey(table, {.jid = owner, .csn = csn});
      // The map has one place for each csn. If u0 and u1 both have "c0" and the map shows u0's,
      // the device of u1 cannot appear, and its absence says nothing.
      if (hit != found.end() && hit->second.jid != owner) continue;
      // Reached with no hit, this asks whether the promises allow the device to be absent or
      // unusable. A hit for this owner was already settled in the first loop.
      if (hit == found.end() && !keys_.SettleBy(key, false, Usable))
        RC_FAIL(call + " missed the device " + Quoted(owner) + ", " + Quoted(csn) + ", promised " +
                Shown(keys_, key));
    }
  }
}

void ChatHost::Keys(const KeyCall& call) {
  const std::string name = kKeyNames[call.kind];
  IMSGE2EKeyMgr* const store = chat()->GetE2EKeyMgr();
  // Wraps the store anew for each call made through it.
  const auto keys = [&] { return Bounded(store); };
  // Read once before the call, so that the arguments built from it and the promise made afterwards
  // use the same second.
  const int64_t now = clock.Now().ToTimeT();
  const auto refused = [&](bool given, bool mayRefuse) {
    if (given) return false;
    if (!MayFail() && !mayRefuse) RC_FAIL(name + " refused");
    return true;
  };
  // For reads whose arguments give no reason to refuse, so only MayFail() excuses a false.
  const auto readFailed = [&](bool read) {
    if (read) return false;
    if (!MayFail()) RC_FAIL(name + " gave false");
    return true;
  };
  switch (call.kind) {
    case KeyCall::kAddKey: {
      E2EKeyItem_s key = call.key;
      // The creation time replaces whatever was drawn in the key, and both the call and the
      // promise use it.
      key.create_time = Dvn::Time::FromTimeT(call.absolute ? 0 : now - call.secondsAgo);
      // Needs `key`.
      const bool given = keys()->AddKey(key);
      // Taking such a key is a failure even when calls may fail; refusing it never is.
      if (given && call.key.key.IsEmpty()) RC_FAIL("AddKey took a key without its key text");
      if (refused(given, call.key.key.IsEmpty())) return;
      for (Text* text : {&key.tid, &key.session_id, &key.owner, &key.key, &key.key_raw, &key.kms_alias,
                         &key.owner_jid, &key.owner_csn})
        *text = AsStored(*text);
      // A new key starts as not decoded whatever the call passed, and only SetKeyDecoded raises
      // the flag. The bound flag is kept as passed.
      key.ck_decoded = 0;
      // A second AddKey with the same tid is taken as well, but the first key stays as it was.
      keys_.Queued(KeyKey(key.tid), Write::kSetIfAbsent, KeyText(key));
      Mark(call.key.key);
      return;
    }
    case KeyCall::kSetKeyBinded:
    case KeyCall::kSetKeyDecoded: {
      const bool bound = call.kind == KeyCall::kSetKeyBinded;
      const bool given = bound ? keys()->SetKeyBinded(call.key.tid) : keys()->SetKeyDecoded(call.key.tid);
      // No key without tid is drawn; a call for one may refuse.
      if (refused(given, call.key.tid.IsEmpty())) return;
      // The tid of a key that is not stored is accepted and creates nothing.
      keys_.Queued(KeyKey(call.key.tid), [bound](const std::optional<Text>& before) -> std::optional<Text> {
        if (!before) return std::nullopt;
        // Starts from the stored key, not from the drawn one, so that only the one flag changes.
        E2EKeyItem_s after = KeyOf(*before);
        (bound ? after.ck_binded : after.ck_decoded) = 1;
        return KeyText(after);
      });
      return;
    }
    case KeyCall::kDeleteAllKeys:
    case KeyCall::kDeleteExpiredKeys: {
      const bool all = call.kind == KeyCall::kDeleteAllKeys;
      // The keys created before the clock less each age, to the second; an age that reaches back before
      // 1970 deletes none.
      const Dvn::Time clockNow = clock.Now();
      // With the clock at 3600 s, an age of 50 minutes gives the bound 600, and one of 70 minutes
      // gives -600, which deletes nothing.
      const int64_t others = (clockNow - std::chrono::minutes(call.othersMinutes)).ToTimeT();
      const int64_t mine = (clockNow - std::chrono::minutes(call.mineMinutes)).ToTimeT();
      // The call is expected to refuse only if neither age can delete a key. One usable age is
      // enough for it to be taken, and the other group of keys then stays.
      const bool none = !all && others < 1 && mine < 1;
      const bool given =
          all ? keys()->DeleteAllKeys() : keys()->DeleteExpiredKeys(call.othersMinutes, call.mineMinutes);
      if (given && none) RC_FAIL("DeleteExpiredKeys answered true with both ages before 1970");
      if (refused(given, none)) return;
      for (const Text& stored : keys_.Keys()) {
        if (!stored.str().starts_with("key/")) continue;
        keys_.Queued(stored, [=](const std::optional<Text>& before) -> std::optional<Text> {
          if (!before || all) return std::nullopt;
          const E2EKeyItem_s key = KeyOf(*before);
          const int64_t bound = key.create_by_me ? mine : others;
          // The bound itself is kept: at 600, a key made at 599 goes and one made at 600 stays.
          // Which bound applies depends on who created the key.
          return bound >= 1 && key.create_time.ToTimeT() < bound ? std::nullopt : before;
        });
      }
      return;
    }
    // Each of these runs the whole check, so every list is compared whichever of them was drawn.
    case KeyCall::kLoadAllKeys:
    case KeyCall::kGetAllDHConfigs:
    case KeyCall::kGetAllActiveDevices:
    case KeyCall::kGetAllHistoricDevices:
      CheckKeyStore();
      return;
    case KeyCall::kSaveDHConfig: {
      const E2EDHConfigItem_s& config = call.config;
      // An empty my_csn is allowed and simply makes a key without the ":" part.
      const bool lacks = config.clientid.IsEmpty() || config.jid.IsEmpty() || config.dh.IsEmpty();
      const bool given = keys()->SaveDHConfig(config);
      if (given && lacks) RC_FAIL("SaveDHConfig took a configuration without clientid, jid or dh");
      if (refused(given, lacks)) return;
      E2EDHConfigItem_s stored = config;
      for (Text* text : {&stored.jid, &stored.dh, &stored.my_csn, &stored.dh_raw}) *text = AsStored(*text);
      // The second of saving goes last, where PurgeDHConfigs and ConfigShows expect it. Saving
      // again for the same clientid and my_csn replaces both the configuration and that second.
      keys_.Queued(ConfigKey(config), Write::kSet, ConfigText(stored) + Pack({N(now)}));
      Mark(config.dh);
      return;
    }
    case KeyCall::kGetDHConfig: {
      // Clientid and my_csn are the question; the other fields are filled with a marker to show
      // what the read does to them.
      E2EDHConfigItem_s found = {.clientid = call.config.clientid,
                                 .jid = "untouched",
                                 .dh = "untouched",
                                 .dh_raw = "untouched",
                                 .my_csn = call.config.my_csn};
      const bool read = keys()->GetDHConfig(found);
      if (!read && MayFail()) return;
      if (found.clientid != call.config.clientid) RC_FAIL("GetDHConfig changed the clientid");
      // Without a row, all but clientid is emptied; an empty clientid finds none and leaves it as it is.
      if (call.config.clientid.IsEmpty()) {
        if (read || found.jid != Text("untouched") || found.dh != Text("untouched"))
          RC_FAIL("GetDHConfig without clientid found or changed " + Shown(ConfigText(found)));
        return;
      }
      // The comparison covers the whole record, so my_csn must have been emptied too, although the
      // caller set it.
      if (!read && !(found == E2EDHConfigItem_s{.clientid = call.config.clientid}))
        RC_FAIL("GetDHConfig found no configuration and left " + Shown(ConfigText(found)));
      const Text key = ConfigKey(call.config);
      const std::optional<Text> shown = read ? std::optional(ConfigText(found)) : std::nullopt;
      // Settle would compare whole texts, and the shown one lacks the second of saving; the
      // predicate leaves that out.
      const bool agrees = keys_.SettleBy(
          key, true, [&](const std::optional<Text>& stored) { return ConfigShows(stored, shown); });
      if (!agrees) RC_FAIL("GetDHConfig found " + Shown(shown) + ", promised " + Shown(keys_, key));
      return;
    }
    case KeyCall::kPurgeDHConfigs: {
      const int64_t bound = call.absolute ? 0 : now - call.secondsAgo;
      if (refused(keys()->PurgeDHConfigs(bound), false)) return;
      for (const Text& stored : keys_.Keys()) {
        if (!stored.str().starts_with("dh/")) continue;
        keys_.Queued(stored, [bound](const std::optional<Text>& before) -> std::optional<Text> {
          if (!before) return std::nullopt;
          const int64_t savedAt = ToNumber(Unpack(*before).back());
          // The bound is included here, unlike for expired keys: at 100, a configuration saved at
          // 100 goes and one saved at 101 stays. A bound of 0 deletes all.
          return bound == 0 || savedAt <= bound ? std::nullopt : before;
        });
      }
      return;
    }
    case KeyCall::kAddActiveDevice: {
      if (refused(keys()->AddActiveDevice(call.device), false)) return;
      // A stored device is never overwritten.
      keys_.Queued(DeviceKey("active/", call.device), Write::kSetIfAbsent,
                   DeviceText(StoredDevice(call.device)));
      Mark(call.device.cert);
      return;
    }
    case KeyCall::kRemoveActiveDevice: {
      // Without jid and csn the erases below are not promised.
      const bool whole = !call.device.jid.IsEmpty() && !call.device.csn.IsEmpty();
      // One without csn, which no read shows, may be refused.
      if (refused(keys()->RemoveActiveDevice(call.device, call.purge), !whole)) return;
      // Moves it to the historic list, where a stored one stays; with `purge` it leaves both.
      if (whole) keys_.Queued(DeviceKey("active/", call.device), Write::kErase);
      const Text historic = DeviceKey("historic/", call.device);
      if (call.purge) {
        if (whole) keys_.Queued(historic, Write::kErase);
      } else {
        // What lands in the historic list is the device as the caller passed it, not a copy of the
        // active row, so its cert may differ from the one that was active.
        keys_.Queued(historic, Write::kSetIfAbsent, DeviceText(StoredDevice(call.device)));
        Mark(call.device.cert);
      }
      return;
    }
    case KeyCall::kGetActiveDevicesOfJid:
    case KeyCall::kGetHistoricDevice: {
      if (call.kind == KeyCall::kGetHistoricDevice) {
        E2EDeviceItem_s found = {.jid = call.device.jid, .csn = call.device.csn};
        const bool read = keys()->GetHistoricDevice(found);
        if (!read && MayFail()) return;
        const Text key = DeviceKey("historic/", call.device);
        // A device that was found must be the promised one and usable. If none was found, the
        // promises must allow an absent or unusable one.
        const bool agrees = read ? keys_.Settle(key, DeviceText(found)) && Usable(DeviceText(found))
                                 : keys_.SettleBy(key, false, Usable);
        if (!agrees)
          RC_FAIL(name + " found " + (read ? Shown(DeviceText(found)) : "nothing") + ", promised " +
                  Shown(keys_, key));
        return;
      }
      // The extra entry shows that the read adds to the map and does not replace it. It is taken
      // out again before the devices are checked.
      E2EDevices found = {{"held", {.jid = "held"}}};
      const bool read = keys()->GetActiveDevicesOfJid(call.device.jid, &found);
      if (!found.contains("held")) RC_FAIL(name + " did not add to the map");
      found.erase("held");
      // Without a jid the answer may be true or false; what counts is that no device was added.
      if (call.device.jid.IsEmpty()) {
        if (!found.empty()) RC_FAIL(name + " found devices of no jid");
        return;
      }
      if (readFailed(read)) return;
      CheckDevices(name + "(" + Quoted(call.device.jid) + ")", "active/", found, call.device.jid);
      return;
    }
    case KeyCall::kPurgeHistoricDevices:
    case KeyCall::kClearAllDevices: {
      const bool clear = call.kind == KeyCall::kClearAllDevices;
      // Clearing is treated as a purge with bound 0, which takes every device whatever its
      // inactive time. Otherwise the bound is included: at 50, a device with inactive time 50 goes
      // and one with 51 stays.
      const int64_t bound = clear ? 0 : call.device.inactive_time;
      const bool given = clear ? keys()->ClearAllDevices() : keys()->PurgeHistoricDevices(bound);
      // ClearAllDevices is always true.
      if (clear && !given) RC_FAIL("ClearAllDevices gave false");
      if (refused(given, false)) return;
      for (const Text& stored : keys_.Keys()) {
        const bool historic = stored.str().starts_with("historic/");
        // A purge touches the historic list only; clearing takes the active one as well. Keys,
        // configurations and statuses stay in both cases.
        if (!historic && !(clear && stored.str().starts_with("active/"))) continue;
        keys_.Queued(stored, [bound](const std::optional<Text>& before) -> std::optional<Text> {
          if (!before) return std::nullopt;
          return bound == 0 || DeviceOf(*before).inactive_time <= bound ? std::nullopt : before;
        });
      }
      return;
    }
    case KeyCall::kGetDeviceStatus: {
      // None of these values is a default, so a read that finds nothing and forgets to reset a
      // field is noticed.
      E2EDeviceStatusItem_s found = {.jid = "untouched", .dl_prev_sync_time = 7, .dl_curr_v = "untouched"};
      const bool read = keys()->GetDeviceStatus(call.status.jid, found);
      if (!read && MayFail()) return;
      if (!read && !(found == E2EDeviceStatusItem_s{}))
        RC_FAIL("GetDeviceStatus found no status and left " + Shown(StatusText(found)));
      const std::optional<Text> shown = read ? std::optional(StatusText(found)) : std::nullopt;
      if (!keys_.Settle(StatusKey(call.status.jid), shown))
        RC_FAIL("GetDeviceStatus found " + Shown(shown) + ", promised " +
                Shown(keys_, StatusKey(call.status.jid)));
      return;
    }
    case KeyCall::kUpdateDeviceStatus: {
      if (refused(keys()->UpdateDeviceStatus(call.status), false)) return;
      E2EDeviceStatusItem_s stored = call.status;
      stored.dl_curr_v = AsStored(stored.dl_curr_v);
      // Only UpdateDeviceList makes a user's first status.
      keys_.Queued(StatusKey(call.status.jid), Write::kUpdate, StatusText(stored));
      return;
    }
    case KeyCall::kUpdateDeviceList: {
      // The maps keep the first device of each csn. If "c0" is drawn for both u0 and u1, only the
      // first reaches the store, so the promises below are made from the maps and not from the
      // drawn lists.
      E2EDevices joined, departed;
      for (const auto& device : call.joined) joined.emplace(device.csn, device);
      for (const auto& device : call.departed) departed.emplace(device.csn, device);
      if (refused(keys()->UpdateDeviceList(joined, departed, call.status), false)) return;
      // The joined come before the departed, and the order matters: a device in both is first
      // added and then removed, so it ends up in the historic list only.
      for (const auto& [csn, device] : joined) {
        keys_.Queued(DeviceKey("active/", device), Write::kSetIfAbsent, DeviceText(StoredDevice(device)));
        Mark(device.cert);
      }
      for (const auto& [csn, device] : departed) {
        keys_.Queued(DeviceKey("active/", device), Write::kErase);
        keys_.Queued(DeviceKey("historic/", device), Write::kSetIfAbsent, DeviceText(StoredDevice(device)));
        Mark(device.cert);
      }
      E2EDeviceStatusItem_s stored = call.status;
      stored.dl_curr_v = AsStored(stored.dl_curr_v);
      // Unlike UpdateDeviceStatus, this creates the status when the user has none.
      keys_.Queued(StatusKey(call.status.jid), Write::kSet, StatusText(stored));
      return;
    }
  }
}

// Compares all that the key store can list with the promises. A list that could not be read while
// calls may fail is passed over, and the next ones are still checked. Statuses have no list, so
// they are asked for one by one through Keys(); that kind of call does not come back here, so the
// recursion ends after one step.
void ChatHost::CheckKeyStore() {
  IMSGE2EKeyMgr* const store = chat()->GetE2EKeyMgr();
  // The keys: appended, oldest first.
  std::vector<E2EKeyItem_s> keys = {{.tid = "held"}};
  const bool loaded = Bounded(store)->LoadAllKeys(&keys);
  if (keys.empty() || keys.front().tid != Text("held")) RC_FAIL("LoadAllKeys did not append");
  if (loaded) {
    std::map<Text, Text> found;
    for (size_t index = 1; index < keys.size(); ++index) {
      // The comparison begins at the second real key, as index 0 is the held one. Keys of the same
      // time may come in either order.
      if (index > 1 && keys[index].create_time < keys[index - 1].create_time)
        RC_FAIL("LoadAllKeys is not oldest first at " + Quoted(keys[index].tid));
      if (!found.emplace(KeyKey(keys[index].tid), KeyText(keys[index])).second)
        RC_FAIL("LoadAllKeys found " + Quoted(keys[index].tid) + " twice");
    }
    // Joining the promised and the found keys catches a key that was lost as well as one that was
    // never added.
    std::set<Text> all = keys_.Keys();
    for (const auto& [key, text] : found) all.insert(key);
    for (const Text& key : all) {
      if (!key.str().starts_with("key/")) continue;
      const auto hit = found.find(key);
      const std::optional<Text> shown = hit == found.end() ? std::nullopt : std::optional(hit->second);
      if (!keys_.Settle(key, shown))
        RC_FAIL("LoadAllKeys of " + Quoted(key) + " found " + Shown(shown) + ", promised " +
                Shown(keys_, key));
    }
  } else if (!MayFail()) {
    RC_FAIL("LoadAllKeys gave false");
  }
  // The configurations, the list replaced.
  std::vector<E2EDHConfigItem_s> configs = {{.clientid = "held"}};
  // The "held" entry must be gone afterwards: if it stayed, it would be found as "dh/held" and
  // checked against the promises.
  if (Bounded(store)->GetAllDHConfigs(configs)) {
    std::map<Text, Text> found;
    for (const E2EDHConfigItem_s& config : configs) {
      // The clientid in this list already carries ":my_csn" where there is one, so the prefix
      // alone gives the same key as ConfigKey.
      if (!found.emplace("dh/" + config.clientid, ConfigText(config)).second)
        RC_FAIL("GetAllDHConfigs found " + Quoted(config.clientid) + " twice");
    }
    std::set<Text> all = keys_.Keys();
    for (const auto& [key, text] : found) all.insert(key);
    for (const Text& key : all) {
      if (!key.str().starts_with("dh/")) continue;
      const auto hit = found.find(key);
      const std::optional<Text> shown = hit == found.end() ? std::nullopt : std::optional(hit->second);
      if (!keys_.SettleBy(key, true, [&](const auto& stored) { return ConfigShows(stored, shown); }))
        RC_FAIL("GetAllDHConfigs of " + Quoted(key) + " found " + Shown(shown) + ", promised " +
                Shown(keys_, key));
    }
  } else if (!MayFail()) {
    RC_FAIL("GetAllDHConfigs gave false");
  }
  // Both lists.
  for (const Text& table : {Text("active/"), Text("historic/")}) {
    E2EDevices found = {{"held", {.jid = "held"}}};
    const bool read = table == Text("active/") ? Bounded(store)->GetAllActiveDevices(&found)
                                               : Bounded(store)->GetAllHistoricDevices(&found);
    const std::string call = table == Text("active/") ? "GetAllActiveDevices" : "GetAllHistoricDevices";
    if (!found.contains("held")) RC_FAIL(call + " did not add to the map");
    found.erase("held");
    if (!read) {
      if (!MayFail()) RC_FAIL(call + " gave false");
      continue;
    }
    // The empty jid asks for the devices of all users.
    CheckDevices(call, table, found, Text());
  }
  // The statuses.
  for (const Text& jid : kDeviceJids) Keys({.kind = KeyCall::kGetDeviceStatus, .status = {.jid = jid}});
}

}  // namespace qoro_data::test
