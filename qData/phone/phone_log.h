#pragma once

#include "platform/log.h"

// As QLOG. PHONE_LOG writes the line to the module log too, and MODULE_LOG only there.
#define PHONE_LOG(level) PHONE_LOG_LINE(::logging::level, ::logging::level >= ::logging::GetMinLogLevel())
#define MODULE_LOG(level) PHONE_LOG_LINE(::logging::level, false)

// NOLINTBEGIN(bugprone-macro-parentheses): the line goes on after the macro.
#define PHONE_LOG_LINE(level, toCommonLog)          \
  !::qoro_data::PhoneLogLine::IsWanted(toCommonLog) \
      ? void()                                      \
      : ::logging::EndOfLine() & ::qoro_data::PhoneLogLine(__FILE__, __LINE__, level, toCommonLog).stream()
// NOLINTEND(bugprone-macro-parentheses)

namespace qoro_data {

class PhoneLogLine {
 public:
  static bool IsWanted(bool toCommonLog);

  PhoneLogLine(const char* file, int line, int level, bool toCommonLog)
      : file_(file), line_(line), level_(level), toCommonLog_(toCommonLog) {}
  ~PhoneLogLine();

  std::ostream& stream() { return text_; }

 private:
  const char* file_;
  int line_;
  int level_;
  bool toCommonLog_;
  std::ostringstream text_;
};

}  // namespace qoro_data
