#pragma once

#include "chat/tables/per_session/message_table.h"

namespace qoro_data {

// Collects the statements of one posted message read, and is its sink. It knows what each statement reads
// from the query that added it, and touches no table object on the worker.
class AsyncReadMsgDataHandler : public SQLOperationSink {
 public:
  // Says which result the owner gets.
  enum class Kind { kMessages, kThreads, kComments, kParts, kPartsKind6, kPartsKind7, kSessionExpired };
  enum class Rows { kNone, kMessages, kCachedMessages, kExtensions, kE2EPart, kPreview };

  // `text` is the session or the tag that the result hands back.
  AsyncReadMsgDataHandler(IMsgDataCallBack& owner, Kind kind, Text text = {})
      : owner_(owner), kind_(kind), text_(std::move(text)) {}

  // These leave out a statement that is not valid.
  void Add(const VURMessageTable& table, SQLExecParam statement);
  void Add(Rows rows, SQLExecParam statement);

  bool IsEmpty() const { return statements_.empty(); }
  // On the chat runner. False without a statement.
  bool Post(sqlite3* handle, const ReadOptions& options = {});

  void before_notify(SQLOperation* operation) override;
  void notify(SQLOperation* operation) override;

 private:
  struct Source {
    Rows rows;
    Text tableName = {};
    Ref<SQLConnection> appConnection = {};  // holds the session's app data table, if there is one
  };

  MMMessageItem_s ReadMessageRow(const Row& row, const Source& source) const;
  void ReadMessages(SQLStatement& statement, const Source& source);
  void ReadOtherRow(const Row& row, Rows rows);

  IMsgDataCallBack& owner_;
  const Kind kind_;
  const Text text_;
  SQLExecParams statements_;
  std::vector<Source> sources_;  // one for each statement

  bool succeeded_ = true;
  Text requestID_;
  MessagesBySession messages_;
  PartsByMessage parts_;
  CommentsByThread comments_;
};

}  // namespace qoro_data
