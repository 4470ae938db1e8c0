// A host on each road to the encrypted chat files, that writes at each point of it and takes the steps in the
// orders that the header allows. QDATA_ROAD_POINTS=n makes n of each road's cases, spread over them, and
// QDATA_FAULTS=n strikes n points of each step with a single failed look or read.

#include <algorithm>
#include <filesystem>

#include "support/file_checks.h"
#include "system/all_stores.h"
#include "system/faults.h"

namespace qoro_data::test {
namespace {

namespace fs = std::filesystem;

// No file of a finished road may hold it in the clear.
constexpr char kText[] = "roadwords";

enum class Road { kAtOnce, kInTheBackground, kRecentPlain, kRecentOldKey };

// What the host does differently, at the step with the number `at` of a start.
enum class Twist {
  kNone,
  kRestart,         // the start ends after that step
  kFailedLooks,     // no look at a file answers during that step; a step that fails ends the start
  kFailedReads,     // no read of a file answers during that step, with the same end
  kDamage,          // the old message file is damaged after that step
  kDamageContacts,  // the old contacts file, the same
  kDamageRequests,  // the old sync-only file, the same
  kOneFailedLook,   // one look of that step, the one numbered `point`, cannot tell, and a step that fails
                    // ends the start
  kOneFailedRead,   // one read, the same
  kSkip,            // an optional step is left out at the first start: of the recent history's, or the keys'
                    // copy after an encryption in the background
};

struct Case {
  Road road;
  Twist twist;
  int at;
  int64_t point = 0;
};

std::string NameOf(const Case& c) {
  static constexpr const char* kRoads[] = {"at once", "in the background", "recent plain", "recent old key"};
  static constexpr const char* kTwists[] = {"",
                                            ", restart after step ",
                                            ", failed looks at step ",
                                            ", failed reads at step ",
                                            ", damage after step ",
                                            ", damaged contacts after step ",
                                            ", damaged requests after step ",
                                            ", one failed look at step ",
                                            ", one failed read at step ",
                                            ", no optional step "};
  return kRoads[static_cast<int>(c.road)] + std::string(kTwists[static_cast<int>(c.twist)]) +
         (c.twist == Twist::kNone ? "" : std::to_string(c.at)) +
         (c.twist == Twist::kOneFailedLook || c.twist == Twist::kOneFailedRead
              ? ", point " + std::to_string(c.point)
              : "");
}

class ChatRoadsHost : public AllStoresTest, IEncDBCallBack {
 protected:
  // Each case on an account of its own making.
  void Drive(const Case& c) {
    fs::remove_all((DataDir() + kJid).str());
    params = initial_;
    written_.clear();
    movedOn_ = oldMessagesLost_ = oldContactsLost_ = oldRequestsLost_ = false;
    case_ = c;
    start_ = -1;
    LayOut();
    for (start_ = 0; start_ < 3; ++start_) {
      if (Start()) break;
    }
    // The store opens within two starts after the one that the twist struck, and keeps what it accepted.
    EXPECT_LT(start_, 3) << "the store did not open";
    // A host that takes the optional steps only from its second start on.
    if (case_.twist == Twist::kSkip) {
      ++start_;
      Start();
    }
    StartModule();
    ASSERT_TRUE(chat().Init(params));
    HeartBeat();
    for (const Written& written : written_) ExpectReadBack(written);
    Stop();
    ExpectNothingInTheClear();
  }

 private:
  struct Written {
    std::string tag;
    bool contact;
    bool request;
    bool message;
    bool key;
    // One item on each of the two lists.
    bool recent;
    bool starred;
    // Each went into an old file that was damaged after it. The keys and the lists live in the message file.
    bool messageLost = false;
    bool contactLost = false;
    bool requestLost = false;
  };

  IMTableMgrInitParam OldParams() const {
    const bool keyed = case_.road == Road::kRecentOldKey;
    return {.secondaryId = kJid, .idKind = 1, .encrypted = keyed, .key = keyed ? SecretText("old key") : ""};
  }
  Text OldFile(const char* infix) const {
    const bool keyed = case_.road == Road::kRecentOldKey;
    return DataDir() + kJid + "/" + kJid + infix + (keyed ? ".enc.db" : ".db");
  }

