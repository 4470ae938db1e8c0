#pragma once

#include <map>
#include <vector>

#include "qdata/types.h"

namespace qoro_data {

struct E2EKeyItem_s {
  Text tid;
  Text session_id;
  Text owner;
  Text key;
  Text key_raw;
  int32_t kms_flag = 0;
  Text kms_alias;
  Dvn::Time create_time;  // stored in seconds
  int32_t create_by_me = 0;
  Text owner_jid;
  Text owner_csn;
  int32_t ck_binded = 0;
  int32_t ck_decoded = 0;

  bool operator==(const E2EKeyItem_s&) const = default;
};

// Stored once per client and my_csn.
struct E2EDHConfigItem_s {
  Text clientid;
  Text jid;
  Text dh;
  Text dh_raw;
  Text my_csn;

  bool operator==(const E2EDHConfigItem_s&) const = default;
};

// Stored once per jid and csn in each list.
struct E2EDeviceItem_s {
  Text jid;
  Text device_id;
  Text csn;
  Text cert;
  Text pem;
  Text psw;
  Text cert_raw;
  Text pem_raw;
  Text psw_raw;
  int64_t inactive_time = 0;

  bool operator==(const E2EDeviceItem_s&) const = default;
};

// By csn alone: of two users' devices with one csn, the first stays.
using E2EDevices = std::map<Text, E2EDeviceItem_s>;

struct E2EDeviceStatusItem_s {
  Text jid;
  int64_t dl_prev_sync_time = 0;
  Text dl_curr_v;

  bool operator==(const E2EDeviceStatusItem_s&) const = default;
};

// End-to-end keys, key agreements and device lists, as opaque text in the account's message file. For the
// thread that uses the chat store. Writes are queued; reads run at once and do not see them yet.
class IMSGE2EKeyMgr {
 public:
  // Appends, oldest first.
  virtual bool LoadAllKeys(std::vector<E2EKeyItem_s>* keys) = 0;
  // An age that reaches back before 1970 leaves its keys alone; false when both do.
  virtual bool DeleteExpiredKeys(uint32_t othersMinutes, uint32_t mineMinutes) = 0;
  // Needs `key`. Stored as not decoded, and never over a key of the same tid.
  virtual bool AddKey(const E2EKeyItem_s& key) = 0;
  virtual bool SetKeyBinded(const Text& tid) = 0;
  virtual bool DeleteAllKeys() = 0;
  virtual bool SetKeyDecoded(const Text& tid) = 0;

  // Needs clientid, jid and dh.
  virtual bool SaveDHConfig(const E2EDHConfigItem_s& config) = 0;
  // Finds by clientid and my_csn. Without a row, all but clientid is emptied; an empty clientid finds none
  // and leaves `config` as it is.
  virtual bool GetDHConfig(E2EDHConfigItem_s& config) = 0;
  // Replaces the list. Each clientid is followed by ":" and my_csn, if it has one.
  virtual bool GetAllDHConfigs(std::vector<E2EDHConfigItem_s>& configs) = 0;
  // Those saved at or before `seconds` since 1970; all for 0.
  virtual bool PurgeDHConfigs(int64_t seconds) = 0;

  // Reads add to the map, and pass over devices without csn or cert.
  virtual bool GetActiveDevicesOfJid(const Text& jid, E2EDevices* devices) = 0;
  // Finds by jid and csn.
  virtual bool GetHistoricDevice(E2EDeviceItem_s& device) = 0;
  virtual bool GetAllActiveDevices(E2EDevices* devices) = 0;
  virtual bool GetAllHistoricDevices(E2EDevices* devices) = 0;
  // A stored device is never overwritten.
  virtual bool AddActiveDevice(const E2EDeviceItem_s& device) = 0;
  // Moves it to the historic list; with `purge` it leaves both.
  virtual bool RemoveActiveDevice(const E2EDeviceItem_s& device, bool purge) = 0;
  // Those inactive at or before the time; all for 0.
  virtual bool PurgeHistoricDevices(int64_t inactiveTime) = 0;
  // Always true.
  virtual bool ClearAllDevices() = 0;

  // Without a row, `status` is emptied.
  virtual bool GetDeviceStatus(const Text& jid, E2EDeviceStatusItem_s& status) = 0;
  // Only UpdateDeviceList makes a user's first status.
  virtual bool UpdateDeviceStatus(const E2EDeviceStatusItem_s& status) = 0;
  // One transaction.
  virtual bool UpdateDeviceList(const E2EDevices& joined, const E2EDevices& departed,
                                const E2EDeviceStatusItem_s& status) = 0;

 protected:
  ~IMSGE2EKeyMgr() = default;
};

}  // namespace qoro_data
