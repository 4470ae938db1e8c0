#include "meeting/meeting_table.h"

#include <algorithm>
#include <cerrno>

#include "platform/log.h"
#include "storage/files/db_files.h"

namespace qoro_data {

bool MeetingTable::AttachDB(sqlite3* db) {
  SetHandles({.sync = db});
  return CreateOrUpgrade();
}

bool MeetingTable::CreateOrUpgrade() {
  if (!IsAttached() || Name().IsEmpty()) return false;
  // A failed read says nothing about the table, and a create cannot harm it.
  const Text stored = StoredSchema().value_or("");
  if (stored.IsEmpty()) return Run(Statement(layout_.create));
  if (std::ranges::all_of(layout_.markers, [&](const Text& marker) { return stored.Contains(marker); })) {
    return AddMissingColumns();
  }
  return RunAtomically({Statement("drop table '%s';"), Statement(layout_.create)});
}

bool MeetingTable::AddMissingColumns() {
  if (layout_.addedColumns.empty()) return true;
  const std::optional<std::vector<Text>> names = ColumnNames();
  return names && std::ranges::all_of(layout_.addedColumns, [&](const Schema::AddedColumn& column) {
           return std::ranges::find(*names, column.name) != names->end() || AddColumnIfMissing(column);
         });
}

bool MeetingTable::Rename(const Text& name) {
  if (name == Name()) return false;
  SetName(name);
  return true;
}

bool MeetingTable::SwitchTo(const Text& name, bool createNow) {
  if (!Rename(name)) return false;
  if (createNow) CreateOrUpgrade();
  return true;
}

Text MeetingTable::WithName(const Text& text) const {
  constexpr std::string_view kPlaceholder = "'%s'";
  // SQLite would read both the name and the statement only up to a zero byte.
  if (Name().IsEmpty() || Name().view().find('\0') != std::string_view::npos) return {};
  std::string sql = text.str();
  if (const size_t at = sql.find(kPlaceholder); at != std::string::npos) {
    sql.replace(at, kPlaceholder.size(), QuoteLiteral(Name()).str());
  }
  return sql;
}

bool RowOfFileStays(const Text& path) {
  const FileLook look = LookAtFile(path);
  // A name that the system cannot hold, or a loop of links, can never lead to a file: as definite as a
  // missing one.
  if (look.content == FileContent::kUnknown && look.error != ENAMETOOLONG && look.error != ELOOP) {
    QLOG(kWarning) << "[MeetingTable] can not look at a file, keep its row, path:" << PathForLog(path.view());
    return true;
  }
  return look.content == FileContent::kData && look.regular;
}

Text WithoutQuery(const Text& url) { return Text(url.view().substr(0, url.view().find_first_of("?#"))); }

}  // namespace qoro_data
