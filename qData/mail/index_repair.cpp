#include "mail/index_repair.h"

#include <array>

#include "platform/log.h"
#include "storage/files/db_files.h"
#include "storage/table.h"
#include "storage/tokenizer/tokenizer.h"
#include "storage/transaction.h"

namespace qoro_data {
namespace {

constexpr std::array<const char*, 2> kIndexes = {"qoro_mail_index", "qoro_mail_sticker_index"};

bool IsIndex(const Text& name) {
  for (const std::string_view index : kIndexes) {
    if (name.view() == index) return true;
  }
  return false;
}

// The index itself, or one of the tables that hold its tokens.
bool IsIndexTable(const Text& name) {
  for (const std::string_view index : kIndexes) {
    if (name.view() == index || (name.view().starts_with(index) && name.view()[index.size()] == '_'))
      return true;
  }
  return false;
}

struct StoredEntry {
  Text type;
  Text name;
  Text sql;
};

// Tables first, in the order of their creation.
std::optional<std::vector<StoredEntry>> StoredSchema(Table& db, const Text& schema) {
  std::vector<StoredEntry> entries;
  const bool read = db.ForEachRow(
      Sql("select type, name, sql from " + schema +
          ".sqlite_master where sql not null and name not like 'sqlite_%' order by type <> 'table', rowid;"),
      [&](const Row& row) {
        entries.push_back({row.GetColumnText(0), row.GetColumnText(1), row.GetColumnText(2)});
      });
  if (!read) return std::nullopt;
  return entries;
}

// Whether the index is sound, or was made again. False when that failed for damage; a file that the disk
// fails keeps its index until the next try.
bool CheckOrRebuild(Table& db, const Text& index, const Text& create) {
  const Text quoted = QuoteIdentifier(index);
  if (db.Run(Sql("INSERT INTO " + quoted + "(" + quoted + ") VALUES('integrity-check');"))) return true;
  if (!IsCorruption(db.LastResult() & 0xff)) return true;
  QLOG(kWarning) << "[RepairMailIndexes] index fails its check: " << index;
  return RunAllOrNothing(db.Handles().sync, [&] {
    return db.Run(Sql("DROP TABLE " + quoted + ";")) && db.Run(Sql(Text(create))) &&
           db.Run(Sql("INSERT INTO " + quoted + "(" + quoted + ") VALUES('rebuild');"));
  });
}

// The same object in the schema "draft". SQLite stores each CREATE text as the kind of the object followed by
// its name.
std::optional<Text> InDraft(const Text& sql) {
  for (const std::string_view kind : {"CREATE TABLE ", "CREATE VIRTUAL TABLE ", "CREATE INDEX ",
                                      "CREATE UNIQUE INDEX ", "CREATE TRIGGER "}) {
    if (sql.view().starts_with(kind)) return Text(kind) + "draft." + Text(sql.view().substr(kind.size()));
  }
  return std::nullopt;
}

bool RunInDraft(Table& db, const Text& sql) {
  const std::optional<Text> statement = InDraft(sql);
  return statement && db.Run(Sql(Text(*statement)));
}

// Into an empty `draft`, in one transaction: every table but those of the indexes, with its rows, then the
// indexes made from them, then the rest of the schema.
bool CarryWithoutIndexes(const Text& source, const Text& draft, const SecretText& key) {
  if (!CreateFileIfMissing(draft)) return false;
  const OpenedDB opened = OpenDB(source, {.noCreate = true, .enc = {.encrypted = true, .key = key}});
  if (!opened.handle || opened.keyLost) return false;
  if (RegisterTokenizer(opened.handle.get()) != TokenizerStatus::kRegistered) return false;
  Table db(opened.handle.get());
  const std::optional<std::vector<StoredEntry>> schema = StoredSchema(db, "main");
  if (!schema || !db.RunAll(AttachSteps({draft, key}, "draft"))) {
    return false;
  }
  return RunAllOrNothing(opened.handle.get(), [&] {
    std::vector<const StoredEntry*> indexes;
    std::vector<const StoredEntry*> rest;
    for (const StoredEntry& entry : *schema) {
      if (entry.type != "table") {
        rest.push_back(&entry);
      } else if (IsIndex(entry.name)) {
        indexes.push_back(&entry);
      } else if (!IsIndexTable(entry.name)) {
        const Text quoted = QuoteIdentifier(entry.name);
        if (!RunInDraft(db, entry.sql) ||
            !db.Run(Sql("INSERT INTO draft." + quoted + " SELECT * FROM main." + quoted + ";"))) {
          return false;
        }
      }
    }
    // Made by AUTOINCREMENT, and not through a CREATE text.
    if (db.Exists("sqlite_sequence") &&
        !db.RunAll({Sql("DELETE FROM draft.sqlite_sequence;"),
                    Sql("INSERT INTO draft.sqlite_sequence SELECT * FROM main.sqlite_sequence;")})) {
      return false;
    }
    for (const StoredEntry* index : indexes) {
      const Text quoted = QuoteIdentifier(index->name);
      if (!RunInDraft(db, index->sql) ||
          !db.Run(Sql("INSERT INTO draft." + quoted + "(" + quoted + ") VALUES('rebuild');"))) {
        return false;
      }
    }
    for (const StoredEntry* entry : rest) {
      if (!RunInDraft(db, entry->sql)) return false;
    }
    return true;
  });
}

}  // namespace

void RepairMailIndexes(const Text& path, const SecretText& key) {
  bool sound = true;
  {
    const OpenedDB opened = OpenDB(path, {.noCreate = true, .enc = {.encrypted = true, .key = key}});
    if (!opened.handle || opened.keyLost) return;
    // Without it neither check nor rebuild can read an index.
    if (RegisterTokenizer(opened.handle.get()) != TokenizerStatus::kRegistered) return;
    Table db(opened.handle.get());
    const std::optional<std::vector<StoredEntry>> schema = StoredSchema(db, "main");
    if (!schema) return;
    for (const StoredEntry& entry : *schema) {
      if (entry.type == "table" && IsIndex(entry.name) && !CheckOrRebuild(db, entry.name, entry.sql))
        sound = false;
    }
  }
  if (sound) return;
  if (ReplaceDatabase(path, [&](const Text& draft) { return CarryWithoutIndexes(path, draft, key); })) {
    QLOG(kInfo) << "[RepairMailIndexes] the tables were carried into a fresh file";
  } else {
    QLOG(kError) << "[RepairMailIndexes] the tables could not be carried into a fresh file";
  }
}

}  // namespace qoro_data
