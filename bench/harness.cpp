/*
 * Every Case registers a closure with Google Benchmark, and main runs them through RatioReporter,
 * which prints ratios in place of the library's own times. One iteration of a case is one Round:
 * the process is pinned to a core, a temporary folder is made, the case reports tries for both
 * sides, and the folder goes again. The pairs of all rounds are pooled and the median one is
 * handed to the reporter through the counters. The same binary also serves as a Helper process,
 * which main decides before the benchmark library sees the arguments. A failed step ends the whole
 * process through Require, so no figure comes from work that failed.
 */
#include "harness.h"

#include <benchmark/benchmark.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/log.h"

namespace qoro_data::bench {
namespace {

// Below it, a wait for a core or a timer tick weighs too much.
constexpr double kShortest = 0.010;

// Helper's constructor passes this as the first argument and main compares against it, so a helper
// is started with exactly three arguments: program, option, name.
constexpr char kHelperOption[] = "--helper";

// Built on first use, because Helper::Register may run while other files' globals are being
// initialised, in an order the language leaves open.
std::map<std::string, std::function<std::string(const std::string&)>>& Helpers() {
  static std::map<std::string, std::function<std::string(const std::string&)>> helpers;
  return helpers;
}

// Runs in the helper process until its input ends, which happens when Helper's destructor closes
// the pipe. std::endl matters: without its flush the answer would stay in the buffer while Ask
// waits for it.
int ServeAsHelper(const std::string& name) {
  const auto helper = Helpers().find(name);
  Require(helper != Helpers().end(), name);
  for (std::string line; std::getline(std::cin, line);) std::cout << helper->second(line) << std::endl;
  return EXIT_SUCCESS;
}

std::vector<std::string>& Notes() {
  static std::vector<std::string> notes;
  return notes;
}

// The library's own timings cover the set-up of each round too, so they are left out and just the
// three counters set by Case are shown.
class RatioReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context& /*context*/) override {
    std::printf("%-44s %11s %11s %7s %7s\n", "case", "ours (ms)", "floor (ms)", "ratio", "target");
    return true;
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const double ours = run.counters.at("ours"), floor = run.counters.at("floor"),
                   target = run.counters.at("target");
      // The counters are in seconds: ours 0.012 and floor 0.010 print as 12.00, 10.00 and 1.20,
      // with "missed" for a target of 1.15. A ratio equal to its target is not missed. One side
      // under 10 ms is enough for the second remark.
      std::printf("%-44s %11.2f %11.2f %7.2f %7.2f%s%s\n", run.run_name.function_name.c_str(), ours * 1e3,
                  floor * 1e3, ours / floor, target, ours / floor > target ? "  missed" : "",
                  std::min(ours, floor) < kShortest ? "  (too short to trust)" : "");
      // Shows a row as soon as its case is done, even when the output goes to a pipe or a file.
      std::fflush(stdout);
    }
  }

  void Finalize() override {
    for (const std::string& note : Notes()) std::puts(note.c_str());
  }
};

// A core of a virtual machine can have slow spells of its own, seconds long, in which the same work takes up
// to two thirds longer, and a thread tends to stay on its core. Unpinned, the module's runners and the
// floor's thread sat on different cores, and a ratio swung with where each side happened to sit. So each
// round runs every thread of the process, and the helpers that it starts, on one core, and the next round
// takes the next one.
void RunOnNextCore() {
  // Read once, before the first pinning: a later reading would find just the one core that the
  // process was last moved to. If the mask cannot be read, the list stays empty and nothing is
  // pinned.
  static const std::vector<int> cores = [] {
    std::vector<int> allowed;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
      for (int core = 0; core < CPU_SETSIZE; ++core) {
        if (CPU_ISSET(core, &set)) allowed.push_back(core);
      }
    }
    return allowed;
  }();
  // Goes on from case to case, so a case need not start on the first core. With cores 0, 2 and 3
  // allowed, rounds run on 0, 2, 3, 0 and so on.
  static size_t next = 0;
  if (cores.empty()) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cores[next++ % cores.size()], &one);
  // Threads that a round starts take the mask of the thread that starts them; those that outlive a round are
  // moved here.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    // The entries are named after thread ids, and Linux sets the mask of a single thread, so each
    // one has to be moved by itself.
    sched_setaffinity(std::stoi(task.path().filename().string()), sizeof one, &one);
  }
}

}  // namespace

