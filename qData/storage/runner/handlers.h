#pragma once

#include <sqlite3.h>

#include <functional>

#include "platform/log.h"
#include "storage/runner/operation.h"
#include "storage/sql/columns.h"

namespace qoro_data {

struct ReadOutcome {
  Text requestID;
  // False when a statement ended in an error. The rows read before it are still there.
  bool succeeded = true;
  // A statement's rows ended where the file could not be read for a moment (the disk, the memory, another
  // process's lock), so that what was read may be only part of what is stored.
  bool cutShort = false;
};

// Whether a read that ended in `result` may have stopped before rows that the file holds.
inline bool CutsRowsShort(int result) {
  switch (result & 0xff) {
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_NOMEM:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return true;
    default:
      return false;
  }
}

// The sink of every posted read: it parses rows into a Result on the worker and delivers that on the posting
// thread.
//
//   parse(Result&, const Row&), or with a third argument, the index of the statement that the row comes from
//   unprotect(Result&), if given, on the worker once its turns are given back: the host's protector may wait
//     for a thread that waits for one
//   deliver(Result&), or with a second argument, the ReadOutcome
//
// A deliver without the outcome has no word for a failure: where a failure of the moment cut the rows short,
// it is not called, and the read gets no answer, as after damage, rather than one that passes part of the
// rows off as all.
//
// Without `parse`, Result is a container and each row that is not refused is appended to it.
template <class Result>
class ReadHandler : public SQLOperationSink {
 public:
  template <class Deliver>
  explicit ReadHandler(Deliver deliver)
      : ReadHandler([](Result& result, const Row& row) { AppendRow(row, result); }, std::move(deliver)) {}

  template <class Parse, class Deliver>
  ReadHandler(Parse parse, Deliver deliver)
      : parse_([parse = std::move(parse)](Result& result, const Row& row, size_t statement) mutable {
          if constexpr (std::invocable<Parse&, Result&, const Row&, size_t>) {
            parse(result, row, statement);
          } else {
            parse(result, row);
          }
        }),
        deliver_([deliver = std::move(deliver)](Result& result, const ReadOutcome& outcome) mutable {
          if constexpr (std::invocable<Deliver&, Result&, const ReadOutcome&>) {
            deliver(result, outcome);
          } else if (outcome.cutShort) {
            QLOG(kWarning) << "[ReadHandler::notify] a read was cut short, no answer, reqid:"
                           << outcome.requestID;
          } else {
            deliver(result);
          }
        }) {}

  template <class Parse, class Unprotect, class Deliver>
  ReadHandler(Parse parse, Unprotect unprotect, Deliver deliver)
      : ReadHandler(std::move(parse), std::move(deliver)) {
    unprotect_ = std::move(unprotect);
  }

  void before_notify(SQLOperation* operation) override {
    size_t index = 0;
    for (SQLStatement& statement : operation->Statements()) {
      statement.ForEachRow([&](const Row& row) { parse_(result_, row, index); });
      outcome_.succeeded = outcome_.succeeded && !statement.Failed();
      outcome_.cutShort = outcome_.cutShort || CutsRowsShort(statement.LastResult());
      ++index;
    }
    outcome_.requestID = operation->GetReqId();
  }

  void after_rows() override {
    if (unprotect_) unprotect_(result_);
  }

  void notify(SQLOperation* /*operation*/) override { deliver_(result_, outcome_); }

 private:
  std::function<void(Result&, const Row&, size_t)> parse_;
  std::function<void(Result&)> unprotect_;
  std::function<void(Result&, const ReadOutcome&)> deliver_;
  Result result_{};
  ReadOutcome outcome_;
};

template <class Container>
using RowsHandler = ReadHandler<Container>;

// The sink of a posted write: calls done(request id, failed) on the posting thread.
class WriteHandler : public SQLOpreationErrorHandler, private ISQLOperationErrorCallBack {
 public:
  explicit WriteHandler(std::function<void(const Text&, bool)> done)
      : SQLOpreationErrorHandler(this), done_(std::move(done)) {}

 private:
  void OnSQLOperationResult(const Text& requestID, bool failed) override { done_(requestID, failed); }

  std::function<void(const Text&, bool)> done_;
};

}  // namespace qoro_data
