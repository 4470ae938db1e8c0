#include "platform/log.h"

#include <atomic>
#include <iostream>
#include <mutex>
#include <utility>

#include "platform/handover.h"

namespace logging {
namespace {

std::atomic<int> minLevel = kWarning;
// One line at a time, and a sink may log from inside itself. Taken before the sink is entered, so that a
// thread that waits for it is not in the sink, and one that hands over from inside the sink waits for nobody.
std::recursive_mutex lineMutex;
Dvn::HandedOverFunction<LogSink> currentSink;

}  // namespace

int GetMinLogLevel() { return minLevel.load(std::memory_order_relaxed); }

void SetMinLogLevel(int level) { minLevel = level; }

void SetLogSink(LogSink sink) { currentSink.Set(std::move(sink)); }

LogMessage::LogMessage(const char* file, int line, int level) : file_(file), line_(line), level_(level) {}

LogMessage::~LogMessage() {
  const std::lock_guard lock(lineMutex);
  if (const auto sink = currentSink.Enter()) {
    (*sink)({.file = file_, .line = line_, .level = level_, .text = text_.view()});
  } else {
    std::cerr << "qData " << level_ << ": " << text_.view() << '\n';
  }
}

}  // namespace logging
