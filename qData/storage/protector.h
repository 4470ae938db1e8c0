#pragma once

#include <map>
#include <optional>
#include <set>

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

// A value that a key-value table keeps through the protector has its row under the key with this suffix.
inline constexpr char kProtectedRowSuffix[] = ".enc";

// While one lives, what the calling thread protects or decrypts goes through `protector` alone: once that has
// been handed over, even to none, those calls fail rather than give their input. For a sign-in step, which
// must store nothing in the clear under a protected name. One made inside the life of another hands that one
// over to its protector as well.
class ProtectorBinding {
 public:
  explicit ProtectorBinding(Dvn::IDataProtector* protector);
  ProtectorBinding(const ProtectorBinding&) = delete;
  ProtectorBinding& operator=(const ProtectorBinding&) = delete;
  ~ProtectorBinding();

  Dvn::IDataProtector* Protector() const { return protector_; }
  // False once it has been handed over.
  bool Holds() const;
  // That of the calling thread's innermost binding; true without one.
  static bool InnermostHolds();

 private:
  Dvn::IDataProtector* protector_;
  ProtectorBinding* const outer_;
};

// For work that runs in a transaction and calls the protector: the protector must not run there, since it may
// wait for another thread that waits for the database. While one lives, the calling thread's protect and
// decrypt calls take their answers from it; a call that it cannot answer yet fails and is noted, and the work
// is then rolled back, AskForMissing asks the protector outside the transaction, and the work runs again. One
// made inside the life of another stands for that one until it ends.
class ProtectorAnswers {
 public:
  ProtectorAnswers();
  ProtectorAnswers(const ProtectorAnswers&) = delete;
  ProtectorAnswers& operator=(const ProtectorAnswers&) = delete;
  ~ProtectorAnswers();

  // Whether the last run made a call that had no answer yet.
  bool Missing() const { return !missing_.empty(); }
  // Asks the protector for each of them, through the calling thread's binding, if any.
  void AskForMissing();

  enum class Kind { kEncrypt, kEncryptEx, kDecrypt, kEncode };
  struct Call {
    Kind kind;
    Text input;
    int mode;
    auto operator<=>(const Call&) const = default;
  };
  // The answer, or nothing when it is not known yet (and is then noted) or the protector refused.
  std::optional<Text> Find(const Call& call);

 private:
  std::map<Call, std::optional<Text>> known_;
  std::set<Call> missing_;
  ProtectorAnswers* const outer_;
};

// Nothing when the protector fails: the caller must then store nothing. Without any protector it gives the
// value itself, because some settings are written before sign-in.
std::optional<Text> TrySQLEncrypt(const Text& value, int mode);
// The same, but nothing without a protector too: for what must never be stored in the clear. Accounts are
// stored through one alone.
std::optional<Text> TrySQLProtect(const Text& value, int mode);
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