  void LayOut() {
    StartModule();
    ASSERT_TRUE(chat().Init(OldParams()));
    Write("laid out");
    Stop();
    if (case_.road == Road::kInTheBackground) {
      fs::resize_file((DataDir() + kJid + "/" + kJid + ".sync.db").str(), 100 << 20);
    }
    params.oldKey = OldParams().key;
    params.keyMode = 1;
    params.enablePartitionDB = 0;
  }

  // False when the host went on with the old files.
  bool Start() {
    step_ = 0;
    StartModule();
    restart_ = false;
    bool opened = false;
    if (RunRoad()) {
      opened = chat().Init(params);
      if (opened) {
        movedOn_ = true;
        oldMessagesLost_ = oldContactsLost_ = oldRequestsLost_ = false;
        Write("opened");
      }
    }
    // A start that ends after a step has no more of it.
    if (!opened && !restart_) GoOnWithTheOldFiles();
    Stop();
    return opened;
  }
  void GoOnWithTheOldFiles() {
    if (chat().Init(OldParams())) Write("old files");
  }

  // False where the host stops the road for this start.
  bool RunRoad() {
    IMTableMgrInitParam checked = params;
    if (case_.road == Road::kAtOnce || case_.road == Road::kInTheBackground) {
      if (!Step([&] { return chat().NeedToEncryptDB(checked); })) {
        // A host that goes on with the plain store once more, also after it noted the end.
        if (Ended() && start_ > 0) GoOnWithTheOldFiles();
        chat().Uninit();
        return Ended();
      }
      chat().Init(OldParams());
      Write("plain store open");
      uint32_t inPlace = 0;
      encrypted_ = 0;
      if (!Step([&] { return chat().GenDBEncCtx(checked, this, &inPlace, nullptr); })) return false;
      if (!inPlace) {
        chat().CreateMessageTmpTable();
        Write("during the copies");
        WaitForWorkers();
        Write("after the copies");
        if (encrypted_ != 3 ||
            !Step([&] { return chat().SetDBEncState(kEncStateContactsDone | kEncStateMessagesDone); }))
          return false;
        Write("after the end");
        // The keys' copy is the host's to ask for; one that leaves it out loses none of them either.
        if (case_.twist != Twist::kSkip || start_ > 0) chat().MigrateE2EDataToEncDB(checked);
      }
      Write("before the encrypted store");
      chat().Uninit();
      return Ended();
    }
    // Until the encrypted store has opened once, the host opens the old one first.
    if (!movedOn_) GoOnWithTheOldFiles();
    const bool skips = case_.twist == Twist::kSkip && start_ == 0;
    if (!(skips && case_.at != 2) && chat().CheckLegacyDBFileSizes(checked)) {
      if (!Step([&] { return chat().GenEncContactDB(checked); })) return false;
    } else {
      Skip();
    }
    Write("after the contacts");
    if (!(skips && case_.at != 1)) {
      Step([&] { return chat().GenEncSyncOnlyDB(checked); });
    } else {
      Skip();
    }
    Write("after the requests");
    const bool migrates = chat().CheckAsynFrequentDBFileSizes(checked);
    Write("after the messages' check");
    if (migrates && !Step([&] { return chat().MigrateDataToEncDB(checked); })) return false;
    Write("before the encrypted store");
    chat().Uninit();
    params = checked;
    return Ended();
  }

  // The step with the next number, and the twist that strikes it. False when the start ends there.
  bool Step(const std::function<bool()>& step) {
    const bool struck = start_ == 0 && case_.twist != Twist::kSkip && case_.at == step_++;
    bool done = false;
    if (struck && case_.twist == Twist::kFailedLooks) {
      const FailedLooks looks(".db");
      done = step();
    } else if (struck && case_.twist == Twist::kFailedReads) {
      const FaultInjector reads(Fault::kReadErrors, 0);
      done = step();
    } else if (struck && (case_.twist == Twist::kOneFailedLook || case_.twist == Twist::kOneFailedRead)) {
      const FaultInjector one(
          case_.twist == Twist::kOneFailedLook ? Fault::kOneStatError : Fault::kOneReadError, case_.point);
      done = step();
    } else {
      done = step();
    }
    if (!struck) return done;
    if (case_.twist == Twist::kDamage && Damage(".asyn")) {
      for (Written& written : written_) written.messageLost = true;
      oldMessagesLost_ = true;
    }
    // What a copy holds stays; what is only in the damaged file goes with it.
    if (case_.twist == Twist::kDamageContacts && Damage("")) {
      for (Written& written : written_) written.contactLost = true;
      oldContactsLost_ = true;
    }
    if (case_.twist == Twist::kDamageRequests && Damage(".sync")) {
      for (Written& written : written_) written.requestLost = true;
      oldRequestsLost_ = true;
    }
    restart_ = case_.twist == Twist::kRestart;
    return done && !restart_;
  }
  bool Damage(const char* infix) const {
    const Text path = OldFile(infix);
    if (ExamineFile(path) != FileContent::kData) return false;
    WriteFile(path, std::string(ReadFile(path).size(), 'x'));
    return true;
  }
  void Skip() {
    if (case_.twist != Twist::kSkip) ++step_;
  }
  bool Ended() const { return !restart_; }

