#pragma once

#include <cstdint>
#include <vector>

#include "qdata/types.h"

namespace qoro_data {

struct RingtoneConfigItem_s {
  Text user_id;
  int64_t modify_time = 0;
  float volume = 0;
  float waiting_volume = 0;
  Text meeting_ring;
  Text cci_ring;
  Text phone_ring;

  bool operator==(const RingtoneConfigItem_s&) const = default;
};

struct ContactRingtoneItem_s {
  int64_t id = 0;
  int64_t modify_time = 0;
  Text user_id;
  Text contact_jid;
  Text ring;

  bool operator==(const ContactRingtoneItem_s&) const = default;
};

// The ringtones of all users, in the application database. Everything runs at once, and gives false while
// that database is closed. Any thread may call it, one at a time. Writes set `modify_time` themselves: the
// seconds since 1970, less the local offset from UTC.
class IQoroRingtoneConfigData {
 public:
  // Looks `user_id` up. False, with `user_id` emptied, when that user has no row.
  virtual bool QueryRingtoneConfig(RingtoneConfigItem_s& config) = 0;
  virtual bool UpdateRingtoneConfig(const RingtoneConfigItem_s& config) = 0;
  // Always adds a row, and sets `id`.
  virtual bool AddContactRingtone(ContactRingtoneItem_s& ringtone) = 0;
  // These give false when no row has the id.
  virtual bool UpdateContactRingtone(const ContactRingtoneItem_s& ringtone) = 0;
  virtual bool RemoveContactRingtone(int64_t id) = 0;
  // Appends to `out`.
  virtual bool QueryContactRingtones(const Text& userID, std::vector<ContactRingtoneItem_s>& out) = 0;

 protected:
  ~IQoroRingtoneConfigData() = default;
};

}  // namespace qoro_data
