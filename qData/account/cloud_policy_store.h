#pragma once

#include "qdata/account/cloud_policies.h"
#include "qdata/module/app_properties.h"

namespace qoro_data {

class CloudMDMPolicyStore final : public IPolicyStoreOfCloudMDM {
 public:
  // Registers its keys as encrypted ones.
  void Init(IQoroAppPropData& properties, bool isOwner);
  void SetPolicySettingObserver(Dvn::IPolicySettingObserver* observer);
  // The stored lists can be read only once there is a data protector.
  void LoadLists();

  qpref::QDMPolicyStore* GetMandatoryStore() override { return &mandatory_; }
  qpref::QDMPolicyStore* GetRecommendedStore() override { return &recommended_; }
  void SetLoadListener(IPolicyLoadListener* listener) override { loadListener_ = listener; }
  bool GetEnrollTokenPolicy(Text& token) override;
  bool SetEnrollToken(const Text& token) override;
  bool GetDevToken(Text& token) override;
  bool SetDevToken(const Text& token) override;
  bool GetDomain(Text& domain) override;
  bool SetDomain(const Text& domain) override;
  bool GetEnrollFlag(bool& enroll) override;
  bool SetEnrollFlag(bool enroll) override;
  bool GetTag(Text& tag) override;
  bool SetTag(const Text& tag, bool clearPolicies) override;
  bool UpdatePolicy(const Text& name, const Text& value, bool mandatory) override;
  bool SaveAndSync() override;

 private:
  bool Read(const Text& key, Text& value);
  bool Write(const Text& key, const Text& value);
  bool TokenMissing();
  void LoadList(const Text& key, qpref::QDMPolicyStore& store);

  // Null before Init, and outside the owner process.
  IQoroAppPropData* properties_ = nullptr;
  IPolicyLoadListener* loadListener_ = nullptr;
  Text tag_;
  qpref::QDMPolicyStore mandatory_{qpref::kMandatedByCloud};
  qpref::QDMPolicyStore recommended_{qpref::kRecommendedByCloud};
};

}  // namespace qoro_data
