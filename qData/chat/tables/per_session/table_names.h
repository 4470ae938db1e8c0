#pragma once

#include "qdata/chat/messages.h"

// The names of a session's tables. Stored files and the partition records rely on them, although IDs that
// differ only from the "@" on share their tables. They are bare: SQL needs them through QuoteIdentifier.
namespace qoro_data {

const Text& GetSessionIdOfMessage(const MMMessageItem_s& message);

inline bool IsGroupSession(const Text& sessionID) { return sessionID.Contains("@conference"); }

// Empty for an empty ID and for one with a zero byte.
Text MsgTableName(const Text& sessionID);

// Empty when `msgTableName` is not the name of a message table.
Text MsgExtTableName(const Text& msgTableName);
Text MsgE2ETableName(const Text& msgTableName);
Text MsgPreviewTableName(const Text& msgTableName);
Text MsgQappTableName(const Text& msgTableName);
// What the name keeps of its session's ID: the part before the "@".
Text SessionPrefixOfMsgTable(const Text& msgTableName);

}  // namespace qoro_data
