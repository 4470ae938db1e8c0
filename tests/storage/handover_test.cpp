#include <gmock/gmock.h>

#include <barrier>
#include <cstdio>
#include <future>
#include <memory>
#include <set>
#include <thread>

#include "platform/log.h"
#include "platform/registry.h"
#include "platform/user_settings.h"
#include "storage/protector.h"
#include "storage/statistics.h"
#include "support/sandbox.h"
#include "support/test_protector.h"

namespace qoro_data::test {
namespace {

using namespace std::chrono_literals;

enum class Place { kReportSink, kWebService, kProtector, kLogSink, kUserSettingHook };

const char* NameOf(Place place) {
  constexpr const char* kNames[] = {"the report sink", "the web service", "the protector", "the log sink",
                                    "the user setting hook"};
  return kNames[static_cast<int>(place)];
}

// All that the host hands over, in one object. It runs `inside` in the call of `place`.
class HostObjects final : public IDBReportSink, public Dvn::IHVWebServiceAPI, public TestProtector {
 public:
  HostObjects(Place place, std::function<void()> inside) : place_(place), inside_(std::move(inside)) {}

  void HandOver(bool self) {
    switch (place_) {
      case Place::kReportSink:
        return SetDBReportSink(self ? this : nullptr);
      case Place::kWebService:
        return Dvn::SetWebService(self ? this : nullptr);
      case Place::kProtector:
        return SetDataProtector(self ? this : nullptr);
      // Each function touches what it holds after the call, which must still be there when it has handed
      // itself over.
      case Place::kLogSink:
        if (!self) return logging::SetLogSink(nullptr);
        return logging::SetLogSink([this, held = std::make_shared<int>()](const logging::LogLine& line) {
          if (line.text != "a line for the host") return;
          Inside(Place::kLogSink);
          ++*held;
        });
      case Place::kUserSettingHook:
        if (!self) return Dvn::SetUserSettingHook(nullptr);
        return Dvn::SetUserSettingHook([this, held = std::make_shared<int>()](int, bool, int) {
          Inside(Place::kUserSettingHook);
          ++*held;
        });
    }
  }
  // Calls the module so that it calls `place`.
  static void Call() {
    SendDBReport(DBEvent::kOpened, {});
    SQLEncrypt("a value", 0);
    QLOG(kWarning) << "a line for the host";
    Dvn::UpdateUserSettingAsBoolean(1, true, 0);
  }

  int ReportEvent(int, int, int, int, const DBStatFields&) override {
    Inside(Place::kWebService);
    return 0;
  }
  void OnDBReport(const DBReport&) override { Inside(Place::kReportSink); }
  bool Encrypt(const Text& value, Text& out, int mode) override {
    Inside(Place::kProtector);
    return TestProtector::Encrypt(value, out, mode);
  }

  std::atomic<bool> left = false;

 private:
  void Inside(Place place) {
    if (place != place_) return;
    inside_();
    left = true;
  }

