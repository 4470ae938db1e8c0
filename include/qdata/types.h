#pragma once

#include "platform/ref_count.h"
#include "platform/text.h"
#include "platform/time.h"

struct sqlite3;

namespace qoro_data {

using Text = Dvn::CStringT<char>;
using SecretText = Dvn::CSensitiveStringT<char>;

template <class T>
using Ref = ulk::ref_ptr<T>;

// Objects of the storage engine that some interfaces hand out. A host has no use for them.
class SQLConnectionMgr;
class SQLOperationRunner;
class SQLOperationSink;

// Hears how a posted write ended, on the thread that posted it.
class ISQLOperationErrorCallBack {
 public:
  virtual ~ISQLOperationErrorCallBack() = default;
  // A row that was refused by a constraint does not count as failed.
  virtual void OnSQLOperationResult(const Text& requestID, bool failed) = 0;
};

}  // namespace qoro_data