std::chrono::duration<double> TimeOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::steady_clock::now() - start;
}

// mkdtemp writes the chosen name over the X's in place, hence the mutable buffer. Path only joins
// strings, so folder_ needs its closing slash, and it must be set before Path gives the key
// folder.
Round::Round(int index) : index_(index) {
  std::string pattern = std::filesystem::temp_directory_path() / "qdata-bench-XXXXXX";
  Require(mkdtemp(pattern.data()), "a temporary folder");
  folder_ = pattern + "/";
  Dvn::SetKeyFolder(Path("keys"));
}

// The case's function has returned by now, so the locals that used the files are already gone.
Round::~Round() { dvn_fs_rmdirs(folder_); }

// Ours and Floor leave pairs_ alone, so calling them does not change what FloorFirst says; a case
// that uses them sees to the order itself.
void Round::Ours(const std::function<void()>& work) { ReportOurs(TimeOf(work)); }

void Round::Floor(const std::function<void()>& work) { ReportFloor(TimeOf(work)); }

void Round::Pair(const std::function<void()>& ours, const std::function<void()>& floor) {
  PairTimed([&] { return TimeOf(ours); }, [&] { return TimeOf(floor); });
}

// In round 0 the first pair runs ours first and the second the floor first; round 1 begins the
// other way round. Whatever the order, each side's time goes to its own list, so equal positions
// still form a pair.
void Round::PairTimed(const std::function<std::chrono::duration<double>()>& ours,
                      const std::function<std::chrono::duration<double>()>& floor) {
  if (FloorFirst()) {
    ReportFloor(floor());
    ReportOurs(ours());
  } else {
    ReportOurs(ours());
    ReportFloor(floor());
  }
  ++pairs_;
}

// All turns together add one entry to each side, yet pairs_ grows by the number of turns. After
// three turns in round 0 (ours, floor, ours first), the next pair starts with the floor.
void Round::Turns(int turns, const std::function<void(int)>& ours, const std::function<void(int)>& floor) {
  const auto [oursTry, floorTry] = TakeTurns(turns, FloorFirst(), ours, floor);
  pairs_ += turns;
  ReportOurs(oursTry);
  ReportFloor(floorTry);
}

std::pair<std::chrono::duration<double>, std::chrono::duration<double>> TakeTurns(
    int turns, bool floorFirst, const std::function<void(int)>& ours, const std::function<void(int)>& floor) {
  std::chrono::duration<double> oursTry{}, floorTry{};
  for (int turn = 0; turn < turns; ++turn) {
    const auto oursTurn = [&] { oursTry += TimeOf([&] { ours(turn); }); };
    const auto floorTurn = [&] { floorTry += TimeOf([&] { floor(turn); }); };
    // With floorFirst false, turn 0 starts with ours and turn 1 with the floor; with it true, the
    // reverse.
    if (floorFirst == (turn % 2 == 0)) {
      floorTurn();
      oursTurn();
    } else {
      oursTurn();
      floorTurn();
    }
  }
  return {oursTry, floorTry};
}

