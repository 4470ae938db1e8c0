/*
 * Maps a session ID to the names of its tables and partly back. MsgTableName builds the message
 * table's name, and the companion names come from that name by exchanging its prefix. Input that
 * gives no name yields an empty text.
 */
#include "chat/tables/per_session/table_names.h"

namespace qoro_data {
namespace {

constexpr char kMessagePrefix[] = "msg_t_";
constexpr char kMinus[] = "_minus_replace_";

Text CompanionName(Text name, const char* prefix) {
  if (!name.Contains(kMessagePrefix)) return {};
  name.Replace(kMessagePrefix, prefix);
  return name;
}

}  // namespace

// The group comes first and the buddy last. The reference points into `message` and must not
// outlive it.
const Text& GetSessionIdOfMessage(const MMMessageItem_s& message) {
  if (!message.groupID.IsEmpty()) return message.groupID;
  return message.sessionID.IsEmpty() ? message.buddyID : message.sessionID;
}

Text MsgTableName(const Text& sessionID) {
  if (sessionID.IsEmpty() || sessionID.view().find('\0') != std::string_view::npos) return {};
  const int64_t at = sessionID.Find("@");
  // "a-b@x" is cut to "a-b" and gives "msg_t_a_minus_replace_b". An ID that starts with "@" stays
  // whole, since a cut there would leave nothing.
  Text part = at > 0 ? sessionID.Mid(0, at) : sessionID;
  part.Replace("-", kMinus);
  return kMessagePrefix + part;
}

Text MsgExtTableName(const Text& msgTableName) { return CompanionName(msgTableName, "msg_ext_t_"); }

Text MsgE2ETableName(const Text& msgTableName) { return CompanionName(msgTableName, "msg_e2e_t_"); }

Text MsgPreviewTableName(const Text& msgTableName) { return CompanionName(msgTableName, "msg_preview_t_"); }

Text MsgQappTableName(const Text& msgTableName) { return CompanionName(msgTableName, "msg_qapp_t_"); }

Text SessionPrefixOfMsgTable(const Text& msgTableName) {
  const std::string_view prefix = kMessagePrefix;
  if (!msgTableName.view().starts_with(prefix)) return {};
  Text part = msgTableName.Mid(prefix.size());
  part.Replace(kMinus, "-");
  return part;
}

}  // namespace qoro_data
