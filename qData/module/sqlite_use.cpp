/*
 * Counts the living `SQLiteUse` objects under a mutex: the first one starts SQLite, the last one
 * shuts it down.
 */
#include "module/sqlite_use.h"

#include <mutex>

#include "storage/files/open_db.h"

namespace qoro_data {
namespace {

std::mutex usersMutex;
int users = 0;

}  // namespace

SQLiteUse::SQLiteUse() {
  const std::lock_guard lock(usersMutex);
  if (users++ == 0) DBInitSQLite();
}

SQLiteUse::~SQLiteUse() {
  const std::lock_guard lock(usersMutex);
  if (--users == 0) DBTermSQLite();
}

}  // namespace qoro_data
