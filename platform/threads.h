#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/ref_count.h"

namespace ulk {

// Work for another thread: run there once, then destroyed there.
class msg_it {
 public:
  virtual ~msg_it() = default;
  virtual void on_message() = 0;
};

// A thread and its queue of messages, which run one at a time in posting order. A spawned thread runs its
// queue by itself; a thread of the host does so in run_pending_messages. Any thread may call every operation.
class thread_wrapper_t final : public ref_count_t<> {
 public:
  static constexpr int kThreadEnded = 3;
  static constexpr int kTimedOut = 16;

  // The calling thread. It gets its queue with the first call.
  static thread_wrapper_t* self();

  thread_wrapper_t(std::string name, unsigned id);
  ~thread_wrapper_t() override;

  const std::string& name() const { return name_; }
  unsigned id() const { return id_; }

  // 0 when queued. kThreadEnded when the thread has ended or was stopped; the message is then destroyed
  // unrun.
  int post_msg(std::unique_ptr<msg_it> message);
  int post(std::function<void()> work);

  // Asks a spawned thread to end after the messages that it has already got.
  int stop();
  // 0 once a spawned thread has ended, kTimedOut while it still runs.
  int join_np(unsigned timeoutMs);
  void join();

 private:
  friend class thread_mgr_t;
  friend struct current_thread_t;
  friend size_t run_pending_messages(std::chrono::milliseconds);

  void run_until_stopped();
  bool run_next();
  void end();

  const std::string name_;
  const unsigned id_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<msg_it>> queue_;
  bool accepting_ = true;
  bool ended_ = false;

  std::mutex joinMutex_;
  std::thread thread_;
};

class thread_mgr_t {
 public:
  static thread_mgr_t* instance();

  // A running thread, or null when the system has none to give. The caller stops and joins it.
  ref_ptr<thread_wrapper_t> spawn(unsigned id, std::string name);
};

// Runs the messages that wait for the calling thread, and returns their number. This is how results reach the
// host: each thread that posts a query calls it regularly. With an empty queue it waits up to `wait` for one.
size_t run_pending_messages(std::chrono::milliseconds wait = {});

}  // namespace ulk
