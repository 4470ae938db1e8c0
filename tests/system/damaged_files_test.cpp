// What each store does about its own damaged file is tested with the store. Here every file takes its turn.

#include <filesystem>
#include <random>

#include "system/all_stores.h"

namespace qoro_data::test {
namespace {

namespace fs = std::filesystem;

// `apply` is a plain function pointer, so an entry's lambda can capture nothing and takes its
// chance from `random`. `name` becomes part of the test's name and so must be unique and without
// spaces.
struct Damage {
  const char* name;
  // Whether a store notices it when it opens the file.
  bool plainToSee;
  void (*apply)(std::string& bytes, std::mt19937& random);
};

// Truncating 8192 bytes leaves 4196, which ends inside a page and not at its border. The flip
// changes one bit of one byte, and its modulo needs a file that is not empty.
const Damage kDamages[] = {
    {"Truncated", false, [](std::string& bytes, std::mt19937&) { bytes.resize(bytes.size() / 2 + 100); }},
    {"Garbage", true,
     [](std::string& bytes, std::mt19937& random) {
       for (char& byte : bytes) byte = static_cast<char>(random());
     }},
    {"OnePageFlipped", false,
     [](std::string& bytes, std::mt19937& random) { bytes[random() % bytes.size()] ^= 0x10; }},
};

class DamagedFilesTest : public AllStoresTest, public ::testing::WithParamInterface<Damage> {
 protected:
  static constexpr int kTexts = 8;

  static Text Id(int number) { return "id" + Dvn::IntToString(number); }
  static Text TextOf(int number) { return "text " + Id(number) + std::string(900, '.'); }

  DamagedFilesTest() {
    logging::SetMinLogLevel(logging::kError);
    StartAll();
    for (const StoreProbe& store : stores) {
      for (int number = 0; number < kTexts; ++number) store.write(Id(number), TextOf(number));
    }
    Stop();
    // Copied after Stop, so that the sound copy is not taken from files still being written.
    fs::copy(DataDir().str(), folder.Path("sound").str(), fs::copy_options::recursive);
  }

  // Call it only while the stores are stopped. All files are put back, not just this one, so
  // neither earlier damage nor the texts written after it reach the next turn.
  void RestoreAndDamage(const DBFile& file) {
    fs::remove_all(DataDir().str());
    fs::copy(folder.Path("sound").str(), DataDir().str(), fs::copy_options::recursive);
    std::string bytes = ReadFile(file.path);
    GetParam().apply(bytes, random_);
    WriteFile(file.path, bytes);
  }

  // The damaged store may have lost a text or its companions, but never gives a wrong one.
  void ReadAll(const StoreProbe& damaged) {
    for (const StoreProbe& store : stores) {
      for (int number = 0; number < kTexts; ++number) {
        const std::optional<Text> text = store.read(Id(number));
        // The damaged store is told by its address, so `damaged` must refer to an element of
        // `stores`, not to a copy. For the other stores a missing text fails the comparison below.
        if (&store == &damaged && (!text || text == TextOf(number) + kIncomplete)) continue;
        EXPECT_EQ(text, TextOf(number)) << store.name;
      }
      store.search("text");
    }
  }

 private:
  std::mt19937 random_{20'240'301};
};

TEST_P(DamagedFilesTest, CostsOnlyTheStoreThatOwnsTheFile) {
  for (const StoreProbe& damaged : stores) {
    for (const DBFile& file : damaged.files) {
      SCOPED_TRACE(file.path);
      RestoreAndDamage(file);
      StartAll();
      ReadAll(damaged);
      damaged.write(Id(kTexts), TextOf(kTexts));
      HeartBeatAll();
      Stop();

      // The second start shows that the damage stays within its store after a heart beat and a
      // restart too.
      StartAll();
      ReadAll(damaged);
      if (GetParam().plainToSee) {
        damaged.write(Id(kTexts + 1), TextOf(kTexts + 1));
        WaitForWorkers();
        EXPECT_EQ(damaged.read(Id(kTexts + 1)), TextOf(kTexts + 1)) << "the store does not work again";
      }
      Stop();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, DamagedFilesTest, ::testing::ValuesIn(kDamages),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace qoro_data::test
