#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "qdata/types.h"
#include "storage/files/db_files.h"

// A case times the module and its floor in the same run: bare SQLCipher doing the same SQL on the same kind
// of file, with statements prepared once.
//
//   const bench::Case kInsert("store/insert", 1.5, [](bench::Round& round) {
//     ...set up in round.Path("ours/") and round.Path("floor.db")...
//     round.Pair([&] { ... }, [&] { ... });
//   });
//
// Each round makes its files afresh and runs on one core, another one each round. The n-th try of ours and
// the n-th of the floor make a pair, and of all the pairs of a case the one with the median ratio counts, so
// that neither a load spike, a slow spell of a core nor a cold cache can favour one side. A timed piece of
// work should take tens of milliseconds at least: repeat a short one (Repeated) rather than trust the timer
// with it.
namespace qoro_data::bench {

// One repetition of a case.
class Round {
 public:
  explicit Round(int index = 0);
  ~Round();

  // In a temporary folder of this round, which also holds the key file. The folder itself ends in "/".
  Text Path(std::string_view name = {}) const { return folder_ + Text(name); }
  // Counts the rounds of a case from 0. A case whose sides cannot share a pair alternates their order by it.
  int Index() const { return index_; }
  // Whether the floor's side goes first in this round's next pair.
  bool FloorFirst() const { return (index_ + pairs_) % 2 == 1; }

  // Each times one try of a side, and may be called several times.
  void Ours(const std::function<void()>& work);
  void Floor(const std::function<void()>& work);
  // Times one try of each, the floor first in every other pair: the second side may find warmer caches.
  void Pair(const std::function<void()>& ours, const std::function<void()>& floor);
  // The same for tries that time themselves and give their time.
  void PairTimed(const std::function<std::chrono::duration<double>()>& ours,
                 const std::function<std::chrono::duration<double>()>& floor);
  // Times one try of each side as TakeTurns does, and goes on with the order of the sides.
  void Turns(int turns, const std::function<void(int)>& ours, const std::function<void(int)>& floor);
  // For a time that the case has taken itself.
  void ReportOurs(std::chrono::duration<double> time) { ours_.push_back(time.count()); }
  void ReportFloor(std::chrono::duration<double> time) { floor_.push_back(time.count()); }
  // Printed under the table, for a figure that is no ratio.
  void Note(std::string text) { note_ = std::move(text); }

 private:
  friend class Case;

  const int index_;
  int pairs_ = 0;
  Text folder_;
  // Each side's tries, in the order of their pairs.
  std::vector<double> ours_;
  std::vector<double> floor_;
  std::string note_;
};

// Registers a case; `target` is the highest ratio wanted. One whose name begins with "large/" runs only when
// the filter asks for it, and only once. QDATA_BENCH_ROUNDS in the environment sets the rounds of every case,
// 1 for a quick look that all runs.
class Case {
 public:
  // By default five rounds, and one for a large case.
  Case(std::string name, double target, std::function<void(Round&)> run, int rounds = 0);
};

std::chrono::duration<double> TimeOf(const std::function<void()>& work);

// One try of each side made of `turns` turns, which the sides take by turns, the floor first in the first
// turn when `floorFirst` and then in every other one, so that a slow spell of the machine falls on both.
// Gives each side's sum, ours first; each side is given the number of its turn.
std::pair<std::chrono::duration<double>, std::chrono::duration<double>> TakeTurns(
    int turns, bool floorFirst, const std::function<void(int)>& ours, const std::function<void(int)>& floor);

// `work` done `times` times over, as one try.
inline std::function<void()> Repeated(int times, std::function<void()> work) {
  return [times, work = std::move(work)] {
    for (int time = 0; time < times; ++time) work();
  };
}

// A process of this program that serves a case, so that what it holds does not count as the module's memory.
// It answers each line that it is given with one line.
class Helper {
 public:
  // Starts the helper that was registered under `name`.
  explicit Helper(const std::string& name);
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;
  // Ends its input, and waits for it to end.
  ~Helper();

  std::string Ask(const std::string& line);

  // What the helper `name` answers, in its own process. Its state may live in `answer`.
  static bool Register(const std::string& name, std::function<std::string(const std::string&)> answer);

 private:
  pid_t process_ = -1;
  FILE* input_ = nullptr;
  FILE* output_ = nullptr;
};

// For a case that times how long the host's ordinary calls wait beside the module's longest work. `start`
// posts that work and `finished` waits for it on another thread; meanwhile `call` is made over and over on
// this thread. The 99th percentile of the calls' times is reported against `budget` as the floor, and the
// spread in the note.
void TimeCallsBeside(Round& round, const std::function<void()>& start, const std::function<void()>& finished,
                     const std::function<void()>& call, std::chrono::milliseconds budget);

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
