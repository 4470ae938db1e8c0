// The chat host's moves of a contact to its new address: ReplaceBuddyJid of the module client, and what it
// moves of the contacts, the group members, the files and the session list.
#include <functional>
#include <map>
#include <optional>

#include "system/host/chat_host.h"

namespace qoro_data::test {
namespace {

std::string S(const Text& text) { return AsStored(text).str(); }

Text PackAll(const std::vector<std::string>& fields) {
  std::string packed;
  for (const std::string& field : fields) packed += std::to_string(field.size()) + ":" + field;
  return Text(packed);
}
// The text with its field `at` set to `value`.
Text WithField(const Text& text, size_t at, const std::string& value) {
  std::vector<std::string> fields = Unpack(text);
  fields[at] = value;
  return PackAll(fields);
}

// The fields of the texts that the other record kinds keep: a contact's phoneNo and jid, a file's session
// and a session's ID.
constexpr size_t kContactPhone = 0, kContactJid = 2, kFileSession = 9, kSessionID = 0;

using Value = std::optional<Text>;
// What the record under `from` and the one under `to` become, from each pair of values that they may hold.
void Move(Promises<Text>& promises, const Text& from, const Text& to,
          const std::function<std::pair<Value, Value>(const Value& from, const Value& to)>& move) {
  std::set<Value> froms, tos;
  for (const Value& before : promises.Possible(from)) {
    for (const Value& there : promises.Possible(to)) {
      const auto [left, arrived] = move(before, there);
      froms.insert(left);
      tos.insert(arrived);
    }
  }
  promises.Copy(from, froms);
  promises.Copy(to, tos);
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const ChatHost::JidMove& move) {
  return out << "ReplaceBuddyJid(" << Quoted(move.phoneNo) << ", " << Quoted(move.oldJid) << ", "
             << Quoted(move.newJid) << ")" << (move.settleFirst ? " behind a flush" : "");
}

void ChatHost::ReplaceBuddyJid(const JidMove& move) {
  if (move.settleFirst && !MayFail()) {
    chat()->NotifyAppInActive();
    WaitForWorkers();
    messages_.Committed();
  }
  // The buddyIDs of the messages, where nothing waits that could change them.
  const std::optional<std::map<MessageKey, Text>> messagesBefore = BuddyIDsOfMessages();
  // It answers false whatever it did.
  if (Client()->ReplaceBuddyJid(move.phoneNo, move.oldJid, move.newJid))
    RC_FAIL("ReplaceBuddyJid answered true");
  if (move.phoneNo.IsEmpty() || move.oldJid.IsEmpty() || move.newJid.IsEmpty() || move.oldJid == move.newJid)
    return;
  // It runs what waits in the queue first, and then moves at once; a write that a fault struck may be lost.
  for (Promises<Text>* promises : {&buddies_, &groups_, &records_})
    MayFail() ? promises->InDoubt() : promises->Committed();
  MessagesMoved(move.oldJid, move.newJid, messagesBefore);
  ContactMoved(move);
  MembersMoved(move.oldJid, move.newJid);
  FilesMoved(move.oldJid, move.newJid);
  SessionMoved(move.oldJid, move.newJid);
}

std::optional<std::map<ChatHost::MessageKey, Text>> ChatHost::BuddyIDsOfMessages() {
  if (MayFail() || messages_.HasQueued() || messagesRefused_ != Refusal::kNone) return std::nullopt;
  // Of the tables that the store used since its Init, each read through one of its sessions.
  std::map<MessageKey, Text> buddyIDs;
  std::set<Text> tables;
  for (const Text& session : usedSinceInit_) {
    if (!tables.insert(TableOf(session)).second) continue;
    for (const Text& id : kChatMessageIDs) {
      if (MMMessageItem_s message; !id.IsEmpty() && chat()->QueryMessage(session, id, message, true))
        buddyIDs[{TableOf(session), id}] = message.buddyID;
    }
  }
  return buddyIDs;
}

void ChatHost::MessagesMoved(const Text& oldJid, const Text& newJid,
                             const std::optional<std::map<MessageKey, Text>>& before) {
  if (!before) return;
  const std::optional<std::map<MessageKey, Text>> after = BuddyIDsOfMessages();
  if (!after) return;
  // Those of the old jid take the new one, at once, but not those of its own table where the new jid names
  // another; every other message keeps its own.
  const bool sameTable = TableOf(oldJid) == TableOf(newJid);
  for (const auto& [key, buddyID] : *before) {
    const auto now = after->find(key);
    if (now == after->end()) continue;
    const bool moves = buddyID == oldJid && (sameTable || key.first != TableOf(oldJid));
    const Text expected = moves ? newJid : buddyID;
    if (now->second != expected)
      RC_FAIL("after ReplaceBuddyJid the message " + Quoted(key.second) + " of table " + Quoted(key.first) +
              " has the buddyID " + Quoted(now->second) + ", promised " + Quoted(expected));
  }
}

void ChatHost::ContactMoved(const JidMove& move) {
  const std::string phoneNo = S(move.phoneNo), newJid = S(move.newJid);
  Move(buddies_, AsStored(move.oldJid), AsStored(move.newJid), [&](const Value& contact, const Value& there) {
    // A contact of the new jid stays, and the old one goes.
    if (there) return std::pair<Value, Value>(std::nullopt, there);
    if (contact && Unpack(*contact)[kContactPhone] == phoneNo)
      return std::pair<Value, Value>(std::nullopt, WithField(*contact, kContactJid, newJid));
    return std::pair<Value, Value>(contact, std::nullopt);
  });
  ContactUnindexed(move.oldJid);
}

void ChatHost::MembersMoved(const Text& oldJid, const Text& newJid) {
  const std::string from = S(oldJid);
  for (const Text& key : groups_.Keys()) {
    if (!key.str().starts_with("member/")) continue;
    const std::vector<std::string> member = Unpack(Text(key.str().substr(7)));
    if (member[1] != from) continue;
    const Text to = "member/" + PackAll({member[0], S(newJid)});
    // Where the new jid is a member already, its own row stays.
    Move(groups_, key, to, [](const Value& row, const Value& there) {
      return std::pair<Value, Value>(std::nullopt, there ? there : row);
    });
  }
}

void ChatHost::FilesMoved(const Text& oldJid, const Text& newJid) {
  for (const Text& key : records_.Keys()) {
    if (!key.str().starts_with("file/")) continue;
    records_.Stored(key, [from = S(oldJid), to = S(newJid)](const Value& file) -> Value {
      if (file && Unpack(*file)[kFileSession] == from) return WithField(*file, kFileSession, to);
      return file;
    });
  }
}

void ChatHost::SessionMoved(const Text& oldJid, const Text& newJid) {
  // Queued behind the moves: the old one goes, and takes the new jid where that has no session.
  const Text from = "session/" + AsStored(oldJid), to = "session/" + AsStored(newJid);
  const std::optional<Value> session = records_.Known(from);
  if (!session) {
    Move(records_, from, to, [id = S(newJid)](const Value& moved, const Value& there) {
      return std::pair<Value, Value>(std::nullopt, there   ? there
                                                   : moved ? WithField(*moved, kSessionID, id)
                                                           : Value());
    });
    return;
  }
  records_.Queued(from, Write::kErase);
  if (*session) records_.Queued(to, Write::kSetIfAbsent, WithField(**session, kSessionID, S(newJid)));
}

}  // namespace qoro_data::test
