/*
 * Passes finished entries to one process-wide sink under a mutex, so a replaced sink is no longer
 * running once set_module_log_sink returns.
 */
#include "platform/module_log.h"

#include <atomic>
#include <mutex>

namespace ulk {
namespace {

std::mutex sinkMutex;
module_log_sink_t currentSink;
// Lets has_module_log_sink answer without waiting for a running sink.
std::atomic<bool> hasSink = false;

}  // namespace

void set_module_log_sink(module_log_sink_t sink) {
  const std::lock_guard lock(sinkMutex);
  currentSink = std::move(sink);
  hasSink = static_cast<bool>(currentSink);
}

bool has_module_log_sink() { return hasSink; }

log_stream_t::~log_stream_t() {
  text_ << '\n';
  const std::lock_guard lock(sinkMutex);
  if (currentSink) currentSink({.module = module_, .level = level_, .text = text_.view()});
}

}  // namespace ulk
