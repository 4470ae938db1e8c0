// The lists of the meeting stores must grow no faster than their length, so the floor of each case is the
// same work on a tenth of the records.

#include "harness.h"
#include "module_host.h"
#include "qdata/meeting/avatars.h"
#include "qdata/meeting/history.h"
#include "qdata/meeting/image_cache.h"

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

void Time(Round& round, bool small, const std::function<void()>& work) {
  small ? round.Floor(work) : round.Ours(work);
}

// One walk is too short to time.
template <class At>
void TimeWalks(Round& round, int count, At at) {
  for (int repeat = 0; repeat < kRepeats; ++repeat) {
    Time(round, count == 1'000, [&] {
      for (int walk = 0; walk < 100; ++walk) {
        int walked = 0;
        while (at(walked)) ++walked;
        Require(walked == count, "walk");
      }
    });
  }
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
      Time(round, count == 500, [&] { history.ReloadHistory("user"); });
    }
    Require(static_cast<int>(history.GetHistoryCount()) == count &&
                history.GetHistoryAt(0)->GetParticipantCount() == 10,
            "load");
  }
});

const Case kImages("meeting/walk 10,000 cached images, against 1,000", kLinear, [](Round& round) {
  ModuleHost host(round);
  IQXMeetingWebImageCacheData& images = *host.client().GetMeetingWebImageCacheData();
  for (const int count : {1'000, 10'000}) {
    RunOnAppDB(
        host,
        Numbers(count) +
            "insert or ignore into qoro_conf_web_image_cache (url, path) select 'https://example.com/' || i, '/' || i from n;");
    images.LoadCache(images.kWeb);
    TimeWalks(round, count, [&](int index) { return images.GetItemAt(index, images.kWeb); });
  }
});

const Case kAvatars("meeting/walk 10,000 avatars, against 1,000", kLinear, [](Round& round) {
  ModuleHost host(round);
  IQXMeetingCustom3DAvatarData& avatars = *host.client().GetMeetingCustom3DAvatarData();
  avatars.SetUserId("user", true);
  for (const int count : {1'000, 10'000}) {
    RunOnAppDB(
        host, Numbers(count) +
                  "insert or ignore into qoro_custom_3d_avatar_user (type, item_index) select 11, i from n;");
    avatars.LoadAvatars(true);
    TimeWalks(round, count, [&](int index) { return avatars.GetAvatarAt(index); });
  }
});

}  // namespace
}  // namespace qoro_data::bench