  static Text IdOf(const std::string& tag) {
    Text id(tag.c_str());
    id.Replace(" ", "_");
    return id;
  }
  void Write(const std::string& point) {
    // A point that a start passes twice writes other rows each time.
    const std::string tag =
        "s" + std::to_string(start_) + " " + point + " " + std::to_string(written_.size());
    const Text id = IdOf(tag);
    MMBuddyItem_s buddy;
    buddy.phoneNo = buddy.jid = id;
    buddy.firstName = kText;
    IMSGE2EKeyMgr* keys = chat().GetE2EKeyMgr();
    Written written{.tag = tag,
                    .contact = chat().AddOrUpdateBuddies(buddy, true),
                    .request = chat().AddSubscribeRequest({.requestid = id, .requestMsg = kText + id}) > 0,
                    .message = chat().InsertMessage(RichMessage(id, kText)),
                    .key = keys && keys->AddKey({.tid = id, .key = kText + id}),
                    .recent = chat().AddPrivateStoreItem(ListItem(kRecent, id)),
                    .starred = chat().AddPrivateStoreItem(ListItem(kStarred, id)),
                    .messageLost = oldMessagesLost_,
                    .contactLost = oldContactsLost_,
                    .requestLost = oldRequestsLost_};
    // The recent history copies the sessions that have a row.
    chat().AddSession({.sessionID = RichMessage(id, "").sessionID, .lastUpdateTime = ++sessions_});
    WaitForWorkers();
    written_.push_back(written);
  }

  void ExpectReadBack(const Written& written) {
    SCOPED_TRACE("written at " + written.tag);
    const Text id = IdOf(written.tag);
    MMBuddyItem_s buddy;
    if (written.contact && !written.contactLost) {
      EXPECT_TRUE(chat().QueryBuddyByPhoneNo(id, buddy) && buddy.firstName == kText) << "its contact";
    }
    if (written.request && !written.requestLost) {
      std::vector<SubscribeRequestItem_s*> requests;
      chat().QueryAllSubscribeRequests(requests);
      EXPECT_TRUE(std::ranges::any_of(requests, [&](auto* request) { return request->requestid == id; }))
          << "its request";
      for (SubscribeRequestItem_s* request : requests) delete request;
    }
    if (written.message && !written.messageLost) {
      MMMessageItem_s message;
      EXPECT_TRUE(chat().QueryMessage(RichMessage(id, "").sessionID, id, message, true)) << "its message";
    }
    // A write that gave false queued nothing.
    std::vector<E2EKeyItem_s> keys;
    ASSERT_TRUE(chat().GetE2EKeyMgr()->LoadAllKeys(&keys));
    const bool keyFound = std::ranges::any_of(keys, [&](const E2EKeyItem_s& key) { return key.tid == id; });
    if (!written.key || !written.messageLost) {
      EXPECT_EQ(keyFound, written.key) << "its key";
    }
    for (const auto& [list, added] : {std::pair{&kRecent, written.recent}, {&kStarred, written.starred}}) {
      std::vector<PrivateStoreItem_s> items;
      ASSERT_TRUE(chat().QueryPrivateStoreItems(*list, &items));
      const bool found = std::ranges::any_of(
          items, [&](const PrivateStoreItem_s& item) { return item.id == ListItem(*list, id).id; });
      if (!added || !written.messageLost) {
        EXPECT_EQ(found, added) << "its item of " << list->store_ns.str();
      }
    }
  }

