#pragma once

#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <mutex>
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
//
// Every thread that writes a setting comes through here, beside the policy thread: the state is theirs in
// turn. Nobody waits for the protector or calls an observer while holding it.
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
  class Hold;

  // From settings to policies.
  void MigrateSettings();
  void LoadMaskPolicies();
  void LoadFieldPolicies();
  // True when the setting exists; nothing when it is protected and the protector cannot read it now.
  std::optional<bool> LoadPolicyFromSetting(const Descriptor& policy, qpref::PolicyValues& into);
  std::optional<std::optional<Text>> ReadText(const Text& key) const;
  bool Observes(const Text& section) const;
  void NoteMaskWrite(const Text& key, const Text& value);
  uint32_t ChangedBits(const Text& key, uint32_t value);
  void RecordUserActions(const Text& maskKey, uint32_t bits);
  static bool IsFieldMask(const Text& key);
  // `chosen` is the user-action mask beside it.
  bool LoadFieldBits(const Text& key, uint32_t mask, uint32_t chosen);
  // These are true when the policy changed.
  bool SetPolicy(qpref::qPolicyId id, const Dvn::Value& value);
  bool SetBoolPolicy(const Descriptor& policy, bool setting, int64_t features);
  static bool DiffersFromDefaultPolicy(qpref::qPolicyId id, bool value, int64_t features);
  int64_t MasterFeatures();

  // From policies to settings. False when a setting could not be written.
  bool OnUnpackKV(qpref::qPolicyId id, const Text& text);
  bool WriteAllOrNothing(const std::function<bool()>& write);
  void Touch(qpref::qPolicyId id);
  bool WriteSetting(qpref::qPolicyId id, const Dvn::Value& value);
  bool WriteBoolSetting(const Descriptor& policy, bool setting);
  bool WriteMaskBit(const Descriptor& policy, bool set);

  uint32_t ReadMask(const Text& key) const;
  std::optional<uint32_t> ReadUserActions(const Text& maskKey) const;
  bool WriteMask(const Text& key, uint32_t mask);
  bool WriteUserActions(const Text& maskKey, uint32_t actions);

  void NotifyPolicyObserver();
  Text Pack(const Ids& ids);
  void NotifySettingObserver(const Text& packed);

  std::mutex mutex_;
  // The thread whose hold it is.
  std::atomic<std::thread::id> holder_;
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
  std::atomic<bool> unpacking_ = false;
  std::atomic<bool> masterFeaturesRead_ = false;
  std::atomic<int64_t> masterFeatures_ = 0;
  qpref::PolicyValues policies_;
  // Updated since the setting observer last heard.
  Ids changed_;
  // What the policies and masks that each thread's try of a write changed were before it.
  struct Touched {
    std::map<qpref::qPolicyId, std::optional<Dvn::Value>> policies;
    std::map<Text, uint32_t> masks;
  };
  std::map<std::thread::id, Touched> touched_;
  std::map<qpref::qPolicyId, Descriptor> pending_;
  // The three masks as stored, once loaded, and for each thread the value that its last write of one
  // replaced.
  std::map<Text, uint32_t> masks_;
  std::map<std::thread::id, std::pair<Text, uint32_t>> replacedMasks_;
};

}  // namespace qoro_data
