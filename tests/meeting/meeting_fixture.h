#pragma once

#include "qdata/meeting/meeting_data.h"
#include "support/module_fixture.h"

namespace qoro_data::test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pointee;

// While this lives, the statements that `event` names fail: "delete on notes", "insert on notes when
// new.id=1".
class Refusal {
 public:
  Refusal(RawDB db, const Text& event) : db_(std::move(db)) {
    db_.Run("create trigger refusal before " + event + " begin select raise(abort, 'refused'); end;");
  }
  ~Refusal() { db_.Run("drop trigger refusal;"); }

 private:
  RawDB db_;
};

class MeetingTest : public ModuleTest {
 public:
  IQoroMeetingData& meetings() { return *client().GetMeetingData(); }
  IQoroMeetingDataEx& records() { return *client().GetMeetingDataEx(); }

  RawDB OpenMeetingDB() const { return RawDB(KeyedFile("qoromeeting.enc.db")); }

  // Restarts on an application database that `sql` has changed.
  void RestartWith(const Text& sql) {
    Stop();
    OpenAppDB().Run(sql);
    Start();
  }

  // A file outside the data directory.
  Text MakeFile(std::string_view name, std::string_view bytes = "bytes") {
    WriteFile(folder.Path(name), bytes);
    return folder.Path(name);
  }
};

}  // namespace qoro_data::test
