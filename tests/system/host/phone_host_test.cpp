// The phone store and its search index driven as a host may drive them: texts in sessions' tables with and
// without the session's record, records that go while their texts stay, and refills whenever the index asks
// and at other times, each checked against what the store holds. QDATA_HOST_CASES sets the number of cases,
// QDATA_HOST_SEED the seed; a failure prints its shrunk sequence and the "reproduce" value that runs it
// again.
#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>
#include <rapidcheck/state.h>

#include <cctype>

#include "phone/phone_fixture.h"
#include "platform/log.h"
#include "system/host/host_support.h"
#include "system/other_process.h"

namespace qoro_data::test {
namespace {

// The first two share a table, as IDs do that differ only in ASCII case.
const std::vector<Text> kPhoneSessions = {"s1", "S1", "s2", "x' or '1'='1"};
const std::vector<Text> kPhoneMessageIDs = {"p0", "p1", "it's"};
const std::vector<Text> kPhoneSettingKeys = {"k0", "'; drop table x; --"};

Text TableKey(const Text& session) {
  std::string key = session.str();
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return Text(key);
}

// A host of the phone store and its index, with what each answer promised. The host indexes what its store
// kept, and fills the index again whenever it answers that it started empty.
class PhoneHost : public PropertyHost<PhoneTest>, public ISipCallMsgSearchSink {
 public:
  // A message by its table and ID. The ID that the store gets names its table too, as a server's IDs are
  // unique, so that the index, which goes by ID alone, has one message for each.
  using MessageKey = std::pair<Text, Text>;

  PhoneHost() {
    logging::SetMinLogLevel(logging::kError);
    Stop();
    FaultInjector::Install();
    Start();
  }

  // The stores, each call of them watched.
  BoundedCall<ISipCallDataManager> Phone(
      const std::source_location& where = std::source_location::current()) {
    return Bounded(&PhoneTest::Phone(), where);
  }
  BoundedCall<IQoroPBXData> Index(const std::source_location& where = std::source_location::current()) {
    return Bounded(&PhoneTest::Index(), where);
  }

  // Within two starts after a fault.
  void OpenAll() {
    if (OpenMain() && OpenIndex()) {
      if (!striking_) struck_ = false;
      return;
    }
    // While the fault lasts, the calls after it may fail as well.
    if (striking_) return;
    if (!struck_) RC_FAIL("the store or its index did not open with no fault");
    RC_ASSERT(RestartModuleAsHost());
    RC_ASSERT(OpenMain() && OpenIndex());
    struck_ = false;
  }

  // Into the session's table, which a host may fill without recording the session. The index takes it alone,
  // or as a statement that a batched write runs.
  void AddMessage(const Text& session, const Text& id, const Text& text, bool recorded = true,
                  bool asStatement = false) {
    const auto message = Message(StoredID(session, id), session, text, ++time_);
    IPBXMessageTable* table = Phone()->GetMessageTableOfSession(session);
    qSipMessageSessionItemData row;
    row.session_id = session;
    if (!table || (recorded && !Phone()->AddMessageSession(row)) ||
        !Bounded(table)->AddMessage(message.get())) {
      if (!MayFail()) RC_FAIL("AddMessage refused " + Quoted(session) + ", " + Quoted(id));
      return;
    }
    store_.Stored(Key(session, id), Write::kSet, AsStored(text));
    markers_.insert(MarkerOf(text));
    std::vector<SQLExecParam> statements;
    const bool queued = asStatement ? Index()->MakeAddMessageSQL(*message, statements) &&
                                          Index()->ExecAddMessageSQLs(statements)
                                    : Index()->AddMessageItem(message.get());
    if (!queued) {
      if (!MayFail()) RC_FAIL("the index refused " + Quoted(id));
      return;
    }
    index_.Queued(StoredID(session, id), Write::kSetIfAbsent, AsStored(text));
  }

