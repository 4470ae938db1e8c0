/*
 * Writes a finished log line when its object is destroyed: to the common log if its flag says so,
 * then to the module log.
 */
#include "phone/phone_log.h"

#include "platform/module_log.h"

namespace qoro_data {

constexpr int kPhoneLogModule = 1025;

bool PhoneLogLine::IsWanted(bool toCommonLog) { return toCommonLog || ulk::has_module_log_sink(); }

PhoneLogLine::~PhoneLogLine() {
  if (toCommonLog_) logging::LogMessage(file_, line_, level_).stream() << text_.view();
  ulk::log_stream_t(kPhoneLogModule, level_ == logging::kError ? "ERROR" : "INFO").stream() << text_.view();
}

}  // namespace qoro_data
