#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qoro_data::test {

enum class Fault {
  kNone,
  kKill,        // the process ends at once, by SIGKILL
  kPowerCut,    // the same, and the disk loses what no sync has covered (see PowerCut)
  kDiskFull,    // from then on no file can grow
  kIOError,     // from then on nothing can be written, synced or truncated
  kOneIOError,  // that happens once
  kReadErrors,  // from then on nothing can be read
  kOneReadError,
  kOneStatError,      // one look at a path that the process makes cannot tell whether the file is there
  kOneShortRead,      // one read comes back without its bytes, as a network file system may answer
  kOneCipherFailure,  // the cipher cannot get a context once, as when memory runs out
};

inline constexpr Fault kDiskFaults[] = {Fault::kDiskFull,     Fault::kIOError,         Fault::kOneIOError,
                                        Fault::kReadErrors,   Fault::kOneReadError,    Fault::kOneStatError,
                                        Fault::kOneShortRead, Fault::kOneCipherFailure};

inline bool StrikesReads(Fault fault) {
  return fault == Fault::kReadErrors || fault == Fault::kOneReadError || fault == Fault::kOneShortRead;
}
inline bool StrikesStats(Fault fault) { return fault == Fault::kOneStatError; }
inline bool StrikesCiphers(Fault fault) { return fault == Fault::kOneCipherFailure; }

// While it lives, SQLite's file operations are counted, and the fault strikes at the one with the number
// `at`, counted from 0: at a read for the read errors and the short read, at a look for the stat error, at an
// allocation of a cipher context for its failure, else at a write, sync, truncation or deletion. One at a
// time.
class FaultInjector {
 public:
  explicit FaultInjector(Fault fault = Fault::kNone, int64_t at = 0);
  FaultInjector(const FaultInjector&) = delete;
  FaultInjector& operator=(const FaultInjector&) = delete;
  ~FaultInjector();

  // Before the files in question are opened.
  static void Install();

  // Since the last one was made.
  static int64_t Reads();
  static int64_t Changes();
  static int64_t Stats();
  static int64_t Ciphers();
  // Those of the kind that `fault` strikes.
  static int64_t Points(Fault fault);
  // The points of those that were the module's own renames and unlinks.
  static std::vector<int64_t> NameChanges();
  // The points of the looks at paths that hold `part`.
  static std::vector<int64_t> StatsOf(std::string_view part);
};

// Runs `work` in a child process that is killed, or whose power is cut, at its file operation `at`, and waits
// for that. No other thread may be running. False when the child ended in another way than by that end or by
// finishing, or when it failed a check.
bool RunAndEnd(Fault end, int64_t at, const std::function<void()>& work);
inline bool RunAndKill(int64_t at, const std::function<void()>& work) {
  return RunAndEnd(Fault::kKill, at, work);
}

// The module's own renames and unlinks, past SQLite, are points too. Gives the errno with which one fails.
int OnFileNameChange();

// Runs every trial of a test, also after one has failed: the first failure is reported whole, the later ones
// by their point in one line at the end. With QDATA_TRIAL set, only the trials whose point is that text run,
// and a test that has no such trial fails: the numbers of the points move with the code.
class TrialRunner {
 public:
  TrialRunner() = default;
  TrialRunner(const TrialRunner&) = delete;
  TrialRunner& operator=(const TrialRunner&) = delete;
  ~TrialRunner();

  void Run(const std::string& point, const std::function<void()>& trial);

 private:
  int run_ = 0;
  std::vector<std::string> failed_;
};

// How many trials of a kind to make: the environment variable `name`, else `byDefault`.
int Trials(const char* name, int byDefault);

}  // namespace qoro_data::test
