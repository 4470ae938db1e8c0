#pragma once

#include <atomic>
#include <functional>
#include <future>

#include "platform/data_protector.h"
#include "qdata/types.h"
#include "support/sandbox.h"

namespace qoro_data::test {

// A protector with a key for each of the modes 0 and 1, and that can be made to fail.
class TestProtector : public Dvn::IDataProtector {
 public:
  bool EncryptEx(const Text& value, Text& out, int mode) override {
    return value != refusedValue && modes_[mode]->EncryptEx(value, out, 0);
  }
  bool Encrypt(const Text& value, Text& out, int mode) override {
    return value != refusedValue && modes_[mode]->Encrypt(value, out, 0);
  }
  bool Decrypt(const Text& text, Text& out, int mode) override {
    if (!decryptAnswersEmpty)
      return !decryptFails && text != undecryptable && modes_[mode]->Decrypt(text, out, 0);
    out.Clear();
    return true;
  }
  bool SupportsMode(int mode) override { return mode == 0 || supportsMode1; }
  bool Encode(const Text& value, Text& out, int mode) override { return modes_[mode]->Encode(value, out, 0); }

  Text Protected(const Text& value, int mode = 0) {
    Text text;
    modes_[mode]->Encrypt(value, text, 0);
    return text;
  }

  Text refusedValue;
  Text undecryptable;
  bool supportsMode1 = false;
  bool decryptFails = false;
  bool decryptAnswersEmpty = false;  // against the protector's contract

 private:
  std::unique_ptr<Dvn::IDataProtector> modes_[2] = {Dvn::CreateDataProtector("the key of mode 0"),
                                                    Dvn::CreateDataProtector("the key of mode 1")};
};

// Each call first waits for `beside` on another thread, as a key store served on another thread does, and
// fails when that did not succeed. Without `beside` it answers at once.
class ServedElsewhere : public TestProtector {
 public:
  bool EncryptEx(const Text& value, Text& out, int mode) override {
    return Serve() && TestProtector::EncryptEx(value, out, mode);
  }
  bool Encrypt(const Text& value, Text& out, int mode) override {
    return Serve() && TestProtector::Encrypt(value, out, mode);
  }
  bool Decrypt(const Text& text, Text& out, int mode) override {
    return Serve() && TestProtector::Decrypt(text, out, mode);
  }

  std::function<bool()> beside;
  // `beside` may call the protector too, on its own thread.
  std::atomic<int> calls = 0;
  std::atomic<bool> unserved = false;

 private:
  bool Serve() {
    if (!beside) return true;
    std::future<bool> done = std::async(std::launch::async, beside);
    ++calls;
    if (WithinBound(done, "a call beside the protector")) return true;
    unserved = true;
    return false;
  }
};

}  // namespace qoro_data::test
