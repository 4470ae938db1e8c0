/*
 * Drives the stores from six threads at once, shuts the module down, and checks after a restart
 * that each text reads back. The threads join at the end of their block, before Stop. Nothing
 * waits for the workers in between, so writes may still be queued and the shut-down has to finish
 * them.
 */
#include <thread>

#include "platform/threads.h"
#include "system/all_stores.h"

namespace qoro_data::test {
namespace {

using BusyStoresTest = AllStoresTest;

TEST_F(BusyStoresTest, EachWorksOnItsOwnThreadAndAShutDownLosesNothing) {
  constexpr int kTexts = 120;
  const auto id = [](int number) { return "id" + Dvn::IntToString(number); };
  const auto work = [&](const std::vector<const StoreProbe*>& own) {
    for (int number = 0; number < kTexts; ++number) {
      for (const StoreProbe* store : own) {
        EXPECT_TRUE(store->write(id(number), "text of " + id(number))) << store->name;
        // The answer is not checked, since a queued write may not be stored yet.
        store->read(id(number / 2));
        // Numbers 9, 19 and so on to 119 pass: 12 rounds a store, which move the shared clock by
        // 84 seconds over seven stores.
        if (number % 10 != 9) continue;
        clock.Advance(std::chrono::seconds(1));
        store->heartBeat();
        store->search("text");
      }
      // The last searches are left unanswered.
      if (number < kTexts - 1) ulk::run_pending_messages();
    }
  };
  logging::SetMinLogLevel(logging::kWarning);
  StartAll();
  {
    std::vector<std::jthread> threads;
    threads.emplace_back(work, std::vector<const StoreProbe*>{&Store("chat"), &Store("contacts")});
    for (const char* name : {"properties", "phone", "meeting", "mail", "calendar"}) {
      threads.emplace_back(work, std::vector<const StoreProbe*>{&Store(name)});
    }
  }
  Stop();

  ExpectSoundFiles();
  StartAll();
  for (const StoreProbe& store : stores) {
    for (int number = 0; number < kTexts; ++number)
      EXPECT_EQ(store.read(id(number)), "text of " + id(number)) << store.name;
  }
}

}  // namespace
}  // namespace qoro_data::test