  const Place place_;
  const std::function<void()> inside_;
};

// The three that the module calls without a log sink also need the web service.
void SetTheOthers(HostObjects& others) {
  Dvn::SetWebService(&others);
  SetDBReportSink(&others);
  SetDataProtector(&others);
}

class HandOverTest : public ::testing::TestWithParam<Place>, public Sandbox {
 protected:
  HostObjects others{Place::kLogSink, [] {}};
};

INSTANTIATE_TEST_SUITE_P(Each, HandOverTest,
                         ::testing::Values(Place::kReportSink, Place::kWebService, Place::kProtector,
                                           Place::kLogSink, Place::kUserSettingHook),
                         [](const auto& info) {
                           std::string name = NameOf(info.param);
                           std::erase(name, ' ');
                           return name;
                         });

// The host frees the object as soon as the hand-over returns.
TEST_P(HandOverTest, AHandOverReturnsOnlyWhenNoOtherThreadIsInTheFormerObject) {
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto* host = new HostObjects(GetParam(), [&] {
    entered.set_value();
    released.wait();
  });
  SetTheOthers(others);
  host->HandOver(true);

  std::thread caller(&HostObjects::Call);
  std::future<void> inside = entered.get_future();
  WithinBound(inside, "the call");
  std::promise<bool> handedOver;
  std::thread host_thread([&] {
    host->HandOver(false);
    const bool left = host->left;
    delete host;
    handedOver.set_value(left);
  });
  std::future<bool> leftFirst = handedOver.get_future();
  // A hand-over that does not wait returns in this time; one that waits does not, until it is released.
  leftFirst.wait_for(100ms);
  release.set_value();
  EXPECT_TRUE(WithinBound(leftFirst, "the hand-over")) << NameOf(GetParam());
  caller.join();
  host_thread.join();
}

// For example on a change of key that the protector notices in a call.
TEST_P(HandOverTest, AnObjectMayHandOverAndCallAgainFromInsideItsOwnCall) {
  HostObjects* host = nullptr;
  std::atomic<bool> once = false;
  host = new HostObjects(GetParam(), [&] {
    if (once.exchange(true)) return;
    // Again from inside: the module does not wait for the thread that is in the call.
    HostObjects::Call();
    host->HandOver(false);
  });
  SetTheOthers(others);
  host->HandOver(true);

  std::future<void> called = std::async(std::launch::async, &HostObjects::Call);
  WithinBound(called, "a call that hands over from inside");
  EXPECT_TRUE(host->left) << NameOf(GetParam());
  delete host;
}

// The one user of the former value moves on to the new one and stays there until the hand-over returns.
TEST(HandOverStress, AHandOverReturnsOnceItsLastUserHasMovedToTheNewValue) {
  constexpr int kTrials = 20'000;
  int former = 0, next = 0;
  Dvn::HandedOver<int> slot;
  std::barrier start(2);
  std::atomic<int> handedOver = -1;
  std::atomic<int> stuck = 0;
  std::jthread user([&] {
    for (int trial = 0; trial < kTrials; ++trial) {
      start.arrive_and_wait();
      const auto use = slot.Enter();
      if (use.get() != &next) continue;
      // A hand-over that waits for this user as well never returns while it waits here: after the first
      // such trial it no longer does, so that the rest of them end.
      const auto until = std::chrono::steady_clock::now() + (stuck > 0 ? 0s : kNoEnd / 6);
      while (handedOver.load() < trial && std::chrono::steady_clock::now() < until) std::this_thread::yield();
      if (handedOver.load() < trial) ++stuck;
    }
  });
  for (int trial = 0; trial < kTrials; ++trial) {
    slot.Exchange(&former);
    start.arrive_and_wait();
    slot.Exchange(&next);
    handedOver = trial;
  }
  user.join();
  EXPECT_EQ(stuck.load(), 0);
}

// A thread whose last call in comes from a destructor of its own, after the module gave back its record.
TEST(HandOverRecords, AThreadThatCallsInWhileItEndsLeavesNoRecordBehind) {
  std::mutex mutex;
  std::set<const void*> records;
  struct CallsInAtTheEnd {
    ~CallsInAtTheEnd() {
      const void* record = &Dvn::handover::Enter();
      Dvn::handover::Leave();
      const std::lock_guard lock(*mutex);
      records->insert(record);
    }
    std::mutex* mutex = nullptr;
    std::set<const void*>* records = nullptr;
  };
  for (int n = 0; n < 1000; ++n) {
    std::thread([&] {
      thread_local CallsInAtTheEnd last;
      last.mutex = &mutex;
      last.records = &records;
      Dvn::handover::Enter();
      Dvn::handover::Leave();
    }).join();
  }
  EXPECT_LT(records.size(), 10u);
}

}  // namespace
}  // namespace qoro_data::test
