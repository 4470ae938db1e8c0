// Longer runs: QDATA_KILLS=1000 QDATA_FAULTS=200 scripts/test -L system

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "qdata/meeting/meeting_data.h"
#include "qdata/meeting/questions.h"
#include "system/all_stores.h"
#include "system/faults.h"

namespace qoro_data::test {
namespace {

namespace fs = std::filesystem;

// A file that its store finds damaged and repairs, by the store's name and the file's place among its files.
struct Repair {
  const char* name;
  const char* store;
  size_t file;
};

// GoogleTest prints a parameter through this operator, so a failure shows the repair's name
// instead of the struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const Repair& repair) { return out << repair.name; }

// A repair that a kill, a power cut or a failing disk interrupts costs nothing that the whole repair keeps,
// and sets nothing aside that it would not.
class InterruptedRepairsTest : public AllStoresTest, public ::testing::WithParamInterface<Repair> {
 protected:
  static constexpr int kTexts = 5;

  static Text Id(int number) { return "id" + Dvn::IntToString(number); }
  static Text TextOf(int number) { return "text " + Id(number); }

  // What every store holds, and which files are set aside.
  struct Outcome {
    // Keyed by store name; the element at index n is what the store returned for Id(n). An empty
    // optional records a text that was not found, so losses are compared as well as contents.
    std::map<std::string, std::vector<std::optional<Text>>> texts;
    std::set<std::string> setAside;
  };

  // Writes known texts, damages one file while everything is stopped, keeps a copy of that state,
  // and then lets one undisturbed repair set the yardstick: its counts of changes and reads, and
  // its outcome.
  void SetUp() override {
    logging::SetMinLogLevel(logging::kError);
    stores.push_back(QuestionsProbe());
    StartAll();
    for (const StoreProbe& store : stores) {
      for (int number = 0; number < kTexts; ++number) store.write(Id(number), TextOf(number));
    }
    Stop();
    const DBFile& damaged = Store(GetParam().store).files.at(GetParam().file);
    std::string bytes = ReadFile(damaged.path);
    // An empty file would leave nothing to overwrite. The fatal failure here also keeps GoogleTest
    // from running the test body.
    ASSERT_FALSE(bytes.empty()) << damaged.path;
    // The fixed seed gives the same damage on each run. The length stays as it was; only the
    // content changes.
    std::mt19937 random(20'241'229);
    for (char& byte : bytes) byte = static_cast<char>(random());
    WriteFile(damaged.path, bytes);
    // Copied before the first start that could repair the file, since that start changes the data
    // directory.
    fs::copy(DataDir().str(), folder.Path("damaged").str(), fs::copy_options::recursive);

    const FaultInjector counter;
    Run();
    // Both counts are taken before NextStart, because the counter is still in scope while that
    // does more file work.
    changes_ = counter.Changes();
    reads_ = counter.Reads();
    whole_ = NextStart();
  }

  // One meeting's questions, in a file of its own that the host removes when it cannot be read.
  StoreProbe QuestionsProbe() {
    // None while the module has not started.
    const auto questions = [this]() -> IQoroPerMeetingData* {
      IQoroMeetingData* meetings = client().GetMeetingData();
      return meetings ? meetings->GetPerMeetingData() : nullptr;
    };
    // The lambdas hold the accessor, not its result, so each call asks the client again and no
    // pointer is kept across a Stop and StartAll. The accessor captures this, so the probe must
    // not outlive the fixture.
    return {.name = "questions",
            .writesAtOnce = true,
            .open =
                [questions] {
                  if (!questions() || questions()->OpenMeeting("weekly")) return;
                  questions()->Close(/*removeFile=*/true);
                  questions()->OpenMeeting("weekly");
                },
            .write =
                [questions](const Text& id, const Text& text) {
                  return questions() && questions()->AddMessage("me", {.id = id, .body = text});
                },
            .read = [questions](const Text& id) -> std::optional<Text> {
              std::vector<QAMessageItem_s> messages;
              if (questions()) questions()->LoadMessages("me", &messages);
              for (const QAMessageItem_s& message : messages) {
                if (message.id == id) return message.body;
              }
              return std::nullopt;
            },
            .files = {KeyedFile("weekly.db")}};
  }

