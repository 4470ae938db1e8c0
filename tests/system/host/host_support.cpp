/*
 * Draws the texts and faults for the host cases, watches calls for long waits and abandoned turns,
 * and runs work on two threads. Each drawn text opens with a marker ending at its first space, so
 * MarkerOf can recover it and FilesHoldingMarkers can look for it in raw file bytes. Checks report
 * by throwing: Beside, which TakeTurns and OnAnotherThread build on, carries a throw back to the
 * calling thread, and RunCase turns a RapidCheck result into a test failure.
 */
#include "system/host/host_support.h"

#include <unistd.h>

#include <condition_variable>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>

#include "support/sandbox.h"

namespace qoro_data::test {

using namespace std::string_literals;

const std::vector<Text> kScriptWords = {
    "lunch", "Straße", "ÉCOLE", "中文字", "日本語", "한국어", "Привет", "ελληνικά",
    "مرحبا", "עברית",  "สวัสดี",  "हिन्दी",  "😀",      "𠀋",     "don't",  "user_name",
};

// The s suffix keeps all eight bytes of the last piece; a plain literal would end at its zero
// byte.
const std::vector<Text> kHostilePieces = {
    "x' or '1'='1", "\"; delete from sqlite_master; --", "%", "_d0", "../../escape", "(* NEAR/ OR \"", "%s%n",
    "cut\0tail"s,
};

Text Marker(int serial) { return "hmark" + Dvn::IntToString(serial); }

// Serial 7 with "lunch" and "%" drawn gives "hmark7 lunch %"; with no words drawn, the text is the
// marker alone.
rc::Gen<Text> GenText(int serial) {
  const Text marker = Marker(serial);
  return rc::gen::map(rc::gen::container<std::vector<Text>>(rc::gen::oneOf(
                          rc::gen::elementOf(kScriptWords), rc::gen::elementOf(kHostilePieces))),
                      [marker](const std::vector<Text>& words) {
                        Text text = marker;
                        for (const Text& word : words) text += " " + word;
                        return text;
                      });
}

// Without a space, find gives npos and substr keeps the whole text, so a bare marker comes back
// unchanged.
Text MarkerOf(const Text& text) {
  const std::string whole = text.str();
  return Text(whole.substr(0, whole.find(' ')));
}

// Everything from the first zero byte on is dropped, later words too: "hmark3 cut\0tail lunch"
// becomes "hmark3 cut".
Text AsStored(const Text& text) {
  const std::string whole = text.str();
  return Text(whole.substr(0, whole.find('\0')));
}

rc::Gen<int64_t> GenPoint() {
  // [0, 1), [1, 2), [2, 4) and on to the band that ends past kLastPoint, each as likely; the first ones
  // first, which a shrunk case moves to.
  static const std::vector<std::pair<int64_t, int64_t>> kBands = [] {
    std::vector<std::pair<int64_t, int64_t>> bands = {{0, 1}};
    // Were kLastPoint 5, the bands would be [0, 1), [1, 2), [2, 4) and [4, 8): point 0 comes up as
    // often as 4 to 7 together, and 7 can be drawn though it lies past the last point.
    for (int64_t from = 1; from <= kLastPoint; from *= 2) bands.emplace_back(from, from * 2);
    return bands;
  }();
  return rc::gen::mapcat(rc::gen::elementOf(kBands), [](const std::pair<int64_t, int64_t>& band) {
    return rc::gen::inRange<int64_t>(band.first, band.second);
  });
}

rc::Gen<DrawnFault> GenDiskFault() {
  return rc::gen::build<DrawnFault>(
      rc::gen::set(&DrawnFault::fault,
                   rc::gen::elementOf(std::vector<Fault>(std::begin(kDiskFaults), std::end(kDiskFaults)))),
      rc::gen::set(&DrawnFault::at, GenPoint()));
}

// The list is written out here, so a fault added to kDiskFaults is not drawn until it is added
// here too.
rc::Gen<DrawnFault> GenFaultInABatch() {
  return rc::gen::build<DrawnFault>(
      rc::gen::set(&DrawnFault::fault,
                   rc::gen::element(Fault::kDiskFull, Fault::kIOError, Fault::kOneIOError,
                                    Fault::kOneCipherFailure, Fault::kOneReadError, Fault::kOneStatError)),
      rc::gen::set(&DrawnFault::at, GenPoint()));
}

std::ostream& operator<<(std::ostream& out, const DrawnFault& drawn) {
  // Indexed by the enum's value: the names must keep the order of Fault, and a new fault needs its
  // name here, or the read runs past the array.
  constexpr const char* kNames[] = {"none",           "kill",           "power cut",         "disk full",
                                    "I/O errors",     "one I/O error",  "read errors",       "one read error",
                                    "one stat error", "one short read", "one cipher failure"};
  return out << kNames[static_cast<int>(drawn.fault)] << " at " << drawn.at;
}

// PrintToString adds quotes, so a stored "nothing" still differs from an absent value. The cut
// counts bytes and may split a character.
std::string Shown(const std::optional<Text>& value) {
  return value ? ::testing::PrintToString(value->str().substr(0, 60)) : "nothing";
}

std::string Quoted(const Text& text) { return ::testing::PrintToString(text.str().substr(0, 40)); }

CallWatch::Start CallWatch::Begin() const {
  return {.at = std::chrono::steady_clock::now(),
          .lines = log_.Lines(),
          .process = getpid(),
          .exceptions = std::uncaught_exceptions()};
}

void CallWatch::End(const Start& start, const std::source_location& where) const {
  // A forked child has another pid and reports nothing. When an exception thrown since Begin is
  // unwinding, a second throw from RC_FAIL could end the process; comparing with the count at the
  // start still lets a call begun during an earlier unwinding be checked.
  if (getpid() != start.process || std::uncaught_exceptions() > start.exceptions) return;
  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start.at);
  const std::string call =
      std::filesystem::path(where.file_name()).filename().string() + ":" + std::to_string(where.line());
  if (waited > kLongestHostWait)
    RC_FAIL("the call at " + call + " waited " + std::to_string(waited.count()) + " ms");
  // The lines that HandleTurn writes as it gives up.
  constexpr const char* kBesideTheHostsTransaction =
      "[HandleTurn] another thread kept its turn on the db for";
  for (const char* gaveUp : {"[HandleTurn] the db's worker waits for this thread's transaction, giving up",
                             kBesideTheHostsTransaction}) {
    // Compares pointers, not characters, which works because the list holds this very pointer.
    if (besideAHostsTransaction_ && gaveUp == kBesideTheHostsTransaction) continue;
    if (log_.CountFrom(start.lines, gaveUp) > 0)
      RC_FAIL("a call gave up waiting for its turn during the call at " + call + ": " + gaveUp);
  }
}