// The environment wins over both the argument and the default. Text that is no number reads as 0
// and is raised to 1.
Case::Case(std::string name, double target, std::function<void(Round&)> run, int rounds) {
  if (rounds == 0) rounds = name.starts_with("large/") ? 1 : 5;
  if (const char* chosen = std::getenv("QDATA_BENCH_ROUNDS")) rounds = std::max(1, std::atoi(chosen));
  // Captures by copy, since it runs from main long after this constructor has returned.
  const auto measure = [=](benchmark::State& state) {
    std::vector<std::pair<double, double>> pairs;
    std::string note;
    for (int index = 0; state.KeepRunning(); ++index) {
      // Comes before the Round and the case's set-up, so that threads started there inherit the
      // core.
      RunOnNextCore();
      Round round(index);
      run(round);
      // The two lists are matched by position, so a side with a try too many would pair unrelated
      // times; an empty list would leave no median to take.
      Require(round.ours_.size() == round.floor_.size() && !round.ours_.empty(), name + ": tries in pairs");
      for (size_t n = 0; n < round.ours_.size(); ++n) pairs.emplace_back(round.ours_[n], round.floor_[n]);
      note = round.note_;
    }
    // Five pairs with ratios 1.1, 1.3, 0.9, 1.2 and 1.0 give position 2, which is 1.1; an even
    // number gives the upper of the two middle ones. Both times shown come from that same pair, so
    // they divide to the ratio printed.
    const auto median = pairs.begin() + static_cast<std::ptrdiff_t>(pairs.size() / 2);
    std::nth_element(pairs.begin(), median, pairs.end(),
                     [](const auto& a, const auto& b) { return a.first / a.second < b.first / b.second; });
    const auto [ours, floor] = *median;
    state.counters = {{"ours", ours}, {"floor", floor}, {"target", target}};
    if (!note.empty()) Notes().push_back(name + ": " + note);
  };
  // A fixed count keeps the library from choosing the number of rounds by its own timing.
  benchmark::RegisterBenchmark(name.c_str(), measure)->Iterations(rounds);
}

