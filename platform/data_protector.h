#pragma once

#include <memory>

#include "platform/text.h"

namespace Dvn {

// Turns secrets into the text that is stored for them, and back. Any thread may call it.
//
// The same value and mode must always give the same text, also after a restart: tables find rows by it. An
// operation fails rather than give partial text. What a mode means is the protector's own business.
class IDataProtector {
 public:
  virtual ~IDataProtector() = default;

  virtual bool EncryptEx(const CStringT<char>& value, CStringT<char>& out, int mode) = 0;
  virtual bool Encrypt(const CStringT<char>& value, CStringT<char>& out, int mode) = 0;
  // Takes the output of EncryptEx and of Encrypt.
  virtual bool Decrypt(const CStringT<char>& text, CStringT<char>& out, int mode) = 0;
  virtual bool SupportsMode(int mode) = 0;
  virtual bool Encode(const CStringT<char>& value, CStringT<char>& out, int mode) = 0;
};

// A protector for hosts that have none: AES-256-SIV as Base64 text. `key` should be random and at least 32
// bytes long. There is one key, so every mode gives the same text and only mode 0 is reported as supported.
// Null for an empty key.
std::unique_ptr<IDataProtector> CreateDataProtector(const CSensitiveStringT<char>& key);

}  // namespace Dvn
