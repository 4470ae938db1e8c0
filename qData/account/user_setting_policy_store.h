#pragma once

#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <set>
#include <thread>

#include "account/property_observer.h"
#include "account/user_policy_storage.h"
#include "platform/handover.h"
#include "platform/policy.h"

namespace qoro_data {

// Keeps the user's settings and the policies that stand for them in step, in both directions.
//
// A setting has a key of its own, or is one bit of a mask. Each mask has a user-action mask beside it, with
// the bits that the user has changed; only those become policies at start-up.
class UserSettingPolicyStore final : public qpref::IPolicyStoreOfSource, public PropertyObserver {
 public:
  // Migrates old settings and loads the policies. Outside the owner process, policies are never written back.
  // `database` gives the handle that `properties` writes to, or null while it is closed.
  void Init(IQoroAppPropData& properties, bool isOwner, uint32_t kind, std::function<sqlite3*()> database);
  void SetPolicySettingObserver(Dvn::IPolicySettingObserver* observer) {
    settingObserver_.Exchange(observer);
  }
  // Loads the policies whose settings could not be read without the data protector.
  void ApplyPendingChanges();

  qpref::ConfigSource GetConfigSource() override { return qpref::kUserSetting; }
  uint32_t GetStoreKind() override { return kind_; }
  void SetPolicyObserver(qpref::IPolicyObserver* observer) override { policyObserver_.Exchange(observer); }
  const Dvn::Value* GetPolicyValue(qpref::qPolicyId id, bool* callerOwns) override;
  void UpdatePolicyValue(qpref::qPolicyId id, const Dvn::Value* value, bool flush) override;
  bool PackToString(Text& packed) override;
  bool UnpackFromString(const Text& packed) override;

  bool SetKeyValue(const Text& key, const Text& value, const Text& section, bool useCache) override;
  bool SetIntValue(const Text& key, int value, const Text& section, bool useCache) override;
  bool DeleteKeyValue(const Text& key, const Text& section, bool useCache) override;
  bool SetBoolValue(const Text& key, bool value, const Text& section, bool useCache) override;

 private:
  using Descriptor = Dvn::PolicyDescriptor;
  using Ids = std::set<qpref::qPolicyId>;

  // From settings to policies.
  void MigrateSettings();
  void LoadMaskPolicies();
  void LoadFieldPolicies();
  // True when the setting exists; nothing when it is protected and the protector cannot read it now.
  std::optional<bool> LoadPolicyFromSetting(const Descriptor& policy);
  std::optional<std::optional<Text>> ReadText(const Text& key) const;
  bool Observes(const Text& section) const;
  void NoteMaskWrite(const Text& key, const Text& value);
  void RecordUserAction(const Text& key, uint32_t value);
  bool LoadFieldBits(const Text& key, uint32_t mask);
  // These are true when the policy changed.
  bool SetPolicy(qpref::qPolicyId id, const Dvn::Value& value);
  bool SetBoolPolicy(const Descriptor& policy, bool setting);
  bool DiffersFromDefaultPolicy(qpref::qPolicyId id, bool value);

  // From policies to settings. False when a setting could not be written.
  bool OnUnpackKV(qpref::qPolicyId id, const Text& text);
  bool WriteAllOrNothing(const std::function<bool()>& write);
  bool WriteSetting(qpref::qPolicyId id, const Dvn::Value& value);
  bool WriteBoolSetting(const Descriptor& policy, bool setting);
  bool WriteMaskBit(const Descriptor& policy, bool set);

  uint32_t ReadMask(const Text& key) const;
  std::optional<uint32_t> ReadUserActions(const Text& maskKey) const;
  bool WriteMask(const Text& key, uint32_t mask);
  bool WriteUserActions(const Text& maskKey, uint32_t actions);

  void NotifyPolicyObserver();
  void NotifySettingObserver(const Ids& ids);

  uint32_t kind_ = 0;
  std::optional<UserPolicyDataStorage> storage_;
  std::function<sqlite3*()> database_;
  // Any thread that writes a setting calls them.
  Dvn::HandedOver<qpref::IPolicyObserver> policyObserver_;
  Dvn::HandedOver<Dvn::IPolicySettingObserver> settingObserver_;
  bool isOwner_ = true;
  // The thread that writes a setting, so that its own writes do not come back to it. Another thread's writes
  // of other settings meanwhile still do.
  std::atomic<std::thread::id> settingWriter_;
  bool unpacking_ = false;
  std::optional<int64_t> masterFeatures_;
  qpref::PolicyValues policies_;
  // Updated since the setting observer last heard.
  Ids changed_;
  std::map<qpref::qPolicyId, Descriptor> pending_;
  // The three masks as stored, once loaded, and the value that the last write of one replaced.
  std::map<Text, uint32_t> masks_;
  std::optional<std::pair<Text, uint32_t>> replacedMask_;
};

}  // namespace qoro_data
