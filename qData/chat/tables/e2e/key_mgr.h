#pragma once

#include "chat/tables/e2e/device_tables.h"

namespace qoro_data {

// The table of the content keys, which also owns the key store's four other tables.
class CMSGE2EKeyMgr final : public Table, public IMSGE2EKeyMgr {
 public:
  CMSGE2EKeyMgr() : Table("q_c_d_k_111") {}
  bool Attach(DBHandles handles);

  bool LoadAllKeys(std::vector<E2EKeyItem_s>* keys) override;
  bool DeleteExpiredKeys(uint32_t othersMinutes, uint32_t mineMinutes) override;
  bool AddKey(const E2EKeyItem_s& key) override;
  bool SetKeyBinded(const Text& tid) override;
  bool DeleteAllKeys() override;
  bool SetKeyDecoded(const Text& tid) override;

  bool SaveDHConfig(const E2EDHConfigItem_s& config) override { return dhConfigs_.Save(config); }
  bool GetDHConfig(E2EDHConfigItem_s& config) override { return dhConfigs_.QueryByClientId(config); }
  bool GetAllDHConfigs(std::vector<E2EDHConfigItem_s>& configs) override {
    return dhConfigs_.QueryAllConfigs(configs);
  }
  bool PurgeDHConfigs(int64_t seconds) override { return dhConfigs_.DeleteBefore(seconds); }

  bool GetActiveDevicesOfJid(const Text& jid, E2EDevices* devices) override {
    return active_.QueryByJid(jid, devices);
  }
  bool GetHistoricDevicesOfJid(const Text& jid, E2EDevices* devices) {
    return historic_.QueryByJid(jid, devices);
  }
  bool GetHistoricDevice(E2EDeviceItem_s& device) override { return historic_.QueryByJidAndCsn(device); }
  bool GetAllActiveDevices(E2EDevices* devices) override { return active_.QueryAllDevices(devices); }
  bool GetAllHistoricDevices(E2EDevices* devices) override { return historic_.QueryAllDevices(devices); }
  bool AddActiveDevice(const E2EDeviceItem_s& device) override { return active_.AddDevice(device); }
  bool RemoveActiveDevice(const E2EDeviceItem_s& device, bool purge) override;
  bool PurgeHistoricDevices(int64_t inactiveTime) override {
    return historic_.DeleteInactiveBefore(inactiveTime);
  }
  bool ClearAllDevices() override;

  bool GetDeviceStatus(const Text& jid, E2EDeviceStatusItem_s& status) override {
    return status_.QueryByJid(jid, status);
  }
  bool UpdateDeviceStatus(const E2EDeviceStatusItem_s& status) override { return status_.Update(status); }
  bool UpdateDeviceList(const E2EDevices& joined, const E2EDevices& departed,
                        const E2EDeviceStatusItem_s& status) override;

  // Of the configurations, both device lists and the keys, as the tables' own do.
  bool AppendCopy(SQLExecParams& out, bool over = false);
  // Whether the disk is why that failed.
  bool DiskFailed() const;

 private:
  CMSGDHConfigTable dhConfigs_;
  CMSGDeviceListTable active_{"msg_active_devices"};
  CMSGDeviceListTable historic_{"msg_historic_devices"};
  CMSGDeviceStatusTable status_;
};

}  // namespace qoro_data
