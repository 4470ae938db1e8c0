#include "meeting/file_to_be_deleted_data.h"

#include "platform/process.h"
#include "platform/registry.h"
#include "storage/files/db_files.h"
#include "storage/transaction.h"

namespace qoro_data {

CMeetingFileToBeDeletedData::CMeetingFileToBeDeletedData()
    : TableDataObject(
          "qoro_file_to_be_deleted_on_next_startup",
          {.create =
               "CREATE TABLE IF NOT EXISTS 'qoro_file_to_be_deleted_on_next_startup' (filepath TEXT NOT NULL);"}) {
}

bool CMeetingFileToBeDeletedData::AddFileToBeDeleted(const Text& path) {
  // Stored, it would end at the zero byte and name another file.
  if (path.view().find('\0') != std::string_view::npos) return false;
  const std::lock_guard lock(keptMutex_);
  kept_.erase(path);
  return table_.Run(Sql("insert into 'qoro_file_to_be_deleted_on_next_startup' values(?);", path));
}

void CMeetingFileToBeDeletedData::KeepFile(const Text& path) {
  {
    std::unique_lock lock(keptMutex_);
    kept_.insert(path);
    // When it returns, the file is either gone or stays.
    if (passThread_ != std::this_thread::get_id()) unlinked_.wait(lock, [&] { return unlinking_ != path; });
  }
  table_.Run(Sql("DELETE FROM 'qoro_file_to_be_deleted_on_next_startup' WHERE filepath=?", path));
}

bool CMeetingFileToBeDeletedData::SetDataProvider(IQoroInternelDataProvider* /*provider*/, bool /*isOwner*/) {
  if (Dvn::GetProcessType() != kCleanUpProcessType) return true;
  std::vector<Text> paths;
  table_.QueryAll(Sql("select * from 'qoro_file_to_be_deleted_on_next_startup';"), paths);
  if (paths.empty()) return true;
  QoroTask::GetQXTManager()->BindMainRunner();
  Post(QoroTask::kIORunner, "delete_files_task", [this, paths = std::move(paths)] { DeleteFiles(paths); });
  return true;
}

bool CMeetingFileToBeDeletedData::OnBeforeTerm() {
  StopTasks();
  return true;
}

void CMeetingFileToBeDeletedData::Post(std::string_view runner, const char* name,
                                       std::function<void()> work) {
  const std::lock_guard lock(mutex_);
  if (stopping_) return;
  std::erase_if(tasks_, [](const auto& task) { return task->IsFinished(); });
  tasks_.push_back(QoroTask::CreateQoroTask(name, std::move(work)));
  QoroTask::GetQXTManager()->Post(runner, tasks_.back());
}

void CMeetingFileToBeDeletedData::StopTasks() {
  std::unique_lock lock(mutex_);
  if (tasks_.empty()) return;
  stopping_ = true;
  const auto tasks = std::exchange(tasks_, {});
  lock.unlock();

  for (const auto& task : tasks) task->Stop();
  for (const auto& task : tasks) task->Wait();
  QoroTask::GetQXTManager()->JoinIORunner();
  stopping_ = false;
}

void CMeetingFileToBeDeletedData::DeleteFiles(const std::vector<Text>& paths) {
  std::vector<Text> done;
  for (const Text& path : paths) {
    if (stopping_) return;
    {
      const std::lock_guard lock(keptMutex_);
      // A row of a file that is kept is gone already.
      if (kept_.contains(path)) continue;
      unlinking_ = path;
      passThread_ = std::this_thread::get_id();
    }
    RemoveFileSafely(path);
    {
      const std::lock_guard lock(keptMutex_);
      unlinking_.reset();
      passThread_ = {};
    }
    unlinked_.notify_all();
    done.push_back(path);
  }
  Post(QoroTask::kMainRunner, "clear_db_task", [this, done = std::move(done)] { DeleteRows(done); });
}

void CMeetingFileToBeDeletedData::DeleteRows(const std::vector<Text>& paths) {
  // Not the host's transaction, which would be committed halfway: this one waits for it.
  Transaction transaction(table_.Handles().sync);
  for (const auto& chunk : Chunks(paths, kMaxBoundValues)) {
    table_.Run(Sql("DELETE FROM 'qoro_file_to_be_deleted_on_next_startup' WHERE filepath in (" +
                       Placeholders(chunk.size()) + ");",
                   Each(chunk)));
  }
  transaction.Commit();
}

}  // namespace qoro_data
