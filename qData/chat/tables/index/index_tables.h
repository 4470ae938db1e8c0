#pragma once

#include "chat/tables/per_session/message_columns.h"
#include "qdata/chat/search.h"
#include "storage/table.h"

// Each index is a content table, which the store writes, and a full-text table over it, which triggers keep
// in step. All of them post on the index runner. A builder gives a statement that is not valid for a record
// without the fields that it needs.
namespace qoro_data {

struct FileIndexItem_s {
  Text fileID;
  Text fileName;
  int64_t fileChannel = 0;
  Text owner;
};

// A row of the message index's content table.
inline constexpr auto kCachedMessageColumns =
    (Columns(Ignored()) + kMessageColumns + Columns(&MMMessageItem_s::atFlag)).AtLeast(30);

bool IsIndexableMessage(const MMMessageItem_s& message);

class IndexTable : public Table {
 public:
  explicit IndexTable(Text name) : Table(std::move(name), Route{.onIndexRunner = true}) {}
};

class MessageInfoCacheTable : public IndexTable {
 public:
  MessageInfoCacheTable() : IndexTable("mm_msg_cache_table") {}
  void Attach(DBHandles handles);

  // Needs an indexable message with a group or a contact.
  static SQLExecParam MakeInsertSQLParam(const MMMessageItem_s& message);
  // These reach the rows of the messages that the session table `msgTableName` holds, which sessions whose
  // IDs agree up to their first "@", or differ there only in the case of ASCII letters, share: each row goes
  // by its group, else its contact. A message of the same ID that another session's table holds keeps its
  // row.
  static SQLExecParam MakeDeleteByMsgTableSQLParam(const Text& msgTableName);
  static SQLExecParam MakeDeleteFromMsgTableSQLParam(const Text& msgTableName, const Text& messageID);
  // 200 IDs or tables a statement.
  static SQLExecParams MakeDeleteFromMsgTableSQLParams(const Text& msgTableName,
                                                       const std::vector<Text>& messageIDs);
  static SQLExecParams MakeDeleteByMsgTablesSQLParams(const std::vector<Text>& msgTableNames);
  static SQLExecParam MakeDeleteThreadFromMsgTableSQLParam(const Text& msgTableName, const Text& threadID);
  // Changes the row of an indexed message, and adds none.
  static SQLExecParam MakeUpdateSQLParam(const Text& msgTableName, const MMMessageItem_s& message);
};

class FileIndexCacheTable : public IndexTable {
 public:
  FileIndexCacheTable() : IndexTable("mm_file_index_cache_table") {}
  void Attach(DBHandles handles);

  // Needs the ID and the name.
  static SQLExecParam MakeInsertSQLParam(const FileIndexItem_s& file);
  static SQLExecParam MakeDeleteSQLParam(const Text& fileID);
  bool AddFileIndex(const FileIndexItem_s& file) { return Queue(MakeInsertSQLParam(file)); }
};

class BuddyIndexCacheTable : public IndexTable {
 public:
  BuddyIndexCacheTable() : IndexTable("mm_buddy_index_cache_table") {}
  void Attach(DBHandles handles);

  static SQLExecParam MakeInsertSQLParam(const BuddyIndexItem_s& buddy);
  static SQLExecParam MakeDeleteSQLParam(const Text& jid);
  void DeleteByJid(const Text& jid) { Queue(MakeDeleteSQLParam(jid)); }
};

class ChannelIndexCacheTable : public IndexTable {
 public:
  ChannelIndexCacheTable() : IndexTable("mm_channel_idx_cache_table") {}
  void Attach(DBHandles handles);

  // The insert needs the JID and the name, the update only the JID.
  static SQLExecParam MakeInsertSQLParam(const ChannelIndexItem_s& channel);
  static SQLExecParam MakeUpdateSQLParam(const ChannelIndexItem_s& channel);
};

using MessageIndexTable = IndexTable;
using FileIndexTable = IndexTable;
using BuddyIndexTable = IndexTable;
using ChannelIndexTable = IndexTable;

// The eight tables of the index database.
struct ChatIndexTables {
  // Both handles are the index connection's. The tokenizer's registration has been posted. Null handles
  // detach.
  void Attach(DBHandles handles);

  MessageInfoCacheTable messageCache;
  MessageIndexTable messageIndex{"mm_msg_index_table"};
  FileIndexCacheTable fileCache;
  FileIndexTable fileIndex{"mm_file_idx_table"};
  BuddyIndexCacheTable buddyCache;
  BuddyIndexTable buddyIndex{"mm_buddy_idx_table"};
  ChannelIndexCacheTable channelCache;
  ChannelIndexTable channelIndex{"mm_channel_index_table"};
};

}  // namespace qoro_data
