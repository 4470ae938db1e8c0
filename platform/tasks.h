#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/threads.h"

// Work that runs once on a named runner and can be called off. Any thread may call every operation.
namespace QoroTask {

// One background thread, started by the first task that is posted to it.
inline constexpr std::string_view kIORunner = "io.thread.runner";
// The message queue of the thread that called BindMainRunner.
inline constexpr std::string_view kMainRunner = "main.thread.runner";

class ITask {
 public:
  virtual ~ITask() = default;

  virtual const std::string& GetName() const = 0;
  // Does the work, unless the task has been run or stopped before.
  virtual void Run() = 0;
  // A task that has not started never will; one that runs goes on.
  virtual void Stop() = 0;
  // Returns when the task has run or was stopped, and at once when it is the task itself that asks.
  virtual void Wait() = 0;
  virtual bool IsFinished() const = 0;
};

std::shared_ptr<ITask> CreateQoroTask(std::string name, std::function<void()> work);

class QXTManager {
 public:
  ~QXTManager() { JoinIORunner(); }

  // False, with the task stopped, when the runner is unknown or has no thread.
  bool Post(std::string_view runner, const std::shared_ptr<ITask>& task);

  // Makes the calling thread the main runner.
  void BindMainRunner();
  // Lets the background thread run what it has got, and waits for its end. Not for a task of that thread.
  void JoinIORunner();

 private:
  std::mutex mutex_;
  ulk::ref_ptr<ulk::thread_wrapper_t> io_;
  ulk::ref_ptr<ulk::thread_wrapper_t> main_;
};

// Never null.
QXTManager* GetQXTManager();

}  // namespace QoroTask