  void UpdateMessage(const Text& session, const Text& id, const Text& text) {
    const auto message = Message(StoredID(session, id), session, text, ++time_);
    IPBXMessageTable* table = Phone()->GetMessageTableOfSession(session);
    if (!table || !Bounded(table)->UpdateMessage(message.get())) {
      if (!MayFail()) RC_FAIL("UpdateMessage refused " + Quoted(session) + ", " + Quoted(id));
      return;
    }
    store_.Stored(Key(session, id), Write::kUpdate, AsStored(text));
    markers_.insert(MarkerOf(text));
    if (!Index()->UpdateMessage(message.get())) {
      if (!MayFail()) RC_FAIL("UpdateMessage of the index refused " + Quoted(id));
      return;
    }
    index_.Queued(StoredID(session, id), Write::kUpdate, AsStored(text));
  }

  void DeleteMessage(const Text& session, const Text& id) {
    IPBXMessageTable* table = Phone()->GetMessageTableOfSession(session);
    if (!table || !Bounded(table)->DeleteMessage(StoredID(session, id))) {
      if (!MayFail()) RC_FAIL("DeleteMessage refused " + Quoted(session) + ", " + Quoted(id));
      return;
    }
    store_.Stored(Key(session, id), Write::kErase);
    if (!Index()->DeleteMessageItem(StoredID(session, id))) {
      if (!MayFail()) RC_FAIL("DeleteMessageItem refused " + Quoted(id));
      return;
    }
    index_.Queued(StoredID(session, id), Write::kErase);
  }

  void QueryMessage(const Text& session, const Text& id) {
    IPBXMessageTable* table = Phone()->GetMessageTableOfSession(session);
    qSipMessageItemData message;
    const bool read = table && Bounded(table)->QueryMessage(StoredID(session, id), &message);
    if (!read && MayFail()) return;
    const std::optional<Text> found = read ? std::optional(message.msg_text) : std::nullopt;
    if (!store_.Settle(Key(session, id), found)) {
      RC_FAIL("QueryMessage(" + Quoted(session) + ", " + Quoted(id) + ") found " + Shown(found) +
              ", promised " + Shown(store_, Key(session, id)));
    }
  }

  // The record goes, and the session's messages stay.
  void DeleteSession(const Text& session) {
    if (!Phone()->DeleteMessageSession(session) && !MayFail()) RC_FAIL("DeleteMessageSession refused");
  }

  // What a host does when the index answers that it started empty, and may do at any time. One that the
  // index stored ends its need; one that it could not store leaves the index as it was and still asking.
  void Refill() {
    const bool posted = Index()->MigrateMsgDataForLocalSearchIndex();
    if (!posted && !MayFail()) RC_FAIL("MigrateMsgDataForLocalSearchIndex refused");
    WaitForWorkers();
    if (!posted) {
      index_.InDoubt();
      return;
    }
    const bool stored = !Index()->IsIndexDBNewlyCreated();
    if (!stored && !MayFail() && !besideAnotherProcess_)
      RC_FAIL("a refill with no fault left the index asking");
    if (!stored) {
      // A fault may have struck after the commit, and asked again.
      if (MayFail()) index_.InDoubt();
      return;
    }
    index_.Empty();
    for (const MessageKey& key : store_.Keys()) {
      // The table of the key is the lowered session: one of the sessions that share it.
      std::set<std::optional<Text>> values = store_.Possible(key);
      // A fault may keep the posted write from the disk.
      if (MayFail()) values.insert(std::nullopt);
      index_.Copy(StoredID(key.first, key.second), values);
    }
  }

  // The messages that the index holds with the marker of text number `serial`.
  void Search(int serial) {
    const Text marker = Marker(serial);
    Text requestID;
    answered_.reset();
    const bool posted = Index()->SearchMessages({.keyword = marker}, requestID, this);
    WaitForWorkers();
    if (!posted || !answered_) {
      if (!MayFail()) RC_FAIL(posted ? "SearchMessages never answered" : "SearchMessages refused");
      index_.InDoubt();
      return;
    }
    if (MayFail()) {
      index_.InDoubt();
    } else {
      index_.Committed();
    }
    std::set<Text> hits;
    for (const SipCallMsgSearchHit& hit : *answered_) hits.insert(hit.messageId);
    for (const Text& id : index_.Keys()) {
      const bool hit = hits.erase(id) > 0;
      if (!index_.SettleBy(id, hit, [&](const auto& value) { return value && MarkerOf(*value) == marker; })) {
        RC_FAIL("SearchMessages(" + marker.str() + ") " + (hit ? "found " : "missed ") + id.str() +
                ", promised " + Shown(index_, id));
      }
    }
    if (!hits.empty())
      RC_FAIL("SearchMessages(" + marker.str() + ") found " + ::testing::PrintToString(hits));
  }

