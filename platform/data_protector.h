#pragma once

#include <memory>

#include "platform/text.h"

namespace Dvn {

// Turns secrets into the text that is stored for them, and back. Any thread may call it.
//
// The same value and mode must always give the same text, also after a restart: tables find rows by it. An
// operation fails rather than give partial text. What a mode means is the protector's own business; the
// module asks for modes 0 and 1 only.
class IDataProtector {
 public:
  virtual ~IDataProtector() = default;

  // Only for the refresh token of an account, in the accounts' mode.
  virtual bool EncryptEx(const CStringT<char>& value, CStringT<char>& out, int mode) = 0;
  // For every other protected value: the protected application properties, the accounts' and linked profiles'
  // texts, the meeting records of the application database, and chat's jids of secure contacts and its
  // subscription request ids. Mode 0, but the accounts and profiles, and the values (not the keys) of
  // KbAuthItem_s, take mode 1 when SupportsMode(1) says yes.
  virtual bool Encrypt(const CStringT<char>& value, CStringT<char>& out, int mode) = 0;
  // Takes the output of EncryptEx and of Encrypt, with the mode that made it.
  virtual bool Decrypt(const CStringT<char>& text, CStringT<char>& out, int mode) = 0;
  // Asked for mode 1 only.
  virtual bool SupportsMode(int mode) = 0;
  // Once, with mode 1, when an old phone database is upgraded: the lines, shared users and phone integration
  // of its cloud PBX information are stored as this gives them, and handed back to the host so; the module
  // never turns them back.
  virtual bool Encode(const CStringT<char>& value, CStringT<char>& out, int mode) = 0;
};

// A protector for hosts that have none: AES-256-SIV as Base64 text. `key` should be random and at least 32
// bytes long. There is one key, so every mode gives the same text and only mode 0 is reported as supported.
// Null for an empty key.
std::unique_ptr<IDataProtector> CreateDataProtector(const CSensitiveStringT<char>& key);

}  // namespace Dvn
