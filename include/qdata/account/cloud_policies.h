#pragma once

#include "platform/policy.h"
#include "qdata/types.h"

namespace qoro_data {

class IPolicyLoadListener {
 public:
  // After sign-in, before the stored lists are loaded.
  virtual void OnBeforeLoadPolicies() = 0;

 protected:
  ~IPolicyLoadListener() = default;
};

// What the client has from a device-management service: its enrolment, and a mandatory and a recommended list
// of policies, all stored through the data protector. Outside the owner process, only the lists in memory
// work. One thread at a time.
class IPolicyStoreOfCloudMDM {
 public:
  virtual qpref::QDMPolicyStore* GetMandatoryStore() = 0;
  virtual qpref::QDMPolicyStore* GetRecommendedStore() = 0;
  // Not owned. It hears within the call after sign-in, on its thread: free it once another one or null is
  // set.
  virtual void SetLoadListener(IPolicyLoadListener* listener) = 0;

  // The token that the policies in effect ask for.
  virtual bool GetEnrollTokenPolicy(Text& token) = 0;
  virtual bool SetEnrollToken(const Text& token) = 0;
  virtual bool GetDevToken(Text& token) = 0;
  virtual bool SetDevToken(const Text& token) = 0;
  virtual bool GetDomain(Text& domain) = 0;
  virtual bool SetDomain(const Text& domain) = 0;
  // A stored false turns true when the policies ask for another token than the stored one, a missing one
  // counting as empty. False, with `enroll` as it was, when no flag is stored or it cannot be read; for a
  // stored false, whether a token is stored and could be read, with `enroll` set all the same. A token that
  // is stored but cannot be read now (before sign-in, say) leaves the flag as it is.
  virtual bool GetEnrollFlag(bool& enroll) = 0;
  virtual bool SetEnrollFlag(bool enroll) = 0;
  // The stored tag.
  virtual bool GetTag(Text& tag) = 0;

  // These change only the memory, until SaveAndSync stores tag and lists and puts the lists into effect,
  // also where it answers false; the tag is stored only after both lists. Each sign-in adds the stored
  // lists to those in memory, a policy of both taking the stored value, and puts each into effect.
  virtual bool SetTag(const Text& tag, bool clearPolicies) = 0;
  // False, changing nothing, for an empty name or value, a name that the host did not register, or a value
  // that is not of its policy's type. The value ends at its first zero byte.
  virtual bool UpdatePolicy(const Text& name, const Text& value, bool mandatory) = 0;
  virtual bool SaveAndSync() = 0;

  virtual ~IPolicyStoreOfCloudMDM() = default;
};

}  // namespace qoro_data
