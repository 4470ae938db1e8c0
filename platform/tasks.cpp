#include "platform/tasks.h"

#include <condition_variable>
#include <thread>
#include <utility>

namespace QoroTask {
namespace {

class Task final : public ITask {
 public:
  Task(std::string name, std::function<void()> work) : name_(std::move(name)), work_(std::move(work)) {}

  const std::string& GetName() const override { return name_; }

  void Run() override {
    std::unique_lock lock(mutex_);
    if (state_ != State::kPending) return;
    state_ = State::kRunning;
    runner_ = std::this_thread::get_id();
    lock.unlock();
    work_();
    lock.lock();
    Finish();
  }

  void Stop() override {
    const std::lock_guard lock(mutex_);
    if (state_ == State::kPending) Finish();
  }

  void Wait() override {
    std::unique_lock lock(mutex_);
    if (runner_ == std::this_thread::get_id()) return;
    finished_.wait(lock, [this] { return state_ == State::kFinished; });
  }

  bool IsFinished() const override {
    const std::lock_guard lock(mutex_);
    return state_ == State::kFinished;
  }

 private:
  enum class State { kPending, kRunning, kFinished };

  // What the work holds goes now: a queue may keep the task itself for long.
  void Finish() {
    work_ = nullptr;
    state_ = State::kFinished;
    finished_.notify_all();
  }

  const std::string name_;
  std::function<void()> work_;

  mutable std::mutex mutex_;
  std::condition_variable finished_;
  State state_ = State::kPending;
  std::thread::id runner_;
};

}  // namespace

std::shared_ptr<ITask> CreateQoroTask(std::string name, std::function<void()> work) {
  return std::make_shared<Task>(std::move(name), std::move(work));
}

bool QXTManager::Post(std::string_view runner, const std::shared_ptr<ITask>& task) {
  const std::lock_guard lock(mutex_);
  if (runner == kIORunner && !io_) io_ = ulk::thread_mgr_t::instance()->spawn(0, std::string(kIORunner));
  ulk::thread_wrapper_t* thread = runner == kIORunner     ? io_.get()
                                  : runner == kMainRunner ? main_.get()
                                                          : nullptr;
  if (thread && thread->post([task] { task->Run(); }) == 0) return true;
  task->Stop();
  return false;
}

void QXTManager::BindMainRunner() {
  const std::lock_guard lock(mutex_);
  main_ = ulk::thread_wrapper_t::self();
}

void QXTManager::JoinIORunner() {
  std::unique_lock lock(mutex_);
  const ulk::ref_ptr<ulk::thread_wrapper_t> thread = std::exchange(io_, nullptr);
  // The thread's last tasks may still post.
  lock.unlock();
  if (!thread) return;
  thread->stop();
  thread->join();
}

QXTManager* GetQXTManager() {
  static QXTManager manager;
  return &manager;
}

}  // namespace QoroTask