  void ClearAll() {
    if (!Phone()->ClearAll()) {
      if (!MayFail()) RC_FAIL("ClearAll refused");
      // A delete that fails does not stop the others: any may have gone. The index stays as it was, or has
      // let go of its copy and asks for a refill.
      for (const MessageKey& key : store_.Keys()) store_.MayBeGone(key);
      for (const Text& key : settings_.Keys()) settings_.MayBeGone(key);
      if (Index()->IsIndexDBReady() && Index()->IsIndexDBNewlyCreated()) Refill();
      return;
    }
    // Settings go too.
    for (const MessageKey& key : store_.Keys()) store_.Stored(key, Write::kErase);
    for (const Text& key : settings_.Keys()) settings_.Stored(key, Write::kErase);
    // The index lets go of its copy, and the host fills it again. One that a fault left closed counts as new
    // once it opens.
    if (!Index()->IsIndexDBReady() && MayFail()) {
      index_.Empty();
      return;
    }
    if (!Index()->IsIndexDBNewlyCreated()) RC_FAIL("the index kept its copy at ClearAll");
    Refill();
  }

  // Another process reads the index, or holds its write lock, for a moment: a second client, or the shell.
  // The module starts again beside it, as no process forks while the module's threads run, with `text`
  // queued for the index when it is given; then a ClearAll, which waits no longer than a lock's wait. A
  // refused one leaves the store as it was, and the index as it was or asking for its refill; once the other
  // process lets go, the index opens at the next heart beat, which also stores what the lock refused, and
  // finds what the store holds after the refills that it asks for.
  void ClearAllBesideAnotherProcess(bool writeLock, const std::optional<Text>& text, const Text& id) {
    Stop();
    if (MayFail()) {
      index_.InDoubt();
    } else {
      index_.Committed();
    }
    bool cleared = false;
    besideAnotherProcess_ = true;
    {
      // A reader reads the schema, which an index has also where a fault left out one of its tables.
      OtherProcess other({PhonePath("qoro.sip.index.enc3.db"), kEnc3Key},
                         writeLock ? "begin immediate;" : "begin; select count(*) from sqlite_master;");
      if (!other.Holds()) RC_FAIL("the other process could not hold the index");
      // The waits for it take no time.
      const BusyPauses pauses(clock, other, 0);
      if (!RestartModuleAsHost() && !MayFail()) RC_FAIL("the module did not start with no fault");
      OpenStore();
      // It may open late, once the other process lets go.
      if (!Index()->Init(Keys(kSipIndexDB))) RC_FAIL("the index refused its keys");
      if (Index()->IsIndexDBReady() && Index()->IsIndexDBNewlyCreated()) Refill();
      if (text) AddMessage("s2", id, *text);
      cleared = Phone()->ClearAll();
      if (cleared) {
        for (const MessageKey& key : store_.Keys()) store_.Stored(key, Write::kErase);
        for (const Text& key : settings_.Keys()) settings_.Stored(key, Write::kErase);
      } else if (MayFail()) {
        for (const MessageKey& key : store_.Keys()) store_.MayBeGone(key);
        for (const Text& key : settings_.Keys()) settings_.MayBeGone(key);
      }
      other.LetGo();
    }
    besideAnotherProcess_ = false;
    // What the lock refused waits for it, and what came behind it waits too.
    HeartBeat(5);
    if (!Index()->IsIndexDBReady()) {
      if (!OpenIndex() && !MayFail()) RC_FAIL("the index did not open once the other process let go");
    } else if (Index()->IsIndexDBNewlyCreated()) {
      Refill();
    } else if (cleared) {
      RC_FAIL("the index kept its copy at ClearAll");
    }
    CheckContents();
  }

  void SetSetting(const Text& key, const Text& value) {
    if (!Phone()->SetKeyValue(key, value)) {
      if (!MayFail()) RC_FAIL("SetKeyValue refused " + Quoted(key));
      return;
    }
    settings_.Stored(key, value.IsEmpty() ? Write::kEmpty : Write::kSet, AsStored(value));
    if (!value.IsEmpty()) markers_.insert(MarkerOf(value));
  }

