#include "platform/handover.h"

#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace Dvn::handover {
namespace {

// Deeper nesting than this is a call that has run away.
constexpr int kMaxDepth = 32;

// What one thread is inside. Records are never freed: a thread that ends gives its record to the next one,
// so a hand-over can walk the list without a lock. A thread that calls in after it has ended, from a
// destructor, gives back what it took once it has left again.
struct ThreadRecord {
  std::array<std::atomic<const void*>, kMaxDepth> inside{};
  int depth = 0;  // the owner's alone
  // What the owner handed over from inside, to be freed once it has left every call; the owner's alone.
  std::vector<std::pair<const void*, void (*)(const void*)>> retired;
  std::atomic<bool> taken = true;
  ThreadRecord* next = nullptr;
};

std::atomic<ThreadRecord*> records = nullptr;

// Hand-overs wait here; a thread that leaves wakes them only when one waits.
std::mutex waitMutex;
std::condition_variable left;
std::atomic<int> waiting = 0;

ThreadRecord* TakeRecord() {
  for (ThreadRecord* record = records.load(); record; record = record->next) {
    bool taken = false;
    if (record->taken.compare_exchange_strong(taken, true)) return record;
  }
  auto* record = new ThreadRecord;
  record->next = records.load();
  while (!records.compare_exchange_weak(record->next, record)) {
  }
  return record;
}

thread_local ThreadRecord* current = nullptr;
thread_local bool ended = false;

// Gives the record back when the thread ends.
struct RecordReturn {
  ~RecordReturn() {
    if (current) current->taken = false;
    current = nullptr;
    ended = true;
  }
};

ThreadRecord& Current() {
  if (!current) {
    current = TakeRecord();
    // A thread that is ending keeps what it takes now.
    if (!ended) {
      thread_local RecordReturn giveBack;
    }
  }
  return *current;
}

bool OthersInside(const void* object, const ThreadRecord* self) {
  for (const ThreadRecord* record = records.load(); record; record = record->next) {
    if (record == self) continue;
    for (const auto& entry : record->inside) {
      if (entry.load() == object) return true;
    }
  }
  return false;
}

}  // namespace

std::atomic<const void*>& Enter() {
  ThreadRecord& record = Current();
  if (record.depth == kMaxDepth) {
    std::fputs("qData: calls into handed-over objects nest too deep\n", stderr);
    std::abort();
  }
  return record.inside[record.depth++];
}

void Moved() {
  if (waiting.load() > 0) {
    const std::lock_guard lock(waitMutex);
    left.notify_all();
  }
}

void Leave() {
  ThreadRecord& record = *current;
  record.inside[--record.depth].store(nullptr);
  Moved();
  if (record.depth == 0 && !record.retired.empty()) {
    // A destructor may call in and hand over again.
    for (const auto& [object, free] : std::exchange(record.retired, {})) free(object);
  }
  if (record.depth == 0 && ended) {
    current = nullptr;
    record.taken = false;
  }
}

void WaitForOtherThreads(const void* object) {
  const ThreadRecord* self = current;
  ++waiting;
  {
    std::unique_lock lock(waitMutex);
    left.wait(lock, [&] { return !OthersInside(object, self); });
  }
  --waiting;
}

void Retire(const void* object, void (*free)(const void*)) {
  for (int i = 0; current && i < current->depth; ++i) {
    if (current->inside[i].load() == object) {
      current->retired.emplace_back(object, free);
      return;
    }
  }
  free(object);
}

}  // namespace Dvn::handover
