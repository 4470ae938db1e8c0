#include "platform/log.h"

#include <atomic>
#include <iostream>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/handover.h"

namespace logging {
namespace {

std::atomic<int> minLevel = kWarning;
// One line at a time, and a sink may log from inside itself. Taken before the sink is entered, so that a
// thread that waits for it is not in the sink, and one that hands over from inside the sink waits for nobody.
std::recursive_mutex lineMutex;
// Never freed at the end of the process: a thread may log while it ends.
Dvn::HandedOver<const LogSink> currentSink;

// A sink that this thread handed over from inside a call of it, to be freed when the call has ended.
thread_local std::vector<std::unique_ptr<const LogSink>>* formerSinks = nullptr;
thread_local int sinkDepth = 0;

void Free(const LogSink* former) {
  if (!former) return;
  if (!Dvn::handover::CallerIsInside(former)) {
    delete former;
    return;
  }
  if (!formerSinks) formerSinks = new std::vector<std::unique_ptr<const LogSink>>;
  formerSinks->emplace_back(former);
}

}  // namespace

int GetMinLogLevel() { return minLevel.load(std::memory_order_relaxed); }

void SetMinLogLevel(int level) { minLevel = level; }

void SetLogSink(LogSink sink) { Free(currentSink.Exchange(sink ? new LogSink(std::move(sink)) : nullptr)); }

LogMessage::LogMessage(const char* file, int line, int level) : file_(file), line_(line), level_(level) {}

LogMessage::~LogMessage() {
  {
    const std::lock_guard lock(lineMutex);
    const auto sink = currentSink.Enter();
    ++sinkDepth;
    if (sink) {
      (*sink)({.file = file_, .line = line_, .level = level_, .text = text_.view()});
    } else {
      std::cerr << "qData " << level_ << ": " << text_.view() << '\n';
    }
    --sinkDepth;
  }
  if (sinkDepth == 0) delete std::exchange(formerSinks, nullptr);
}

}  // namespace logging
