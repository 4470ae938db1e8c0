/*
 * Carries out on the worker the jobs that need several steps or more than plain statements: free
 * tasks, the rebuild of a message table, copies of whole databases and the registration of the
 * tokenizer. The reporting operations do their work in Perform, and Run stores its result first,
 * so that a sink can ask Succeeded afterwards. Copies between files attach both to the operation's
 * connection, while the online copy goes through SQLite's backup interface between two open
 * handles.
 */
#include "storage/runner/special_operations.h"

#include "platform/log.h"
#include "storage/files/db_files.h"
#include "storage/table.h"
#include "storage/tokenizer/tokenizer.h"
#include "storage/transaction.h"

namespace qoro_data {
namespace {

// Remembers the damage that any of a task's statements met.
class WorkerTable final : public Table {
 public:
  using Table::Table;

  // Keeps the code while later statements of the task run, so that Run can report it once the task
  // has returned. A second damage replaces the first.
  int corruption = SQLITE_OK;

 private:
  void OnCorruption(sqlite3* /*handle*/) override { corruption = LastResult(); }
};

// The path and the key are quoted as literals, but `schema` goes into the SQL as it is, so it must
// be a plain identifier chosen in the code.
SQLExecParam Attach(const Text& path, const char* schema, const Text& key) {
  SQLExecParam statement("ATTACH DATABASE " + QuoteLiteral(path) + " AS " + schema + " KEY " +
                         QuoteLiteral(key) + ";");
  // The key is part of the statement's text, hence the mark.
  if (!key.IsEmpty()) statement.MarkSensitive();
  return statement;
}

// The order matters: the drop removes what an earlier copy left, so that the create applies the
// new layout. The source lacks the columns from timeStampMS on, so the select fills them by
// position with the constants e1 to e11, which must stay in step with the insert's column list.
// The updates then replace zeros: a timeStamp of 1700000000 gives a timeStampMS of 1700000000000,
// and both comment times start at messageTimestamp.
SQLExecParams CopyNewestRows(const Text& tableName) {
  const Text table = QuoteIdentifier(tableName);
  // The prefix is added before quoting, so that it ends up inside the identifier.
  const Text copy = QuoteIdentifier("tmp_" + tableName);
  return {
      Sql("drop table if exists " + copy + ";"),
      Sql("create table if not exists " + copy +
          " (messageID text primary key, timeStamp integer64 default 0, senderName text,groupID text, buddyID text, body text, sentByMe integer, msgType integer, msgState integer,readed integer, messageTimestamp integer64 default 0,messageAtList text default '', messageOption integer default 0, senderResource text default '',prevTimeStamp integer64 default 0, feature integer64 default 0, editActionTime integer64 default 0,giphyID text default '', timeStampMS integer64 default 0, msgSubType integer default 1, local_last_comment_t integer64 default 0,last_comment_t integer64 default 0, thread_id text default '', comments_count integer64 default 0, last_emoji_t integer64 default 0,followed integer64 default 0, thread_owner text default '', thread_t integer64 default 0, expire_t integer64 default 0);"),
      Sql("insert into " + copy +
          " (messageID,timeStamp,senderName,groupID,buddyID,body,sentByMe,msgType,msgState,readed, messageTimestamp, messageAtList,messageOption,senderResource,prevTimeStamp,feature,editActionTime,giphyID,timeStampMS,msgSubType,local_last_comment_t,last_comment_t,thread_id,comments_count,last_emoji_t, followed, thread_owner, thread_t, expire_t) select messageID,timeStamp,senderName,groupID,buddyID,body,sentByMe,msgType,msgState,readed, messageTimestamp, messageAtList,messageOption,senderResource,prevTimeStamp,feature,editActionTime,giphyID, 0 as e1, 1 as e2, 0 as e3, 0 as e4, '' as e5, 0 as e6, 0 as e7, 0 as e8, '' as e9, 0 as e10, 0 as e11 from " +
          table + " order by timeStamp desc limit 80;"),
      Sql("update " + copy + " set timeStampMS = timeStamp * 1000 where timeStampMS = 0;"),
      Sql("update " + copy + " set local_last_comment_t = messageTimestamp where local_last_comment_t = 0;"),
      Sql("update " + copy + " set last_comment_t = messageTimestamp where last_comment_t = 0;"),
  };
}

}  // namespace

SQLTaskOperation::SQLTaskOperation(SQLConnection* connection, Text tableName, Task task, bool mayRunAgain)
    : SQLOperation("SQLTaskOperation", OperationKind::kWrite, Priority::kImmediate, connection),
      tableName_(std::move(tableName)),
      task_(std::move(task)),
      mayRunAgain_(mayRunAgain) {}

bool SQLTaskOperation::Run() {
  // Lives only for this call, so the task must not keep the reference that it gets.
  WorkerTable table(GetConnection()->Handle(), tableName_);
  const bool succeeded = task_(table);
  // Reported whatever the task returned, since a task may meet damage and still succeed.
  NoteResult(table.corruption);
  // The mask reduces an extended code to its primary one: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
  // 0xff is 5, SQLITE_BUSY. Only the table's last result is looked at, so a task should return at
  // once when a statement is refused, or a later statement may hide the reason.
  refusedAsBusy_ = !succeeded && (table.LastResult() & 0xff) == SQLITE_BUSY;
  return succeeded;
}

CommentsSchemaOperation::CommentsSchemaOperation(SQLConnection* connection, Text tableName,
                                                 SQLExecParam createTable, Text storedSchema,
                                                 SQLExecParams rebuild)
    : SQLOperation("CommentsSchemaOperation", OperationKind::kWrite, Priority::kImmediate, connection),
      tableName_(std::move(tableName)),
      createTable_(std::move(createTable)),
      storedSchema_(std::move(storedSchema)),
      rebuild_(std::move(rebuild)) {}

bool CommentsSchemaOperation::Run() {
  QLOG(kVerbose) << "[CommentsSchemaOperation::Run] for " << tableName_;
  if (tableName_.IsEmpty() || !createTable_.IsValid()) return false;
  QLOG(kVerbose) << "[CommentsSchemaOperation::Run] begin. op:" << this
                 << ", conn:" << DescribeConnection(GetConnection());

  // The stored text picks one of three ways: without a table it is created, a table that has
  // msgSubType is left alone, and one without it is copied and rebuilt.
  if (storedSchema_.IsEmpty()) {
    const bool created = RunInOrder({createTable_});
    QLOG(kVerbose) << "[CommentsSchemaOperation::Run] end. create_table_stmt_->Run(). op:" << this;
    return created;
  }
  // One of the columns that the copy adds, so its name in the CREATE text shows that the newer
  // layout is there. This is a plain search of the text, not a look at the parsed columns.
  if (storedSchema_.Contains("msgSubType")) return true;

  Transaction transaction(GetConnection()->Handle());
  // Each step runs only if those before it succeeded, so the commit is reached only with both the
  // copy and the rebuild done.
  const bool rebuilt = transaction.IsOpen() && RunInOrder(CopyNewestRows(tableName_)) &&
                       RunInOrder(rebuild_) && transaction.Commit();
  QLOG(kVerbose) << "[CommentsSchemaOperation::Run] end. op:" << this;
  return rebuilt;
}

ReportingOperation::ReportingOperation(const char* name, SQLConnection* connection, SQLOperationSink* sink)
    : SQLOperation(name, OperationKind::kWrite, Priority::kImmediate, connection) {
  SetSink(sink);
}

EncDBOpeartion::EncDBOpeartion(int mode, SQLConnection* connection, Text plainPath, Text encryptedPath,
                               const Text& key, SQLOperationSink* sink)
    : ReportingOperation("EncDBOpeartion", connection, sink),
      mode_(mode),
      plainPath_(std::move(plainPath)),
      encryptedPath_(std::move(encryptedPath)),
      key_(key) {}

bool EncDBOpeartion::Perform() {
  QLOG(kInfo) << "[EncDBOpeartion::Run] op:" << this << ", conn:" << DescribeConnection(GetConnection());
  // The file is created last, so a missing key or source path leaves no new file behind.
  if (key_.IsEmpty() || plainPath_.IsEmpty() || !CreateFileIfMissing(encryptedPath_)) return false;
  // The cipher settings must come before the export writes the first pages, as these fix the page
  // size and the key derivation of the file. sqlcipher_export takes the target first and the
  // source second.
  return RunInOrder({Attach(plainPath_, "old", ""), Attach(encryptedPath_, "encrypted", key_),
                     Sql("PRAGMA encrypted.cipher_page_size = 1024;"),
                     Sql("PRAGMA encrypted.kdf_iter = 4000;"),
                     // Whole or not at all: the settings, with the record of a whole copy, come first.
                     Sql("begin;"), Sql("SELECT sqlcipher_export('encrypted', 'old');"), Sql("commit;"),
                     Sql("DETACH DATABASE old;")});
}

BackupDBOpeartion::BackupDBOpeartion(SQLConnection* destination, Plan plan, SQLOperationSink* sink)
    : ReportingOperation("BackupDBOpeartion", destination, sink), plan_(std::move(plan)) {}

// The online copy reads through the source's handle, so the source counts as a connection of this
// operation along with the destination.
void BackupDBOpeartion::GetConnections(ConnectionSet& out) const {
  out.Add(GetConnection());
  out.Add(plan_.source.get());
}

bool BackupDBOpeartion::Perform() {
  QLOG(kInfo) << "[BackupDBOpeartion::Run] begin, op:" << this
              << ", conn:" << DescribeConnection(GetConnection());
  const bool copied = plan_.method == Method::kExport ? Export() : CopyOnline();
  QLOG(kInfo) << "[BackupDBOpeartion::Run] end, op:" << this
              << ", conn:" << DescribeConnection(GetConnection()) << ", result:" << copied;
  return copied;
}

bool BackupDBOpeartion::Export() {
  if (plan_.key.IsEmpty() || plan_.oldPath.IsEmpty() || !CreateFileIfMissing(plan_.newPath)) return false;
  // Zero, the plan's default, and negative sizes fall back to the default page size; 4096 stays
  // 4096.
  const int pageSize = plan_.pageSize > 0 ? plan_.pageSize : kDefaultCipherPageSize;
  // The defaults must be set before the two ATTACH statements, because SQLCipher applies them to
  // databases that are attached afterwards. They hold for both files, so the old one must already
  // have this page size and 4000 iterations to be readable, and the new one is written alike.
  return RunInOrder({Sql("PRAGMA cipher_default_page_size = " + Dvn::IntToString(pageSize) + ";"),
                     Sql("PRAGMA cipher_default_kdf_iter = 4000;"), Attach(plan_.oldPath, "old", plan_.key),
                     Attach(plan_.newPath, "new", plan_.key), Sql("SELECT sqlcipher_export('new', 'old');"),
                     Sql("DETACH DATABASE old;")});
}

bool BackupDBOpeartion::CopyOnline() {
  sqlite3* source = HandleOf(plan_.source);
  sqlite3* destination = GetConnection()->Handle();
  sqlite3_backup* backup =
      source && destination ? sqlite3_backup_init(destination, "main", source, "main") : nullptr;
  // No backup object was made, either for want of a handle or because SQLite refused, so there is
  // nothing to finish.
  if (!backup) return false;
  // A step that found the source busy is no error to sqlite3_backup_finish.
  const bool complete = sqlite3_backup_step(backup, -1) == SQLITE_DONE;
  // The finish stands first because it releases the backup object and must run even after an
  // incomplete step. With the source busy, the step gives SQLITE_BUSY and the finish SQLITE_OK,
  // and only `complete` turns the result to false. The step's -1 asks for all pages at once, so
  // there is no loop to resume.
  return sqlite3_backup_finish(backup) == SQLITE_OK && complete;
}

InitIndexTokOperation::InitIndexTokOperation(SQLConnection* connection, SQLOperationSink* sink)
    : ReportingOperation("InitIndexTokOperation", connection, sink) {}

bool InitIndexTokOperation::Perform() {
  // The operation's address is printed right after the text, which is why each text ends in "op:".
  const auto trace = [this](const char* text) {
    QLOG(kInfo) << text << this << ", conn:" << DescribeConnection(GetConnection());
  };
  trace("[InitIndexTokOperation::Run] op:");
  // SQLite keeps tokenizers per connection, so this registration serves only the connection of
  // this operation.
  const TokenizerStatus status = RegisterTokenizer(GetConnection()->Handle());
  if (status == TokenizerStatus::kNoICU) trace("[InitIndexTokOperation::Run] init icucompat failed, op:");
  if (status == TokenizerStatus::kRefused)
    trace("[InitIndexTokOperation::Run] register mmicu tokenizer failed, op:");
  return status == TokenizerStatus::kRegistered;
}

TermIndexTokOperation::TermIndexTokOperation(SQLConnection* connection)
    : SQLOperation("TermIndexTokOperation", OperationKind::kWrite, Priority::kImmediate, connection) {}

// Leaves the connection untouched and cannot fail. As an immediate write it goes ahead of queued
// ones, so batched writes may still run after this log line.
bool TermIndexTokOperation::Run() {
  QLOG(kInfo) << "[TermIndexTokOperation::Run] op:" << this
              << ", conn:" << DescribeConnection(GetConnection());
  return true;
}

}  // namespace qoro_data
