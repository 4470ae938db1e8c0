#pragma once

#include <string>
#include <vector>

#include "storage/protector.h"
#include "storage/table.h"

namespace qoro_data {

// What the account and the profile table share. Each exists in two forms: the current one, whose texts go
// through the data protector, and an old plain one.
class ProtectedTable : public Table {
 public:
  int ProtectorMode() const { return mode_; }

  // Text that cannot be decrypted comes back as it is.
  Text Unprotect(const Text& text) const {
    return encrypted_ && HasDataProtector() ? SQLDecrypt(text, mode_) : text;
  }
  // For a step that stores again what it reads: until it is undone, a read meets text that cannot be
  // decrypted as a failure.
  void RefuseUndecryptable(bool refuse = true) { refuseUndecryptable_ = refuse; }
  bool RefusesUndecryptable() const { return refuseUndecryptable_; }
  // Nothing only for text that cannot be decrypted, after RefuseUndecryptable.
  std::optional<Text> TryUnprotect(const Text& text) const {
    if (!refuseUndecryptable_) return Unprotect(text);
    return encrypted_ && HasDataProtector() ? TrySQLDecrypt(text, mode_) : text;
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
    const std::optional<Text> stored = encrypted_ ? encrypt(text, mode_) : text;
    if (stored) BindNext(statement, Sensitive(*stored));
    return stored.has_value();
  }

  int mode_ = 0;

 private:
  bool encrypted_ = false;
  bool refuseUndecryptable_ = false;
};

}  // namespace qoro_data
