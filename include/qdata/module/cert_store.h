#pragma once

#include <list>

#include "qdata/types.h"

namespace qoro_data {

// The spare fields are the host's own and are not stored.
struct CertItem {
  Text spareText1;
  Text spareText2;
  Text serialNumber;
  Text issuer;
  Text spareText3;
  Text spareText4;
  Text spareText5;
  Text fingerprint;
  Text caFingerprint;
  Text requestingHost;
  Text spareText6;
  Text dnsName;
  uint32_t spareInt = 0;

  bool operator==(const CertItem&) const = default;
};

// The certificates that the user has chosen to trust. One thread at a time.
class IQoroCertStore {
 public:
  // Needs fingerprint, issuer and DNS name. Adding a certificate twice stores it twice.
  virtual bool AddCertItem(const CertItem& item) = 0;
  // Appends.
  virtual bool QueryAllCertItems(std::list<CertItem>* items) = 0;
  virtual bool ReplaceFingerprint(const Text& newFingerprint, const Text& oldFingerprint) = 0;
  virtual bool ReservedOp3() = 0;
  virtual ~IQoroCertStore() = default;
};

}  // namespace qoro_data