  void GetSetting(const Text& key) {
    Text value;
    const bool read = Phone()->QueryWithKey(key, value);
    if (!read && MayFail()) return;
    const std::optional<Text> found = read ? std::optional(value) : std::nullopt;
    if (!settings_.Settle(key, found)) {
      RC_FAIL("QueryWithKey(" + Quoted(key) + ") found " + Shown(found) + ", promised " +
              Shown(settings_, key));
    }
  }

  void HeartBeat(int seconds) {
    clock.Advance(std::chrono::seconds(seconds));
    Index()->HeartBeat();
  }

  void ReopenStore() {
    Phone()->Release();
    OpenStore();
    if (!MayFail() && (next_ || keyInUse != current_.second))
      RC_FAIL("the file was not carried over to the new key");
    CheckContents();
  }

  // A change of the main file's key, as a host makes it: the new key beside the current one until the store
  // says that the file has been carried over to it.
  void ChangeKey() {
    const Text serial = Dvn::IntToString(++keys_);
    next_ = {"tag" + serial, "key " + serial};
    Phone()->Release();
    OpenStore();
    if (!MayFail() && (next_ || keyInUse != current_.second))
      RC_FAIL("the file was not carried over to the new key");
    CheckContents();
  }

  void RestartModule() {
    if (!RestartModuleAsHost() && !MayFail()) RC_FAIL("the module did not start with no fault");
    if (MayFail()) {
      index_.InDoubt();
    } else {
      index_.Committed();
    }
    OpenAll();
    CheckContents();
  }

  void CheckContents() {
    for (const Text& session : kPhoneSessions) {
      for (const Text& id : kPhoneMessageIDs) QueryMessage(session, id);
    }
    for (const Text& key : kPhoneSettingKeys) GetSetting(key);
    for (int serial = 0; serial < serials; ++serial) Search(serial);
    const std::vector<std::string> inTheClear = FilesHoldingMarkers(PhoneRoot(), markers_);
    if (!inTheClear.empty()) RC_FAIL("in the clear: " + ::testing::PrintToString(inTheClear));
  }

  // The texts drawn so far.
  int serials = 0;

 private:
  static Text StoredID(const Text& session, const Text& id) { return id + "." + TableKey(session); }
  static MessageKey Key(const Text& session, const Text& id) { return {TableKey(session), id}; }

  void OpenStore() {
    if (OpenMain() || striking_) return;
    if (!struck_) RC_FAIL("Initialize failed with no fault");
    RC_ASSERT(OpenMain());
  }
  // With the keys that the host holds now.
  bool OpenMain() {
    SipDBInitInfo keys = Keys();
    const auto heard = [this](const Text& tag) {
      applied_ = tag;
      return true;
    };
    keys.enc3KeyInfo = std::make_shared<SipDBKeyInfoEx>(
        SipDBKeyInfoEx{{kJid, kSipMainDB, current_.second}, current_.first, heard, /*canApply=*/true});
    if (next_) {
      keys.enc3NextKeyInfo = std::make_shared<SipDBKeyInfoEx>(
          SipDBKeyInfoEx{{kJid, kSipMainDB, next_->second}, next_->first, heard, /*canApply=*/true});
    }
    applied_ = Text();
    const bool opened = Phone()->Initialize(keys, keyInUse);
    if (opened && next_ && applied_ == next_->first) {
      current_ = *next_;
      next_.reset();
    }
    return opened;
  }
  bool OpenIndex() {
    if (!Index()->Init(Keys(kSipIndexDB))) RC_FAIL("the index refused its keys");
    if (!Index()->IsIndexDBReady()) return false;
    if (Index()->IsIndexDBNewlyCreated()) Refill();
    return true;
  }

  void OnSearchResult(const Text& /*requestID*/, const std::vector<SipCallMsgSearchHit>& hits,
                      const SipCallMsgSearchMessages& /*messages*/) override {
    answered_ = hits;
  }

