#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "qdata/types.h"

// A phone database has had three generations of files, "enc", "enc2" and "enc3", each with a key of its own
// from the host. They lie in the folder jid + "_sip" of Dvn::SpecialDirectory::kPhoneData.
namespace qoro_data {

enum SipDBType : uint32_t { kSipMainDB = 1, kSipIndexDB = 2 };

// The key of an "enc" or "enc2" file. Every field is needed, and the jid may hold no "/" and no zero byte.
struct SipDBKeyInfo {
  Text jid;
  uint32_t dbType = 0;
  SecretText key;
};

// A key of the "enc3" file. Every field but the two flags is needed.
struct SipDBKeyInfoEx : SipDBKeyInfo {
  Text keyTag;  // the host's name for the key
  // Called with a key's tag when a file has been carried over to that key; false undoes the step. Also
  // called, with the answer ignored, when a file is created under this key or stays under it.
  std::function<bool(const Text& keyTag)> onKeyApplied;
  bool canApply = false;         // files may be carried over to this key, and created with it
  bool notifyIfCurrent = false;  // call onKeyApplied when the file already has this key and keeps it
};

// All records must name the same user and database type. Only the first is needed.
struct SipDBInitInfo {
  Text leadingText;  // the host's own
  std::shared_ptr<SipDBKeyInfo> encKeyInfo;
  std::shared_ptr<SipDBKeyInfo> enc2KeyInfo;
  std::shared_ptr<SipDBKeyInfoEx> enc3KeyInfo;      // the key that the file is expected to have
  std::shared_ptr<SipDBKeyInfoEx> enc3NextKeyInfo;  // the key that is to replace it
};

}  // namespace qoro_data
