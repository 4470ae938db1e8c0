#pragma once

#include "platform/log.h"
#include "storage/runner/handlers.h"

namespace qoro_data {

// The texts with which a read handler logs its progress. It logs none that is null.
struct ReadTrace {
  int level = logging::kVerbose;       // of all but `notify`, which is logged as information
  const char* beforeNotify = nullptr;  // followed by the operation's address
  const char* statements = nullptr;    // followed by their number
  const char* notify = nullptr;        // followed by the operation's address
  const char* empty = nullptr;         // when nothing was read
};

template <class Result, const ReadTrace& kTrace>
class TracedHandler : public ReadHandler<Result> {
 public:
  using ReadHandler<Result>::ReadHandler;

  void before_notify(SQLOperation* operation) override {
    Log(kTrace.level, kTrace.beforeNotify, operation);
    Log(kTrace.level, kTrace.statements, operation->Statements().size());
    if (std::ranges::none_of(operation->Statements(), &SQLStatement::HasRow))
      Log(kTrace.level, kTrace.empty, "");
    ReadHandler<Result>::before_notify(operation);
  }

  void notify(SQLOperation* operation) override {
    Log(logging::kInfo, kTrace.notify, operation);
    ReadHandler<Result>::notify(operation);
  }

 private:
  static void Log(int level, const char* text, const auto& value) {
    if (!text || level < logging::GetMinLogLevel()) return;
    logging::LogMessage(__FILE__, __LINE__, level).stream() << text << value;
  }
};

}  // namespace qoro_data
