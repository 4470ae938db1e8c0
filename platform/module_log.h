#pragma once

#include <functional>
#include <sstream>
#include <string_view>

// The module log: a second log beside that of log.h, with entries filed by module number.
namespace ulk {

struct log_entry_t {
  int module;
  std::string_view level;  // "INFO" or "ERROR"
  std::string_view text;   // ends in a line break
};

// Called on the thread that logs, one entry at a time. It must not call the module.
using module_log_sink_t = std::function<void(const log_entry_t&)>;

// Without a sink, entries are dropped.
void set_module_log_sink(module_log_sink_t sink);
bool has_module_log_sink();

// Collects one entry and hands it to the sink when it goes.
class log_stream_t {
 public:
  log_stream_t(int module, const char* level) : module_(module), level_(level) {}
  ~log_stream_t();

  std::ostream& stream() { return text_; }

 private:
  int module_;
  const char* level_;
  std::ostringstream text_;
};

}  // namespace ulk