  // The tag and key that the main file has, and the one that is to replace it.
  std::pair<Text, Text> current_{"current", kEnc3Key};
  std::optional<std::pair<Text, Text>> next_;
  Text applied_;
  int keys_ = 0;
  Promises<MessageKey> store_;
  Promises<Text> index_;
  Promises<Text> settings_;
  std::set<Text> markers_;
  std::optional<std::vector<SipCallMsgSearchHit>> answered_;
  int64_t time_ = 1'000;
  // Another process may hold the index's write lock.
  bool besideAnotherProcess_ = false;
};

struct PhoneModel {
  int serial = 0;
  bool faultDrawn = false;
};

using PhoneCommand = rc::state::Command<PhoneModel, PhoneHost>;

struct AddMessage : PhoneCommand {
  Text session, id, text;
  bool recorded = *rc::gen::weightedOneOf<bool>({{3, rc::gen::just(true)}, {1, rc::gen::just(false)}});
  bool asStatement = *rc::gen::arbitrary<bool>();
  explicit AddMessage(const PhoneModel& model)
      : session(*rc::gen::elementOf(kPhoneSessions)),
        id(*rc::gen::elementOf(kPhoneMessageIDs)),
        text(*GenText(model.serial)) {}
  AddMessage(Text s, Text i, Text t, bool r = true, bool statement = false)
      : session(std::move(s)), id(std::move(i)), text(std::move(t)), recorded(r), asStatement(statement) {}
  void apply(PhoneModel& model) const override { ++model.serial; }
  void run(const PhoneModel& model, PhoneHost& host) const override {
    host.serials = model.serial + 1;
    host.AddMessage(session, id, text, recorded, asStatement);
  }
  void show(std::ostream& out) const override {
    out << "AddMessage(" << Quoted(session) << ", " << Quoted(id) << ", " << Quoted(text)
        << (recorded ? "" : ", without its session's record") << (asStatement ? ", as a statement" : "")
        << ")";
  }
};

struct DeleteSession : PhoneCommand {
  Text session = *rc::gen::elementOf(kPhoneSessions);
  explicit DeleteSession(const PhoneModel&) {}
  explicit DeleteSession(Text s) : session(std::move(s)) {}
  void run(const PhoneModel&, PhoneHost& host) const override { host.DeleteSession(session); }
  void show(std::ostream& out) const override { out << "DeleteSession(" << Quoted(session) << ")"; }
};

struct UpdateMessage : PhoneCommand {
  Text session, id, text;
  explicit UpdateMessage(const PhoneModel& model)
      : session(*rc::gen::elementOf(kPhoneSessions)),
        id(*rc::gen::elementOf(kPhoneMessageIDs)),
        text(*GenText(model.serial)) {}
  UpdateMessage(Text s, Text i, Text t) : session(std::move(s)), id(std::move(i)), text(std::move(t)) {}
  void apply(PhoneModel& model) const override { ++model.serial; }
  void run(const PhoneModel& model, PhoneHost& host) const override {
    host.serials = model.serial + 1;
    host.UpdateMessage(session, id, text);
  }
  void show(std::ostream& out) const override {
    out << "UpdateMessage(" << Quoted(session) << ", " << Quoted(id) << ", " << Quoted(text) << ")";
  }
};

struct DeleteMessage : PhoneCommand {
  Text session = *rc::gen::elementOf(kPhoneSessions);
  Text id = *rc::gen::elementOf(kPhoneMessageIDs);
  explicit DeleteMessage(const PhoneModel&) {}
  DeleteMessage(Text s, Text i) : session(std::move(s)), id(std::move(i)) {}
  void run(const PhoneModel&, PhoneHost& host) const override { host.DeleteMessage(session, id); }
  void show(std::ostream& out) const override {
    out << "DeleteMessage(" << Quoted(session) << ", " << Quoted(id) << ")";
  }
};

struct QueryMessage : PhoneCommand {
  Text session = *rc::gen::elementOf(kPhoneSessions);
  Text id = *rc::gen::elementOf(kPhoneMessageIDs);
  explicit QueryMessage(const PhoneModel&) {}
  QueryMessage(Text s, Text i) : session(std::move(s)), id(std::move(i)) {}
  void run(const PhoneModel&, PhoneHost& host) const override { host.QueryMessage(session, id); }
  void show(std::ostream& out) const override {
    out << "QueryMessage(" << Quoted(session) << ", " << Quoted(id) << ")";
  }
};

struct Search : PhoneCommand {
  int serial;
  explicit Search(const PhoneModel& model) : serial(*rc::gen::inRange(0, std::max(model.serial, 1))) {}
  explicit Search(int s) : serial(s) {}
  void run(const PhoneModel&, PhoneHost& host) const override { host.Search(serial); }
  void show(std::ostream& out) const override { out << "Search(hm" << serial << ")"; }
};

using ClearAll = CallCommand<PhoneModel, &PhoneHost::ClearAll, "ClearAll">;

using Refill = CallCommand<PhoneModel, &PhoneHost::Refill, "Refill">;

struct ClearAllBesideAnotherProcess : PhoneCommand {
  bool writeLock = *rc::gen::arbitrary<bool>();
  std::optional<Text> text;
  // One that the index may have already, with another text.
  Text id = *rc::gen::elementOf(kPhoneMessageIDs);
  explicit ClearAllBesideAnotherProcess(const PhoneModel& model)
      : text(*rc::gen::arbitrary<bool>() ? std::optional(*GenText(model.serial)) : std::nullopt) {}
  ClearAllBesideAnotherProcess(bool lock, std::optional<Text> queued, Text i)
      : writeLock(lock), text(std::move(queued)), id(std::move(i)) {}
  void apply(PhoneModel& model) const override { ++model.serial; }
  void run(const PhoneModel& model, PhoneHost& host) const override {
    host.serials = std::max(host.serials, model.serial + 1);
    host.ClearAllBesideAnotherProcess(writeLock, text, id);
  }
  void show(std::ostream& out) const override {
    out << "ClearAll beside another process that "
        << (writeLock ? "holds the index's write lock" : "reads the index");
    if (text) out << ", with " << Quoted(id) << ", " << Quoted(*text) << " queued";
  }
};

struct SetSetting : PhoneCommand {
  Text key, value;
  explicit SetSetting(const PhoneModel& model)
      : key(*rc::gen::elementOf(kPhoneSettingKeys)),
        value(*rc::gen::weightedOneOf<Text>({{3, GenText(model.serial)}, {1, rc::gen::just(Text())}})) {}
  SetSetting(Text k, Text v) : key(std::move(k)), value(std::move(v)) {}
  void apply(PhoneModel& model) const override { ++model.serial; }
  void run(const PhoneModel& model, PhoneHost& host) const override {
    host.serials = model.serial + 1;
    host.SetSetting(key, value);
  }
  void show(std::ostream& out) const override {
    out << "SetSetting(" << Quoted(key) << ", " << Quoted(value) << ")";
  }
};

struct GetSetting : PhoneCommand {
  Text key = *rc::gen::elementOf(kPhoneSettingKeys);
  explicit GetSetting(const PhoneModel&) {}
  explicit GetSetting(Text k) : key(std::move(k)) {}
  void run(const PhoneModel&, PhoneHost& host) const override { host.GetSetting(key); }
  void show(std::ostream& out) const override { out << "GetSetting(" << Quoted(key) << ")"; }
};

using HeartBeat = HeartBeatCommand<PhoneModel, &PhoneHost::HeartBeat, 1, 5, 16>;

using ReopenStore = CallCommand<PhoneModel, &PhoneHost::ReopenStore, "ReopenStore">;

using ChangeKey = CallCommand<PhoneModel, &PhoneHost::ChangeKey, "ChangeKey">;

using RestartModule = CallCommand<PhoneModel, &PhoneHost::RestartModule, "RestartModule">;

using Strikable =
    CommandList<AddMessage, UpdateMessage, DeleteMessage, DeleteSession, QueryMessage, Search, ClearAll,
                Refill, SetSetting, GetSetting, HeartBeat, ReopenStore, ChangeKey, RestartModule>;

using Struck = StruckCommand<PhoneModel, PhoneHost, Strikable>;

// Those that hear no posted answer, which comes on the thread that asked.
using OnAnyThread = Strikable::Without<Search, ClearAll, Refill, ReopenStore, ChangeKey, RestartModule>;

using OnAnotherThread = OnAnotherThreadCommand<PhoneModel, PhoneHost, OnAnyThread>;

using PhoneCommands = Strikable::With<Struck, OnAnotherThread, ClearAllBesideAnotherProcess>;

RC_GTEST_FIXTURE_PROP(PhoneHost, KeepsWhatItsAnswersPromised, ()) {
  OpenAll();
  rc::state::check(PhoneModel{}, *this, PhoneCommands::Generator());
  RestartModule();
}

// The sequences that the property found, shrunk, run again as they were.
using PhoneRegression = Regression<PhoneCommand>;
using PhoneHostRegression = HostRegression<PhoneHost, PhoneModel>;

TEST_P(PhoneHostRegression, KeepsWhatItsAnswersPromised) {
  serials = 8;
  RunRow([&] { OpenAll(); }, [&] { RestartModule(); });
}

INSTANTIATE_TEST_SUITE_P(
    Found, PhoneHostRegression,
    ::testing::Values(
        PhoneRegression{"WriteSearchRestart",
                        {Do<AddMessage>("s1", "p0", "hmark0 lunch"), Do<QueryMessage>("S1", "p0"),
                         Do<Search>(0), Do<ClearAll>(), Do<RestartModule>()}},
        // What is queued for the index stays queued through a ClearAll that the other process's
        // write lock refuses.
        PhoneRegression{"AQueuedTextThroughAClearAllBesideAWriteLock",
                        {Do<ClearAllBesideAnotherProcess>(true, Text("hmark0"), "q0")}},
        // Seed 8019432123041357868, 300 cases: falsifiable after 82. A
        // ClearAll refused under a fault may have let go of the index.
        PhoneRegression{"AClearAllUnderAShortReadThenAChangeOfKey",
                        {Do<AddMessage>("S1", "it's", "hmark0"), Do<RestartModule>(),
                         Do<Struck>(Do<ClearAll>(), DrawnFault{Fault::kOneShortRead, 3}), Do<ChangeKey>()}},
        // Seed 3979596736531559276, 300 cases: falsifiable after 169. The
        // index that a fault at the start left closed counts as new once it
        // opens.
        PhoneRegression{"AClearAllBesideAnIndexThatAFaultLeftClosed",
                        {Do<Struck>(Do<RestartModule>(), DrawnFault{Fault::kReadErrors, 0}),
                         Do<ReopenStore>(), Do<ClearAll>()}},
        // Seed 8365351716993739158, 40 cases: falsifiable after 27. The index
        // asks for its refill while another process keeps it from letting go of
        // its rows, and the refill replaces them.
        PhoneRegression{"ASecondRefillBesideAStaleIndexRow",
                        {Do<ClearAllBesideAnotherProcess>(false, Text("hmark0"), "p1"),
                         Do<ClearAllBesideAnotherProcess>(true, Text("hmark14"), "p1")}},
        // Seed 3843919711171903082, 100 cases: falsifiable after 46. A ClearAll that a
        // cipher failure cut short left the index without its cache table, to be made anew.
        // A refill reads the tables of sessions that were never recorded or whose record went, and the
        // index asks for none once one is stored.
        PhoneRegression{"ARefillOfSessionsWithoutTheirRecord",
                        {Do<AddMessage>("s2", "p0", "hmark0", false), Do<AddMessage>("s1", "p1", "hmark1"),
                         Do<DeleteSession>("s1"), Do<Refill>(), Do<Search>(0), Do<Search>(1), Do<Refill>()}},
        // Seed 6183619397643037902, 10 cases: falsifiable after 5. A refill that a fault kept from the disk,
        // posted where the index asked for none, left the index as it was and said that it was stored.
        PhoneRegression{"ARefillThatAFaultKeptFromTheDiskAsksAgain",
                        {Do<OnAnotherThread>(Do<AddMessage>("s2", "p1", "hmark0")),
                         Do<OnAnotherThread>(Do<AddMessage>("s2", "p1", "hmark1")),
                         Do<Struck>(Do<Refill>(), DrawnFault{Fault::kOneCipherFailure, 6}), Do<Search>(0)}},
        PhoneRegression{"AReaderBesideAnIndexThatAClearAllLeftWithoutItsCache",
                        {Do<Struck>(Do<ClearAll>(), DrawnFault{Fault::kOneCipherFailure, 13}),
                         Do<ClearAllBesideAnotherProcess>(false, std::nullopt, "p1")}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qoro_data::test
