#include "chat/tables/files/file_table.h"

#include "platform/log.h"

namespace qoro_data {
namespace {

constexpr char kCreate[] =
    "create table if not exists qoro_mm_file (name text, type integer,url text, localPath text, "
    "avLenInSeconds integer,fileSize integer, picPrevPath text, downloaded integer,"
    "downloadedSize integer, sessionid text, isPlayed integer, reserveInt integer, "
    "reserveText text, downloadedPreview integer default 0, timestamp integer64 default 0, "
    "messageID text default '', webFileID text default '', sentByMe integer, owner text, "
    "fileIntegrationInfo text default '', subType integer default 0, fileIndex integer, "
    "ftOption integer integer default 9, primary key (messageID, fileIndex));";

// A smaller table does without indexes.
constexpr int64_t kIndexedFromRowId = 10'000;

// Gives a table from before "fileIndex" its key. The files of a message are numbered in their stored order.
bool RebuildWithFileIndex(Table& table) {
  Text create = kCreate;
  create.Replace("integer integer", "integer");
  const Text copied =
      "name,type,url,localPath,avLenInSeconds,fileSize,picPrevPath,downloaded,downloadedSize,"
      "sessionid,isPlayed,reserveInt,reserveText,downloadedPreview,timestamp,messageID,webFileID,"
      "sentByMe,owner,fileIntegrationInfo,subType";
  return table.RunAtomically({
      Sql("alter table qoro_mm_file add column fileIndex default 0;"),
      Sql("ALTER TABLE qoro_mm_file RENAME TO temp_qoro_mm_file;"),
      Sql(create),
      Sql("insert into qoro_mm_file (" + copied + ",fileIndex,ftOption) select " + copied +
          ",row_number() over (partition by messageID order by rowid)-1,ftOption"
          " from temp_qoro_mm_file order by rowid;"),
      Sql("drop table temp_qoro_mm_file;"),
  });
}

bool CreateIndexesIfLarge(Table& table) {
  const int64_t largest = table.QueryValue<int64_t>(Sql("select max(RowId) from qoro_mm_file;")).value_or(0);
  QLOG(kInfo) << "[VURFileTable::CreateIndex] qoro_mm_file max RowId:" << largest;
  if (largest < kIndexedFromRowId) return true;
  return table.RunAll(
      {Sql("create index if not exists qoro_mm_file_webFileIDIndex on qoro_mm_file(webFileID);"),
       Sql("create index if not exists qoro_mm_file_sessionIDIndex on qoro_mm_file(sessionid);")});
}

bool SetUp(Table& table) {
  const Schema schema{
      .create = kCreate,
      .addedColumns = {{"downloadedPreview", "integer default 0"},
                       {"timestamp", "integer64 default 0"},
                       {"messageID", "text default ''"},
                       {"webFileID", "text default ''"},
                       {"sentByMe", "integer"},
                       {"owner", "text default ''"},
                       {"fileIntegrationInfo", "text default ''"},
                       {"subType", "integer default 0"},
                       {"ftOption", "integer default 9"}},
  };
  if (!table.ApplySchema(schema)) return false;
  const std::optional<Text> stored = table.StoredSchema();
  if (!stored || (!stored->Contains("fileIndex") && !RebuildWithFileIndex(table))) return false;
  return CreateIndexesIfLarge(table);
}

}  // namespace

void VURFileTable::Attach(DBHandles handles) {
  SetHandles(handles);
  if (handles.worker) {
    PostTask(SetUp);
  } else if (handles.sync) {
    SetUp(*this);
  }
}

SQLExecParam VURFileTable::MakeInsertSQLParam(const MMFileItem_s& file) {
  return Sql(
      "insert into qoro_mm_file (name,type,url,localPath,avLenInSeconds,fileSize,picPrevPath,"
      "downloaded,downloadedSize,sessionid,isPlayed,reserveInt,reserveText,downloadedPreview,"
      "timestamp,messageID,webFileID,sentByMe,owner,fileIntegrationInfo,subType,fileIndex,"
      "ftOption) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);",
      file);
}

bool VURFileTable::DeleteBySessionId(const Text& sessionID) {
  if (sessionID.IsEmpty()) return false;
  return Queue(Sql("delete from qoro_mm_file where sessionid=?;", sessionID));
}

bool VURFileTable::QueryByMessageId(const Text& messageID, std::vector<MMFileItem_s>& out) {
  if (messageID.IsEmpty()) return false;
  return QueryAll(Sql("select * from qoro_mm_file where messageID=?;", messageID), out);
}

}  // namespace qoro_data
