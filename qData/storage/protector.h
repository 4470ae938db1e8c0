#pragma once

#include <optional>

#include "platform/data_protector.h"
#include "qdata/types.h"

// Stored secrets, through the host's data protector. An empty value always gives an empty result.
namespace qoro_data {

// Process-wide and not owned; none until the host has signed in. It stays across the module's end until it is
// replaced or cleared with null. That returns only when no other thread is still in a call of the former one;
// the calling thread may be in one.
void SetDataProtector(Dvn::IDataProtector* protector);
bool HasDataProtector();
// To hand it back later. Call it only where nothing can replace it meanwhile.
Dvn::IDataProtector* GetDataProtector();
bool DataProtectorSupportsMode(int mode);

// Nothing when the protector fails: the caller must then store nothing. Without any protector these give the
// value itself, because some settings are written before sign-in.
std::optional<Text> TrySQLEncrypt(const Text& value, int mode);
std::optional<Text> TrySQLEncryptEx(const Text& value, bool enabled, int mode);
// Nothing without a protector, for text that it did not make, and when it answers with nothing for a text.
std::optional<Text> TrySQLDecrypt(const Text& text, int mode);

// These give their input when the protector is missing or fails.
Text SQLEncrypt(const Text& value, int mode);
Text SQLDecrypt(const Text& text, int mode);
Text SQLEncryptOrPlain(const Text& value, int mode);
Text SQLEncryptIfNeeded(const Text& value, bool encrypt, int mode);
Text SQLEncryptEx(const Text& value, bool enabled, int mode);

// False for an empty value and without a protector.
bool QoroEncode(const Text& value, Text& out);

}  // namespace qoro_data
