/*
 * Checks Stop and Wait on a task that is running, one still queued behind it and one that no
 * runner accepted.
 */
#include "platform/tasks.h"

#include <gtest/gtest.h>

#include <future>

namespace QoroTask {
namespace {

TEST(TasksTest, StopCancelsWhatWaitsAndWaitOutlastsWhatRuns) {
  std::promise<void> started;
  std::promise<void> release;
  int runs = 0;
  const auto running = CreateQoroTask("running", [&] {
    started.set_value();
    release.get_future().wait();
    ++runs;
  });
  // Adds ten, so a run despite the cancellation would make the total 11 instead of 1.
  const auto waiting = CreateQoroTask("waiting", [&] { runs += 10; });
  ASSERT_TRUE(GetQXTManager()->Post(kIORunner, running) && GetQXTManager()->Post(kIORunner, waiting));
  started.get_future().wait();

  running->Stop();
  waiting->Stop();
  // Has to return while the runner is still held by the first task.
  waiting->Wait();
  EXPECT_FALSE(running->IsFinished());
  release.set_value();
  running->Wait();
  EXPECT_EQ(runs, 1);
  GetQXTManager()->JoinIORunner();
  EXPECT_EQ(runs, 1);
}

TEST(TasksTest, ATaskThatCannotBePostedIsNotWaitedFor) {
  const auto task = CreateQoroTask("task", [] { FAIL(); });
  EXPECT_FALSE(GetQXTManager()->Post("no such runner", task));
  task->Wait();
}

}  // namespace
}  // namespace QoroTask
