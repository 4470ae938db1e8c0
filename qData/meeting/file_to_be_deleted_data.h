#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "meeting/meeting_table.h"
#include "platform/tasks.h"
#include "qdata/meeting/downloads.h"

namespace qoro_data {

// The files go on the I/O runner, and then their rows on the main runner.
class CMeetingFileToBeDeletedData final : public TableDataObject, public IQXMeetingFileToBeDeletedData {
 public:
  CMeetingFileToBeDeletedData();
  ~CMeetingFileToBeDeletedData() override { StopTasks(); }

  bool AddFileToBeDeleted(const Text& path) override;
  // Takes that back, for a file that is in use again.
  void KeepFile(const Text& path);

  // Starts a pass over the recorded files.
  bool SetDataProvider(IQoroInternelDataProvider* provider, bool isOwner) override;
  bool OnBeforeTerm() override;

  // Afterwards no task runs or will run. The rows that are left wait for the next pass.
  void StopTasks();

 private:
  void Post(std::string_view runner, const char* name, std::function<void()> work);
  void DeleteFiles(const std::vector<Text>& paths);
  void DeleteRows(const std::vector<Text>& paths);

  std::mutex mutex_;
  std::vector<std::shared_ptr<QoroTask::ITask>> tasks_;
  // Taken back after a pass read its list. The pass holds the lock only to look at the list, never across an
  // unlink, so that a take-back does not wait behind the unlinks of other files; one of the file that is
  // being unlinked waits for that unlink alone.
  std::mutex keptMutex_;
  std::condition_variable unlinked_;
  std::set<Text> kept_;
  // What the pass is unlinking, and on which thread: the system's hooks may call back on it.
  std::optional<Text> unlinking_;
  std::thread::id passThread_;
  std::atomic<bool> stopping_ = false;
};

}  // namespace qoro_data
