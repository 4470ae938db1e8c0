// The lists of the meeting stores must grow no faster than their length, so the floor of each case is the
// same work on a tenth of the records.

#include <array>

#include "harness.h"
#include "module_host.h"
#include "qdata/meeting/avatars.h"
#include "qdata/meeting/history.h"
#include "qdata/meeting/image_cache.h"

namespace qoro_data::bench {
namespace {

constexpr double kLinear = 12;
// Tries of each size in a round.
constexpr int kTries = 3;
constexpr int kSmall = 1'000;
// A walk of the small lists takes a few microseconds: a try is this many.
constexpr int kWalks = 10'000;
// A load of the small history takes a few milliseconds.
constexpr int kLoads = 10;

// The table n(i) of the numbers 1 to `count`, for an insert.
Text Numbers(int count) {
  return "with recursive n(i) as (select 1 union all select i+1 from n where i<" + Dvn::IntToString(count) +
         ") ";
}

void RunOnAppDB(ModuleHost& host, const Text& sql) {
  BareDB({host.DataDir() + "qorous.enc.db", host.client().GetMeetingDBKey()}).Run(sql);
}

// The two sizes take turns, each filled afresh for its try, the small one first in every other turn: a slow
// spell of the machine then falls on both. `fill(count)` leaves the store with `count` records and no more,
// and `work(count)` is one try, on the small size the floor's.
void TimeSizes(Round& round, int small, const std::function<void(int)>& fill,
               const std::function<void(int)>& work) {
  for (int attempt = 0; attempt < kTries; ++attempt) {
    for (const int count :
         (round.Index() + attempt) % 2 == 0 ? std::array{small, small * 10} : std::array{small * 10, small}) {
      fill(count);
      count == small ? round.Floor([&] { work(count); }) : round.Ours([&] { work(count); });
    }
  }
}

template <class At>
void Walk(int count, At at) {
  for (int walk = 0; walk < kWalks; ++walk) {
    int walked = 0;
    while (at(walked)) ++walked;
    Require(walked == count, "walk");
  }
}

const Case kHistory("meeting/load 5,000 history records, against 500", kLinear, [](Round& round) {
  ModuleHost host(round);
  IQXMeetingHistoryData& history = *host.client().GetMeetingHistoryData();
  TimeSizes(
      round, 500,
      [&](int count) {
        RunOnAppDB(
            host,
            "delete from qoro_meet_history; delete from qoro_meet_participants;" + Numbers(count) +
                "insert into qoro_meet_history select i, 'user', i, 'Weekly planning', i, 60, '', 0, 0, '', 0, 'id' from n;" +
                Numbers(count * 10) +
                "insert into qoro_meet_participants select (i+9)/10, 'Ada', '', 'sns', 102, '', 0 from n;");
      },
      [&](int count) {
        for (int load = 0; load < kLoads; ++load) history.ReloadHistory("user");
        Require(static_cast<int>(history.GetHistoryCount()) == count &&
                    history.GetHistoryAt(0)->GetParticipantCount() == 10,
                "load");
      });
});

const Case kImages("meeting/walk 10,000 cached images, against 1,000", kLinear, [](Round& round) {
  ModuleHost host(round);
  IQXMeetingWebImageCacheData& images = *host.client().GetMeetingWebImageCacheData();
  TimeSizes(
      round, kSmall,
      [&](int count) {
        RunOnAppDB(
            host,
            "delete from qoro_conf_web_image_cache;" + Numbers(count) +
                "insert or ignore into qoro_conf_web_image_cache (url, path) select 'https://example.com/' || i, '/' || i from n;");
        images.LoadCache(images.kWeb);
      },
      [&](int count) { Walk(count, [&](int index) { return images.GetItemAt(index, images.kWeb); }); });
});

const Case kAvatars("meeting/walk 10,000 avatars, against 1,000", kLinear, [](Round& round) {
  ModuleHost host(round);
  IQXMeetingCustom3DAvatarData& avatars = *host.client().GetMeetingCustom3DAvatarData();
  avatars.SetUserId("user", true);
  TimeSizes(
      round, kSmall,
      [&](int count) {
        RunOnAppDB(
            host,
            "delete from qoro_custom_3d_avatar_user;" + Numbers(count) +
                "insert or ignore into qoro_custom_3d_avatar_user (type, item_index) select 11, i from n;");
        avatars.LoadAvatars(true);
      },
      [&](int count) { Walk(count, [&](int index) { return avatars.GetAvatarAt(index); }); });
});

}  // namespace
}  // namespace qoro_data::bench