  static PrivateStoreItem_s ListItem(const PrivateStoreItemIndex_s& list, const Text& id) {
    return {.id = list.store_ns + "-" + id,
            .root_ns = list.root_ns,
            .store_tag = list.store_tag,
            .store_ns = list.store_ns,
            .store_value = kText};
  }
  static inline const PrivateStoreItemIndex_s kRecent{
      .root_ns = "jabber:iq:private", .store_tag = "qoro:iq:recentchat", .store_ns = "recentchat"};
  static inline const PrivateStoreItemIndex_s kStarred{
      .root_ns = "jabber:iq:private", .store_tag = "qoro:iq:starsession", .store_ns = "starsession"};

  void ExpectNothingInTheClear() {
    for (const auto& entry : fs::recursive_directory_iterator((DataDir() + kJid).str())) {
      if (!entry.is_regular_file()) continue;
      EXPECT_EQ(ReadFile(entry.path().string()).find(kText), std::string::npos)
          << entry.path().filename() << " holds the host's words in the clear";
    }
  }

  void OnContactDBEncrypted(const Text& /*id*/, int result) override { encrypted_ += result; }
  void OnAsynDBEncrypted(const Text& /*id*/, int result) override { encrypted_ += result; }
  void OnSyncDBEncrypted(const Text& /*id*/, int result) override { encrypted_ += result; }

  const IMTableMgrInitParam initial_ = params;
  Case case_{};
  int start_ = 0;
  int step_ = 0;
  bool restart_ = false;
  bool movedOn_ = false;
  // Those that the host writes into the old files once their message file is damaged.
  bool oldMessagesLost_ = false;
  bool oldContactsLost_ = false;
  bool oldRequestsLost_ = false;
  int encrypted_ = 0;
  int64_t sessions_ = 0;
  std::vector<Written> written_;
};

// The steps of each road, in the host's order: the whole files have two or three, the recent history up to
// three that are struck (the optional steps count even where the host leaves them out).
constexpr int kSteps[] = {2, 3, 3, 3};

// A test of each road, so that each ends well within the bound of one test also under the sanitizers.
class ChatRoadsTest : public ChatRoadsHost, public ::testing::WithParamInterface<Road> {};

std::string RoadName(const ::testing::TestParamInfo<Road>& info) {
  static constexpr const char* kNames[] = {"AtOnce", "InTheBackground", "RecentPlain", "RecentOldKey"};
  return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(, ChatRoadsTest,
                         ::testing::Values(Road::kAtOnce, Road::kInTheBackground, Road::kRecentPlain,
                                           Road::kRecentOldKey),
                         RoadName);

TEST_P(ChatRoadsTest, EveryWriteThatAnsweredTrueReadsBackWhereverTheHostWasOnTheRoad) {
  std::vector<Case> cases;
  const Road road = GetParam();
  cases.push_back({road, Twist::kNone, -1});
  for (const Twist twist : {Twist::kRestart, Twist::kFailedLooks, Twist::kFailedReads, Twist::kDamage,
                            Twist::kDamageContacts, Twist::kDamageRequests}) {
    for (int at = 0; at < kSteps[static_cast<int>(road)]; ++at) cases.push_back({road, twist, at});
  }
  // A single failed look or read, at points spread over the first ones of each step. Each point drives a
  // whole road, so the long runs take a tenth of their count of faults here, which keeps them within the
  // hour.
  const int points = std::max(1, Trials("QDATA_FAULTS", 1) / 10);
  for (const Twist twist : {Twist::kOneFailedLook, Twist::kOneFailedRead}) {
    for (int at = 0; at < kSteps[static_cast<int>(road)]; ++at) {
      for (int point = 0; point < points; ++point) cases.push_back({road, twist, at, 1 + point * 3});
    }
  }
  if (road == Road::kRecentPlain || road == Road::kRecentOldKey) {
    // Without the contacts' step, the requests' step, or both.
    for (const int at : {1, 2, 3}) cases.push_back({road, Twist::kSkip, at});
  }
  // Without the keys' copy after the end.
  if (road == Road::kInTheBackground) cases.push_back({road, Twist::kSkip, 0});
  // All of them by default; a smaller number spreads that many over them.
  const size_t trials =
      std::min<size_t>(Trials("QDATA_ROAD_POINTS", static_cast<int>(cases.size())), cases.size());
  TrialRunner runner;
  for (size_t trial = 0; trial < trials; ++trial) {
    const Case& c = cases[trial * cases.size() / trials];
    runner.Run(NameOf(c), [&] { Drive(c); });
  }
}

}  // namespace
}  // namespace qoro_data::test
