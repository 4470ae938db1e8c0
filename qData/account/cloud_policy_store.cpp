#include "account/cloud_policy_store.h"

#include <map>

#include "storage/protector.h"

namespace qoro_data {
namespace {

constexpr char kSection[] = "cloudmdm";
constexpr char kDevToken[] = "cloudmdm_dev_token";
constexpr char kDomain[] = "cloudmdm_domain";
constexpr char kTag[] = "cloudmdm_tag";
constexpr char kMandatoryList[] = "cloudmdm_list";
constexpr char kRecommendedList[] = "cloudmdm_list_recommend";
constexpr char kEnrollFlag[] = "cloudmdm_enroll_flag";
constexpr char kEnrollToken[] = "cloudmdm_enroll_token";

constexpr qpref::qPolicyId kEnrollTokenPolicy = 27;

}  // namespace

void CloudMDMPolicyStore::Init(IQoroAppPropData& properties, bool isOwner) {
  properties_ = isOwner ? &properties : nullptr;
  for (const char* key :
       {kDevToken, kDomain, kTag, kMandatoryList, kRecommendedList, kEnrollFlag, kEnrollToken}) {
    properties.AddEncryptedKey(key, kSection);
  }
}

void CloudMDMPolicyStore::SetPolicySettingObserver(Dvn::IPolicySettingObserver* observer) {
  mandatory_.SetPolicySettingObserver(observer);
  recommended_.SetPolicySettingObserver(observer);
}

void CloudMDMPolicyStore::LoadLists() {
  if (!properties_) return;
  if (loadListener_) loadListener_->OnBeforeLoadPolicies();
  LoadList(kMandatoryList, mandatory_);
  LoadList(kRecommendedList, recommended_);
}

void CloudMDMPolicyStore::LoadList(const Text& key, qpref::QDMPolicyStore& store) {
  Text packed;
  if (!Read(key, packed) || packed.IsEmpty()) return;
  store.UnpackFromString(packed);
  store.SyncPolicies();
}

bool CloudMDMPolicyStore::Read(const Text& key, Text& value) {
  return properties_ && properties_->GetKeyValue(key, value, kSection, true, true);
}

bool CloudMDMPolicyStore::Write(const Text& key, const Text& value) {
  return properties_ && properties_->SetKeyValue(key, value, kSection, true);
}

bool CloudMDMPolicyStore::GetEnrollTokenPolicy(Text& token) {
  return properties_ && Dvn::QueryStringPolicyValueFromMemory(kEnrollTokenPolicy, token);
}

bool CloudMDMPolicyStore::SetEnrollToken(const Text& token) { return Write(kEnrollToken, token); }

bool CloudMDMPolicyStore::GetDevToken(Text& token) { return Read(kDevToken, token); }

bool CloudMDMPolicyStore::SetDevToken(const Text& token) { return Write(kDevToken, token); }

bool CloudMDMPolicyStore::GetDomain(Text& domain) { return Read(kDomain, domain); }

bool CloudMDMPolicyStore::SetDomain(const Text& domain) { return Write(kDomain, domain); }

bool CloudMDMPolicyStore::GetEnrollFlag(bool& enroll) {
  if (!properties_ || !properties_->GetBoolValue(kEnrollFlag, enroll, kSection, true)) return false;
  if (enroll) return true;
  SecretText stored;
  SecretText wanted;
  const bool tokenRead = Read(kEnrollToken, stored);
  // A token that is stored but cannot be read now (no protector yet, a failure of the moment) is no other
  // token: only one that is missing counts as an empty one.
  if (!tokenRead && !TokenMissing()) return false;
  GetEnrollTokenPolicy(wanted);
  if (stored != wanted) {
    SetEnrollFlag(true);
    enroll = true;
  }
  return tokenRead;
}

// Neither its plain row nor its protected one is there.
bool CloudMDMPolicyStore::TokenMissing() {
  std::map<Text, Text> rows;
  if (!properties_->GetSectionValues(rows, kSection)) return false;
  return !rows.contains(kEnrollToken) && !rows.contains(Text(kEnrollToken) + kProtectedRowSuffix);
}

bool CloudMDMPolicyStore::SetEnrollFlag(bool enroll) {
  return properties_ && properties_->SetBoolValue(kEnrollFlag, enroll, kSection, true);
}

bool CloudMDMPolicyStore::GetTag(Text& tag) { return Read(kTag, tag); }

bool CloudMDMPolicyStore::SetTag(const Text& tag, bool clearPolicies) {
  if (!properties_) return false;
  tag_ = tag;
  if (clearPolicies) {
    mandatory_.RemoveAllPolicies();
    recommended_.RemoveAllPolicies();
  }
  return true;
}

// A value is a text up to its first zero byte, as the stored lists keep it: they wait in the clear while
// there is no protector, and a list cut there would lose its policies.
bool CloudMDMPolicyStore::UpdatePolicy(const Text& name, const Text& given, bool mandatory) {
  const Text value(given.c_str());
  if (name.IsEmpty() || value.IsEmpty()) return false;
  const qpref::PolicyProvider& provider = qpref::GetPolicyProvider();
  const qpref::qPolicyId id = provider.ResolveName(name);
  const std::optional<Dvn::Value> parsed = provider.ParseValue(id, value);
  if (!parsed) return false;
  (mandatory ? mandatory_ : recommended_).UpdatePolicyValue(id, *parsed, false);
  return true;
}

bool CloudMDMPolicyStore::SaveAndSync() {
  if (!properties_) return false;
  const bool mandatorySaved = Write(kMandatoryList, mandatory_.PackToString());
  const bool recommendedSaved = Write(kRecommendedList, recommended_.PackToString());
  // The tag tells the service which lists the client has, so it comes last.
  const bool saved = mandatorySaved && recommendedSaved && Write(kTag, tag_);
  mandatory_.SyncPolicies();
  recommended_.SyncPolicies();
  return saved;
}

}  // namespace qoro_data
