#include "platform/threads.h"

#include <pthread.h>

#include <system_error>

namespace ulk {

// Closes the thread's queue when the thread ends.
struct current_thread_t {
  ~current_thread_t() {
    if (wrapper) wrapper->end();
  }

  ref_ptr<thread_wrapper_t> wrapper;
};

namespace {

constexpr size_t kMaxSystemThreadName = 15;

thread_local current_thread_t current;

class function_msg_t final : public msg_it {
 public:
  explicit function_msg_t(std::function<void()> work) : work_(std::move(work)) {}

  void on_message() override { work_(); }

 private:
  std::function<void()> work_;
};

}  // namespace

thread_wrapper_t::thread_wrapper_t(std::string name, unsigned id) : name_(std::move(name)), id_(id) {}

thread_wrapper_t::~thread_wrapper_t() {
  // A running thread holds a reference, so this one is at its very end.
  if (thread_.joinable()) thread_.detach();
}

thread_wrapper_t* thread_wrapper_t::self() {
  if (!current.wrapper) current.wrapper = make_ref<thread_wrapper_t>("", 0);
  return current.wrapper.get();
}

int thread_wrapper_t::post_msg(std::unique_ptr<msg_it> message) {
  {
    const std::lock_guard lock(mutex_);
    if (!accepting_) return kThreadEnded;
    queue_.push_back(std::move(message));
  }
  // Once the mutex is free: a thread woken under it would at once wait for it again.
  changed_.notify_all();
  return 0;
}

int thread_wrapper_t::post(std::function<void()> work) {
  return post_msg(std::make_unique<function_msg_t>(std::move(work)));
}

int thread_wrapper_t::stop() {
  const std::lock_guard lock(mutex_);
  accepting_ = false;
  changed_.notify_all();
  return 0;
}

int thread_wrapper_t::join_np(unsigned timeoutMs) {
  {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return ended_; }))
      return kTimedOut;
  }
  join();
  return 0;
}

void thread_wrapper_t::join() {
  const std::lock_guard lock(joinMutex_);
  if (thread_.joinable()) thread_.join();
}

void thread_wrapper_t::run_until_stopped() {
  current.wrapper = this;
  pthread_setname_np(pthread_self(), name_.substr(0, kMaxSystemThreadName).c_str());
  do {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !queue_.empty() || !accepting_; });
  } while (run_next());
}

bool thread_wrapper_t::run_next() {
  std::unique_lock lock(mutex_);
  if (queue_.empty()) return false;
  const std::unique_ptr<msg_it> message = std::move(queue_.front());
  queue_.pop_front();
  lock.unlock();
  message->on_message();
  return true;
}

void thread_wrapper_t::end() {
  // Destroyed after the lock is gone, since a message's destructor may post.
  std::deque<std::unique_ptr<msg_it>> unrun;
  const std::lock_guard lock(mutex_);
  unrun.swap(queue_);
  accepting_ = false;
  ended_ = true;
  changed_.notify_all();
}

thread_mgr_t* thread_mgr_t::instance() {
  static thread_mgr_t manager;
  return &manager;
}

ref_ptr<thread_wrapper_t> thread_mgr_t::spawn(unsigned id, std::string name) {
  auto wrapper = make_ref<thread_wrapper_t>(std::move(name), id);
  try {
    wrapper->thread_ = std::thread([wrapper] { wrapper->run_until_stopped(); });
  } catch (const std::system_error&) {
    return nullptr;
  }
  return wrapper;
}

size_t run_pending_messages(std::chrono::milliseconds wait) {
  thread_wrapper_t& thread = *thread_wrapper_t::self();
  std::unique_lock lock(thread.mutex_);
  if (wait.count() > 0) thread.changed_.wait_for(lock, wait, [&] { return !thread.queue_.empty(); });
  // Only those that are here now, so that a busy worker cannot keep the host in this call.
  const size_t waiting = thread.queue_.size();
  lock.unlock();

  size_t count = 0;
  while (count < waiting && thread.run_next()) ++count;
  return count;
}

}  // namespace ulk