  void RestoreDamagedFiles() {
    // Without the removal, files set aside in an earlier trial would survive the copy and be
    // counted in the next one.
    fs::remove_all(DataDir().str());
    fs::copy(folder.Path("damaged").str(), DataDir().str(), fs::copy_options::recursive);
  }
  // A start that finds the damage and repairs it.
  void Run() {
    StartAll();
    HeartBeatAll();
    Stop();
  }
  // The first Run gives an interrupted repair one undisturbed start to finish in; the texts are
  // read in the start after it. The directory is scanned only once all is stopped.
  Outcome NextStart() {
    Run();
    Outcome outcome;
    StartAll();
    for (const StoreProbe& store : stores) {
      for (int number = 0; number < kTexts; ++number)
        outcome.texts[store.name].push_back(store.read(Id(number)));
    }
    Stop();
    for (const auto& entry : fs::recursive_directory_iterator(DataDir().str())) {
      // Only the file name is kept, so equal names in different directories count once.
      const std::string name = entry.path().filename().string();
      if (name.ends_with(".decfail") || name.ends_with(".malformed")) outcome.setAside.insert(name);
    }
    return outcome;
  }
  // The yardstick is the whole repair, not the texts first written: what that repair loses may be
  // lost here too, but nothing more.
  void ExpectAsAfterAWholeRepair() {
    const Outcome outcome = NextStart();
    EXPECT_EQ(outcome.texts, whole_.texts);
    EXPECT_EQ(outcome.setAside, whole_.setAside);
  }
  // Splits the points into equal stretches and draws one point from each, always below points.
  // With 10 points and 3 trials, trial 1 gives (10 + 0..9) / 3, so 3 to 6. With as many trials as
  // points the random part divides away and trial n gives point n. Both counts must be above zero.
  int64_t Point(int trial, int trials, int64_t points) {
    return (trial * points + random_() % points) / trials;
  }

  int64_t changes_ = 0;
  int64_t reads_ = 0;
  Outcome whole_;
  std::mt19937 random_{20'241'230};
};

TEST_P(InterruptedRepairsTest, GoesOnAfterAKillOrAPowerCut) {
  // Past one trial a point, each point once.
  const int trials = static_cast<int>(std::min<int64_t>(Trials("QDATA_KILLS", 3), changes_));
  for (const Fault end : {Fault::kKill, Fault::kPowerCut}) {
    TrialRunner runner;
    for (int trial = 0; trial < trials; ++trial) {
      const int64_t at = Point(trial, trials, changes_);
      runner.Run((end == Fault::kKill ? "killed at " : "power cut at ") + std::to_string(at) + " of " +
                     std::to_string(changes_),
                 [&] {
                   RestoreDamagedFiles();
                   // A failed assertion leaves only this lambda, so the comparison is skipped but
                   // later trials still run.
                   ASSERT_TRUE(RunAndEnd(end, at, [this] { Run(); }));
                   ExpectAsAfterAWholeRepair();
                 });
    }
  }
}

TEST_P(InterruptedRepairsTest, GoesOnWhenTheDiskWorksAgain) {
  const int trials = Trials("QDATA_FAULTS", 1);
  TrialRunner runner;
  for (const Fault fault : kDiskFaults) {
    for (int trial = 0; trial < trials; ++trial) {
      // A fault that strikes reads is placed among the counted reads, any other among the changes,
      // so the point lies within the range counted for its kind.
      const int64_t at = Point(trial, trials, StrikesReads(fault) ? reads_ : changes_);
      runner.Run("fault " + std::to_string(static_cast<int>(fault)) + " at " + std::to_string(at), [&] {
        RestoreDamagedFiles();
        {
          // The injector's block ends before the comparison, so the starts in NextStart run
          // without the fault.
          const FaultInjector injector(fault, at);
          Run();
        }
        ExpectAsAfterAWholeRepair();
      });
    }
  }
}

// The number is an index into the store's files, so it depends on their order in the probe. The
// names become part of the test names and must be unique, with letters, digits and underscores
// only.
INSTANTIATE_TEST_SUITE_P(Each, InterruptedRepairsTest,
                         ::testing::Values(Repair{"ChatPartition", "chat", 0}, Repair{"ChatMeta", "chat", 4},
                                           Repair{"PhoneIndex", "phone", 1}, Repair{"Mail", "mail", 0},
                                           Repair{"Calendar", "calendar", 0}, Repair{"Meeting", "meeting", 0},
                                           Repair{"MeetingQuestions", "questions", 0}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qoro_data::test