void OnAnotherThread(const std::function<void()>& work) {
  Beside(work, [] {});
}

// An exception leaving a thread's function would terminate the process, so it is kept and rethrown
// here. The join comes before either rethrow, since destroying a joinable thread terminates as
// well. If both sides fail, the one from here wins and the other is dropped.
void Beside(const std::function<void()>& other, const std::function<void()>& here) {
  std::exception_ptr otherFailed;
  std::thread thread([&] {
    try {
      other();
    } catch (...) {
      otherFailed = std::current_exception();
    }
  });
  std::exception_ptr hereFailed;
  try {
    here();
  } catch (...) {
    hereFailed = std::current_exception();
  }
  thread.join();
  if (hereFailed) std::rethrow_exception(hereFailed);
  if (otherFailed) std::rethrow_exception(otherFailed);
}

// Order {0, 1, 1, 0} runs the first call of runs[0], both calls of runs[1], then the second of
// runs[0]. It must name each run once per call in it.
void TakeTurns(const std::array<std::vector<std::function<void()>>, 2>& runs, const std::vector<int>& order) {
  std::mutex turn;
  std::condition_variable turned;
  size_t at = 0;
  bool failed = false;
  const auto run = [&](int thread, const std::vector<std::function<void()>>& calls) {
    for (const std::function<void()>& call : calls) {
      std::unique_lock hold(turn);
      turned.wait(hold, [&] { return failed || order.at(at) == thread; });
      if (failed) return;
      try {
        // Runs with the mutex held, so the two threads' calls never overlap.
        call();
      } catch (...) {
        // Without this the other thread would wait for a turn that never comes, and the join in
        // Beside would not return.
        failed = true;
        turned.notify_all();
        throw;
      }
      ++at;
      turned.notify_all();
    }
  };
  Beside([&] { run(0, runs[0]); }, [&] { run(1, runs[1]); });
}

// Catches any CaseResult, a discard included, and lets other exceptions through.
void RunCase(const std::function<void()>& steps) {
  try {
    steps();
  } catch (const rc::detail::CaseResult& result) {
    ADD_FAILURE() << result.description;
  }
}

std::vector<std::string> FilesHoldingMarkers(const Text& folder, const std::set<Text>& markers) {
  std::vector<std::string> found;
  const OwnLooks own;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.str())) {
    if (!entry.is_regular_file()) continue;
    const std::string bytes = ReadFile(entry.path().string());
    for (const Text& marker : markers) {
      // The marker and the space after it: "hmark1" is no part of "hmark12 ...". At seven bytes or more, a
      // file's ciphertext holds it by chance about once in 2^56 places.
      if (bytes.find(marker.str() + " ") != std::string::npos) {
        found.push_back(entry.path().filename().string() + " holds " + marker.str());
      }
    }
  }
  return found;
}

}  // namespace qoro_data::test
