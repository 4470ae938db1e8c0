#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <variant>
#include <vector>

#include "platform/text.h"

// Policies: numbered values that come from several sources, such as the user's settings or a management
// service. The host says which policies exist; by default there are none. Any thread may call the free
// functions; a store belongs to one thread at a time.

namespace qpref {

using qPolicyId = uint32_t;
inline constexpr qPolicyId kMaxPolicyId = 668;
inline constexpr qPolicyId kNoPolicyId = 669;

// Where two sources have a policy, the higher one holds.
using ConfigSource = uint32_t;
inline constexpr ConfigSource kRecommendedByCloud = 0x8;
inline constexpr ConfigSource kUserSetting = 0x20;
inline constexpr ConfigSource kMandatedByCloud = 0x200;

}  // namespace qpref

namespace Dvn {

class Value {
 public:
  enum class Type { kNone = 0, kBoolean = 1, kInteger = 2, kString = 4 };

  static Value CreateBooleanValue(bool value) { return Value(value); }
  static Value CreateIntegerValue(int value) { return Value(value); }
  static Value CreateStringValue(CStringT<char> value) { return Value(std::move(value)); }

  // Null for a value of another type.
  const bool* AsBoolean() const { return std::get_if<bool>(&value_); }
  const int* AsInteger() const { return std::get_if<int>(&value_); }
  const CStringT<char>* AsString() const { return std::get_if<CStringT<char>>(&value_); }

  bool operator==(const Value&) const = default;

 private:
  using Variant = std::variant<bool, int, CStringT<char>>;

  explicit Value(Variant value) : value_(std::move(value)) {}

  Variant value_;
};

// A policy, and the user's setting that stands for it.
struct PolicyDescriptor {
  enum class Storage { kNone = 0, kMaskBit = 2, kInteger = 3, kString = 4, kBoolean = 5 };

  Storage storage = Storage::kNone;
  qpref::qPolicyId id = qpref::kNoPolicyId;
  CStringT<char> key = {};
  uint32_t bit = 0;       // within the mask `key`; for the field masks the bit's number, 1 to 128
  bool inverted = false;  // the policy is the negation of the setting
  Value::Type valueType = Value::Type::kNone;

  bool IsValid() const { return id <= qpref::kMaxPolicyId && valueType != Value::Type::kNone; }
};

// Replaces the policies that exist, and the names under which a management service knows them.
void RegisterPolicies(const std::vector<PolicyDescriptor>& descriptors,
                      std::map<CStringT<char>, qpref::qPolicyId> names = {});

// Not valid for an unknown id.
PolicyDescriptor PolicyDescriptorFromPolicyID(qpref::qPolicyId id);
// The policy with the storage and key of `descriptor`, or kNoPolicyId.
qpref::qPolicyId PolicyIDFromPolicyDescriptor(const PolicyDescriptor& descriptor);
// The valid ones, by id.
void VisitAllPolicyDescriptors(const std::function<void(const PolicyDescriptor&)>& visit);

// The text that the highest source has synced for a policy. False, with `value` untouched, when there is
// none.
bool QueryStringPolicyValueFromMemory(qpref::qPolicyId id, CStringT<char>& value);

// Packed policies are a run of "id:length:value"; a boolean is "1" or "0".
class IPackPolicyUtil {
 public:
  using Handler = std::function<void(qpref::qPolicyId id, const CStringT<char>& value)>;

  static void PackPolicyItem2String(qpref::qPolicyId id, const Value& value, CStringT<char>& packed);
  // False for malformed text, of which no item is then handed over.
  static bool UnpackPolicyItemsFromString(std::string_view packed, const Handler& handler);
  // Nothing when `text` is no packed value of that type.
  static std::optional<Value> UnpackValue(Value::Type type, const CStringT<char>& text);
};

// Hears changed policies, packed, to pass them on to the client's other processes.
class IPolicySettingObserver {
 public:
  // `store` is the kind of a user-setting store, or the source of a management store.
  virtual void OnPolicySettingChanged(const CStringT<char>& packed, uint32_t store) = 0;

 protected:
  ~IPolicySettingObserver() = default;
};

}  // namespace Dvn

namespace qpref {

using PolicyValues = std::map<qPolicyId, Dvn::Value>;

class IPolicyStoreOfSource;

class IPolicyObserver {
 public:
  virtual void OnPolicyChanged(IPolicyStoreOfSource* store, int reason) = 0;

 protected:
  ~IPolicyObserver() = default;
};

// The policies of one source.
class IPolicyStoreOfSource {
 public:
  virtual ConfigSource GetConfigSource() = 0;
  virtual uint32_t GetStoreKind() = 0;
  // Not owned. It hears changes on the threads that write settings; once a later call, with another one or
  // null, has returned, no thread is in it and it may be freed.
  virtual void SetPolicyObserver(IPolicyObserver* observer) = 0;
  // Null when the policy has no value; good until it changes. `callerOwns` may be null.
  virtual const Dvn::Value* GetPolicyValue(qPolicyId id, bool* callerOwns) = 0;
  // Copies `value`. With `flush`, the setting observer hears all that was updated since it last heard.
  virtual void UpdatePolicyValue(qPolicyId id, const Dvn::Value* value, bool flush) = 0;
  virtual bool PackToString(Dvn::CStringT<char>& packed) = 0;
  virtual bool UnpackFromString(const Dvn::CStringT<char>& packed) = 0;
  virtual ~IPolicyStoreOfSource() = default;
};

// Policies from a management service. They take effect when they are synced, and while the store lives.
class QDMPolicyStore {
 public:
  explicit QDMPolicyStore(ConfigSource source) : source_(source) {}
  QDMPolicyStore(const QDMPolicyStore&) = delete;
  QDMPolicyStore& operator=(const QDMPolicyStore&) = delete;
  ~QDMPolicyStore();

  ConfigSource GetConfigSource() const { return source_; }
  void SetPolicySettingObserver(Dvn::IPolicySettingObserver* observer) { observer_ = observer; }

  // Null when the policy has no value; good until it changes.
  const Dvn::Value* GetPolicyValue(qPolicyId id) const;
  void UpdatePolicyValue(qPolicyId id, const Dvn::Value& value, bool sync);
  void RemoveAllPolicies() { values_.clear(); }

  Dvn::CStringT<char> PackToString() const;
  // Adds to the values. Policies that the host has not registered are left out.
  bool UnpackFromString(std::string_view packed);

  // Puts the values into effect and hands them to the observer.
  void SyncPolicies();

 private:
  const ConfigSource source_;
  Dvn::IPolicySettingObserver* observer_ = nullptr;
  PolicyValues values_;
};

// Reads what a management service sends.
class PolicyProvider {
 public:
  // kNoPolicyId for an unknown name.
  qPolicyId ResolveName(const Dvn::CStringT<char>& name) const;
  // Nothing for an unknown policy, and for text that is not of its type.
  std::optional<Dvn::Value> ParseValue(qPolicyId id, const Dvn::CStringT<char>& text) const;
};

const PolicyProvider& GetPolicyProvider();

}  // namespace qpref
