// The lists of the meeting stores must grow no faster than their length, so the floor of each case is the
// same work on a tenth of the records.

#include "harness.h"
#include "module_host.h"
#include "qdata/meeting/history.h"

namespace qoro_data::bench {
namespace {

constexpr double kLinear = 12;
constexpr int kRepeats = 10;

// The table n(i) of the numbers 1 to `count`, for an insert.
Text Numbers(int count) {
  return "with recursive n(i) as (select 1 union all select i+1 from n where i<" + Dvn::IntToString(count) +
         ") ";
}

void RunOnAppDB(ModuleHost& host, const Text& sql) {
  BareDB({host.DataDir() + "qorous.enc.db", host.client().GetMeetingDBKey()}).Run(sql);
}

const Case kHistory("meeting/load 5,000 history records, against 500", kLinear, [](Round& round) {
  ModuleHost host(round);
  IQXMeetingHistoryData& history = *host.client().GetMeetingHistoryData();
  for (const int count : {500, 5'000}) {
    RunOnAppDB(
        host,
        "delete from qoro_meet_history; delete from qoro_meet_participants;" + Numbers(count) +
            "insert into qoro_meet_history select i, 'user', i, 'Weekly planning', i, 60, '', 0, 0, '', 0, 'id' from n;" +
            Numbers(count * 10) +
            "insert into qoro_meet_participants select (i+9)/10, 'Ada', '', 'sns', 102, '', 0 from n;");
    for (int repeat = 0; repeat < kRepeats; ++repeat) {
      history.ReloadHistory("nobody");
      (round.*(count == 500 ? &Round::Floor : &Round::Ours))([&] { history.ReloadHistory("user"); });
    }
    Require(static_cast<int>(history.GetHistoryCount()) == count &&
                history.GetHistoryAt(0)->GetParticipantCount() == 10,
            "load");
  }
});

}  // namespace
}  // namespace qoro_data::bench
