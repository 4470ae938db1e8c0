/*
 * Seals texts with AES-256-SIV as Base64 and opens them again. The key text is hashed into two
 * keyed contexts, one for each direction, and a call works on a copy of the one it needs. Sealing
 * encrypts a format byte followed by the value; opening checks the Base64, the length, the tag and
 * the format byte in that order. No nonce goes in, so equal values give equal text. A failed call
 * leaves its output as it was.
 */
#include "platform/data_protector.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <climits>
#include <string>

namespace Dvn {
namespace {

using Text = CStringT<char>;

constexpr size_t kTagSize = 16;
// OpenSSL counts lengths in int and Base64 makes four characters of three bytes, so half of
// INT_MAX keeps the text's length within int too.
constexpr size_t kMaxValueSize = INT_MAX / 2;
// Stands before every value: it names the format, and SIV cannot encrypt nothing.
constexpr char kFormat[] = "\x01";

unsigned char* Bytes(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }
const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

std::string ToBase64(std::string_view bytes) {
  // Rounds up to whole groups: 17 bytes give (17 + 2) / 3 * 4 = 24 characters. EVP_EncodeBlock
  // also writes a closing zero, which lands on the string's own terminator.
  std::string text((bytes.size() + 2) / 3 * 4, '\0');
  EVP_EncodeBlock(Bytes(text), Bytes(bytes), static_cast<int>(bytes.size()));
  return text;
}

// Empty for anything that ToBase64 does not give.
std::string FromBase64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return {};
  std::string bytes(text.size() / 4 * 3, '\0');
  if (EVP_DecodeBlock(Bytes(bytes), Bytes(text), static_cast<int>(text.size())) < 0) return {};
  // EVP_DecodeBlock counts padding as zero bytes, so 24 characters ending in one "=" decode to 18
  // bytes, of which 17 are kept.
  bytes.resize(bytes.size() - text.ends_with('=') - text.ends_with("=="));
  // Encoding again refuses what the decoder lets through, such as surrounding white space or stray
  // bits before the padding.
  return ToBase64(bytes) == text ? bytes : std::string();
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext NewContext() { return {EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free}; }

// Null when OpenSSL fails.
CipherContext KeyedContext(const Text& key, bool encrypt) {
  const std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> cipher(
      EVP_CIPHER_fetch(nullptr, "AES-256-SIV", nullptr), EVP_CIPHER_free);
  CipherContext context = NewContext();
  // SHA-512 turns a key of any length into the 64 bytes that AES-256-SIV takes as two 256-bit
  // keys.
  std::array<unsigned char, 64> digest{};
  const bool keyed =
      cipher && context &&
      EVP_Digest(key.c_str(), key.GetLength(), digest.data(), nullptr, EVP_sha512(), nullptr) &&
      EVP_CipherInit_ex2(context.get(), cipher.get(), digest.data(), nullptr, encrypt, nullptr);
  OPENSSL_cleanse(digest.data(), digest.size());
  if (!keyed) context.reset();
  return context;
}

// The stored text is Base64 of the tag followed by the cipher text.
class SivProtector final : public IDataProtector {
 public:
  // When keying fails the object still exists, but Transform finds a null context and Encrypt and
  // Decrypt return false.
  explicit SivProtector(const Text& key)
      : encrypting_(KeyedContext(key, true)), decrypting_(KeyedContext(key, false)) {}

  bool EncryptEx(const Text& value, Text& out, int mode) override { return Encrypt(value, out, mode); }
  bool Encode(const Text& value, Text& out, int mode) override { return Encrypt(value, out, mode); }
  bool SupportsMode(int mode) override { return mode == 0; }

  bool Encrypt(const Text& value, Text& out, int /*mode*/) override {
    if (value.GetLength() > kMaxValueSize) return false;
    const CSensitiveStringT<char> plain = kFormat + value;
    std::string sealed(kTagSize + plain.GetLength(), '\0');
    if (!Transform(true, plain, Bytes(sealed) + kTagSize, Bytes(sealed))) return false;
    out = ToBase64(sealed);
    return true;
  }

  bool Decrypt(const Text& text, Text& out, int /*mode*/) override {
    std::string sealed = text.GetLength() <= INT_MAX ? FromBase64(text) : std::string();
    // Even an empty value has its format byte, so the shortest valid input is 17 bytes.
    if (sealed.size() <= kTagSize) return false;
    CSensitiveStringT<char> plain;
    auto* buffer = reinterpret_cast<unsigned char*>(plain.GetBuffer(sealed.size() - kTagSize));
    if (!Transform(false, std::string_view(sealed).substr(kTagSize), buffer, Bytes(sealed))) return false;
    if (!plain.view().starts_with(kFormat)) return false;
    out = plain.Mid(1);
    return true;
  }

 private:
  // Writes the tag when it encrypts, and checks it when it decrypts.
  bool Transform(bool encrypt, std::string_view input, unsigned char* output, unsigned char* tag) const {
    const CipherContext& keyed = encrypt ? encrypting_ : decrypting_;
    const CipherContext owner = NewContext();
    EVP_CIPHER_CTX* context = owner.get();
    int length = 0;
    // SIV needs the expected tag before the input when it decrypts, and has its own tag ready only
    // after the input when it encrypts.
    return keyed && context && EVP_CIPHER_CTX_copy(context, keyed.get()) &&
           (encrypt || EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_AEAD_SET_TAG, kTagSize, tag) > 0) &&
           EVP_CipherUpdate(context, output, &length, Bytes(input), static_cast<int>(input.size())) &&
           EVP_CipherFinal_ex(context, output + length, &length) &&
           (!encrypt || EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_AEAD_GET_TAG, kTagSize, tag) > 0);
  }

  // Only ever copied: a context serves one value, and a copy costs a third of keying a new one.
  const CipherContext encrypting_;
  const CipherContext decrypting_;
};

}  // namespace

std::unique_ptr<IDataProtector> CreateDataProtector(const CSensitiveStringT<char>& key) {
  return key.IsEmpty() ? nullptr : std::make_unique<SivProtector>(key);
}

}  // namespace Dvn
