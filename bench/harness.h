#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "qdata/types.h"
#include "storage/files/db_files.h"

// A case times the module and its floor in the same run: bare SQLCipher doing the same SQL on the same kind
// of file, with statements prepared once.
//
//   const bench::Case kInsert("store/insert", 1.5, [](bench::Round& round) {
//     ...set up in round.Path("ours/") and round.Path("floor.db")...
//     round.Ours([&] { ... });
//     round.Floor([&] { ... });
//   });
namespace qoro_data::bench {

// One repetition of a case. The best time of each side counts.
class Round {
 public:
  Round();
  ~Round();

  // In a temporary folder of this round, which also holds the key file. The folder itself ends in "/".
  Text Path(std::string_view name = {}) const { return folder_ + Text(name); }

  // Each may be called several times.
  void Ours(const std::function<void()>& work);
  void Floor(const std::function<void()>& work);
  // For a time that the case has taken itself.
  void ReportOurs(std::chrono::duration<double> time) { ours_ = std::min(ours_, time.count()); }
  void ReportFloor(std::chrono::duration<double> time) { floor_ = std::min(floor_, time.count()); }
  // Printed under the table, for a figure that is no ratio.
  void Note(std::string text) { note_ = std::move(text); }

 private:
  friend class Case;

  Text folder_;
  double ours_ = 1e99;
  double floor_ = 1e99;
  std::string note_;
};

// Registers a case; `target` is the highest ratio wanted. One whose name begins with "large/" runs only when
// the filter asks for it, and only once.
class Case {
 public:
  Case(std::string name, double target, std::function<void(Round&)> run, int rounds = 3);
};

// Ends the run when the work that was timed did not succeed.
void Require(bool condition, std::string_view what);

// The floor's side: plain SQLite calls, with nothing of the module in between.
class BareDB {
 public:
  explicit BareDB(const DBFile& file);
  BareDB(const BareDB&) = delete;
  BareDB& operator=(const BareDB&) = delete;
  ~BareDB();

  sqlite3* Handle() const { return handle_; }
  void Run(const Text& sql);
  // Lives as long as this.
  sqlite3_stmt* Prepare(const Text& sql);

 private:
  sqlite3* handle_ = nullptr;
  std::vector<std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>> statements_;
};

inline void BindValue(sqlite3_stmt* statement, int parameter, int64_t value) {
  sqlite3_bind_int64(statement, parameter, value);
}
inline void BindValue(sqlite3_stmt* statement, int parameter, std::string_view text) {
  sqlite3_bind_text(statement, parameter, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Steps to the end, copies every column of every row out as a reader would, and resets. Gives the number of
// rows.
size_t Drain(sqlite3_stmt* statement);

// Binds the values in order, then drains.
template <class... Values>
size_t Execute(sqlite3_stmt* statement, const Values&... values) {
  [[maybe_unused]] int parameter = 0;
  (BindValue(statement, ++parameter, values), ...);
  return Drain(statement);
}

}  // namespace qoro_data::bench
