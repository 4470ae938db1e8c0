#pragma once

#include <functional>
#include <sstream>
#include <string_view>

// One log line: QLOG(kInfo) << "[Class::Method] text:" << value;
// Below the host's level nothing to the right of it is evaluated.
#define QLOG(level)                              \
  ::logging::level < ::logging::GetMinLogLevel() \
      ? void()                                   \
      : ::logging::EndOfLine() & ::logging::LogMessage(__FILE__, __LINE__, ::logging::level).stream()

namespace logging {

inline constexpr int kVerbose = 0;
inline constexpr int kInfo = 1;
inline constexpr int kWarning = 2;
inline constexpr int kError = 3;

// kWarning until the host sets another.
int GetMinLogLevel();
void SetMinLogLevel(int level);

struct LogLine {
  const char* file;
  int line;
  int level;
  std::string_view text;
};

// Called on the thread that logs, one line at a time. It must not call the module; it may log, and hand over
// another sink, from inside itself.
using LogSink = std::function<void(const LogLine&)>;

// Without a sink, lines go to standard error. Returns once no other thread is in the former sink; the host
// may then free what that sink uses.
void SetLogSink(LogSink sink);

// Collects one line and hands it to the sink when it goes.
class LogMessage {
 public:
  LogMessage(const char* file, int line, int level);
  ~LogMessage();

  std::ostream& stream() { return text_; }

 private:
  const char* file_;
  int line_;
  int level_;
  std::ostringstream text_;
};

// Gives both arms of QLOG the type void.
struct EndOfLine {
  void operator&(std::ostream&) const {}
};

}  // namespace logging
