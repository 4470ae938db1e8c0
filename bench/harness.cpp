#include "harness.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/files.h"
#include "platform/log.h"

namespace qoro_data::bench {
namespace {

std::vector<std::string>& Notes() {
  static std::vector<std::string> notes;
  return notes;
}

std::chrono::duration<double> TimeOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::steady_clock::now() - start;
}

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
      std::printf("%-44s %11.2f %11.2f %7.2f %7.2f%s\n", run.run_name.function_name.c_str(), ours * 1e3,
                  floor * 1e3, ours / floor, target, ours / floor > target ? "  missed" : "");
      std::fflush(stdout);
    }
  }

  void Finalize() override {
    for (const std::string& note : Notes()) std::puts(note.c_str());
  }
};

}  // namespace

Round::Round() {
  std::string pattern = std::filesystem::temp_directory_path() / "qdata-bench-XXXXXX";
  Require(mkdtemp(pattern.data()), "a temporary folder");
  folder_ = pattern + "/";
  Dvn::SetKeyFolder(Path("keys"));
}

Round::~Round() { dvn_fs_rmdirs(folder_); }

void Round::Ours(const std::function<void()>& work) { ReportOurs(TimeOf(work)); }

void Round::Floor(const std::function<void()>& work) { ReportFloor(TimeOf(work)); }

Case::Case(std::string name, double target, std::function<void(Round&)> run, int rounds) {
  if (name.starts_with("large/")) rounds = 1;
  const auto measure = [=](benchmark::State& state) {
    double ours = 1e99, floor = 1e99;
    std::string note;
    while (state.KeepRunning()) {
      Round round;
      run(round);
      ours = std::min(ours, round.ours_);
      floor = std::min(floor, round.floor_);
      note = round.note_;
    }
    state.counters = {{"ours", ours}, {"floor", floor}, {"target", target}};
    if (!note.empty()) Notes().push_back(name + ": " + note);
  };
  benchmark::RegisterBenchmark(name.c_str(), measure)->Iterations(rounds);
}

void Require(bool condition, std::string_view what) {
  if (condition) return;
  std::fprintf(stderr, "failed: %.*s\n", static_cast<int>(what.size()), what.data());
  std::_Exit(EXIT_FAILURE);
}

BareDB::BareDB(const DBFile& file) {
  Require(
      sqlite3_open_v2(file.path.c_str(), &handle_, kOpenReadWrite | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK,
      file.path);
  if (file.key.IsEmpty()) return;
  sqlite3_key(handle_, file.key.c_str(), static_cast<int>(file.key.GetLength()));
  Run("PRAGMA cipher_page_size = " + Dvn::IntToString(file.cipherPageSize) + "; PRAGMA kdf_iter = 4000;");
}

BareDB::~BareDB() {
  statements_.clear();
  sqlite3_close_v2(handle_);
}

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

}  // namespace qoro_data::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // A host's usual level, with the lines thrown away.
  logging::SetMinLogLevel(logging::kWarning);
  logging::SetLogSink([](const logging::LogLine&) {});
  qoro_data::bench::RatioReporter reporter;
  return benchmark::RunSpecifiedBenchmarks(&reporter) > 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
