#include "platform/log.h"

#include <atomic>
#include <iostream>
#include <mutex>

namespace logging {
namespace {

std::atomic<int> minLevel = kWarning;
std::mutex sinkMutex;
LogSink currentSink;

}  // namespace

int GetMinLogLevel() { return minLevel.load(std::memory_order_relaxed); }

void SetMinLogLevel(int level) { minLevel = level; }

void SetLogSink(LogSink sink) {
  const std::lock_guard lock(sinkMutex);
  currentSink = std::move(sink);
}

LogMessage::LogMessage(const char* file, int line, int level) : file_(file), line_(line), level_(level) {}

LogMessage::~LogMessage() {
  const std::lock_guard lock(sinkMutex);
  if (currentSink) {
    currentSink({.file = file_, .line = line_, .level = level_, .text = text_.view()});
  } else {
    std::cerr << "qData " << level_ << ": " << text_.view() << '\n';
  }
}

}  // namespace logging
