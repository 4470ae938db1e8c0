/*
 * Keeps text values under a key and a section in one SQLite table, with a map in memory in front
 * of single-value reads. The base class builds statements and keeps that cache, and two tables
 * build on it. CQoroKeyValueTable runs its statements on the sync handle at once. CQoroIMKVTable
 * queues its changes when it has a worker, and its reads then lay the changes still waiting over
 * what the file holds. Init comes first, as it attaches the handles. One mutex guards cache and
 * queue, and methods that hold it call others that lock it again, so it must be recursive.
 */
#include "storage/key_value_table.h"

#include "storage/sql/run_support.h"

namespace qoro_data {
namespace {

// What the file keeps of a text: up to its first zero byte.
Text AsFileKeeps(const Text& text) { return Text(text.c_str()); }

}  // namespace

void KeyValueTableBase::ClearCache() {
  const std::lock_guard lock(mutex_);
  cache_.clear();
}

// Takes no lock itself: the caller holds mutex_ from here until its write has been run or queued,
// so that no reader puts the old value back in between.
void KeyValueTableBase::EraseCache(const Text& key, const Text& section) {
  if (const auto cached = cache_.find(section); cached != cache_.end()) cached->second.erase(key);
}

void KeyValueTableBase::EraseCachedSection(const Text& section) { cache_.erase(section); }

std::optional<Text> KeyValueTableBase::CachedValue(const Text& key, const Text& section) const {
  const auto cached = cache_.find(section);
  if (cached == cache_.end()) return std::nullopt;
  const auto entry = cached->second.find(key);
  return entry == cached->second.end() ? std::nullopt : std::optional(entry->second);
}

// The outer optional tells whether the read worked, the inner one whether there is a row. A failed
// statement, an empty key or a missing handle gives an empty outer one, which SetValue must tell
// apart from a missing row before it inserts.
std::optional<std::optional<Text>> KeyValueTableBase::ReadValue(const Text& key, const Text& section,
                                                                bool useCache) {
  if (key.IsEmpty() || !Handles().sync) return std::nullopt;
  if (useCache) {
    const KeyValues& cached = cache_[section];
    if (const auto entry = cached.find(key); entry != cached.end()) return entry->second;
  }
  std::optional<Text> value;
  if (!ForEachRow(Sql("select * from " + Name() + " where key=? and section=?;", key, section),
                  [&](const Row& row) { value = row.GetColumnText(1); })) {
    return std::nullopt;
  }
  // Empty values can be deleted all at once, and must not be cached while that is queued.
  if (useCache && value && !value->IsEmpty()) cache_[section][key] = *value;
  // With no row, the outer optional is set and the inner one is empty. Such a miss is not cached,
  // so the next look-up asks the file again.
  return std::make_optional(std::move(value));
}

// Rows are added with emplace, so an entry that `out` already has for a key stays as it is.
bool KeyValueTableBase::ReadSection(KeyValues& out, const Text& section) {
  return !section.IsEmpty() &&
         ForEachRow(Sql("select * from " + Name() + " where section=?;", section),
                    [&](const Row& row) { out.emplace(row.GetColumnText(0), row.GetColumnText(1)); });
}

SQLExecParam KeyValueTableBase::MakeInsertParam(const Text& key, const Text& value,
                                                const Text& section) const {
  if (key.IsEmpty()) return {};
  return Sql("insert into " + Name() + " (key, value, section) values (?,?,?);", Sensitive(key),
             Sensitive(value), section);
}

SQLExecParam KeyValueTableBase::MakeDeleteParam(const Text& key, const Text& section) const {
  if (key.IsEmpty()) return {};
  return Sql("delete from " + Name() + " where key=? and section=?;", key, section);
}

SQLExecParam KeyValueTableBase::MakeDeleteSectionParam(const Text& section) const {
  if (section.IsEmpty()) return {};
  return Sql("delete from " + Name() + " where section=?;", section);
}

void CQoroKeyValueTable::Init(sqlite3* handle) {
  const std::lock_guard lock(mutex_);
  // Cached values belong to the former handle's file and must go before another one is attached.
  ClearCache();
  SetHandles({.sync = handle});
  if (handle && !Exists()) CreateTable();
}

// Fails when the table is already there, which is why Init asks Exists first.
bool CQoroKeyValueTable::CreateTable() {
  const std::lock_guard lock(mutex_);
  return Run(Sql("create table " + Name() + " (key text, value text, section text);"));
}

// A call that runs statements takes the handle's turn before this table's lock, as a transaction around such
// calls does: a thread in that transaction never waits for one that holds the lock and waits for the turn.

bool CQoroKeyValueTable::GetValue(const Text& key, Text& value, const Text& section, bool useCache) {
  if (useCache) {
    // A read from memory waits for nobody's transaction.
    const std::lock_guard lock(mutex_);
    if (key.IsEmpty() || !IsAttached()) return false;
    if (const std::optional<Text> cached = CachedValue(key, section)) {
      value = *cached;
      return true;
    }
  }
  // The lock of the cache look-up has been released by now. Waiting for the turn while holding it
  // could deadlock with a transaction that has the turn and wants the lock.
  const HandleTurn turn(Handles().sync);
  if (!turn.IsHeld()) {
    value.Clear();
    return false;
  }
  const std::lock_guard lock(mutex_);
  // Checked again, because Init may have detached the table while this thread waited for its turn.
  if (key.IsEmpty() || !IsAttached()) return false;
  // Callers see no difference between a failed read and a missing row: both give false and an
  // empty value.
  const std::optional<Text> stored = ReadValue(key, section, useCache).value_or(std::nullopt);
  value = stored.value_or("");
  return stored.has_value();
}

bool CQoroKeyValueTable::GetSectionValues(KeyValues& out, const Text& section) {
  const HandleTurn turn(Handles().sync);
  if (!turn.IsHeld()) return false;
  const std::lock_guard lock(mutex_);
  return ReadSection(out, section);
}

// The result is keyed by section, not by key: rows (k, 1, A) and (k, 2, B) come out as A to 1 and
// B to 2.
bool CQoroKeyValueTable::GetKeyValues(KeyValues& out, const Text& key) {
  const HandleTurn turn(Handles().sync);
  if (!turn.IsHeld()) return false;
  const std::lock_guard lock(mutex_);
  return !key.IsEmpty() &&
         ForEachRow(Sql("select * from " + Name() + " where key = ?;", key),
                    [&](const Row& row) { out.emplace(row.GetColumnText(2), row.GetColumnText(1)); });
}

bool CQoroKeyValueTable::SetValue(const Text& key, const Text& value, const Text& section) {
  const HandleTurn turn(Handles().sync);
  if (!turn.IsHeld()) return false;
  const std::lock_guard lock(mutex_);
  // The table has no key of its own, so an insert after a failed look-up could double the row.
  const auto stored = ReadValue(key, section, false);
  if (!stored) return false;
  // Dropped before the write, so that even a write that fails leaves no cached value behind that
  // might differ from the file.
  EraseCache(key, section);
  if (!stored->has_value()) return Run(MakeInsertParam(key, value, section));
  // An empty value removes an existing row. The call takes the turn and the lock a second time in
  // this thread.
  if (value.IsEmpty()) return DeleteValue(key, section);
  return Run(Sql("update " + Name() + " set value=? where key=? AND section=?;", Sensitive(value),
                 Sensitive(key), section));
}

bool CQoroKeyValueTable::DeleteValue(const Text& key, const Text& section) {
  const HandleTurn turn(Handles().sync);
  if (!turn.IsHeld()) return false;
  const std::lock_guard lock(mutex_);
  EraseCache(key, section);
  return Run(MakeDeleteParam(key, section));
}

bool CQoroKeyValueTable::DeleteKey(const Text& key) {
  const HandleTurn turn(Handles().sync);
  if (!turn.IsHeld()) return false;
  const std::lock_guard lock(mutex_);
  if (key.IsEmpty()) return false;
  // Its sections are not known here.
  ClearCache();
  return Run(Sql("delete from " + Name() + " where key=?;", key));
}

bool CQoroKeyValueTable::DeleteSection(const Text& section) {
  const HandleTurn turn(Handles().sync);
  if (!turn.IsHeld()) return false;
  const std::lock_guard lock(mutex_);
  EraseCachedSection(section);
  return Run(MakeDeleteSectionParam(section));
}

bool CQoroKeyValueTable::DeleteSectionBut(const Text& section, const std::vector<Text>& kept) {
  // With nothing to keep, this is a plain deletion of the section.
  if (kept.empty()) return DeleteSection(section);
  const HandleTurn turn(Handles().sync);
  if (!turn.IsHeld()) return false;
  const std::lock_guard lock(mutex_);
  if (section.IsEmpty()) return false;
  // The kept keys lose their cached values too, and are read from the file when next asked for.
  EraseCachedSection(section);
  return Run(
      Sql("delete from " + Name() + " where section=? and key not in (" + Placeholders(kept.size()) + ");",
          section, Each(kept)));
}

bool CQoroKeyValueTable::DeleteAll() {
  const std::lock_guard lock(mutex_);
  ClearCache();
  return Run(Sql("delete from " + Name() + ";"));
}

void CQoroIMKVTable::Init(DBHandles handles, bool createNow) {
  const std::lock_guard lock(mutex_);
  ClearCache();
  // Changes queued for the former handles say nothing about the new file, and would otherwise hide
  // its rows from the reads.
  queued_.clear();
  SetHandles(handles);
  // With a worker the creation is posted to it, whatever `createNow` says.
  if (handles.sync && handles.worker) {
    PostNow(MakeCreateTableParam());
  } else if (createNow) {
    Run(MakeCreateTableParam());
  }
}

// The value is part of the primary key, so the schema allows several rows for one key and section.
// SetValue keeps them to one by deleting before it inserts.
SQLExecParam CQoroIMKVTable::MakeCreateTableParam() const {
  return Sql("create table if not exists " + Name() +
             " (key text, value text, section text, primary key (key, value, section) );");
}

// The file now answers for them, or they were dropped.
void CQoroIMKVTable::ForgetFinishedChanges() {
  while (!queued_.empty() && queued_.front().queued.expired()) queued_.pop_front();
}

bool CQoroIMKVTable::GetValue(const Text& givenKey, Text& value, const Text& section, bool useCache) {
  const std::lock_guard lock(mutex_);
  const Text key = AsFileKeeps(givenKey);
  if (key.IsEmpty() || !Handles().sync) return false;
  ForgetFinishedChanges();
  // Searches from the newest change back, since the last one queued decides. A change with an
  // empty key is the deletion of a whole section and so answers for each key in it. Only when none
  // matches is the cache or the file asked.
  const auto latest = std::find_if(queued_.rbegin(), queued_.rend(), [&](const QueuedChange& change) {
    return !change.deletesEmptyValues && change.section == section &&
           (change.key.IsEmpty() || change.key == key);
  });
  std::optional<Text> current =
      latest != queued_.rend() ? latest->value : ReadValue(key, section, useCache).value_or(std::nullopt);
  // Only deletions of empty values that were queued after `latest` count. Set k to an empty text,
  // then queue the deletion: k is gone. Queue them the other way round and k stays, with its empty
  // value. When the value came from the file, the whole queue is newer.
  if (current == "" &&
      std::any_of(queued_.rbegin(), latest, std::mem_fn(&QueuedChange::deletesEmptyValues))) {
    current.reset();
  }
  value = current.value_or("");
  return current.has_value();
}

bool CQoroIMKVTable::GetSectionValues(KeyValues& out, const Text& section) {
  const std::lock_guard lock(mutex_);
  // Before the read: a change that is committed meanwhile is then applied twice, which does no harm.
  ForgetFinishedChanges();
  // Filled apart from `out`, which thus stays untouched when the read fails.
  KeyValues current;
  if (!ReadSection(current, section)) return false;
  // Replays the queue from oldest to newest. With a=1 and b=2 in the file and "set a to 3, delete
  // b" waiting, the result is a=3 alone.
  for (const QueuedChange& change : queued_) {
    if (change.deletesEmptyValues)
      std::erase_if(current, [](const auto& row) { return row.second.IsEmpty(); });
    // Comes after the deletion of empty values, which concerns all sections and carries none of
    // its own.
    if (change.section != section) continue;
    if (change.key.IsEmpty()) {
      current.clear();
    } else if (change.value) {
      current[change.key] = *change.value;
    } else {
      current.erase(change.key);
    }
  }
  // Keys that `out` already has keep their values there.
  out.merge(current);
  return true;
}

bool CQoroIMKVTable::SetValue(const Text& givenKey, const Text& value, const Text& section) {
  const std::lock_guard lock(mutex_);
  // As the file will have them: a text ends at its first zero byte, so one that begins with it is empty. The
  // changes that wait in the queue, which the reads answer for, hold the key as the file will.
  const Text key = AsFileKeeps(givenKey);
  if (key.IsEmpty() || !Handles().sync) return false;
  const Text stored = AsFileKeeps(value);
  // Asks past the cache, but with the queued changes counted, whether the key has a row by the
  // time this write runs. If so, an empty value deletes it; if not, it is stored as an empty row.
  if (Text former; stored.IsEmpty() && GetValue(key, former, section, false)) {
    return Write({MakeDeleteParam(key, section)}, {section, key, std::nullopt});
  }
  // Both statements travel as one operation, so that the key is not lost between them.
  return Write({MakeDeleteParam(key, section), MakeInsertParam(key, stored, section)},
               {section, key, stored});
}

// Refuses without a worker, where SetValue would run the statements on the calling thread.
bool CQoroIMKVTable::SetValueCached(const Text& key, const Text& value, const Text& section) {
  const std::lock_guard lock(mutex_);
  return Handles().worker && SetValue(key, value, section);
}

// True means that the deletion was queued, not that it has run or that there was a row.
bool CQoroIMKVTable::DeleteValue(const Text& givenKey, const Text& section) {
  const std::lock_guard lock(mutex_);
  const Text key = AsFileKeeps(givenKey);
  return Handles().worker && !key.IsEmpty() &&
         Write({MakeDeleteParam(key, section)}, {section, key, std::nullopt});
}

bool CQoroIMKVTable::DeleteSection(const Text& section) {
  const std::lock_guard lock(mutex_);
  return Handles().worker && Write({MakeDeleteSectionParam(section)}, {section, "", std::nullopt});
}

bool CQoroIMKVTable::DeleteEmptyValues() {
  const std::lock_guard lock(mutex_);
  return Handles().worker &&
         Write({Sql("delete from " + Name() + " where value='';")}, {.deletesEmptyValues = true});
}

bool CQoroIMKVTable::Write(SQLExecParams statements, QueuedChange change) {
  if (!Handles().sync) return false;
  // The deletion of empty values arrives here with neither key nor section. It needs no more of
  // the cache cleared, as ReadValue caches no empty value.
  if (change.key.IsEmpty()) {
    EraseCachedSection(change.section);
  } else {
    EraseCache(change.key, change.section);
  }
  if (!Handles().worker) return RunAtomically(std::move(statements));

  // The queued operation shares this token until it is done, while `queued_` only watches it. Once
  // the operation lets go, the token expires and ForgetFinishedChanges drops the entry.
  const auto token = std::make_shared<char>();
  if (!Queue(std::move(statements), {.keepUntilDone = token})) return false;
  ForgetFinishedChanges();
  change.queued = token;
  // Recorded only after the queue has accepted the statements, and under the same lock as the
  // cache erasure. From here on GetValue answers for the key from this entry and does not read, or
  // cache, the old row.
  queued_.push_back(std::move(change));
  return true;
}

}  // namespace qoro_data
