#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "storage/protector.h"
#include "storage/sql/run_support.h"
#include "storage/table.h"

namespace qoro_data {

// What the account and the profile table share. Each exists in two forms: the current one, whose texts go
// through the data protector, and an old plain one.
class ProtectedTable : public Table {
 public:
  // The mode in which the rows are stored, as a read must take it in the turn in which it reads them. For
  // the thread of a mode change, the mode that it stores in.
  int ProtectorMode() const {
    return changer_.load() == std::this_thread::get_id() ? changeMode_.load() : mode_.load();
  }
  // Where the rows are stored in `mode` already, or as the transaction that stored them in it commits.
  void SetProtectorMode(int mode) {
    const HandleTurn turn(Handles().sync);
    mode_ = mode;
  }
  // Until EndModeChange the calling thread stores and reads in `mode`, and every other thread in the mode of
  // the stored rows.
  void BeginModeChange(int mode) {
    changeMode_ = mode;
    changer_ = std::this_thread::get_id();
  }
  void EndModeChange() { changer_ = std::thread::id(); }
  // Whether `protector` has mode 1, for one that is handed over: it is asked once. One that lacks it is never
  // asked for it: saves then store in mode 0, also beside rows of mode 1, which stay as they are for a
  // protector that has it again.
  void NoteProtector(const Dvn::IDataProtector* protector, bool hasMode1) const {
    const std::lock_guard lock(modesMutex_);
    modesOf_ = protector;
    hasMode1_ = hasMode1;
  }
  bool ProtectorHasMode1() const {
    const Dvn::IDataProtector* const protector = GetDataProtector();
    {
      const std::lock_guard lock(modesMutex_);
      if (protector == modesOf_) return hasMode1_;
    }
    const bool hasMode1 = DataProtectorSupportsMode(1);
    NoteProtector(protector, hasMode1);
    return hasMode1;
  }
  // The mode in which a save of the calling thread stores.
  int StoringMode() const {
    const int mode = ProtectorMode();
    return mode != 0 && !ProtectorHasMode1() ? 0 : mode;
  }

  // For a step of the calling thread that stores again what it reads: until it is undone, its reads meet
  // text that cannot be decrypted as a failure. Other threads' reads go on as before.
  void RefuseUndecryptable(bool refuse = true) {
    std::thread::id self = std::this_thread::get_id();
    if (refuse) {
      refuser_ = self;
    } else {
      refuser_.compare_exchange_strong(self, std::thread::id());
    }
  }
  bool RefusesUndecryptable() const { return refuser_.load() == std::this_thread::get_id(); }
  // Text that cannot be decrypted comes back as it is.
  Text Unprotect(const Text& text) const { return TryUnprotect(text, ProtectorMode()).value_or(text); }
  // Text read from rows stored in `mode`, or in mode 0 beside them. Nothing only for text that cannot be
  // decrypted, after RefuseUndecryptable, or for a read that must be `whole` from rows of mode 1: those hold
  // only what a protector made, never the plain text of older versions. Otherwise such text comes back as
  // it is.
  std::optional<Text> TryUnprotect(const Text& text, int mode, bool whole = false) const {
    if (!encrypted_ || !HasDataProtector() || text.IsEmpty()) return text;
    std::optional<Text> plain;
    if (mode == 0 || ProtectorHasMode1()) plain = TrySQLDecrypt(text, mode);
    if (!plain && mode != 0) plain = TrySQLDecrypt(text, 0);
    if (plain) return plain;
    if (RefusesUndecryptable() || (whole && mode != 0)) return std::nullopt;
    return text;
  }

 protected:
  using Encrypt = std::optional<Text> (*)(const Text&, int mode);

  void Attach(sqlite3* handle, const Text& name, bool encrypted) {
    SetHandles({.sync = handle});
    SetName(name);
    encrypted_ = encrypted;
  }

  // Each row as it is stored, for a step that asks the protector outside a transaction and must find the rows
  // unchanged inside it. Nothing when they cannot be read.
  std::optional<std::vector<std::string>> StoredRows(SQLExecParam statement) {
    std::vector<std::string> rows;
    const bool read = ForEachRow(std::move(statement), [&](const Row& row) {
      std::string& stored = rows.emplace_back();
      for (int column = 0; column < row.ColumnCount(); ++column) {
        const Text text = row.IsNull(column) ? Text() : row.GetColumnText(column);
        stored += (row.IsNull(column) ? "n" : std::to_string(text.GetLength())) + ":" + text.str();
      }
    });
    return read ? std::optional(std::move(rows)) : std::nullopt;
  }

  // Binds a text as it is to be stored. False when the protector fails or is gone, also since an earlier
  // column of the same row: such a text is never stored in the clear.
  bool BindProtected(SQLExecParam& statement, const Text& text, Encrypt encrypt = TrySQLProtect) const {
    const std::optional<Text> stored = encrypted_ ? encrypt(text, StoringMode()) : text;
    if (stored) BindNext(statement, Sensitive(*stored));
    return stored.has_value();
  }

 private:
  std::atomic<int> mode_ = 0;
  mutable std::mutex modesMutex_;
  mutable const Dvn::IDataProtector* modesOf_ = nullptr;
  mutable bool hasMode1_ = false;
  bool encrypted_ = false;
  std::atomic<int> changeMode_ = 0;
  std::atomic<std::thread::id> changer_;
  std::atomic<std::thread::id> refuser_;
};

}  // namespace qoro_data
