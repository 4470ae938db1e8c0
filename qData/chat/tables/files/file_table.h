#pragma once

#include "qdata/chat/files.h"
#include "storage/table.h"

namespace qoro_data {

// Stands among the columns, but is none: it marks a record that is read.
struct LoadedFromDBMark {
  void Read(const Row&, int, MMFileItem_s& file) const { file.loadedFromDB = 1; }
};

template <>
inline constexpr auto kColumns<MMFileItem_s> =
    Columns(&MMFileItem_s::name, &MMFileItem_s::type, &MMFileItem_s::url, &MMFileItem_s::localPath,
            &MMFileItem_s::avLenInSeconds, &MMFileItem_s::fileSize, &MMFileItem_s::picPrevPath,
            &MMFileItem_s::downloaded, &MMFileItem_s::downloadedSize, &MMFileItem_s::sessionid,
            &MMFileItem_s::isPlayed, &MMFileItem_s::reserveInt, &MMFileItem_s::reserveText,
            &MMFileItem_s::downloadedPreview, &MMFileItem_s::timestamp, &MMFileItem_s::messageID,
            &MMFileItem_s::webFileID, &MMFileItem_s::sentByMe, &MMFileItem_s::owner,
            &MMFileItem_s::fileIntegrationInfo, &MMFileItem_s::subType, &MMFileItem_s::fileIndex,
            &MMFileItem_s::ftOption, Column<LoadedFromDBMark>())
        .AtLeast(19);

// The attachments of messages.
class VURFileTable : public Table {
 public:
  VURFileTable() : Table("qoro_mm_file") {}
  // Without a worker handle the table is created or upgraded at once.
  void Attach(DBHandles handles);

  static SQLExecParam MakeInsertSQLParam(const MMFileItem_s& file);

  // Queued.
  bool DeleteBySessionId(const Text& sessionID);
  bool QueryByMessageId(const Text& messageID, std::vector<MMFileItem_s>& out);
};

}  // namespace qoro_data