Helper::Helper(const std::string& name) {
  int toHelper[2], fromHelper[2];
  Require(pipe(toHelper) == 0 && pipe(fromHelper) == 0, "pipes to a helper");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toHelper[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fromHelper[1], STDOUT_FILENO);
  // The actions run in order, so the ends are already copied to standard input and output. If the
  // helper kept its copy of the writing end of its own input, that input would never end.
  for (const int end : {toHelper[0], toHelper[1], fromHelper[0], fromHelper[1]})
    posix_spawn_file_actions_addclose(&actions, end);
  std::string self = "/proc/self/exe", option = kHelperOption, helper = name;
  char* arguments[] = {self.data(), option.data(), helper.data(), nullptr};
  const int error = posix_spawn(&process_, self.c_str(), &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's copy of the helper's writing end closed, a helper that dies shows up in Ask
  // as an end of file.
  close(toHelper[0]);
  close(fromHelper[1]);
  Require(error == 0, "starting a helper");
  input_ = fdopen(toHelper[1], "w");
  output_ = fdopen(fromHelper[0], "r");
  Require(input_ && output_, "talking to a helper");
}

// Closing the input must come before waitpid: it is what ends the helper's loop, and waiting first
// would never return.
Helper::~Helper() {
  std::fclose(input_);
  std::fclose(output_);
  waitpid(process_, nullptr, 0);
}

// One line out, one line back. A line break inside the question would bring two answers, and the
// second would be taken for the answer to the next question.
std::string Helper::Ask(const std::string& line) {
  Require(std::fprintf(input_, "%s\n", line.c_str()) > 0 && std::fflush(input_) == 0, "asking a helper");
  std::string answer;
  for (int c; (c = std::fgetc(output_)) != '\n';) {
    Require(c != EOF, "an answer of the helper");
    answer += static_cast<char>(c);
  }
  return answer;
}

// Has to happen before main looks the name up, in the helper process too; the returned value lets
// a global's initialiser do it. A second registration under a name replaces the first.
bool Helper::Register(const std::string& name, std::function<std::string(const std::string&)> answer) {
  Helpers()[name] = std::move(answer);
  return true;
}

// _Exit runs no destructors, so the round's folder stays on disk. The view need not end in a null,
// hence the explicit length.
void Require(bool condition, std::string_view what) {
  if (condition) return;
  std::fprintf(stderr, "failed: %.*s\n", static_cast<int>(what.size()), what.data());
  std::_Exit(EXIT_FAILURE);
}

// The key has to be set before anything reads the file, and the cipher settings before the first
// page is decrypted; a page size other than the file's would make that read fail. An empty key
// opens the file as plain SQLite.
BareDB::BareDB(const DBFile& file) {
  Require(
      sqlite3_open_v2(file.path.c_str(), &handle_, kOpenReadWrite | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK,
      file.path);
  if (file.key.IsEmpty()) return;
  sqlite3_key(handle_, file.key.c_str(), static_cast<int>(file.key.GetLength()));
  Run("PRAGMA cipher_page_size = " + Dvn::IntToString(file.cipherPageSize) + "; PRAGMA kdf_iter = 4000;");
}

// sqlite3_close_v2 puts off the real closing while statements remain, and the members are
// destroyed only after this body, so they are finalized first.
BareDB::~BareDB() {
  statements_.clear();
  sqlite3_close_v2(handle_);
}

// The message is put together only on failure, so a timed call does not pay for it.
void BareDB::Run(const Text& sql) {
  if (sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    Require(false, sql + ": " + sqlite3_errmsg(handle_));
  }
}

sqlite3_stmt* BareDB::Prepare(const Text& sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(handle_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    Require(false, sql + ": " + sqlite3_errmsg(handle_));
  }
  return statements_.emplace_back(statement, sqlite3_finalize).get();
}

// Text is fetched before its length, as SQLite may convert the value first; NULL gives no pointer
// and is skipped. The reset keeps the bindings, so a statement bound once can be drained again and
// again.
size_t Drain(sqlite3_stmt* statement) {
  size_t rows = 0;
  int result = SQLITE_OK;
  for (; (result = sqlite3_step(statement)) == SQLITE_ROW; ++rows) {
    for (int column = 0, count = sqlite3_column_count(statement); column < count; ++column) {
      if (sqlite3_column_type(statement, column) == SQLITE_INTEGER) {
        benchmark::DoNotOptimize(sqlite3_column_int64(statement, column));
      } else if (const unsigned char* text = sqlite3_column_text(statement, column)) {
        std::string copy(reinterpret_cast<const char*>(text), sqlite3_column_bytes(statement, column));
        benchmark::DoNotOptimize(copy);
      }
    }
  }
  if (result != SQLITE_DONE) Require(false, sqlite3_errmsg(sqlite3_db_handle(statement)));
  sqlite3_reset(statement);
  return rows;
}

// The clock starts before `start`, so posting counts as part of the work. The last call may
// outlast the work and still counts. Work that ends before a single call was made fails the case.
void TimeCallsBeside(Round& round, const std::function<void()>& start, const std::function<void()>& finished,
                     const std::function<void()>& call, std::chrono::milliseconds budget) {
  std::atomic<bool> done = false;
  const auto began = std::chrono::steady_clock::now();
  start();
  std::thread waiter([&] {
    finished();
    done = true;
  });
  std::vector<double> times;
  while (!done) times.push_back(TimeOf(call).count());
  const std::chrono::duration<double> work = std::chrono::steady_clock::now() - began;
  waiter.join();
  Require(!times.empty(), "a call beside the work");
  std::ranges::sort(times);
  // With 250 times, 0.99 gives position 247, the third longest; with 50 it gives 49, the longest.
  const auto at = [&](double share) {
    return times[std::min(times.size() - 1, static_cast<size_t>(share * static_cast<double>(times.size())))];
  };
  round.ReportOurs(std::chrono::duration<double>(at(0.99)));
  round.ReportFloor(budget);
  char note[200];
  std::snprintf(note, sizeof note,
                "%zu calls in %.0f ms of work, median %.2f ms, 99th percentile %.2f ms, longest %.2f ms",
                times.size(), work.count() * 1e3, at(0.5) * 1e3, at(0.99) * 1e3, times.back() * 1e3);
  round.Note(note);
}

}  // namespace qoro_data::bench

// The exit code tells whether a case matched the filter and ran; a missed target does not change
// it.
int main(int argc, char** argv) {
  // A host's usual level, with the lines thrown away.
  logging::SetMinLogLevel(logging::kWarning);
  logging::SetLogSink([](const logging::LogLine&) {});
  if (argc == 3 && std::string_view(argv[1]) == qoro_data::bench::kHelperOption)
    return qoro_data::bench::ServeAsHelper(argv[2]);
  benchmark::Initialize(&argc, argv);
  qoro_data::bench::RatioReporter reporter;
  return benchmark::RunSpecifiedBenchmarks(&reporter) > 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
