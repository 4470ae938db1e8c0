// The module's properties, its accounts, the user's policies and the sign-in steps driven as a host may
// drive them, with a protector that works, is missing, refuses, waits for another thread or signs out from
// inside its own call, and beside another thread's transaction of the application database. QDATA_HOST_CASES
// sets the number of cases, QDATA_HOST_SEED the seed; a failure prints its shrunk sequence and the
// "reproduce" value that runs it again.
//
// What it draws of the calls that write, remove or move, as a host calls them (the module's headers have no
// search); the writes of properties, accounts, the active account and policies also beside another process
// that reads the application database or holds its write lock, and in a child that is killed or loses its
// power among them:
// - the client: Init as owner and Uninit, as starts and stops; MigrateForMeetingTrustCertData with each
//   kind of protector, before and after sign-in and from inside the protector's own call; BeginTransaction
//   and CommitTransaction on another thread beside this one's writes;
// - properties: SetKeyValue (plain and protected, empty too, on two threads at once), DeleteKeyValue (true
//   for a missing key too), SetInt64Value at the edges of its numbers, SetIntValue and SetBoolValue of the
//   settings that stand for policies, SetTempKeyValue, DeleteRawKey of every key and of each row of the
//   protected one (its plain row until sign-in, its protected one), DeleteSection of every section, the
//   application's own among them (the policies in effect then stay until their settings are written or the
//   module starts again, a mask written meanwhile records as the user's choice the bits that differ from
//   what its store heard last, and the module's own records stay, so that the accounts of mode 1 read back
//   after a start), and AddEncryptedKey for each run; a delete that answered false, and a write of the
//   device-management store's, under a fault may have been stored;
// - accounts: SaveAccount and SaveAccountLogin (made active or not, the protector signing out within them),
//   SaveLastAccount, SetAccountAsActive, RemoveAccount, RemoveAllAccounts and ClearActiveAccountCache;
// - the device-management store: SetDevToken, SetDomain, SetEnrollToken (empty ones too), SetEnrollFlag
//   (under a fault too), GetEnrollFlag (with and without a protector that works), UpdatePolicy of
//   registered names and others with values of their types and others, SetTag and SaveAndSync; the lists in
//   memory, the token in effect and the lists that each sign-in loads are checked both ways;
// - the policy store of the user's settings: UpdatePolicyValue and UnpackFromString;
// - two host threads at once, each with a drawn sequence of its own data objects' calls: both set, read and
//   delete properties of shared keys and write settings of policies of their own (bits of two masks among
//   them), and the second also saves, removes, reads and makes active accounts and updates its policies;
//   a fault may strike from one of either thread's calls on, and another process may read the application
//   database or hold its write lock beside them; some order of the two threads' calls, each in its own,
//   explains every answer;
// - the certificates: AddCertItem and the client's AddCertItems (empty lists, incomplete records and fields
//   empty up to a zero byte among them), ReplaceFingerprint of stored, missing and empty fingerprints;
// - the client actions: AddAction (types past the signed numbers, times at the edges), DeleteAction and
//   DeleteAllActions with IDs stored, missing, 0 and none; the action log's AddLog, ClearLoadedLogs and
//   ClearAllLogs;
// - the codec strategies: CreateStrategy, UpdateStrategy of stored and missing ids;
// - the key versions: each write with owners whose fields are stored, missing, empty or empty up to a zero
//   byte (a mail account of "not_mail" too) and versions empty or hostile, and DeleteAllKeyVersions;
// - the address book: SetVerifiedDeviceID, SetVerifiedNumberAndDevice, SetVerifiedNumber (empty ones too),
//   SetMyJid, AddNumbersToCheck (empty and repeated numbers among them), TakeNumbersToCheck of batches of
//   0 up to more than are waiting, OnNumbersChecked with users of the last batch and the codes that answer,
//   end the verification or leave the batch unanswered, ClearPendingNumbers, and each of its reads; its
//   lists in memory are checked as well as its stored users and settings, after starts too;
// - the favourites of the active user, after a sign-in or without one: AddOrUpdateFavBuddy and
//   SetFavBuddyState (IDs and addresses empty up to a zero byte among them), RemoveFavBuddy,
//   ClearFavBuddies and ReplaceAllFavBuddies of the stored hash and others, checked through their stored
//   reads and the hash;
//   each of these beside faults and another process as the others, and every read of them checked both
//   ways at each check of the contents, after restarts and children cut among their writes too.
// What it leaves out, and why:
// - SetLoadListener of the device-management store hears only at sign-in and stores nothing; its lists
//   of other policies than these three: the store handles every policy alike;
// - MoveUserFolder moves the chat store's folder, and ReplaceBuddyJid always answers false: the chat
//   property and the client's own tests try the chat files; SetIntOption only chooses how the address book
//   inserts, and a batch here is far below the rows of one statement;
// - the favourites' list in memory (GetFavBuddyAt, GetFavBuddyCount) follows the login notices, which the
//   favourites' own tests try; its calls are made only while the model knows the active user or that there
//   is none, and a replace's contacts have IDs without zero bytes; the address book's numbers hold none;
// - the small stores' writes inside a child that is cut, and on the two threads at once.
#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>
#include <rapidcheck/state.h>

#include <array>
#include <chrono>
#include <future>
#include <limits>
#include <map>
#include <set>
#include <thread>
#include <tuple>

#include "platform/log.h"
#include "platform/policy.h"
#include "qdata/account/account_manager.h"
#include "qdata/account/cloud_policies.h"
#include "qdata/module/address_book.h"
#include "qdata/module/app_properties.h"
#include "qdata/module/cert_store.h"
#include "qdata/module/client_actions.h"
#include "qdata/module/client_data.h"
#include "qdata/module/codec_strategy.h"
#include "qdata/module/favorites.h"
#include "qdata/module/key_versions.h"
#include "storage/protector.h"
#include "support/module_fixture.h"
#include "support/test_protector.h"
#include "system/host/host_support.h"
#include "system/other_process.h"

namespace qoro_data::test {
namespace {

using namespace std::string_literals;

using PropertyKey = std::pair<Text, Text>;

// The first is stored through the protector, as a host asks for its secrets.
const Text kProtectedKey = "p'0";
const std::vector<PropertyKey> kPropertyKeys = {{kProtectedKey, kAppSection},
                                                {"k0", kAppSection},
                                                {"k0", "x' or '1'='1"},
                                                {"'; drop table qoro_kv; --", "s"}};
const std::vector<Text> kUsers = {"u0", "u'1", "u2"};
// What another thread of the host writes inside its own transaction; no other command writes it.
const PropertyKey kTransactionKey = {"h'0", kAppSection};

// Policies of each kind that the user's settings stand for: a text, a number, a flag under a key of its
// own, as a number or as a text, one bit of a mask, and one bit of the field masks.
constexpr qpref::qPolicyId kTextPolicy = 12;
constexpr qpref::qPolicyId kNumberPolicy = 11;
enum class Shape { kText, kNumber, kFlag, kFlagAsNumber, kFlagAsText, kMaskBit, kFieldBit };
struct HostPolicy {
  qpref::qPolicyId id;
  Shape shape;
  // The setting, or the mask.
  const char* key;
  // Within the mask; for the field masks the bit's number, counted from 1 through all four.
  uint32_t bit = 0;
  // The policy is the negation of the setting.
  bool inverted = false;
  // A flag's built-in value, which the store need not hold.
  std::optional<bool> byDefault = {};
  // Stored through the protector, as the module's built-in protected names are.
  bool isProtected = false;
};
constexpr char kGeneralMask[] = "com.qoro.pt.settings.general";
constexpr char kFieldMasks[] = "com.qoro.pt.settings.general.field";
// Bits that a start may set by itself are left out. The default general mask has 0x10 and 0x80.
const std::vector<HostPolicy> kPolicies = {
    {kTextPolicy, Shape::kText, "text'"},
    {13, Shape::kText, "com.qoro.client.saved.meetingid", 0, false, {}, true},
    {kNumberPolicy, Shape::kNumber, "number"},
    {8, Shape::kFlag, "flag", 0, true, false},
    {9, Shape::kFlagAsNumber, "flag as number", 0, false, false},
    {10, Shape::kFlagAsText, "flag as text", 0, true, false},
    {0, Shape::kMaskBit, kGeneralMask, 0x10, true, true},
    {1, Shape::kMaskBit, kGeneralMask, 0x80, false, false},
    {15, Shape::kMaskBit, "com.qoro.pt.settings.general.ex", 0x4, false, false},
    {7, Shape::kFieldBit, kFieldMasks, 34, true, false},
};
std::vector<qpref::qPolicyId> PolicyIds() {
  std::vector<qpref::qPolicyId> ids;
  for (const HostPolicy& policy : kPolicies) ids.push_back(policy.id);
  return ids;
}
const HostPolicy& PolicyOf(qpref::qPolicyId id) { return *std::ranges::find(kPolicies, id, &HostPolicy::id); }
// The policies that the device-management service sends by name: the enrolment token, which no setting
// stands for, a number and a flag.
constexpr qpref::qPolicyId kEnrollTokenPolicy = 27;
const std::vector<std::pair<Text, qpref::qPolicyId>> kCloudNames = {
    {"EnrollToken", kEnrollTokenPolicy}, {"Number", kNumberPolicy}, {"Flag", 8}};
bool IsBit(const HostPolicy& policy) {
  return policy.shape == Shape::kMaskBit || policy.shape == Shape::kFieldBit;
}
// A bit's mask, and the bit within it.
std::pair<Text, uint32_t> MaskOf(const HostPolicy& policy) {
  if (policy.shape != Shape::kFieldBit) return {policy.key, policy.bit};
  return {policy.key + Dvn::IntToString(static_cast<int>((policy.bit - 1) / 32 + 1)),
          1u << ((policy.bit - 1) % 32)};
}
// What the promises hold for a policy: its setting as stored, or for a bit "b u", whether it is set and
// whether the user-action mask beside it has it.
Text PolicySetting(qpref::qPolicyId id) {
  const HostPolicy& policy = PolicyOf(id);
  return IsBit(policy) ? "bit " + Dvn::IntToString(static_cast<int>(id)) : Text(policy.key);
}
Text FlagText(bool flag) { return flag ? "1" : "0"; }

// The user of MakeAccount's login key.
Text UserOf(const Text& loginKey) {
  constexpr std::string_view kDomain = "@example.com";
  return loginKey.Mid(0, static_cast<uint32_t>(loginKey.GetLength() - kDomain.size()));
}

std::string Shown(const PropertyKey& key) {
  return "(" + Quoted(key.first) + ", " + Quoted(key.second) + ")";
}

// The calls that save an account.
enum class SaveCall { kSave, kLogin, kLast };

// What the host hands over as the protector. Only those "with mode 1" have it: "working" encrypts in it all
// the same when asked, "refusing mode 1" refuses it.
enum class Protector {
  kWorking,
  kNone,
  kRefusing,
  kServedElsewhere,
  kSignsOut,
  kRefusesOnce,
  kWithMode1,
  kRefusesMode1
};
constexpr const char* kProtectorNames[] = {"working",   "none",         "refusing",    "served elsewhere",
                                           "signs out", "refuses once", "with mode 1", "refusing mode 1"};
bool HasMode1(Protector kind) { return kind == Protector::kWithMode1; }

// Refuses every call, or only its first, or answers each after a call of the module's on another thread, or
// hands over to null from inside its first call. Any of them may be set to hand over to null from inside a
// later call of its own, as the hosting notes allow.
class HostProtector : public ServedElsewhere {
 public:
  explicit HostProtector(Protector kind, std::function<void()> signOut)
      : kind_(kind), signOut_(std::move(signOut)) {
    supportsMode1 = HasMode1(kind);
  }
  bool EncryptEx(const Text& value, Text& out, int mode) override {
    return Enter(mode) && ServedElsewhere::EncryptEx(value, out, mode);
  }
  bool Encrypt(const Text& value, Text& out, int mode) override {
    return Enter(mode) && ServedElsewhere::Encrypt(value, out, mode);
  }
  bool Decrypt(const Text& text, Text& out, int mode) override {
    return Enter(mode) && ServedElsewhere::Decrypt(text, out, mode);
  }
  // The module's threads may call it at once: its counts are atomic, and each hand-over happens once.
  std::atomic<bool> signedOut = false;
  std::atomic<int> refusals = 0;
  // The call, counted from 0 from now on, inside which it hands over to null; none when negative.
  std::atomic<int> signsOutAt = -1;

 private:
  bool Enter(int mode) {
    if (mode == 1 && kind_ == Protector::kRefusesMode1) return false;
    int at = signsOutAt.load();
    while (at >= 0 && !signsOutAt.compare_exchange_weak(at, at - 1)) {
    }
    if (at == 0 && !signedOut.exchange(true)) signOut_();
    if (kind_ == Protector::kRefusing) {
      ++refusals;
      return false;
    }
    if (kind_ == Protector::kRefusesOnce) {
      int none = 0;
      if (refusals.compare_exchange_strong(none, 1)) return false;
    }
    if (kind_ == Protector::kSignsOut && !signedOut.exchange(true)) signOut_();
    return true;
  }
  Protector kind_;
  std::function<void()> signOut_;
};

// Another process on the application database, a second client or the shell: from Hold until LetGo it holds
// the file's write lock, or reads it, which keeps a commit from it all the same. It is made while the module
// is stopped, as no process forks while the module's threads run, and holds only once the module has started.
class ProcessBeside {
 public:
  explicit ProcessBeside(const DBFile& file) {
    if (pipe(asked_) != 0 || pipe(answered_) != 0) ADD_FAILURE() << "no pipe";
    child_ = fork();
    if (child_ != 0) return;
    bool served = true;
    {
      const RawDB other(file);
      for (char asked = 0; served && read(asked_[0], &asked, 1) == 1 && asked != 'q';) {
        const char* sql = asked == 'w'   ? "begin immediate;"
                          : asked == 'r' ? "begin; select count(*) from sqlite_master;"
                                         : "rollback;";
        const char answer =
            sqlite3_exec(other.Handle(), sql, nullptr, nullptr, nullptr) == SQLITE_OK ? 'y' : 'n';
        served = write(answered_[1], &answer, 1) == 1;
      }
    }
    _exit(served ? 0 : 1);
  }
  ProcessBeside(const ProcessBeside&) = delete;
  ProcessBeside& operator=(const ProcessBeside&) = delete;
  ~ProcessBeside() {
    LetGo();
    if (child_ > 0) {
      Ask('q');
      int status = 0;
      EXPECT_EQ(waitpid(child_, &status, 0), child_);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (const int end : {asked_[0], asked_[1], answered_[0], answered_[1]}) close(end);
  }

  // Whether it holds the file now.
  bool Hold(bool writeLock) {
    holds_ = Ask(writeLock ? 'w' : 'r') == 'y';
    return holds_;
  }
  void LetGo() {
    if (holds_.exchange(false)) {
      EXPECT_EQ(Ask('u'), 'y');
    }
  }
  bool Holds() const { return holds_; }

 private:
  char Ask(char what) {
    char answer = 0;
    if (write(asked_[1], &what, 1) != 1 || (what != 'q' && read(answered_[0], &answer, 1) != 1))
      ADD_FAILURE() << "the other process does not answer";
    return answer;
  }
  int asked_[2] = {-1, -1};
  int answered_[2] = {-1, -1};
  pid_t child_ = 0;
  std::atomic<bool> holds_ = false;
};

// A write of the application database that a child process makes before it is cut: a property set or
// deleted, an account saved or removed, the active account set, or a policy updated.
struct AppWrite {
  enum class Kind { kSet, kDelete, kSave, kActive, kRemove, kPolicy };
  Kind kind = Kind::kSet;
  PropertyKey key;
  Text user;
  Text value;
  bool makeActive = false;
  qpref::qPolicyId id = 0;
};

// A call that one of two host threads makes while the other makes its own: a property set, read or deleted
// or a policy's setting written by either, and on the second also an account saved, removed, made active or
// read, or a policy updated. Each thread writes the settings of policies of its own, as a host's thread that
// sets one bit of a mask that the other sets too would clear the other's bit: the policy store holds what
// both wrote.
struct ThreadCall {
  enum class Kind { kSet, kGet, kDelete, kSave, kRemove, kActive, kQuery, kPolicy, kSetting };
  Kind kind = Kind::kGet;
  PropertyKey key;
  Text user;
  Text value;
  // Through the cache for a property; made active for a save.
  bool cached = false;
  bool checkDecrypt = false;
  qpref::qPolicyId id = 0;

  bool OfProperties() const { return kind == Kind::kSet || kind == Kind::kGet || kind == Kind::kDelete; }
};
// What a call answered, and what it read.
struct ThreadAnswer {
  bool answered = false;
  Text read;
  // Another process held the application database as the call began.
  bool beside = false;
};

// The device-management store's lists, the mandatory one first: each policy's value as the store holds it,
// in memory, as stored, and in effect.
using CloudList = std::map<qpref::qPolicyId, Text>;
struct CloudLists {
  std::array<CloudList, 2> memory, stored, inEffect;
  bool operator<(const CloudLists& other) const {
    return std::tie(memory, stored, inEffect) < std::tie(other.memory, other.stored, other.inEffect);
  }
};

// What the address book holds: the users' numbers as stored, in their order, and in memory; the numbers
// waiting to be checked and those handed out; its settings among the application's own, by a name of the
// model's, and the verified number and own address that it keeps in memory.
struct Book {
  std::vector<Text> stored, users, pending, handedOut;
  std::map<Text, Text> settings;
  Text number, jid;
  bool operator<(const Book& other) const {
    return std::tie(stored, users, pending, handedOut, settings, number, jid) <
           std::tie(other.stored, other.users, other.pending, other.handedOut, other.settings, other.number,
                    other.jid);
  }
};
// A favourite's stored row, but for its owner and user ID.
struct FavRow {
  Text email, firstName, lastName, picUrl;
  int32_t state = 0;
  bool operator<(const FavRow& other) const {
    return std::tie(email, firstName, lastName, picUrl, state) <
           std::tie(other.email, other.firstName, other.lastName, other.picUrl, other.state);
  }
};

// What the small stores of the application database hold: the certificates in their order, the actions and
// the codec strategies by id, each key version by its owner, the address book, and the favourites' rows
// by owner and user ID and the hash of each owner's last replace.
struct SmallState {
  std::vector<CertItem> certs;
  std::map<uint32_t, ClientActionItem> actions;
  std::map<int64_t, std::array<Text, 4>> codecs;
  std::map<std::array<Text, 3>, Text> versions;
  Book book;
  std::map<std::pair<Text, Text>, FavRow> favorites;
  std::map<Text, Text> favoriteHashes;
  bool operator<(const SmallState& other) const {
    const auto cert = [](const CertItem& item) {
      return std::tie(item.serialNumber, item.fingerprint, item.caFingerprint, item.dnsName, item.issuer,
                      item.requestingHost);
    };
    const auto action = [](const ClientActionItem& item) {
      return std::tie(item.type, item.p1, item.p2, item.p3, item.p4, item.p5, item.timeStamp);
    };
    if (certs.size() != other.certs.size()) return certs.size() < other.certs.size();
    for (size_t at = 0; at < certs.size(); ++at) {
      if (cert(certs[at]) != cert(other.certs[at])) return cert(certs[at]) < cert(other.certs[at]);
    }
    if (actions.size() != other.actions.size()) return actions.size() < other.actions.size();
    for (auto one = actions.begin(), two = other.actions.begin(); one != actions.end(); ++one, ++two) {
      if (one->first != two->first) return one->first < two->first;
      if (action(one->second) != action(two->second)) return action(one->second) < action(two->second);
    }
    return std::tie(codecs, versions, book, favorites, favoriteHashes) <
           std::tie(other.codecs, other.versions, other.book, other.favorites, other.favoriteHashes);
  }
};
// What the store needs of a certificate, as stored: up to each text's first zero byte.
bool CertComplete(const CertItem& item) {
  return !AsStored(item.fingerprint).IsEmpty() && !AsStored(item.issuer).IsEmpty() &&
         !AsStored(item.dnsName).IsEmpty();
}
// What reads back of a certificate: its stored fields, and none of the host's own.
CertItem StoredCert(const CertItem& item) {
  return {.serialNumber = AsStored(item.serialNumber),
          .issuer = AsStored(item.issuer),
          .fingerprint = AsStored(item.fingerprint),
          .caFingerprint = AsStored(item.caFingerprint),
          .requestingHost = AsStored(item.requestingHost),
          .dnsName = AsStored(item.dnsName)};
}
ClientActionItem StoredAction(const ClientActionItem& action, uint32_t id) {
  return {.type = action.type,
          .id = id,
          .p1 = AsStored(action.p1),
          .p2 = AsStored(action.p2),
          .p3 = AsStored(action.p3),
          .p4 = AsStored(action.p4),
          .p5 = AsStored(action.p5),
          .timeStamp = action.timeStamp};
}

// A host of the module, with what each answer promised.
class ModuleHost : public PropertyHost<ModuleTest> {
 public:
  ModuleHost() : PropertyHost(NotStarted()) {
    logging::SetMinLogLevel(logging::kError);
    using Storage = Dvn::PolicyDescriptor::Storage;
    using Type = Dvn::Value::Type;
    std::vector<Dvn::PolicyDescriptor> descriptors;
    for (const HostPolicy& policy : kPolicies) {
      const auto [storage, type] = [&]() -> std::pair<Storage, Type> {
        switch (policy.shape) {
          case Shape::kText:
            return {Storage::kString, Type::kString};
          case Shape::kNumber:
            return {Storage::kInteger, Type::kInteger};
          case Shape::kFlag:
            return {Storage::kBoolean, Type::kBoolean};
          case Shape::kFlagAsNumber:
            return {Storage::kInteger, Type::kBoolean};
          case Shape::kFlagAsText:
            return {Storage::kString, Type::kBoolean};
          case Shape::kMaskBit:
          case Shape::kFieldBit:
            break;
        }
        return {Storage::kMaskBit, Type::kBoolean};
      }();
      descriptors.push_back({storage, policy.id, policy.key, policy.bit, policy.inverted, type});
    }
    descriptors.push_back({Storage::kNone, kEnrollTokenPolicy, "", 0, false, Type::kString});
    Dvn::RegisterPolicies(descriptors,
                          std::map<Text, qpref::qPolicyId>(kCloudNames.begin(), kCloudNames.end()));
    FaultInjector::Install();
    if (!StartModule()) RC_FAIL("the module did not start");
    HandOver(Protector::kWorking);
    AdoptMasks();
  }
  // The protectors go before the module: it lets go of them first.
  ~ModuleHost() override { client().MigrateForMeetingTrustCertData(nullptr); }

  // The stores, each call of them watched.
  BoundedCall<IQoroAppPropData> Properties(
      const std::source_location& where = std::source_location::current()) {
    return Bounded(client().GetAppPropData(), where);
  }
  BoundedCall<IQoroAccountManager> Accounts(
      const std::source_location& where = std::source_location::current()) {
    return Bounded(client().GetAccountManager(), where);
  }

  // Init, and the protected key that this host uses, which lasts for one run. False when the application
  // database did not open.
  bool StartModule() {
    Load();
    bool isNew = false;
    const bool opened = Client()->Init(DataDir(), true, isNew);
    Properties()->AddEncryptedKey(kProtectedKey, kAppSection);
    Started();
    SmallStarted(opened);
    return opened;
  }

  // A new instance of the module: the lists of the device-management store are as stored, and none is in
  // memory or in effect; the policies in effect stand for their settings again.
  void Started() {
    EachCloudState([](CloudLists state) {
      state.memory = {};
      state.inEffect = {};
      return std::vector{state};
    });
    detached_.clear();
    heardBits_.clear();
    identified_.clear();
    unsure_.clear();
    // A mask whose row went makes a start make it as a first start does.
    for (const HostPolicy& policy : kPolicies) {
      if (IsBit(policy) && missingMasks_.contains(MaskOf(policy).first))
        policies_.Copy(PolicySetting(policy.id), {firstMasks_[policy.id]});
    }
    missingMasks_.clear();
    // Where such a mask was written again meanwhile, the start may take its bits for the user's choice.
    for (const HostPolicy& policy : kPolicies) {
      if (!IsBit(policy) || !rewrittenMasks_.contains(MaskOf(policy).first)) continue;
      std::set<std::optional<Text>> settings;
      for (const std::optional<Text>& now : policies_.Possible(PolicySetting(policy.id))) {
        if (!now) continue;
        settings.insert(now->Mid(0, 1) + " 0");
        settings.insert(now->Mid(0, 1) + " 1");
      }
      policies_.Copy(PolicySetting(policy.id), settings);
    }
    rewrittenMasks_.clear();
  }

  // `watched`: another thread of the host reads the accounts, the protected value and a plain one throughout:
  // each read gives what was stored whole, or false.
  void HandOver(Protector kind, bool watched = false) {
    const bool workedBefore = Working() && !leftPlain_;
    std::atomic<bool> handedOver = false;
    std::vector<std::pair<Text, Text>> tokensRead;
    std::vector<Text> protectedRead;
    std::optional<std::jthread> reader;
    if (watched) {
      reader.emplace([&] {
        while (!handedOver) {
          std::list<UserAccountInfo_s> accounts;
          if (Accounts()->QueryAllAccounts(accounts)) {
            for (const UserAccountInfo_s& account : accounts)
              tokensRead.emplace_back(account.qoroEmail, account.qoroRefreshToken);
          }
          Text value;
          if (Properties()->GetKeyValue(kProtectedKey, value, kAppSection, false, true))
            protectedRead.push_back(value);
          Properties()->GetKeyValue("k0", value, kAppSection, false, false);
        }
      });
    }
    HandOverAlone(kind);
    handedOver = true;
    if (!reader) return;
    reader.reset();
    if (!workedBefore || !Working() || leftPlain_ || MayFail()) return;
    for (const auto& [email, token] : tokensRead) {
      const Text user = UserOf(email);
      if (!accounts_.Possible(user).contains(token))
        RC_FAIL("another thread read the token " + Quoted(token) + " of " + Quoted(user) +
                " during a sign-in, promised " + ::qoro_data::test::Shown(accounts_, user));
    }
    for (const Text& value : protectedRead) {
      if (!props_.Allows(kPropertyKeys[0], value))
        RC_FAIL("another thread read the protected " + Quoted(value) + " during a sign-in, promised " +
                ::qoro_data::test::Shown(props_, kPropertyKeys[0]));
    }
  }

  void HandOverAlone(Protector kind) {
    auto next = kind == Protector::kNone ? nullptr : std::make_unique<HostProtector>(kind, [this] {
      Client()->MigrateForMeetingTrustCertData(nullptr);
    });
    if (kind == Protector::kServedElsewhere) {
      next->beside = [this] {
        Text value;
        Properties()->GetKeyValue("k0", value, kAppSection, false, false);
        return true;
      };
    }
    Client()->MigrateForMeetingTrustCertData(next.get());
    // Only once the hand-over has returned may the former one go.
    previous_ = std::exchange(protector_, std::move(next));
    kind_ = kind;
    refusalsSeen_ = 0;
    Settle();
    if (kind != Protector::kNone) leftPlain_ = !Working();
    if (kind != Protector::kNone) SignedIn(kind);
    // With mode 1, the first sign-in stores every account in it.
    if (HasMode1(kind) && enhanced_ != true) {
      const bool switched = kind_ == kind && !MayFail();
      for (auto& [user, mode] : accountModes_) mode = switched ? kMode1 : kEitherMode;
      enhanced_ = switched ? std::optional(true) : std::nullopt;
    }
  }

  // What a sign-in with a protector of `kind` did: it protected what waited under its plain name, and it
  // added the stored lists of the device-management store to those in memory, a policy of both taking the
  // stored value, and put each list that it read into effect. A protector that refused or signed out may
  // have done so in any of those steps.
  void SignedIn(Protector kind) {
    const bool whole = kind_ == kind && Working() && !leftPlain_ && !MayFail();
    const bool none = !MayFail() && (kind == Protector::kRefusing || kind == Protector::kSignsOut);
    if (whole) {
      plainForm_ = {false};
    } else if (!none) {
      plainForm_.insert(false);
    }
    EachCloudState([&](const CloudLists& state) {
      std::vector<CloudLists> after;
      if (!whole) after.push_back(state);
      if (none) return after;
      const auto load = [](CloudLists& loaded, size_t list) {
        if (loaded.stored[list].empty()) return;
        for (const auto& [id, value] : loaded.stored[list]) loaded.memory[list][id] = value;
        loaded.inEffect[list] = loaded.memory[list];
      };
      // Each list, or with doubt either of them.
      for (const auto& lists : whole ? std::vector<std::vector<size_t>>{{0, 1}}
                                     : std::vector<std::vector<size_t>>{{0}, {1}, {0, 1}}) {
        CloudLists loaded = state;
        for (const size_t list : lists) load(loaded, list);
        after.push_back(loaded);
      }
      return after;
    });
  }

  // Properties. Each is written at once: true says that it is in the file.

  void SetProperty(const PropertyKey& key, const Text& value, bool useCache) {
    const bool through = kind_ != Protector::kNone;
    const bool set = Properties()->SetKeyValue(key.first, value, key.second, useCache);
    Settle();
    PropertySet(key, value, set, through);
  }

  // Two writes at once, from this thread and another, to two keys.
  void SetPropertiesAtOnce(const PropertyKey& key, const Text& value, const PropertyKey& otherKey,
                           const Text& otherValue) {
    const bool through = kind_ != Protector::kNone;
    bool otherSet = false;
    std::thread other(
        [&] { otherSet = Properties()->SetKeyValue(otherKey.first, otherValue, otherKey.second, false); });
    const bool set = Properties()->SetKeyValue(key.first, value, key.second, false);
    other.join();
    Settle();
    PropertySet(key, value, set, through);
    PropertySet(otherKey, otherValue, otherSet, through);
  }

  // A write on this thread while another reads a key from memory, or from the file when memory lacks it.
  void SetAndReadBeside(const PropertyKey& key, const Text& value, const PropertyKey& readKey) {
    const bool through = kind_ != Protector::kNone;
    Text read;
    bool found = false;
    std::thread other(
        [&] { found = Properties()->GetKeyValue(readKey.first, read, readKey.second, true, false); });
    const bool set = Properties()->SetKeyValue(key.first, value, key.second, false);
    other.join();
    Settle();
    // A protected key is read as it is stored.
    if (readKey.first != kProtectedKey && !(MayFail() && !found) &&
        !props_.Allows(readKey, found ? std::optional(read) : std::nullopt)) {
      RC_FAIL("GetKeyValue" + Shown(readKey) + " beside a write found " +
              ::qoro_data::test::Shown(found ? std::optional(read) : std::nullopt) + ", promised " +
              ::qoro_data::test::Shown(props_, readKey));
    }
    PropertySet(key, value, set, through);
  }

  // Two threads of the host make their calls at once, each in its order. Their properties may share keys:
  // some order of the two threads' calls, each thread's in its own, explains every answer, and the values
  // that the orders that do so leave are what may be stored. Their other calls are the second thread's own.
  // A fault drawn for one of two threads' calls: it may strike that call, or any that either thread makes
  // while the thread that drew it makes its later ones.
  struct ThreadStrike {
    int thread = 0;
    size_t call = 0;
    DrawnFault fault;
  };
  // Beside another process, the module starts again as in BesideAnotherProcess, both threads make their
  // calls while it reads the application database or holds its write lock until the module's pause number
  // `letGoAt` (0: at none), and once it has let go the contents are checked.
  void TwoThreadsAtOnce(const std::vector<ThreadCall>& first, const std::vector<ThreadCall>& second,
                        const std::optional<ThreadStrike>& strike = {},
                        std::optional<bool> besideWriteLock = {}, int letGoAt = 0) {
    if (!besideWriteLock) return TwoThreadsAlone(first, second, strike, nullptr);
    WithAProcessBeside(*besideWriteLock, letGoAt,
                       [&](ProcessBeside& other) { TwoThreadsAlone(first, second, strike, &other); });
  }

  // `other`, when there is one, is the process beside them.
  void TwoThreadsAlone(const std::vector<ThreadCall>& first, const std::vector<ThreadCall>& second,
                       const std::optional<ThreadStrike>& strike, const ProcessBeside* other) {
    // A protector that signs out or refuses once would do so on either thread: the host hands over one that
    // works first.
    if (kind_ == Protector::kSignsOut || kind_ == Protector::kRefusesOnce) HandOver(Protector::kWorking);
    const Protector before = kind_;
    std::vector<ThreadAnswer> firstAnswers(first.size()), secondAnswers(second.size());
    std::atomic<int> ready = 0;
    const auto run = [&](int thread, const std::vector<ThreadCall>& calls,
                         std::vector<ThreadAnswer>& answers) {
      // Both begin together.
      ++ready;
      while (ready < 2) std::this_thread::yield();
      std::optional<FaultInjector> injector;
      for (size_t call = 0; call < calls.size(); ++call) {
        if (strike && strike->thread == thread && strike->call == call)
          injector.emplace(strike->fault.fault, strike->fault.at);
        const bool held = other && other->Holds();
        answers[call] = MakeCall(calls[call]);
        answers[call].beside = held;
      }
    };
    striking_ = strike.has_value();
    Beside([&] { run(0, first, firstAnswers); }, [&] { run(1, second, secondAnswers); });
    if (std::exchange(striking_, false)) struck_ = true;
    Settle();
    if (kind_ != before) RC_FAIL("the protector changed while two threads made their calls");
    const auto settingWritten = [&](const ThreadCall& made, const ThreadAnswer& answer) {
      otherHolds_ = answer.beside;
      PolicySettingWritten(made.id, made.value, answer.answered);
      if (!answer.answered)
        Refused("the write of a policy's setting beside another thread's calls",
                !ProtectorServed({made.id}, before));
    };
    for (size_t call = 0; call < first.size(); ++call) {
      if (first[call].kind == ThreadCall::Kind::kSetting) settingWritten(first[call], firstAnswers[call]);
    }
    for (size_t call = 0; call < second.size(); ++call) {
      const ThreadCall& made = second[call];
      const ThreadAnswer& answer = secondAnswers[call];
      otherHolds_ = answer.beside;
      switch (made.kind) {
        case ThreadCall::Kind::kSave:
          AccountSaved(made.user, made.value, {}, made.cached, before, answer.answered);
          break;
        case ThreadCall::Kind::kRemove:
          AccountRemoved(made.user, answer.answered);
          break;
        case ThreadCall::Kind::kActive:
          ActiveSet(made.user, before, answer.answered);
          break;
        case ThreadCall::Kind::kQuery:
          AccountRead(made.user, before, answer.answered, answer.read);
          break;
        case ThreadCall::Kind::kPolicy:
          PolicyUpdated(made.id, made.value, before);
          break;
        case ThreadCall::Kind::kSetting:
          settingWritten(made, answer);
          break;
        default:
          break;
      }
    }
    struct Made {
      const ThreadCall* call;
      const ThreadAnswer* answer;
    };
    std::array<std::vector<Made>, 2> threads;
    for (size_t call = 0; call < first.size(); ++call)
      threads[0].push_back({&first[call], &firstAnswers[call]});
    for (size_t call = 0; call < second.size(); ++call) {
      if (second[call].OfProperties()) threads[1].push_back({&second[call], &secondAnswers[call]});
    }
    for (const auto& calls : threads) {
      for (const Made& made : calls) {
        otherHolds_ = made.answer->beside;
        if (made.call->kind == ThreadCall::Kind::kSet && !made.answer->answered)
          Refused("SetKeyValue " + Shown(made.call->key) + " beside another thread's calls",
                  made.call->key.first == kProtectedKey && !Working());
        if (made.call->kind == ThreadCall::Kind::kDelete && !made.answer->answered)
          Refused("DeleteKeyValue " + Shown(made.call->key) + " beside another thread's calls", false);
        if (made.call->kind == ThreadCall::Kind::kSet && made.answer->answered &&
            made.call->key.first == kProtectedKey)
          plainForm_ = {kind_ == Protector::kNone};
        if (made.call->kind == ThreadCall::Kind::kSet && made.answer->answered && !made.call->value.IsEmpty())
          (made.call->key.first == kProtectedKey ? secrets_ : markers_).insert(MarkerOf(made.call->value));
      }
    }
    otherHolds_ = other && other->Holds();
    // Then this thread reads every key back, from memory and from the file: the same order explains those
    // reads too.
    std::vector<std::pair<ThreadCall, ThreadAnswer>> readBack;
    for (const PropertyKey& key : kPropertyKeys) {
      for (const bool cached : {true, false}) {
        const ThreadCall read{
            .kind = ThreadCall::Kind::kGet, .key = key, .cached = cached, .checkDecrypt = true};
        readBack.emplace_back(read, MakeCall(read));
      }
    }
    // Every order of the two, each thread's in its own; one that an answer refutes goes no further.
    std::map<PropertyKey, std::set<std::optional<Text>>> left;
    bool explained = false;
    const std::function<void(size_t, size_t, const Promises<PropertyKey>&)> order =
        [&](size_t one, size_t other, const Promises<PropertyKey>& promises) {
          if (one == threads[0].size() && other == threads[1].size()) {
            Promises<PropertyKey> after = promises;
            for (const auto& [read, answer] : readBack) {
              if (!Explains(after, read, answer)) return;
            }
            explained = true;
            for (const PropertyKey& key : kPropertyKeys) left[key].merge(after.Possible(key));
            return;
          }
          for (const size_t thread : {0, 1}) {
            const size_t next = thread == 0 ? one : other;
            if (next == threads[thread].size()) continue;
            Promises<PropertyKey> after = promises;
            if (!Explains(after, *threads[thread][next].call, *threads[thread][next].answer)) continue;
            order(thread == 0 ? one + 1 : one, thread == 1 ? other + 1 : other, after);
          }
        };
    order(0, 0, props_);
    if (!explained) {
      std::string shown;
      for (const size_t thread : {0, 1}) {
        shown += thread == 0 ? "the first thread's " : "; the second thread's ";
        for (const Made& made : threads[thread])
          shown += ShownAnswer(*made.call, *made.answer) + (&made == &threads[thread].back() ? "" : ", ");
      }
      shown += "; then this thread's ";
      for (const auto& [read, answer] : readBack)
        shown += ShownAnswer(read, answer) + (read.cached ? " cached, " : " ");
      RC_FAIL("no order of two threads' calls explains their answers and what reads back after them, " +
              shown + "; the keys held " + ShownProperties() + " before");
    }
    for (auto& [key, values] : left) props_.Copy(key, values);
    ReadBack();
  }

  // A call of one of two threads at once. No call here changes the protector, nor fails the case: its
  // answer is checked once both threads are done.
  ThreadAnswer MakeCall(const ThreadCall& call) {
    ThreadAnswer answer;
    const UserAccountInfo_s account = MakeAccount(call.user);
    switch (call.kind) {
      case ThreadCall::Kind::kSet:
        answer.answered = Properties()->SetKeyValue(call.key.first, call.value, call.key.second, call.cached);
        break;
      case ThreadCall::Kind::kGet:
        answer.answered = Properties()->GetKeyValue(call.key.first, answer.read, call.key.second, call.cached,
                                                    call.checkDecrypt);
        break;
      case ThreadCall::Kind::kDelete:
        answer.answered = Properties()->DeleteKeyValue(call.key.first, call.key.second, call.cached);
        break;
      case ThreadCall::Kind::kSave: {
        UserAccountInfo_s saved = account;
        saved.qoroRefreshToken = call.value;
        answer.answered = Accounts()->SaveAccount(saved, call.cached);
        break;
      }
      case ThreadCall::Kind::kRemove:
        answer.answered = Accounts()->RemoveAccount(account.snsType, account.qoroEmail, account.reserve1);
        break;
      case ThreadCall::Kind::kActive:
        answer.answered =
            Accounts()->SetAccountAsActive(account.snsType, account.qoroEmail, account.reserve1);
        break;
      case ThreadCall::Kind::kQuery: {
        UserAccountInfo_s found;
        answer.answered =
            Accounts()->QueryUserAccount(account.snsType, account.qoroEmail, account.reserve1, found);
        answer.read = Text(found.qoroRefreshToken);
        break;
      }
      case ThreadCall::Kind::kPolicy: {
        const Dvn::Value policy = PolicyValue(call.id, call.value);
        Policies()->UpdatePolicyValue(call.id, &policy, true);
        answer.answered = true;
        break;
      }
      case ThreadCall::Kind::kSetting:
        answer.answered = WritePolicySetting(call.id, call.value);
        break;
    }
    return answer;
  }

  // Whether a property's call, made after what `promises` hold, could answer `answer`; then they hold what
  // it left. A false set changed nothing, and whether it may answer so is the thread's own.
  bool Explains(Promises<PropertyKey>& promises, const ThreadCall& call, const ThreadAnswer& answer) const {
    switch (call.kind) {
      case ThreadCall::Kind::kSet:
        if (!answer.answered) return true;
        if (call.key.first == kProtectedKey && !call.value.IsEmpty()) {
          promises.Copy(call.key, {AsStored(call.value), call.value});
        } else {
          promises.Stored(call.key, call.value.IsEmpty() ? Write::kEmpty : Write::kSet, AsStored(call.value));
        }
        return true;
      case ThreadCall::Kind::kDelete:
        // True also for a missing key; a false one under a fault may have been stored all the same, and
        // whether it may answer so is the thread's own.
        if (answer.answered) {
          promises.Stored(call.key, Write::kErase);
        } else if (MayFail()) {
          promises.MayBeGone(call.key);
        }
        return true;
      case ThreadCall::Kind::kGet:
        // Without a protector that works, a protected value is given as it is stored, or not at all.
        if (call.key.first == kProtectedKey && (!Working() || leftPlain_)) return true;
        if (!answer.answered && MayFail()) return true;
        return promises.Settle(call.key, answer.answered ? std::optional(answer.read) : std::nullopt);
      default:
        return true;
    }
  }

  static std::string ShownAnswer(const ThreadCall& call, const ThreadAnswer& answer) {
    switch (call.kind) {
      case ThreadCall::Kind::kSet:
        return "SetKeyValue" + Shown(call.key) + " of " + Quoted(call.value) +
               (answer.answered ? ": true" : ": false");
      case ThreadCall::Kind::kDelete:
        return "DeleteKeyValue" + Shown(call.key) + (answer.answered ? ": true" : ": false");
      default:
        return "GetKeyValue" + Shown(call.key) + ": " +
               ::qoro_data::test::Shown(answer.answered ? std::optional(answer.read) : std::nullopt);
    }
  }
  std::string ShownProperties() const {
    std::string shown;
    for (const PropertyKey& key : kPropertyKeys)
      shown += (shown.empty() ? "" : ", ") + Shown(key) + " " + ::qoro_data::test::Shown(props_, key);
    return shown;
  }

  // What a set that answered `set` promised; `through` says that a protector was there as it began, and
  // then a protected value is stored through it, or under its plain name without one.
  void PropertySet(const PropertyKey& key, const Text& value, bool set, bool through) {
    if (!set) return Refused("SetKeyValue " + Shown(key), key.first == kProtectedKey && !Working());
    if (key.first == kProtectedKey) plainForm_ = {!through};
    if (key.first == kProtectedKey && !value.IsEmpty()) {
      // Through the protector every byte is kept, a zero byte too; under its plain name, until sign-in, the
      // text up to it.
      props_.Copy(key, {AsStored(value), value});
    } else {
      props_.Stored(key, value.IsEmpty() ? Write::kEmpty : Write::kSet, AsStored(value));
    }
    if (!value.IsEmpty()) (key.first == kProtectedKey ? secrets_ : markers_).insert(MarkerOf(value));
  }

  // A number is stored as its text.
  void SetNumber(const PropertyKey& key, int64_t number, bool useCache) {
    const bool set = Properties()->SetInt64Value(key.first, number, key.second, useCache);
    Settle();
    if (!set) return Refused("SetInt64Value " + Shown(key), key.first == kProtectedKey && !Working());
    props_.Stored(key, Write::kSet, Dvn::Int64ToString(number));
  }

  // The rows as stored: every key of the section goes, a protected one's both rows. The application's own
  // section holds the settings that stand for policies too, and the active account's keys; the policy
  // stores do not hear of it, so the policies in effect stay as they were until their settings are written
  // again or the module starts again.
  void DeleteSection(const Text& section) {
    const bool deleted = Properties()->DeleteSection(section);
    Settle();
    if (!deleted) return Refused("DeleteSection " + Quoted(section), false);
    for (const PropertyKey& key : kPropertyKeys) {
      if (key.second == section) props_.Stored(key, Write::kErase);
    }
    if (section != kAppSection) return;
    props_.Stored(kTransactionKey, Write::kErase);
    // The address book's settings go too; what it holds in memory stays.
    std::set<SmallState> next;
    for (SmallState state : small_) {
      state.book.settings.clear();
      next.insert(state);
    }
    small_ = std::move(next);
    for (const HostPolicy& policy : kPolicies) {
      const Text key = PolicySetting(policy.id);
      detached_.try_emplace(policy.id, policies_.Possible(key));
      if (policy.shape == Shape::kMaskBit) {
        std::set<bool> bits;
        for (const std::optional<Text>& before : policies_.Possible(key))
          bits.insert(before && before->Mid(0, 1) == "1");
        heardBits_.try_emplace(policy.id, bits);
      }
      if (IsBit(policy)) {
        policies_.Stored(key, Write::kSet, Text("0 0"));
        missingMasks_.insert(MaskOf(policy).first);
      } else {
        policies_.Stored(key, Write::kErase);
      }
    }
    // The account manager may still answer from what it read before.
    active_.insert(std::nullopt);
  }
  // A key as it is stored: one that is not protected, or one row of the protected one, its plain one under
  // its own name or its protected one under the name followed by ".enc".
  void DeleteRawKey(const PropertyKey& key) {
    const bool deleted = Properties()->DeleteRawKey(key.first, key.second);
    Settle();
    const bool protectedRow = key.first == kProtectedKey + ".enc";
    const PropertyKey& value = protectedRow ? kPropertyKeys[0] : key;
    // True also for a missing row; a false one under a fault may have been stored all the same.
    if (!deleted) Refused("DeleteRawKey " + Shown(key), false);
    if (!deleted && !MayFail()) return;
    if (value.first != kProtectedKey)
      return deleted ? props_.Stored(value, Write::kErase) : props_.MayBeGone(value);
    // The value goes where it lies in that row.
    const bool plainRow = !protectedRow;
    if (!plainForm_.contains(plainRow)) return;
    if (deleted && plainForm_.size() == 1) return props_.Stored(value, Write::kErase);
    props_.MayBeGone(value);
  }

  void DeleteProperty(const PropertyKey& key, bool useCache) {
    const bool deleted = Properties()->DeleteKeyValue(key.first, key.second, useCache);
    Settle();
    // True also for a missing key; a false one under a fault may have been stored all the same.
    if (!deleted) {
      Refused("DeleteKeyValue " + Shown(key), false);
      if (MayFail()) props_.MayBeGone(key);
      return;
    }
    props_.Stored(key, Write::kErase);
  }

  void GetProperty(const PropertyKey& key, bool useCache, bool checkDecrypt) {
    Text value;
    const bool read = Properties()->GetKeyValue(key.first, value, key.second, useCache, checkDecrypt);
    Settle();
    // Without a protector that works, a protected value is given as it is stored, or not at all.
    if (key.first == kProtectedKey && (!Working() || leftPlain_)) return;
    if (!read && MayFail()) return;
    const std::optional<Text> found = read ? std::optional(value) : std::nullopt;
    if (!props_.Settle(key, found)) {
      RC_FAIL("GetKeyValue" + Shown(key) + " found " + ::qoro_data::test::Shown(found) + ", promised " +
              ::qoro_data::test::Shown(props_, key));
    }
  }

  void SetTemporary(const Text& value) {
    if (!Properties()->SetTempKeyValue("t0", value, kAppSection, false))
      return Refused("SetTempKeyValue", false);
    temporary_.Stored("t0", Write::kSet, AsStored(value));
    markers_.insert(MarkerOf(value));
  }

  void GetTemporary() {
    Text value;
    const bool read = Properties()->GetTempKeyValue("t0", value, kAppSection, false);
    if (!read && MayFail()) return;
    const std::optional<Text> found = read ? std::optional(value) : std::nullopt;
    if (!temporary_.Settle("t0", found)) {
      RC_FAIL("GetTempKeyValue found " + ::qoro_data::test::Shown(found) + ", promised " +
              ::qoro_data::test::Shown(temporary_, Text("t0")));
    }
  }

  // Accounts, stored through the protector.

  // `signsOutAt` is the protector's call inside the save from which it hands over to null; none when
  // negative. SaveAccountLogin promises what SaveAccount does, and SaveLastAccount what it does without
  // making the account active.
  void SaveAccount(const Text& user, const Text& token, const Text& ssoToken, bool makeActive, int signsOutAt,
                   SaveCall call = SaveCall::kSave) {
    UserAccountInfo_s account = MakeAccount(user);
    account.qoroRefreshToken = token;
    account.ssoToken = ssoToken;
    const Protector before = kind_;
    if (protector_) protector_->signsOutAt = signsOutAt;
    const bool saved = call == SaveCall::kLast    ? Accounts()->SaveLastAccount(account)
                       : call == SaveCall::kLogin ? Accounts()->SaveAccountLogin(account, makeActive)
                                                  : Accounts()->SaveAccount(account, makeActive);
    if (protector_) protector_->signsOutAt = -1;
    Settle();
    AccountSaved(user, token, ssoToken, makeActive, before, saved);
  }

  // What a save that began with the protector `before` promised by its answer `saved`.
  void AccountSaved(const Text& user, const Text& token, const Text& ssoToken, bool makeActive,
                    Protector before, bool saved) {
    (saved ? identified_ : unsure_).insert(user);
    // Whether it answered true or false, no text of a save that lost its protector is in the clear.
    std::set<Text> texts;
    for (const Text* text : {&token, &ssoToken}) {
      if (!text->IsEmpty()) texts.insert(MarkerOf(*text));
    }
    // The fault may strike this test's own reads of the file too: then they wait for the next start.
    if (before != kind_)
      MayFail() ? inDoubt_.insert(texts.begin(), texts.end()) : CheckNoSecretInTheClear(texts);
    // The keys of the active account may have been stored in part, unless only another process's lock
    // refused the save.
    if (!saved && makeActive && !OnlyTheLockRefused(before)) active_.insert(user);
    if (!saved) return Refused("SaveAccount " + Quoted(user), !Working() || before != kind_);
    if (before == Protector::kNone) RC_FAIL("SaveAccount answered true with no protector");
    // The protector's text keeps every byte of the token, a zero byte too.
    accounts_.Stored(user, Write::kSet, token);
    secrets_.insert(texts.begin(), texts.end());
    // In mode 1 only with a protector that has it, and only once the accounts went to it.
    accountModes_[user] = !HasMode1(kind_) ? kMode0 : enhanced_ == true ? kMode1 : kEitherMode;
    if (makeActive) active_ = {user};
  }

  // All accounts go, or none.
  void RemoveAllAccounts() {
    const bool removed = Accounts()->RemoveAllAccounts();
    Settle();
    if (!removed) return Refused("RemoveAllAccounts", false);
    for (const Text& user : kUsers) accounts_.Stored(user, Write::kErase);
  }

  // The active account is read from the file again.
  void ClearActiveAccountCache() {
    if (!Accounts()->ClearActiveAccountCache()) RC_FAIL("ClearActiveAccountCache gave false");
    Settle();
  }

  void RemoveAccount(const Text& user) {
    const UserAccountInfo_s account = MakeAccount(user);
    const bool removed = Accounts()->RemoveAccount(account.snsType, account.qoroEmail, account.reserve1);
    Settle();
    AccountRemoved(user, removed);
  }

  void AccountRemoved(const Text& user, bool removed) {
    if (!removed) {
      if (!accounts_.Allows(user, std::nullopt)) Refused("RemoveAccount " + Quoted(user), !Working());
      return;
    }
    accounts_.Stored(user, Write::kErase);
  }

  void QueryAccount(const Text& user) {
    const UserAccountInfo_s account = MakeAccount(user);
    UserAccountInfo_s found;
    const Protector before = kind_;
    const bool read =
        Accounts()->QueryUserAccount(account.snsType, account.qoroEmail, account.reserve1, found);
    Settle();
    AccountRead(user, before, read, Text(found.qoroRefreshToken));
  }

  // What a query that began with the protector `before` found: the refresh token, when it answered.
  void AccountRead(const Text& user, Protector before, bool read, const Text& foundToken) {
    if (before == Protector::kNone && read) RC_FAIL("QueryUserAccount answered with no protector");
    if (!Working()) return;
    if (!read && (MayFail() || !Readable(user))) return;
    const std::optional<Text> token = read ? std::optional(foundToken) : std::nullopt;
    if (!accounts_.Settle(user, token)) {
      RC_FAIL("QueryUserAccount(" + Quoted(user) + ") found " + ::qoro_data::test::Shown(token) +
              ", promised " + ::qoro_data::test::Shown(accounts_, user));
    }
  }

  // The keys of the active account are a protected property, which waits under its plain name without a
  // protector.
  void SetActive(const Text& user) {
    const UserAccountInfo_s account = MakeAccount(user);
    const Protector before = kind_;
    const bool set = Accounts()->SetAccountAsActive(account.snsType, account.qoroEmail, account.reserve1);
    Settle();
    ActiveSet(user, before, set);
  }

  void ActiveSet(const Text& user, Protector before, bool set) {
    if (!set) {
      if (!OnlyTheLockRefused(before)) active_.insert(user);
      return Refused("SetAccountAsActive " + Quoted(user), !Working());
    }
    active_ = {user};
  }

  // The active account is the one made active last, when its row can be read.
  void GetActive() {
    UserAccountInfo_s found;
    const bool read = Accounts()->GetActiveAccount(found);
    Settle();
    if (!Working() || leftPlain_) return;
    const std::optional<Text> user = read ? std::optional(UserOf(found.qoroEmail)) : std::nullopt;
    if (read && !active_.contains(user)) {
      RC_FAIL("GetActiveAccount found " + ::qoro_data::test::Shown(user) + " that no call made active");
    }
    const std::optional<Text>& only = *active_.begin();
    if (read || MayFail() || active_.size() != 1 || !only || !Readable(*only)) return;
    const std::set<std::optional<Text>> stored = accounts_.Possible(*only);
    if (stored.size() == 1 && stored.begin()->has_value())
      RC_FAIL("GetActiveAccount gave false for the stored " + Quoted(*only));
  }

  // More values under protected names than a sign-in step asks the protector for at a time, set while there
  // is none, read by another thread throughout the sign-in that protects them, and read back whole after it.
  void ManyBeforeSignIn(int count, const Text& value) {
    HandOver(Protector::kNone);
    const Text key = "p'many";
    Properties()->AddEncryptedKey(key, "");
    const auto section = [](int i) { return "m" + Dvn::IntToString(i); };
    std::vector<bool> set(count);
    for (int i = 0; i < count; ++i) set[i] = Properties()->SetKeyValue(key, value, section(i), false);
    Settle();
    for (int i = 0; i < count; ++i) {
      if (!set[i]) Refused("SetKeyValue of a value before sign-in", false);
    }
    markers_.insert(MarkerOf(value));
    std::atomic<bool> signedIn = false;
    std::atomic<int> missing = 0;
    {
      std::jthread reader([&] {
        for (int i = 0; !signedIn; i = (i + 1) % count) {
          Text read;
          if (set[i] &&
              !(Properties()->GetKeyValue(key, read, section(i), false, false) && read == AsStored(value)))
            ++missing;
        }
      });
      HandOver(Protector::kWorking);
      signedIn = true;
    }
    if (missing > 0 && !MayFail())
      RC_FAIL("a value set before sign-in was missing on another thread " + std::to_string(missing.load()) +
              " times during the sign-in");
    for (int i = 0; i < count; ++i) {
      Text read;
      const bool found = Properties()->GetKeyValue(key, read, section(i), false, true);
      if (set[i] && !MayFail() && !(found && read == AsStored(value)))
        RC_FAIL("the value set before sign-in in " + section(i).str() + " reads " +
                ::qoro_data::test::Shown(found ? std::optional(read) : std::nullopt));
    }
    // Stored through the protector now, and gone at the next start with its key, which lasts for one run.
    secrets_.insert(MarkerOf(value));
    for (int i = 0; i < count; ++i) Properties()->DeleteKeyValue(key, section(i), false);
  }

  // The device-management store, through the protector: its tokens, its domain, and its tag, which lives
  // in memory until SaveAndSync.

  BoundedCall<IPolicyStoreOfCloudMDM> Cloud(
      const std::source_location& where = std::source_location::current()) {
    return Bounded(client().GetCloudMDMPolicyStore(), where);
  }

  // The tokens and the domain; an empty one deletes a stored one, and is stored for a missing one.
  void SetCloud(const Text& which, const Text& value) {
    const bool set = which == "dev"      ? Cloud()->SetDevToken(value)
                     : which == "domain" ? Cloud()->SetDomain(value)
                                         : Cloud()->SetEnrollToken(value);
    Settle();
    if (!set) Refused("Set of the cloud's " + which.str(), !Working());
    if (!set && !MayFail()) return;
    MaybeStored(cloud_, which, set, [&] {
      if (value.IsEmpty()) return cloud_.Stored(which, Write::kEmpty);
      cloud_.Copy(which, {AsStored(value), value});
    });
    if (!value.IsEmpty()) secrets_.insert(MarkerOf(value));
  }

  void SetEnrollFlag(bool enroll) {
    const bool set = Cloud()->SetEnrollFlag(enroll);
    Settle();
    if (!set) Refused("SetEnrollFlag", !Working());
    if (!set && !MayFail()) return;
    MaybeStored(cloud_, Text("flag"), set,
                [&] { cloud_.Stored("flag", Write::kSet, Dvn::BoolToString(enroll)); });
  }

  // What `store` makes of the value under `key`, where the write answered `set`: a false one that a fault
  // may have struck after it was in the file may have been stored, or not.
  template <class Key>
  static void MaybeStored(Promises<Key>& promises, const Key& key, bool set,
                          const std::function<void()>& store) {
    const std::set<std::optional<Text>> before = promises.Possible(key);
    store();
    if (set) return;
    std::set<std::optional<Text>> values = promises.Possible(key);
    values.insert(before.begin(), before.end());
    promises.Copy(key, values);
  }

  // A stored false turns true when the policies in effect ask for another token than the stored one, none
  // counting as an empty one; the answer is false where no flag is stored, and for a stored false where no
  // token is stored or it cannot be read. A token that is stored but cannot be read (with no protector that
  // works, or for a moment) is no other token: the flag stays.
  void GetEnrollFlag(bool given) {
    bool enroll = given;
    const bool read = Cloud()->GetEnrollFlag(enroll);
    Settle();
    const bool readable = Working() && !leftPlain_ && !MayFail();
    std::set<std::optional<Text>> wanted;
    for (const CloudLists& state : cloudStates_) wanted.insert(TokenInEffect(state));
    std::set<std::optional<Text>> flags;
    for (const std::optional<Text>& flag : cloud_.Possible("flag")) {
      for (const std::optional<Text>& token : cloud_.Possible("enroll")) {
        for (const std::optional<Text>& policy : wanted) {
          const bool other = token.value_or(Text()) != policy.value_or(Text());
          // What it answers, gives, and leaves as the flag, for what is stored; and, where it may not read
          // what is stored, what it does with the flag alone.
          struct Outcome {
            bool read;
            bool enroll;
            std::optional<Text> flag;
          };
          std::vector<Outcome> outcomes;
          if (!flag) {
            outcomes.push_back({false, given, flag});
          } else if (*flag == Dvn::BoolToString(true)) {
            outcomes.push_back({true, true, flag});
          } else {
            outcomes.push_back({token.has_value(), other, Dvn::BoolToString(other)});
          }
          if (!readable) {
            outcomes.push_back({false, given, flag});
            if (flag == Dvn::BoolToString(false)) {
              outcomes.push_back({false, false, flag});
              if (other) outcomes.push_back({false, true, Dvn::BoolToString(true)});
            }
          }
          // Under a fault the flag's write may not have been stored.
          if (MayFail() && flag == Dvn::BoolToString(false) && other)
            outcomes.push_back({token.has_value(), true, flag});
          for (const Outcome& outcome : outcomes) {
            if (outcome.read == read && outcome.enroll == enroll) flags.insert(outcome.flag);
          }
        }
      }
    }
    if (flags.empty()) {
      RC_FAIL("GetEnrollFlag gave " + std::string(read ? "true" : "false") + " with " +
              (enroll ? "true" : "false") + ", promised the flag " +
              ::qoro_data::test::Shown(cloud_, Text("flag")) + " and the token " +
              ::qoro_data::test::Shown(cloud_, Text("enroll")) + " beside the policy's " + ShownSet(wanted));
    }
    cloud_.Copy("flag", flags);
  }

  // A policy from the service, by its name, into the mandatory or the recommended list in memory: false for
  // an empty text, a name that the host did not register, or a text that is not of its policy's type.
  void UpdateCloudPolicy(const Text& name, const Text& value, bool mandatory) {
    const bool updated = Cloud()->UpdatePolicy(name, value, mandatory);
    Settle();
    const std::optional<std::pair<qpref::qPolicyId, Text>> policy = CloudPolicyOf(name, value);
    if (updated != policy.has_value())
      RC_FAIL("UpdatePolicy(" + Quoted(name) + ", " + Quoted(value) + ") gave " +
              (updated ? "true" : "false"));
    if (!policy) return;
    if (value.Find("hmark") == 0) secrets_.insert(MarkerOf(value));
    EachCloudState([&](CloudLists state) {
      state.memory[mandatory ? 0 : 1][policy->first] = policy->second;
      return std::vector{state};
    });
  }

  // The policy as the store holds it, by its type: a text, a number's digits, a flag "1" or "0".
  // The value ends at its first zero byte.
  static std::optional<std::pair<qpref::qPolicyId, Text>> CloudPolicyOf(const Text& name, const Text& given) {
    const Text value = AsStored(given);
    const auto known = std::ranges::find(kCloudNames, name, &std::pair<Text, qpref::qPolicyId>::first);
    if (known == kCloudNames.end() || value.IsEmpty()) return std::nullopt;
    int number = 0;
    bool yes = false;
    if (known->second == kEnrollTokenPolicy) return std::pair(known->second, value);
    if (known->second == kNumberPolicy)
      return Dvn::StringToInt(value, number)
                 ? std::optional(std::pair(known->second, Dvn::IntToString(number)))
                 : std::nullopt;
    return Dvn::StringToBool(value, yes) ? std::optional(std::pair(known->second, FlagText(yes)))
                                         : std::nullopt;
  }
  static std::optional<Text> TextOf(const Dvn::Value* value) {
    if (!value) return std::nullopt;
    if (value->AsString()) return *value->AsString();
    if (value->AsInteger()) return Dvn::IntToString(*value->AsInteger());
    return FlagText(*value->AsBoolean());
  }
  // The token that the policies in effect ask for: the mandatory list's, or else the recommended one's.
  static std::optional<Text> TokenInEffect(const CloudLists& state) {
    for (const CloudList& list : state.inEffect) {
      if (const auto found = list.find(kEnrollTokenPolicy); found != list.end()) return found->second;
    }
    return std::nullopt;
  }
  static std::string ShownSet(const std::set<std::optional<Text>>& values) {
    std::string shown;
    for (const auto& value : values) shown += (shown.empty() ? "" : " or ") + ::qoro_data::test::Shown(value);
    return shown.empty() ? "nothing" : shown;
  }
  static std::string ShownList(const CloudList& list) {
    std::string shown;
    for (const auto& [id, value] : list)
      shown += (shown.empty() ? "" : ", ") + std::to_string(id) + ": " + Quoted(value);
    return "{" + shown + "}";
  }

  // The lists in memory of both stores, and the token in effect: some state that the answers allowed has
  // each, and those that do are what may be now.
  void ReadCloudPolicies() {
    std::array<CloudList, 2> memory;
    for (const size_t list : {0, 1}) {
      qpref::QDMPolicyStore* store =
          list == 0 ? Cloud()->GetMandatoryStore() : Cloud()->GetRecommendedStore();
      for (const auto& [name, id] : kCloudNames) {
        if (const std::optional<Text> value = TextOf(store->GetPolicyValue(id))) memory[list][id] = *value;
      }
    }
    Text token;
    const std::optional<Text> inEffect =
        Cloud()->GetEnrollTokenPolicy(token) ? std::optional(token) : std::nullopt;
    std::set<CloudLists> agreeing;
    for (const CloudLists& state : cloudStates_) {
      if (state.memory == memory && TokenInEffect(state) == inEffect) agreeing.insert(state);
    }
    if (agreeing.empty()) {
      std::string promised;
      for (const CloudLists& state : cloudStates_) {
        promised += (promised.empty() ? "" : " or ") + ShownList(state.memory[0]) + " and " +
                    ShownList(state.memory[1]) + " with " + ::qoro_data::test::Shown(TokenInEffect(state));
      }
      RC_FAIL("the device-management store holds " + ShownList(memory[0]) + " and " + ShownList(memory[1]) +
              " with the token " + ::qoro_data::test::Shown(inEffect) + " in effect, promised " + promised);
    }
    cloudStates_ = agreeing;
  }

  void GetCloud(const Text& which) {
    Text value;
    const bool read = which == "dev"      ? Cloud()->GetDevToken(value)
                      : which == "domain" ? Cloud()->GetDomain(value)
                                          : Cloud()->GetTag(value);
    Settle();
    if (!Working() || leftPlain_ || (!read && MayFail())) return;
    const std::optional<Text> found = read ? std::optional(value) : std::nullopt;
    if (!cloud_.Settle(which, found)) {
      RC_FAIL("Get of the cloud's " + which.str() + " found " + ::qoro_data::test::Shown(found) +
              ", promised " + ::qoro_data::test::Shown(cloud_, which));
    }
  }

  // SaveAndSync puts the lists in memory into effect, also where it answers false; the tag is stored only
  // with both lists.
  void SetTag(const Text& tag, bool clearPolicies, bool save) {
    if (!Cloud()->SetTag(tag, clearPolicies)) return Refused("SetTag", false);
    tag_ = tag;
    if (clearPolicies) {
      EachCloudState([](CloudLists state) {
        state.memory = {};
        return std::vector{state};
      });
    }
    if (!save) return;
    const bool through = Working();
    const bool saved = Cloud()->SaveAndSync();
    Settle();
    EachCloudState([&](CloudLists state) {
      state.inEffect = state.memory;
      if (saved) {
        state.stored = state.memory;
        return std::vector{state};
      }
      // Either list may have been stored.
      std::vector<CloudLists> after;
      for (const bool first : {false, true}) {
        for (const bool second : {false, true}) {
          CloudLists maybe = state;
          if (first) maybe.stored[0] = maybe.memory[0];
          if (second) maybe.stored[1] = maybe.memory[1];
          after.push_back(maybe);
        }
      }
      return after;
    });
    if (!saved) {
      Refused("SaveAndSync", !Working());
      // A fault may have struck the tag's commit after it was in the file.
      if (MayFail() || !Working()) {
        std::set<std::optional<Text>> tags = cloud_.Possible("tag");
        tags.insert(tag_.IsEmpty() ? std::optional(Text()) : std::optional(AsStored(tag_)));
        if (!tag_.IsEmpty()) tags.insert(tag_);
        if (tag_.IsEmpty()) tags.insert(std::nullopt);
        cloud_.Copy("tag", tags);
      }
      return;
    }
    if (tag_.IsEmpty() && !through) {
      cloud_.Copy("tag", {std::nullopt, Text()});
    } else if (tag_.IsEmpty()) {
      cloud_.Stored("tag", Write::kEmpty, Text());
    } else {
      cloud_.Copy("tag", {AsStored(tag_), tag_});
      secrets_.insert(MarkerOf(tag_));
    }
  }

  // The user's settings and the policies that stand for them, in step both ways.

  BoundedCall<qpref::IPolicyStoreOfSource> Policies(
      const std::source_location& where = std::source_location::current()) {
    return Bounded(client().GetUserSettingPolicyStore(0), where);
  }

  // A policy value as this host writes it: a text, a number, or "1" or "0".
  static Dvn::Value PolicyValue(qpref::qPolicyId id, const Text& value) {
    switch (PolicyOf(id).shape) {
      case Shape::kText:
        return Dvn::Value::CreateStringValue(value);
      case Shape::kNumber:
        return Dvn::Value::CreateIntegerValue(std::stoi(value.str()));
      default:
        return Dvn::Value::CreateBooleanValue(value == "1");
    }
  }

  // What an update of a policy to `value` stores as its setting.
  static Promises<Text>::Change SettingOfPolicy(const HostPolicy& policy, const Text& value) {
    const bool setting = (value == "1") != policy.inverted;
    switch (policy.shape) {
      case Shape::kText:
        return [stored = AsStored(value)](const auto&) { return stored; };
      case Shape::kNumber:
        return [value](const auto&) { return value; };
      case Shape::kFlag:
        return [setting](const auto&) { return Dvn::BoolToString(setting); };
      case Shape::kFlagAsNumber:
        return [setting](const auto&) { return FlagText(setting); };
      case Shape::kFlagAsText:
        return [setting](const auto&) { return Text(setting ? "true" : "false"); };
      case Shape::kMaskBit:
      case Shape::kFieldBit:
        break;
    }
    // The user-action mask has it now.
    return [setting](const auto&) { return FlagText(setting) + " 1"; };
  }

  // What a setting stands for: the policy that a start loads from it.
  static std::optional<Text> PolicyOfSetting(const HostPolicy& policy, const std::optional<Text>& setting) {
    if (!setting) return std::nullopt;
    const auto flag = [&](bool set) { return std::optional(FlagText(set != policy.inverted)); };
    int number = 0;
    bool yes = false;
    switch (policy.shape) {
      case Shape::kText:
        return setting->IsEmpty() ? std::nullopt : setting;
      case Shape::kNumber:
        return Dvn::StringToInt(*setting, number) ? std::optional(Dvn::IntToString(number)) : std::nullopt;
      case Shape::kFlag:
        return Dvn::StringToBool(*setting, yes) ? flag(yes) : std::nullopt;
      case Shape::kFlagAsNumber:
        return Dvn::StringToInt(*setting, number) ? flag(number == 1) : std::nullopt;
      case Shape::kFlagAsText:
        return flag(*setting == "true");
      case Shape::kMaskBit:
      case Shape::kFieldBit:
        break;
    }
    // Only a bit that the user has chosen is a policy.
    return setting->Mid(2) == "1" ? flag(setting->Mid(0, 1) == "1") : std::nullopt;
  }

  // A policy's setting as it is stored, or nothing when it could not be read.
  std::optional<std::optional<Text>> ReadSetting(const HostPolicy& policy) {
    if (!IsBit(policy)) {
      Text setting;
      if (!Properties()->GetKeyValue(policy.key, setting, kAppSection, false, false))
        return std::optional<Text>();
      // Through the protector every byte is kept, a zero byte too; under its plain name, until sign-in, the
      // text up to it.
      return std::optional(policy.isProtected ? AsStored(setting) : setting);
    }
    std::map<Text, Text> values;
    if (!Properties()->GetSectionValues(values, kAppSection)) return std::nullopt;
    const auto [mask, bit] = MaskOf(policy);
    const auto isSet = [&](const Text& key) {
      int stored = 0;
      if (const auto found = values.find(key); found != values.end()) Dvn::StringToInt(found->second, stored);
      return (static_cast<uint32_t>(stored) & bit) != 0;
    };
    return std::optional(FlagText(isSet(mask)) + " " + FlagText(isSet(mask + ".user.action")));
  }

  // The masks as the first start made them, which the bits' promises begin with.
  void AdoptMasks() {
    for (const HostPolicy& policy : kPolicies) {
      if (!IsBit(policy)) continue;
      const auto setting = ReadSetting(policy);
      if (!setting) RC_FAIL("the masks of a first start could not be read");
      policies_.Copy(PolicySetting(policy.id), {*setting});
      firstMasks_[policy.id] = *setting;
    }
  }

  // A write that gives no answer: under a fault, or beside another thread's transaction that holds on past
  // the wait for it, its settings may not have been stored, and then its policies are as they were.
  void PolicyWritten(const Text& key, const Promises<Text>::Change& change, bool certain) {
    Attached(key, false);
    if (certain) return policies_.Stored(key, change);
    std::set<std::optional<Text>> values = policies_.Possible(key);
    for (const auto& before : policies_.Possible(key)) values.insert(change(before));
    policies_.Copy(key, values);
  }

  void UpdatePolicy(qpref::qPolicyId id, const Text& value) {
    const Dvn::Value policy = PolicyValue(id, value);
    const Protector before = kind_;
    Policies()->UpdatePolicyValue(id, &policy, true);
    Settle();
    PolicyUpdated(id, value, before);
  }

  // What an update of a policy that began with the protector `before` promised.
  void PolicyUpdated(qpref::qPolicyId id, const Text& value, Protector before) {
    PolicyWritten(PolicySetting(id), SettingOfPolicy(PolicyOf(id), value),
                  !MayFail() && !holdsOn_ && !otherHolds_ && ProtectorServed({id}, before));
    NoteText(id, value);
  }

  // Whether the protector served the writes of `ids` through a call that began with `before`: it worked
  // throughout, or there was none, and a protected setting then waits under its plain name.
  bool ProtectorServed(const std::vector<qpref::qPolicyId>& ids, Protector before) const {
    const bool anyProtected =
        std::ranges::any_of(ids, [](qpref::qPolicyId id) { return PolicyOf(id).isProtected; });
    return !anyProtected || (before == kind_ && (kind_ == Protector::kNone || Working()));
  }

  // A policy whose setting is written again stands for it again. The other bits of a mask that is written
  // are, for a policy store that did not hear of their rows' deletion, changed by the user where the mask
  // now differs from what it heard: each may be the policy of its bit as the mask has it now.
  // `bySetting`: the user's setting was written, after which the promises hold it.
  void Attached(const Text& key, bool bySetting) {
    for (const HostPolicy& policy : kPolicies) {
      if (PolicySetting(policy.id) == key && !(IsBit(policy) && bySetting)) detached_.erase(policy.id);
    }
    if (key.Find("bit ") != 0) return;
    const Text mask = MaskOf(PolicyOf(std::stoi(key.Mid(4).str()))).first;
    if (missingMasks_.erase(mask) > 0) rewrittenMasks_.insert(mask);
    // The store hears of the mask that is written.
    std::erase_if(heardBits_, [&](const auto& heard) { return MaskOf(PolicyOf(heard.first)).first == mask; });
    for (auto& [id, settings] : detached_) {
      if (!IsBit(PolicyOf(id)) || MaskOf(PolicyOf(id)).first != mask) continue;
      if (PolicySetting(id) == key) settings = policies_.Possible(key);
      for (const std::optional<Text>& now : policies_.Possible(PolicySetting(id))) {
        if (now) settings.insert(now->Mid(0, 1) + " 1");
      }
    }
  }

  // A text written as a policy or its setting, which no file holds in the clear.
  void NoteText(qpref::qPolicyId id, const Text& value) {
    if (value.Find("hmark") != 0) return;
    (PolicyOf(id).isProtected ? secrets_ : markers_).insert(MarkerOf(value));
  }

  // The user's setting, through the call that a host writes it with. A bit is set or cleared in its mask as
  // the host reads it.
  void SetPolicySetting(qpref::qPolicyId id, const Text& value) {
    const Protector before = kind_;
    const bool set = WritePolicySetting(id, value);
    Settle();
    PolicySettingWritten(id, value, set);
    if (!set) return Refused("the write of a policy's setting", !ProtectorServed({id}, before));
  }
  // The write alone: whether it answered true. A mask that cannot be read is not written.
  bool WritePolicySetting(qpref::qPolicyId id, const Text& value) {
    const HostPolicy& policy = PolicyOf(id);
    switch (policy.shape) {
      case Shape::kText:
      case Shape::kFlagAsText:
        return Properties()->SetKeyValue(policy.key, value, kAppSection, false);
      case Shape::kNumber:
      case Shape::kFlagAsNumber:
        return Properties()->SetIntValue(policy.key, std::stoi(value.str()), kAppSection, false);
      case Shape::kFlag:
        return Properties()->SetBoolValue(policy.key, value == "1", kAppSection, false);
      case Shape::kMaskBit:
      case Shape::kFieldBit:
        break;
    }
    const auto [maskKey, bit] = MaskOf(policy);
    std::map<Text, Text> values;
    if (!Properties()->GetSectionValues(values, kAppSection)) return false;
    int mask = 0;
    if (const auto found = values.find(maskKey); found != values.end()) Dvn::StringToInt(found->second, mask);
    const bool on = value == "1";
    mask = static_cast<int>(on ? static_cast<uint32_t>(mask) | bit : static_cast<uint32_t>(mask) & ~bit);
    return Properties()->SetIntValue(maskKey, mask, kAppSection, false);
  }
  // What a write of a policy's setting that answered `set` promised.
  void PolicySettingWritten(qpref::qPolicyId id, const Text& value, bool set) {
    NoteText(id, value);
    if (!set) return;
    const std::shared_ptr<void> attached(nullptr, [&](void*) { Attached(PolicySetting(id), true); });
    const HostPolicy& policy = PolicyOf(id);
    const Text key = PolicySetting(id);
    switch (policy.shape) {
      case Shape::kText:
      case Shape::kFlagAsText:
        return policies_.Stored(key, Write::kSet, AsStored(value));
      case Shape::kNumber:
      case Shape::kFlagAsNumber:
        return policies_.Stored(key, Write::kSet, value);
      case Shape::kFlag:
        return policies_.Stored(key, Write::kSet, Dvn::BoolToString(value == "1"));
      case Shape::kMaskBit:
      case Shape::kFieldBit:
        break;
    }
    // The user's change of one of the three masks is recorded beside it; the field masks' is not, as only a
    // policy's write sets their user-action bits.
    const bool recorded = policy.shape == Shape::kMaskBit;
    const bool on = value == "1";
    if (!recorded || !heardBits_.contains(id)) {
      return policies_.Stored(key, [=](const std::optional<Text>& before) {
        const bool changed = !before || (before->Mid(0, 1) == "1") != on;
        const bool chosen = before && before->Mid(2) == "1";
        return std::optional(FlagText(on) + " " + FlagText(chosen || (recorded && changed)));
      });
    }
    // A store that did not hear of the mask's deletion takes for the user's choice each bit of the mask that
    // differs from what it heard before, and records it beside the mask, where the record went too.
    for (const HostPolicy& bit : kPolicies) {
      if (bit.shape != Shape::kMaskBit || MaskOf(bit).first != MaskOf(policy).first) continue;
      const Text bitKey = PolicySetting(bit.id);
      std::set<std::optional<Text>> after;
      for (const std::optional<Text>& now : policies_.Possible(bitKey)) {
        const bool set = bit.id == id ? on : now && now->Mid(0, 1) == "1";
        const bool chosen = now && now->Mid(2) == "1";
        for (const bool was : heardBits_[bit.id])
          after.insert(FlagText(set) + " " + FlagText(chosen || was != set));
      }
      policies_.Copy(bitKey, after);
    }
  }

  // Policies as another process of the client packed them: all are stored and in effect, or none.
  void Unpack(const std::vector<std::pair<qpref::qPolicyId, Text>>& items) {
    Text packed;
    for (const auto& [id, value] : items)
      Dvn::IPackPolicyUtil::PackPolicyItem2String(id, PolicyValue(id, value), packed);
    const Protector before = kind_;
    const bool unpacked = Policies()->UnpackFromString(packed);
    Settle();
    std::vector<qpref::qPolicyId> ids;
    for (const auto& [id, value] : items) {
      NoteText(id, value);
      ids.push_back(id);
    }
    if (!unpacked) Refused("UnpackFromString", !ProtectorServed(ids, before));
    // A fault may have struck the commit after it was in the file.
    if (!unpacked && !MayFail()) return;
    std::map<Text, std::vector<Promises<Text>::Change>> changes;
    for (const auto& [id, value] : items)
      changes[PolicySetting(id)].push_back(SettingOfPolicy(PolicyOf(id), value));
    for (const auto& [key, all] : changes) {
      PolicyWritten(
          key,
          [all](std::optional<Text> value) {
            for (const auto& change : all) value = change(value);
            return value;
          },
          unpacked);
    }
  }

  // Another thread of the host begins a transaction of the application database and writes in it, while
  // this one runs `call`; it lets go after `heldFor`, before the module's wait for it ends, or, when that is
  // negative, once `call` has returned, past that wait. Beside it a call answers false and changes nothing,
  // or answers true and reads back; one that it let go in time answers true.
  void BesideAHostsTransaction(std::chrono::milliseconds heldFor, const Text& value,
                               const std::function<void()>& call) {
    const bool through = Working();
    std::promise<void> begun, returned;
    const std::future<void> callReturned = returned.get_future();
    bool written = false;
    {
      const HostsTransaction transaction(*this);
      Beside(
          [&] {
            const bool open = Client()->BeginTransaction(false);
            const bool set = open && Properties()->SetKeyValue(kTransactionKey.first, value,
                                                               kTransactionKey.second, false);
            begun.set_value();
            if (heldFor.count() < 0) {
              callReturned.wait();
            } else {
              std::this_thread::sleep_for(heldFor);
            }
            written = Client()->CommitTransaction() && set;
          },
          [&] {
            begun.get_future().wait();
            // The other thread lets go also when the call fails the case.
            const std::shared_ptr<void> letGo(nullptr, [&](void*) { returned.set_value(); });
            holdsOn_ = heldFor.count() < 0;
            const std::shared_ptr<void> settled(nullptr, [&](void*) { holdsOn_ = false; });
            call();
          });
    }
    PropertySet(kTransactionKey, value, written, through);
    GetProperty(kTransactionKey, false, false);
    for (const qpref::qPolicyId id : PolicyIds()) ReadPolicy(id);
  }

  // Another process reads the application database, or holds its write lock, while this host makes `writes`
  // and reads all back behind each. It lets go at the module's pause number `letGoAt` between the tries of
  // the file (0: at none), or before the write number `letGoBefore` (past the last: at none). A call made
  // while it holds on answers true and is stored, or false and changed nothing; one made after it let go
  // answers as ever.
  void BesideAnotherProcess(bool writeLock, int letGoAt, size_t letGoBefore,
                            const std::vector<std::function<void()>>& writes) {
    WithAProcessBeside(writeLock, letGoAt, [&](ProcessBeside& other) {
      for (size_t write = 0; write < writes.size(); ++write) {
        if (write == letGoBefore) other.LetGo();
        otherHolds_ = other.Holds();
        writes[write]();
        otherHolds_ = false;
        ReadBack();
      }
    });
  }

  // The module started again, and `work` made while another process reads the application database or
  // holds its write lock until the module's pause number `letGoAt` (0: at none), on any thread, or until
  // `work` lets it go; once it has, the contents are checked.
  void WithAProcessBeside(bool writeLock, int letGoAt, const std::function<void(ProcessBeside&)>& work) {
    Stop();
    kind_ = Protector::kNone;
    {
      ProcessBeside other(KeyedFile("qorous.enc.db"));
      const bool started = StartModule();
      if (!started && !MayFail()) RC_FAIL("the module did not start beside an idle process");
      if (started) struck_ = false;
      temporary_.Empty();
      tag_ = Text();
      HandOver(enhanced_ == true ? Protector::kWithMode1 : Protector::kWorking);
      if (!other.Hold(writeLock)) RC_FAIL("the other process could not hold the application database");
      std::atomic<int> pauses = 0;
      clock.OnSleep([&] {
        if (++pauses == letGoAt) other.LetGo();
      });
      const std::shared_ptr<void> awake(nullptr, [&](void*) {
        clock.OnSleep(nullptr);
        otherHolds_ = false;
      });
      work(other);
    }
    CheckContents();
  }

  // The module stopped, then a child process that starts it, sets a protected value with no protector when
  // `signInLate`, signs in with a protector with mode 1 or without, makes `writes` and stops, and is killed
  // or loses its power at its file operation `at`. Each answer comes back through a pipe as it is given.
  // The module then starts again as a host: each write that answered true reads back whole, and the one
  // that the cut struck is whole or absent.
  void KilledInWrites(Fault end, int64_t at, bool signInLate, bool withMode1, const Text& secret,
                      const std::vector<AppWrite>& writes) {
    Stop();
    kind_ = Protector::kNone;
    const Protector childKind = withMode1 ? Protector::kWithMode1 : Protector::kWorking;
    int answers[2] = {-1, -1};
    RC_ASSERT(pipe(answers) == 0);
    const std::shared_ptr<void> closed(nullptr, [&](void*) {
      for (const int end : answers) close(end);
    });
    const bool ended = RunAndEnd(end, at, [&] {
      const auto answer = [&](bool answered) {
        const char sent = answered ? 'y' : 'n';
        if (write(answers[1], &sent, 1) != 1) _exit(3);
      };
      Load();
      bool isNew = false;
      answer(client().Init(DataDir(), true, isNew));
      client().GetAppPropData()->AddEncryptedKey(kProtectedKey, kAppSection);
      const auto protect = [&] {
        return client().GetAppPropData()->SetKeyValue(kProtectedKey, secret, kAppSection, false);
      };
      if (signInLate) answer(protect());
      HostProtector protector(childKind, [] {});
      client().MigrateForMeetingTrustCertData(&protector);
      answer(true);
      if (!signInLate) answer(protect());
      for (const AppWrite& made : writes) answer(Make(made));
      Stop();
    });
    RC_ASSERT(ended);
    close(std::exchange(answers[1], -1));
    std::string given;
    for (char answered = 0; read(answers[0], &answered, 1) == 1;) given += answered;
    // The start, the protected value and the sign-in in their order, then the writes; the first without an
    // answer is the one that the cut struck.
    size_t step = 0;
    const auto promise = [&](const std::string& what, const std::function<void(bool)>& made) {
      if (step > given.size()) return;
      if (step < given.size() && given[step] != 'y') RC_FAIL(what + " gave false in a child before its cut");
      made(step++ < given.size());
    };
    promise("Init", [&](bool) {});
    const AppWrite protectedValue{.kind = AppWrite::Kind::kSet, .key = kPropertyKeys[0], .value = secret};
    const auto sign = [&](bool) {
      if (withMode1 && enhanced_ != true) {
        for (auto& [user, mode] : accountModes_) mode = kEitherMode;
        enhanced_ = std::nullopt;
      }
    };
    if (signInLate)
      promise("SetKeyValue of the protected value",
              [&](bool whole) { Promise(protectedValue, whole, childKind); });
    promise("The sign-in", sign);
    if (!signInLate)
      promise("SetKeyValue of the protected value",
              [&](bool whole) { Promise(protectedValue, whole, childKind); });
    for (const AppWrite& made : writes)
      promise("A write", [&](bool whole) { Promise(made, whole, childKind); });
    if (!StartModule()) RC_FAIL("the module did not start after a child was cut");
    struck_ = false;
    temporary_.Empty();
    tag_ = Text();
    HandOver(withMode1 || enhanced_ != false ? Protector::kWithMode1 : Protector::kWorking);
    CheckContents();
  }

  // `made` in a child process, which may not check what it answers.
  bool Make(const AppWrite& made) {
    const UserAccountInfo_s account = MakeAccount(made.user);
    IQoroAppPropData& properties = *client().GetAppPropData();
    IQoroAccountManager& accounts = *client().GetAccountManager();
    switch (made.kind) {
      case AppWrite::Kind::kSet:
        return properties.SetKeyValue(made.key.first, made.value, made.key.second, false);
      case AppWrite::Kind::kDelete:
        return properties.DeleteKeyValue(made.key.first, made.key.second, false);
      case AppWrite::Kind::kSave: {
        UserAccountInfo_s saved = account;
        saved.qoroRefreshToken = made.value;
        return accounts.SaveAccount(saved, made.makeActive);
      }
      case AppWrite::Kind::kActive:
        return accounts.SetAccountAsActive(account.snsType, account.qoroEmail, account.reserve1);
      case AppWrite::Kind::kRemove:
        // False for an account that is not there.
        accounts.RemoveAccount(account.snsType, account.qoroEmail, account.reserve1);
        return true;
      case AppWrite::Kind::kPolicy: {
        const Dvn::Value policy = PolicyValue(made.id, made.value);
        client().GetUserSettingPolicyStore(0)->UpdatePolicyValue(made.id, &policy, true);
        return true;
      }
    }
    return false;
  }

  // What `made` promised once a child made it with a protector of `kind`: that it is stored when it
  // answered (`whole`), or that it may be.
  void Promise(const AppWrite& made, bool whole, Protector kind) {
    const auto doubt = [&](auto& promises, const auto& key, const auto& change) {
      const auto before = promises.Possible(key);
      change();
      if (whole) return;
      auto values = promises.Possible(key);
      values.insert(before.begin(), before.end());
      promises.Copy(key, values);
    };
    switch (made.kind) {
      case AppWrite::Kind::kSet:
        return doubt(props_, made.key, [&] { PropertySet(made.key, made.value, true, true); });
      case AppWrite::Kind::kDelete:
        return doubt(props_, made.key, [&] { props_.Stored(made.key, Write::kErase); });
      case AppWrite::Kind::kSave: {
        doubt(accounts_, made.user, [&] { accounts_.Stored(made.user, Write::kSet, made.value); });
        secrets_.insert(MarkerOf(made.value));
        const int mode = !HasMode1(kind) ? kMode0 : enhanced_ == true ? kMode1 : kEitherMode;
        const auto former = accountModes_.find(made.user);
        accountModes_[made.user] =
            whole || former == accountModes_.end() || former->second == mode ? mode : kEitherMode;
        if (made.makeActive) MadeActive(made.user, whole);
        return;
      }
      case AppWrite::Kind::kActive:
        return MadeActive(made.user, whole);
      case AppWrite::Kind::kRemove:
        return doubt(accounts_, made.user, [&] { accounts_.Stored(made.user, Write::kErase); });
      case AppWrite::Kind::kPolicy:
        PolicyWritten(PolicySetting(made.id), SettingOfPolicy(PolicyOf(made.id), made.value), whole);
        NoteText(made.id, made.value);
        return;
    }
  }

  void MadeActive(const Text& user, bool whole) {
    if (whole) active_.clear();
    active_.insert(user);
  }

  // What the host reads of the application database, from memory and from the file.
  void ReadBack() {
    for (const PropertyKey& key : kPropertyKeys) {
      GetProperty(key, true, true);
      GetProperty(key, false, true);
    }
    for (const Text& user : kUsers) QueryAccount(user);
    GetActive();
    for (const char* which : {"dev", "domain"}) GetCloud(which);
    ReadCloudPolicies();
    for (const qpref::qPolicyId id : PolicyIds()) ReadPolicy(id);
  }

  // The policy in effect, and its setting: the policy is what a start would load from that setting, or none
  // for a flag whose setting gives its default.
  void ReadPolicy(qpref::qPolicyId id) {
    const HostPolicy& policy = PolicyOf(id);
    // Without a protector that works, a protected setting is given as it is stored, or not at all.
    if (policy.isProtected && (!Working() || leftPlain_)) return;
    const Text key = PolicySetting(id);
    const Dvn::Value* inEffect = Policies()->GetPolicyValue(id, nullptr);
    std::optional<Text> found;
    // In memory a policy may keep what follows a zero byte, which its setting does not.
    if (inEffect && inEffect->AsString()) found = AsStored(*inEffect->AsString());
    if (inEffect && inEffect->AsInteger()) found = Dvn::IntToString(*inEffect->AsInteger());
    if (inEffect && inEffect->AsBoolean()) found = FlagText(*inEffect->AsBoolean());
    const auto standsFor = [&](const std::optional<Text>& setting) {
      const std::optional<Text> expected = PolicyOfSetting(policy, setting);
      return found == expected ||
             (!found && policy.byDefault && expected == std::optional(FlagText(*policy.byDefault)));
    };
    const std::set<std::optional<Text>> possible = policies_.Possible(key);
    const std::string promised = ::qoro_data::test::Shown(policies_, key);
    const auto setting = ReadSetting(policy);
    if (!setting) {
      if (!MayFail()) RC_FAIL("the setting of policy " + std::to_string(id) + " could not be read");
      return;
    }
    // A false read of a key of its own is no setting, or a fault.
    if (!IsBit(policy) && !*setting && MayFail()) return;
    if (!policies_.Settle(key, *setting)) {
      RC_FAIL("the setting of policy " + std::to_string(id) + " holds " + ::qoro_data::test::Shown(*setting) +
              ", promised " + promised);
    }
    // After a fault the policy in effect may be one whose setting the disk refused, or none when its setting
    // could not be read. One whose setting went with its section, unheard of, is what it was.
    const auto detached = detached_.find(id);
    const bool agrees = detached != detached_.end()
                            ? (MayFail() && !found) || std::ranges::any_of(detached->second, standsFor)
                        : MayFail() ? !found || std::ranges::any_of(possible, standsFor)
                                    : standsFor(*setting);
    if (!agrees) {
      RC_FAIL("GetPolicyValue(" + std::to_string(id) + ") found " + ::qoro_data::test::Shown(found) +
              " beside its setting " + ::qoro_data::test::Shown(*setting) + ", which stands for " +
              ::qoro_data::test::Shown(PolicyOfSetting(policy, *setting)));
    }
  }

  // A restart of the module. The host's protector is cleared as the module stops, to be freed.
  void Restart() {
    Stop();
    kind_ = Protector::kNone;
    if (!StartModule()) {
      if (!MayFail()) RC_FAIL("the module did not start with no fault");
      if (striking_) return;
      if (!StartModule()) RC_FAIL("the module did not start within two starts after a fault");
    }
    if (!striking_) struck_ = false;
    temporary_.Empty();
    tag_ = Text();
    // The host hands a protector over again at each start.
    if (!striking_) {
      HandOver(Protector::kWorking);
      CheckContents();
    }
  }

  // A start with no protector, as the hosting notes have it: the next hand-over is the host's own command,
  // on accounts of either mode.
  void RestartWithoutProtector() {
    Stop();
    kind_ = Protector::kNone;
    if (!StartModule()) {
      if (!MayFail()) RC_FAIL("the module did not start with no fault");
      if (!StartModule()) RC_FAIL("the module did not start within two starts after a fault");
    }
    struck_ = false;
    temporary_.Empty();
    tag_ = Text();
    CheckContents();
  }

  // The module stopped, the pages of the application database's settings table overwritten, as a failing
  // disk may leave them, and the module started again, with the former instance's protector kept into the
  // new one or not. The file is set aside as damaged and the start is a fresh one: nothing of it is there.
  void DamagedSettings(bool keepProtector) {
    HostProtector* kept = keepProtector && kind_ != Protector::kNone ? protector_.get() : nullptr;
    Stop();
    kind_ = Protector::kNone;
    DamageTable(KeyedFile("qorous.enc.db"), "qoro_kv");
    if (kept) {
      Load();
      // As a host does that keeps its protector across TermModule.
      SetDataProtector(kept);
      bool isNew = false;
      if (!Client()->Init(DataDir(), true, isNew))
        RC_FAIL("the module did not start on damaged settings with its protector kept");
      Properties()->AddEncryptedKey(kProtectedKey, kAppSection);
    } else if (!StartModule()) {
      RC_FAIL("the module did not start on damaged settings");
    }
    for (Promises<Text>* promises : {&temporary_, &accounts_, &cloud_, &policies_}) promises->Empty();
    props_.Empty();
    plainForm_ = {false};
    cloudStates_ = {CloudLists{}};
    small_ = {SmallState{}};
    identified_.clear();
    unsure_.clear();
    detached_.clear();
    accountModes_.clear();
    enhanced_ = false;
    active_ = {std::nullopt};
    tag_ = Text();
    leftPlain_ = false;
    HandOver(Protector::kWorking);
    AdoptMasks();
    CheckContents();
  }

  void CheckContents() {
    for (const PropertyKey& key : kPropertyKeys) GetProperty(key, false, true);
    GetProperty(kTransactionKey, false, true);
    GetTemporary();
    for (const Text& user : kUsers) QueryAccount(user);
    GetActive();
    for (const char* which : {"dev", "domain", "tag"}) GetCloud(which);
    ReadCloudPolicies();
    for (const qpref::qPolicyId id : PolicyIds()) ReadPolicy(id);
    ReadSmallStores();
    const std::vector<std::string> inTheClear = FilesHoldingMarkers(DataDir(), Markers());
    if (!inTheClear.empty()) RC_FAIL("in the clear: " + ::testing::PrintToString(inTheClear));
    CheckNoSecretInTheClear(std::exchange(inDoubt_, {}));
    // Inside the file, a protected value is stored only through the protector once one works.
    if (!Working() || leftPlain_) return;
    CheckNoSecretInTheClear(secrets_);
  }

  // No row of the application database holds one of `secrets` in the clear.
  void CheckNoSecretInTheClear(const std::set<Text>& secrets) {
    const OwnLooks own;
    RawDB db(KeyedFile("qorous.enc.db"));
    for (const std::string& table : db.Rows("select name from sqlite_master where type='table';")) {
      for (const std::string& row : db.Rows(Text("select * from \"" + table + "\";"))) {
        // Columns are joined by "|", and a protected text has neither that nor a space.
        for (const Text& secret : secrets) {
          for (const char* after : {" ", "|", ""}) {
            const std::string clear = secret.str() + after;
            const size_t at = row.find(clear);
            if (at != std::string::npos && (*after || at + clear.size() == row.size()))
              RC_FAIL(table + " holds the protected " + secret.str() + " in the clear");
          }
        }
      }
    }
  }

  // The small stores of the application database. Each write is made at once; under a fault, or while
  // another process holds the file, a false changed nothing, or (under a fault) may have been stored.

  // A call on the small stores. `promise` says, for a state that the stores may be in, what the call
  // answers there and fills the state after it; kNot says that the state cannot give what the call read.
  // A read that answered false should have answered true. `partly` gives the states that a false under a
  // fault may leave beside the one before and the one after, for a call of several writes.
  enum class Answer { kTrue, kFalse, kEither, kNot };
  void SmallCall(const std::string& call, bool answered,
                 const std::function<Answer(const SmallState& before, SmallState& after)>& promise,
                 const std::function<std::vector<SmallState>(const SmallState& before)>& partly = {}) {
    std::set<SmallState> next;
    std::string promised;
    const bool mayFail = MayFail() || otherHolds_ || holdsOn_;
    for (const SmallState& before : small_) {
      SmallState after = before;
      Answer answer = promise(before, after);
      if (answer == Answer::kNot && answered) continue;
      if (answer == Answer::kNot) answer = Answer::kTrue;
      if (!answered && MayFail() && partly) {
        for (SmallState& part : partly(before)) next.insert(std::move(part));
      }
      promised += std::string(promised.empty() ? "" : " or ") + (answer == Answer::kTrue    ? "true"
                                                                 : answer == Answer::kFalse ? "false"
                                                                                            : "either");
      if (answer == Answer::kEither || (answer == Answer::kTrue) == answered) next.insert(after);
      if (!answered && mayFail) {
        next.insert(before);
        if (MayFail()) next.insert(after);
      }
    }
    if (next.empty())
      RC_FAIL(call + " answered " + (answered ? "true" : "false") +
              " or read what no state holds, promised " + (promised.empty() ? "another read" : promised));
    small_ = std::move(next);
  }

  void AddCert(const CertItem& item) {
    const bool added = Bounded(client().GetCertStore())->AddCertItem(item);
    SmallCall("AddCertItem", added, [&](const SmallState&, SmallState& after) {
      if (!CertComplete(item)) return Answer::kFalse;
      after.certs.push_back(StoredCert(item));
      return Answer::kTrue;
    });
  }
  void AddCerts(const std::vector<CertItem>& items) {
    const bool added = Client()->AddCertItems(std::list<CertItem>(items.begin(), items.end()));
    SmallCall("AddCertItems", added, [&](const SmallState&, SmallState& after) {
      if (items.empty()) return Answer::kFalse;
      for (const CertItem& item : items) {
        if (CertComplete(item)) after.certs.push_back(StoredCert(item));
      }
      return Answer::kTrue;
    });
  }
  void ReplaceFingerprint(const Text& newFingerprint, const Text& oldFingerprint) {
    const bool replaced =
        Bounded(client().GetCertStore())->ReplaceFingerprint(newFingerprint, oldFingerprint);
    SmallCall("ReplaceFingerprint", replaced, [&](const SmallState&, SmallState& after) {
      for (CertItem& cert : after.certs) {
        if (cert.fingerprint == AsStored(oldFingerprint)) cert.fingerprint = AsStored(newFingerprint);
      }
      return Answer::kTrue;
    });
  }
  // The list is appended to: what it held stays first.
  void QueryCerts() {
    std::list<CertItem> items = {CertItem{.serialNumber = "held"}};
    const bool read = Bounded(client().GetCertStore())->QueryAllCertItems(&items);
    if (items.empty() || items.front().serialNumber != "held") RC_FAIL("QueryAllCertItems did not append");
    items.pop_front();
    SmallCall("QueryAllCertItems", read, [&](const SmallState& before, SmallState&) {
      return std::vector<CertItem>(items.begin(), items.end()) == before.certs ? Answer::kTrue : Answer::kNot;
    });
  }

  void AddAction(const ClientActionItem& action) {
    const int id = Bounded(client().GetClientActionData())->AddAction(action);
    SmallCall("AddAction", id >= 0, [&](const SmallState& before, SmallState& after) {
      if (id < 0) return Answer::kTrue;
      if (before.actions.contains(static_cast<uint32_t>(id)) || static_cast<uint32_t>(id) == kNoActionId)
        return Answer::kNot;
      after.actions[static_cast<uint32_t>(id)] = StoredAction(action, static_cast<uint32_t>(id));
      return Answer::kTrue;
    });
  }
  void GetAction(uint32_t id) {
    ClientActionItem action;
    const bool found = Bounded(client().GetClientActionData())->GetAction(id, action);
    SmallCall("GetAction(" + std::to_string(id) + ")", found, [&](const SmallState& before, SmallState&) {
      const auto stored = before.actions.find(id);
      if (stored == before.actions.end()) return Answer::kFalse;
      return stored->second == action ? Answer::kTrue : Answer::kNot;
    });
  }
  // The header does not say what a delete of a missing action answers.
  void DeleteAction(uint32_t id) {
    const bool deleted = Bounded(client().GetClientActionData())->DeleteAction(id);
    SmallCall("DeleteAction(" + std::to_string(id) + ")", deleted, [&](const SmallState&, SmallState& after) {
      if (after.actions.erase(id) == 0) return id == kNoActionId ? Answer::kFalse : Answer::kEither;
      return Answer::kTrue;
    });
  }
  void DeleteAllActions() {
    const bool deleted = Bounded(client().GetClientActionData())->DeleteAllActions();
    SmallCall("DeleteAllActions", deleted, [&](const SmallState&, SmallState& after) {
      after.actions.clear();
      return Answer::kTrue;
    });
  }
  // By type, or all when `type` is none. Lists are appended to.
  void ListActions(std::optional<int> type) {
    std::list<ClientActionItem> actions = {ClientActionItem{.p1 = "held"}};
    IQoroClientActionData* store = client().GetClientActionData();
    const bool read =
        type ? Bounded(store)->GetActionsByType(*type, actions) : Bounded(store)->GetAllActions(actions);
    if (actions.empty() || actions.front().p1 != "held") RC_FAIL("a list of actions was not appended to");
    actions.pop_front();
    std::map<uint32_t, ClientActionItem> found;
    for (const ClientActionItem& action : actions) {
      if (!found.emplace(action.id, action).second) RC_FAIL("an action was listed twice");
    }
    SmallCall(type ? "GetActionsByType(" + std::to_string(*type) + ")" : "GetAllActions", read,
              [&](const SmallState& before, SmallState&) {
                std::map<uint32_t, ClientActionItem> promised;
                for (const auto& [id, action] : before.actions) {
                  if (!type || static_cast<int>(action.type) == *type) promised.emplace(id, action);
                }
                return promised == found ? Answer::kTrue : Answer::kNot;
              });
  }
  void ClearActionLog(const ActionLogItem& item) {
    IQoroClientActionLogData* log = client().GetClientActionLogData();
    Bounded(log)->AddLog(item);
    Bounded(log)->ClearLoadedLogs(true);
    const bool cleared = Bounded(log)->ClearAllLogs();
    SmallCall("ClearAllLogs", cleared, [](const SmallState&, SmallState&) { return Answer::kTrue; });
  }

  void CreateStrategy(CodecStrategyItem item) {
    item.id = -5;
    const bool created = Bounded(client().GetCodecStrategyData())->CreateStrategy(item);
    SmallCall("CreateStrategy", created, [&](const SmallState& before, SmallState& after) {
      if (!created) return Answer::kTrue;
      if (before.codecs.contains(item.id)) return Answer::kNot;
      after.codecs[item.id] = {AsStored(item.strategy), AsStored(item.type), AsStored(item.name),
                               AsStored(item.value)};
      return Answer::kTrue;
    });
  }
  void UpdateStrategy(const CodecStrategyItem& item) {
    const bool updated = Bounded(client().GetCodecStrategyData())->UpdateStrategy(item);
    SmallCall("UpdateStrategy(" + std::to_string(item.id) + ")", updated,
              [&](const SmallState&, SmallState& after) {
                const auto stored = after.codecs.find(item.id);
                if (stored == after.codecs.end()) return Answer::kFalse;
                stored->second = {AsStored(item.strategy), AsStored(item.type), AsStored(item.name),
                                  AsStored(item.value)};
                return Answer::kTrue;
              });
  }
  void QueryStrategy(const CodecStrategyItem& key) {
    std::list<CodecStrategyItem> items = {CodecStrategyItem{.id = -7}};
    const bool read = Bounded(client().GetCodecStrategyData())->QueryStrategy(key, items);
    if (items.empty() || items.front().id != -7) RC_FAIL("QueryStrategy did not append");
    items.pop_front();
    std::map<int64_t, std::array<Text, 4>> found;
    for (const CodecStrategyItem& item : items) {
      if (item.create_time > item.update_time) RC_FAIL("a strategy was updated before it was made");
      found[item.id] = {item.strategy, item.type, item.name, item.value};
    }
    if (found.size() != items.size()) RC_FAIL("QueryStrategy listed a row twice");
    SmallCall("QueryStrategy", read, [&](const SmallState& before, SmallState&) {
      std::map<int64_t, std::array<Text, 4>> promised;
      for (const auto& [id, texts] : before.codecs) {
        if (texts[0] == AsStored(key.strategy) && texts[1] == AsStored(key.type) &&
            texts[2] == AsStored(key.name))
          promised.emplace(id, texts);
      }
      return promised == found ? Answer::kTrue : Answer::kNot;
    });
  }

  // The key versions. An owner's row is stored with "not_mail" for no mail account.
  enum class KeyCall { kAdd, kUpdate, kDelete, kQuery, kDeleteAll };
  void KeyVersions(KeyCall call, const LocalDBKeyOwner& owner, const Text& version) {
    IQoroLocalDBEncryptOrDecryptKeyManager* store = client().GetLocalDBEncryptOrDecryptKeyManager();
    const std::array<Text, 3> named = {AsStored(owner.userId), AsStored(owner.moduleId),
                                       AsStored(owner.mailAccount)};
    const auto matches = [&](const std::array<Text, 3>& row) {
      for (size_t field = 0; field < 3; ++field) {
        if (!named[field].IsEmpty() && named[field] != row[field]) return false;
      }
      return true;
    };
    const bool isNamed = !named[0].IsEmpty() && !named[1].IsEmpty();
    Text versions = "held;";
    bool answered = false;
    switch (call) {
      case KeyCall::kAdd:
        answered = Bounded(store)->AddLocalDBEncryptOrDecryptKey(owner, version);
        break;
      case KeyCall::kUpdate:
        answered = Bounded(store)->UpdateLocalDBEncryptOrDecryptKey(owner, version);
        break;
      case KeyCall::kDelete:
        answered = Bounded(store)->DeleteLocalDBEncryptOrDecryptKey(owner);
        break;
      case KeyCall::kQuery:
        answered = Bounded(store)->QueryKeyVersions(owner, versions);
        if (versions.Mid(0, 5) != "held;") RC_FAIL("QueryKeyVersions did not append");
        break;
      case KeyCall::kDeleteAll:
        answered = Bounded(store)->DeleteAllKeyVersions();
        break;
    }
    SmallCall("a call of the key versions", answered, [&](const SmallState& before, SmallState& after) {
      bool owned = false;
      std::set<Text> held;
      for (const auto& [row, stored] : before.versions) {
        if (!matches(row)) continue;
        owned = true;
        held.insert(stored);
      }
      switch (call) {
        case KeyCall::kAdd:
          if (!isNamed || AsStored(version).IsEmpty() || owned) return Answer::kFalse;
          after.versions[{named[0], named[1], named[2].IsEmpty() ? Text("not_mail") : named[2]}] =
              AsStored(version);
          return Answer::kTrue;
        case KeyCall::kUpdate:
          if (!isNamed || AsStored(version).IsEmpty() || !owned) return Answer::kFalse;
          for (auto& [row, stored] : after.versions) {
            if (matches(row)) stored = AsStored(version);
          }
          return Answer::kTrue;
        case KeyCall::kDelete:
          if (!isNamed || !owned) return Answer::kFalse;
          std::erase_if(after.versions, [&](const auto& row) { return matches(row.first); });
          return Answer::kTrue;
        case KeyCall::kQuery: {
          Text promised = "held;";
          for (const Text& each : held) promised += each + ";";
          return promised == versions ? Answer::kTrue : Answer::kNot;
        }
        case KeyCall::kDeleteAll:
          after.versions.clear();
          return Answer::kTrue;
      }
      return Answer::kNot;
    });
  }

  // The address book. Its settings are among the application's own, each written at once; its lists are
  // in memory, and only the users found are stored.
  enum class BookCall {
    kGetNumber,
    kGetDevice,
    kSetDevice,
    kGetUsers,
    kGetCount,
    kSetNumberAndDevice,
    kAdd,
    kTake,
    kChecked,
    kNeedValidate,
    kSetNumber,
    kGetJid,
    kSetJid,
    kClearPending
  };
  // `one` and `other` the texts of a set, `numbers` those added, `count` a batch's, `code` the service's
  // answer and `chosen` the bits of the numbers of the last batch that it found as users.
  void AddressBook(BookCall call, const Text& one, const Text& other, const std::vector<Text>& numbers,
                   uint32_t count, int code, uint32_t chosen) {
    IQoroAddressBookBuddyData* book = client().GetAddressBookBuddyData();
    bool answered = true;
    Text read;
    std::list<Text> listed;
    std::vector<Text> users;
    switch (call) {
      case BookCall::kGetNumber:
        read = Bounded(book)->GetVerifiedNumber();
        break;
      case BookCall::kGetDevice:
        read = Bounded(book)->GetVerifiedDeviceID();
        break;
      case BookCall::kSetDevice:
        answered = Bounded(book)->SetVerifiedDeviceID(one);
        break;
      case BookCall::kGetUsers:
        answered = Bounded(book)->GetQoroUserNumbers(listed);
        break;
      case BookCall::kGetCount:
        read = Dvn::IntToString(Bounded(book)->GetBuddyCount());
        break;
      case BookCall::kSetNumberAndDevice:
        answered = Bounded(book)->SetVerifiedNumberAndDevice(one, other);
        break;
      case BookCall::kAdd:
        answered = Bounded(book)->AddNumbersToCheck(std::list<Text>(numbers.begin(), numbers.end()));
        break;
      case BookCall::kTake:
        answered = Bounded(book)->TakeNumbersToCheck(listed, count);
        if (count > 0) batch_.assign(listed.begin(), listed.end());
        break;
      case BookCall::kChecked:
        for (size_t at = 0; at < batch_.size(); ++at) {
          if (chosen & (1u << at)) users.push_back(batch_[at]);
        }
        answered = Bounded(book)->OnNumbersChecked(code, std::list<Text>(users.begin(), users.end()));
        break;
      case BookCall::kNeedValidate:
        answered = Bounded(book)->NeedValidatePhoneNumber();
        break;
      case BookCall::kSetNumber:
        answered = Bounded(book)->SetVerifiedNumber(one);
        break;
      case BookCall::kGetJid:
        read = Bounded(book)->GetMyJid();
        break;
      case BookCall::kSetJid:
        answered = Bounded(book)->SetMyJid(one);
        break;
      case BookCall::kClearPending:
        answered = Bounded(book)->ClearPendingNumbers();
        break;
    }
    // The settings that the call writes, in their order: an empty text as stored is none. The users'
    // numbers that a check removes and adds.
    std::vector<std::pair<Text, Text>> writes;
    std::vector<Text> removed, added;
    const auto write = [](Book& book, const std::pair<Text, Text>& made) {
      if (AsStored(made.second).IsEmpty()) {
        book.settings.erase(made.first);
      } else {
        book.settings[made.first] = AsStored(made.second);
      }
    };
    // A read of the file that a fault made fail gives an empty text.
    const auto gives = [&](const Text& promised) {
      return read == promised || (MayFail() && read.IsEmpty()) ? Answer::kTrue : Answer::kNot;
    };
    const auto setting = [](const Book& book, const char* name) {
      const auto found = book.settings.find(name);
      return found == book.settings.end() ? Text() : found->second;
    };
    const auto add = [](std::vector<Text>& list, const Text& number) {
      if (number.IsEmpty() || std::ranges::find(list, number) != list.end()) return false;
      list.push_back(number);
      return true;
    };
    const auto promise = [&](const SmallState& before, SmallState& after) {
      Book& book = after.book;
      switch (call) {
        case BookCall::kGetNumber:
          if (book.number.IsEmpty()) book.number = setting(book, "number");
          return gives(book.number);
        case BookCall::kGetDevice:
          return gives(setting(book, "device"));
        case BookCall::kGetJid:
          if (book.jid.IsEmpty()) book.jid = setting(book, "jid");
          return gives(book.jid);
        case BookCall::kGetCount: {
          int stored = 0;
          Dvn::StringToInt(setting(book, "count"), stored);
          return gives(Dvn::IntToString(stored));
        }
        case BookCall::kNeedValidate:
          return setting(book, "validated") != "no" || MayFail() ? Answer::kTrue : Answer::kFalse;
        case BookCall::kGetUsers:
          return std::ranges::equal(listed, book.users) ? Answer::kTrue : Answer::kNot;
        case BookCall::kSetDevice:
          writes = {{"device", one}};
          break;
        case BookCall::kSetNumberAndDevice:
          book.number = AsStored(one);
          writes = {{"number", one}, {"device", other}};
          break;
        case BookCall::kSetNumber:
          book.number = AsStored(one);
          writes = {{"validated", "no"}};
          // An empty number leaves the stored one.
          if (!AsStored(one).IsEmpty()) writes.insert(writes.begin(), {"number", one});
          break;
        case BookCall::kSetJid:
          book.jid = AsStored(one);
          writes = {{"jid", one}};
          break;
        case BookCall::kAdd:
          for (const Text& number : numbers) add(book.pending, number);
          return Answer::kTrue;
        case BookCall::kClearPending:
          book.pending.clear();
          book.handedOut.clear();
          return Answer::kTrue;
        case BookCall::kTake: {
          if (count == 0) return listed.empty() ? Answer::kTrue : Answer::kNot;
          std::vector<Text> given = book.handedOut;
          // Known users first, then the others, each in the order added, up to the count.
          for (const bool known : {true, false}) {
            std::erase_if(book.pending, [&](const Text& number) {
              if ((std::ranges::find(book.users, number) != book.users.end()) != known) return false;
              if (book.handedOut.size() >= count) return false;
              if (add(book.handedOut, number)) given.push_back(number);
              return true;
            });
          }
          return std::ranges::equal(listed, given) ? Answer::kTrue : Answer::kNot;
        }
        case BookCall::kChecked: {
          if (code == 1102 || code == 1104) {
            book.users.clear();
            book.pending.clear();
            book.handedOut.clear();
            book.number = Text();
            writes = {{"number", ""}, {"device", ""}, {"count", "0"}};
            for (const auto& made : writes) write(book, made);
            writes.clear();
          }
          if (code != 0) return Answer::kTrue;
          removed.clear();
          added.clear();
          std::erase_if(book.users, [&](const Text& number) {
            if (std::ranges::find(book.handedOut, number) == book.handedOut.end() ||
                std::ranges::find(users, number) != users.end())
              return false;
            removed.push_back(number);
            return true;
          });
          for (const Text& number : users) {
            if (add(book.users, number)) added.push_back(number);
          }
          book.handedOut.clear();
          write(book, {"count", Dvn::UInt64ToString(book.users.size())});
          for (const Text& number : removed) std::erase(book.stored, number);
          for (const Text& number : added) {
            std::erase(book.stored, number);
            book.stored.push_back(number);
          }
          return Answer::kTrue;
        }
      }
      for (const auto& made : writes) write(book, made);
      (void)before;
      return Answer::kTrue;
    };
    // Each write of settings may have been made or not; the stored users' rows are removed, then added, in
    // one transaction that may keep either.
    const auto partly = [&](const SmallState& before) {
      SmallState whole = before;
      promise(before, whole);
      std::vector<SmallState> parts;
      if (call == BookCall::kChecked) {
        for (const bool removedToo : {false, true}) {
          for (const bool addedToo : {false, true}) {
            SmallState part = whole;
            part.book.stored = before.book.stored;
            if (removedToo) {
              for (const Text& number : removed) std::erase(part.book.stored, number);
            }
            if (addedToo) {
              for (const Text& number : added) {
                std::erase(part.book.stored, number);
                part.book.stored.push_back(number);
              }
            }
            parts.push_back(part);
          }
        }
        return parts;
      }
      for (uint32_t made = 0; made < (1u << writes.size()); ++made) {
        SmallState part = whole;
        part.book.settings = before.book.settings;
        for (size_t at = 0; at < writes.size(); ++at) {
          if (made & (1u << at)) write(part.book, writes[at]);
        }
        parts.push_back(part);
      }
      return parts;
    };
    SmallCall("a call of the address book", answered, promise, partly);
  }

  // A new instance of the module: the address book's lists in memory are the stored users, and none waits.
  void SmallStarted(bool opened) {
    std::set<SmallState> next;
    for (SmallState state : small_) {
      state.book.pending.clear();
      state.book.handedOut.clear();
      state.book.number = Text();
      state.book.jid = Text();
      state.book.users = opened ? state.book.stored : std::vector<Text>{};
      next.insert(state);
      if (MayFail()) {
        state.book.users.clear();
        next.insert(state);
      }
    }
    small_ = std::move(next);
    batch_.clear();
  }

  // The favourites of the active user: only when the model knows who that is, or that there is none.
  enum class FavCall { kAdd, kSetState, kRemove, kClear, kReplace, kGet, kOfState1, kOfState2, kHash };
  void Favorites(FavCall call, const FavBuddyItem& buddy, const std::vector<FavBuddyItem>& buddies,
                 const Text& one) {
    const std::optional<Text> owner = FavoritesOwner();
    if (!owner) return;
    IQoroFavoriteBuddyData* favorites = client().GetFavoriteBuddyData();
    bool answered = false;
    Text read;
    std::list<FavBuddyItem> found;
    FavBuddyItem got;
    switch (call) {
      case FavCall::kAdd:
        answered = Bounded(favorites)->AddOrUpdateFavBuddy(buddy);
        break;
      case FavCall::kSetState:
        answered = Bounded(favorites)->SetFavBuddyState(buddy);
        break;
      case FavCall::kRemove:
        answered = Bounded(favorites)->RemoveFavBuddy(one);
        break;
      case FavCall::kClear:
        answered = Bounded(favorites)->ClearFavBuddies();
        break;
      case FavCall::kReplace:
        answered = Bounded(favorites)->ReplaceAllFavBuddies(
            std::list<FavBuddyItem>(buddies.begin(), buddies.end()), one);
        break;
      case FavCall::kGet:
        answered = Bounded(favorites)->GetFavBuddy(one, got);
        break;
      case FavCall::kOfState1:
        answered = Bounded(favorites)->GetFavBuddiesOfState1(found);
        break;
      case FavCall::kOfState2:
        answered = Bounded(favorites)->GetFavBuddiesOfState2(found);
        break;
      case FavCall::kHash:
        answered = Bounded(favorites)->GetFavBuddyHash(read);
        break;
    }
    const auto row = [](const FavBuddyItem& item) {
      return FavRow{.email = AsStored(item.email),
                    .firstName = AsStored(item.firstName),
                    .lastName = AsStored(item.lastName),
                    .picUrl = AsStored(item.picUrl),
                    .state = item.state};
    };
    const auto item = [](const Text& userid, const FavRow& stored) {
      return FavBuddyItem{.userid = userid,
                          .email = stored.email,
                          .firstName = stored.firstName,
                          .lastName = stored.lastName,
                          .picUrl = stored.picUrl,
                          .state = stored.state};
    };
    const auto shown = [](const FavBuddyItem& each) {
      return std::tie(each.userid, each.email, each.firstName, each.lastName, each.spareText, each.picUrl,
                      each.state);
    };
    const auto sorted = [&](std::vector<FavBuddyItem> items) {
      std::ranges::sort(items, [&](const auto& a, const auto& b) { return shown(a) < shown(b); });
      return items;
    };
    const bool complete = !AsStored(buddy.userid).IsEmpty() && !AsStored(buddy.email).IsEmpty();
    // A replace whose hash is not the stored one: the owner's rows of state 0 go, the others stay, each
    // contact of the list that none of them holds is stored once, and then its hash; `inserted` of them.
    const auto replace = [&](SmallState& state, const std::vector<FavBuddyItem>& list,
                             std::optional<Text> hash, size_t inserted) {
      std::erase_if(state.favorites, [&](const auto& stored) {
        return stored.first.first == *owner && stored.second.state == 0;
      });
      for (const FavBuddyItem& each : list) {
        if (inserted == 0) break;
        if (state.favorites.try_emplace({*owner, AsStored(each.userid)}, row(each)).second) --inserted;
      }
      state.favoriteHashes.erase(*owner);
      if (hash && !AsStored(*hash).IsEmpty()) state.favoriteHashes[*owner] = AsStored(*hash);
    };
    const std::vector<FavBuddyItem> list = call == FavCall::kReplace ? buddies : std::vector<FavBuddyItem>{};
    const Text hash = call == FavCall::kReplace ? one : Text();
    const auto promise = [&](const SmallState& before, SmallState& after) {
      if (owner->IsEmpty()) return Answer::kFalse;
      const auto ofState = [&](int32_t state) {
        std::vector<FavBuddyItem> rows;
        for (const auto& [key, stored] : before.favorites) {
          if (key.first == *owner && stored.state == state) rows.push_back(item(key.second, stored));
        }
        return sorted(rows);
      };
      switch (call) {
        case FavCall::kAdd:
        case FavCall::kSetState:
          if (!complete) return Answer::kFalse;
          after.favorites[{*owner, AsStored(buddy.userid)}] = row(buddy);
          return Answer::kTrue;
        case FavCall::kRemove:
          if (AsStored(one).IsEmpty()) return Answer::kFalse;
          after.favorites.erase({*owner, AsStored(one)});
          return Answer::kTrue;
        case FavCall::kClear:
        case FavCall::kReplace: {
          const auto stored = before.favoriteHashes.find(*owner);
          if (!AsStored(hash).IsEmpty() && stored != before.favoriteHashes.end() && stored->second == hash)
            return Answer::kTrue;
          replace(after, list, hash, list.size());
          return Answer::kTrue;
        }
        case FavCall::kGet: {
          const auto stored = before.favorites.find({*owner, AsStored(one)});
          if (stored == before.favorites.end()) return Answer::kFalse;
          return shown(got) == shown(item(stored->first.second, stored->second)) ? Answer::kTrue
                                                                                 : Answer::kNot;
        }
        case FavCall::kOfState1:
        case FavCall::kOfState2:
          return sorted({found.begin(), found.end()}) == ofState(call == FavCall::kOfState1 ? 1 : 2)
                     ? Answer::kTrue
                     : Answer::kNot;
        case FavCall::kHash: {
          const auto stored = before.favoriteHashes.find(*owner);
          if (stored == before.favoriteHashes.end()) return Answer::kFalse;
          return read == stored->second ? Answer::kTrue : Answer::kNot;
        }
      }
      return Answer::kNot;
    };
    // After a failure the hash is gone, and the rows may be those after any of the inserts.
    const auto partly = [&](const SmallState& before) {
      std::vector<SmallState> parts;
      if (call != FavCall::kClear && call != FavCall::kReplace) return parts;
      SmallState hashGone = before;
      hashGone.favoriteHashes.erase(*owner);
      parts.push_back(hashGone);
      for (size_t inserted = 0; inserted <= list.size(); ++inserted) {
        SmallState part = before;
        replace(part, list, std::nullopt, inserted);
        parts.push_back(part);
      }
      return parts;
    };
    SmallCall("a call of the favourites", answered, promise, partly);
  }

  // The active user, or none, as the favourites take it: unknown while the active account is in doubt or
  // cannot be read.
  std::optional<Text> FavoritesOwner() const {
    if (active_.size() != 1) return std::nullopt;
    const std::optional<Text>& only = *active_.begin();
    if (!only) return Text();
    if (unsure_.contains(*only)) return std::nullopt;
    // An account read back after a start has lost its user ID until it is saved again.
    if (!identified_.contains(*only)) return Text();
    if (!Working() || leftPlain_ || !Readable(*only)) return std::nullopt;
    const std::optional<std::optional<Text>> account = accounts_.Known(*only);
    if (!account || !*account) return std::nullopt;
    return *only;
  }

  // Every small store read back whole.
  void ReadSmallStores() {
    QueryCerts();
    ListActions(std::nullopt);
    KeyVersions(KeyCall::kQuery, {}, {});
    for (const BookCall call : {BookCall::kGetUsers, BookCall::kGetNumber, BookCall::kGetDevice,
                                BookCall::kGetCount, BookCall::kGetJid, BookCall::kNeedValidate})
      AddressBook(call, {}, {}, {}, 0, 0, 0);
    for (const FavCall call : {FavCall::kOfState1, FavCall::kOfState2, FavCall::kHash})
      Favorites(call, {}, {}, {});
    std::set<std::array<Text, 3>> keys;
    for (const SmallState& state : small_) {
      for (const auto& [id, texts] : state.codecs) keys.insert({texts[0], texts[1], texts[2]});
    }
    for (const auto& key : keys) QueryStrategy({.strategy = key[0], .type = key[1], .name = key[2]});
  }
  void NoteSmallText(const Text& text) {
    if (MarkerOf(text).Mid(0, 5) == "hmark") markers_.insert(MarkerOf(text));
  }

  Protector kind() const { return kind_; }

 private:
  template <class Change>
  void EachCloudState(const Change& change) {
    std::set<CloudLists> after;
    for (const CloudLists& state : cloudStates_) {
      for (const CloudLists& next : change(state)) after.insert(next);
    }
    cloudStates_ = std::move(after);
  }

  // A protector that refuses once works after that, but not for the call that it refused.
  bool Working() const {
    return kind_ == Protector::kWorking || kind_ == Protector::kServedElsewhere ||
           kind_ == Protector::kWithMode1 || kind_ == Protector::kRefusesMode1 ||
           (kind_ == Protector::kRefusesOnce && protector_->refusals > 0 && !justRefused_);
  }
  // A protector without mode 1 cannot read an account stored in it.
  bool Readable(const Text& user) const {
    const auto mode = accountModes_.find(user);
    return HasMode1(kind_) || mode == accountModes_.end() || mode->second == kMode0;
  }
  // A call that answered false changed nothing where nothing but another process's lock could refuse it.
  bool OnlyTheLockRefused(Protector before) const {
    return otherHolds_ && !MayFail() && before == kind_ && Working();
  }
  // A false that the promises allow: a fault, or a protector that does not work.
  void Refused(const std::string& call, bool protectorFails) {
    if (!MayFail() && !protectorFails && !holdsOn_ && !otherHolds_)
      RC_FAIL(call + " gave false with no fault");
  }
  // A protector that signed out from inside its call is none from then on.
  void Settle() {
    if (protector_ && protector_->signedOut) kind_ = Protector::kNone;
    justRefused_ = kind_ == Protector::kRefusesOnce && protector_->refusals != refusalsSeen_;
    if (protector_) refusalsSeen_ = protector_->refusals;
  }
  std::set<Text> Markers() const {
    std::set<Text> all = markers_;
    all.insert(secrets_.begin(), secrets_.end());
    return all;
  }

  std::unique_ptr<HostProtector> protector_;
  std::unique_ptr<HostProtector> previous_;
  Protector kind_ = Protector::kNone;
  int refusalsSeen_ = 0;
  bool justRefused_ = false;
  // Another thread of the host holds a transaction past the wait for it.
  bool holdsOn_ = false;
  // Another process held the application database as the call began.
  bool otherHolds_ = false;
  // A value that the sign-in could not protect stays under its plain name until the next sign-in.
  bool leftPlain_ = false;
  Promises<PropertyKey> props_;
  Promises<Text> temporary_;
  Promises<Text> accounts_;
  static constexpr int kMode0 = 0;
  static constexpr int kMode1 = 1;
  static constexpr int kEitherMode = 2;
  // The mode of each stored account's texts, and whether the accounts went to mode 1, when that is known.
  std::map<Text, int> accountModes_;
  std::optional<bool> enhanced_ = false;
  // Each account that the stored keys may name as the active one; none for no account.
  std::set<std::optional<Text>> active_ = {std::nullopt};
  Promises<Text> cloud_;
  // Where the protected key's value lies, when it is stored: under its plain name, until a sign-in, or
  // through the protector.
  std::set<bool> plainForm_ = {false};
  std::set<CloudLists> cloudStates_ = {CloudLists{}};
  // Policies whose settings went with their section, unheard of by the policy store, and the settings that
  // they stood for before.
  std::map<qpref::qPolicyId, std::set<std::optional<Text>>> detached_;
  // The masks whose rows went with their section, and the bits as the first start made them.
  std::set<Text> missingMasks_;
  // The bits of the masks whose rows went with their section as the policy store heard them last, until
  // it hears of a write of the mask.
  std::map<qpref::qPolicyId, std::set<bool>> heardBits_;
  std::set<Text> rewrittenMasks_;
  std::map<qpref::qPolicyId, std::optional<Text>> firstMasks_;
  Promises<Text> policies_;
  // The tag in memory.
  Text tag_;
  std::set<Text> markers_;
  std::set<Text> secrets_;
  // The texts of saves that lost their protector under a fault, not looked for yet.
  std::set<Text> inDoubt_;
  // Each state that the small stores may be in.
  std::set<SmallState> small_ = {SmallState{}};
  // The numbers of the address book's last batch, as the host heard them.
  std::vector<Text> batch_;
  // The accounts saved since the start, which hold their user IDs, and those whose save answered false.
  std::set<Text> identified_, unsure_;
};

struct ModuleModel {
  int serial = 0;
  bool faultDrawn = false;
};

using ModuleCommand = rc::state::Command<ModuleModel, ModuleHost>;

struct SetProperty : ModuleCommand {
  PropertyKey key;
  Text value;
  bool useCache;
  explicit SetProperty(const ModuleModel& model)
      : key(*rc::gen::elementOf(kPropertyKeys)),
        value(*rc::gen::weightedOneOf<Text>({{4, GenText(model.serial)}, {1, rc::gen::just(Text())}})),
        useCache(*rc::gen::arbitrary<bool>()) {}
  SetProperty(PropertyKey k, Text v, bool c) : key(std::move(k)), value(std::move(v)), useCache(c) {}
  void apply(ModuleModel& model) const override { ++model.serial; }
  void run(const ModuleModel&, ModuleHost& host) const override { host.SetProperty(key, value, useCache); }
  void show(std::ostream& out) const override {
    out << "SetProperty(" << Shown(key) << ", " << Quoted(value) << (useCache ? ", cached)" : ")");
  }
};

struct SetPropertiesAtOnce : ModuleCommand {
  PropertyKey key, otherKey;
  Text value, otherValue;
  explicit SetPropertiesAtOnce(const ModuleModel& model)
      : key(*rc::gen::elementOf(kPropertyKeys)),
        otherKey(*rc::gen::suchThat(rc::gen::elementOf(kPropertyKeys),
                                    [&](const PropertyKey& k) { return k != key; })),
        value(*GenText(model.serial)),
        otherValue(*GenText(model.serial + 1)) {}
  SetPropertiesAtOnce(PropertyKey k, Text v, PropertyKey o, Text ov)
      : key(std::move(k)), otherKey(std::move(o)), value(std::move(v)), otherValue(std::move(ov)) {}
  void apply(ModuleModel& model) const override { model.serial += 2; }
  void run(const ModuleModel&, ModuleHost& host) const override {
    host.SetPropertiesAtOnce(key, value, otherKey, otherValue);
  }
  void show(std::ostream& out) const override {
    out << "SetPropertiesAtOnce(" << Shown(key) << ", " << Quoted(value) << ", " << Shown(otherKey) << ", "
        << Quoted(otherValue) << ")";
  }
};

struct SetAndReadBeside : ModuleCommand {
  PropertyKey key, readKey;
  Text value;
  explicit SetAndReadBeside(const ModuleModel& model)
      : key(*rc::gen::elementOf(kPropertyKeys)),
        readKey(*rc::gen::suchThat(rc::gen::elementOf(kPropertyKeys),
                                   [&](const PropertyKey& k) { return k != key; })),
        value(*GenText(model.serial)) {}
  SetAndReadBeside(PropertyKey k, Text v, PropertyKey r)
      : key(std::move(k)), readKey(std::move(r)), value(std::move(v)) {}
  void apply(ModuleModel& model) const override { ++model.serial; }
  void run(const ModuleModel&, ModuleHost& host) const override {
    host.SetAndReadBeside(key, value, readKey);
  }
  void show(std::ostream& out) const override {
    out << "SetAndReadBeside(" << Shown(key) << ", " << Quoted(value) << ", " << Shown(readKey) << ")";
  }
};

struct DeleteProperty : ModuleCommand {
  PropertyKey key = *rc::gen::elementOf(kPropertyKeys);
  bool useCache = *rc::gen::arbitrary<bool>();
  explicit DeleteProperty(const ModuleModel&) {}
  DeleteProperty(PropertyKey k, bool c) : key(std::move(k)), useCache(c) {}
  void run(const ModuleModel&, ModuleHost& host) const override { host.DeleteProperty(key, useCache); }
  void show(std::ostream& out) const override {
    out << "DeleteProperty(" << Shown(key) << (useCache ? ", cached)" : ")");
  }
};

struct GetProperty : ModuleCommand {
  PropertyKey key = *rc::gen::elementOf(kPropertyKeys);
  bool useCache = *rc::gen::arbitrary<bool>();
  bool checkDecrypt = *rc::gen::arbitrary<bool>();
  explicit GetProperty(const ModuleModel&) {}
  GetProperty(PropertyKey k, bool c, bool d) : key(std::move(k)), useCache(c), checkDecrypt(d) {}
  void run(const ModuleModel&, ModuleHost& host) const override {
    host.GetProperty(key, useCache, checkDecrypt);
  }
  void show(std::ostream& out) const override {
    out << "GetProperty(" << Shown(key) << (useCache ? ", cached" : "")
        << (checkDecrypt ? ", checked)" : ")");
  }
};

struct SetTemporary : ModuleCommand {
  Text value;
  explicit SetTemporary(const ModuleModel& model) : value(*GenText(model.serial)) {}
  explicit SetTemporary(Text v) : value(std::move(v)) {}
  void apply(ModuleModel& model) const override { ++model.serial; }
  void run(const ModuleModel&, ModuleHost& host) const override { host.SetTemporary(value); }
  void show(std::ostream& out) const override { out << "SetTemporary(" << Quoted(value) << ")"; }
};

using GetTemporary = CallCommand<ModuleModel, &ModuleHost::GetTemporary, "GetTemporary">;

// With a protector that may hand over to null from inside one of its calls of the save.
struct SaveAccount : ModuleCommand {
  Text user, token, ssoToken;
  bool makeActive;
  int signsOutAt;
  SaveCall call;
  explicit SaveAccount(const ModuleModel& model)
      : user(*rc::gen::elementOf(kUsers)),
        // Without a refresh token, whose own protection fails at once without a protector.
        token(*rc::gen::weightedOneOf<Text>({{3, GenText(model.serial)}, {1, rc::gen::just(Text())}})),
        ssoToken(*GenText(model.serial + 1)),
        makeActive(*rc::gen::arbitrary<bool>()),
        signsOutAt(*rc::gen::weightedOneOf<int>({{3, rc::gen::just(-1)}, {1, rc::gen::inRange(0, 4)}})),
        call(*rc::gen::weightedOneOf<SaveCall>({{4, rc::gen::just(SaveCall::kSave)},
                                                {1, rc::gen::just(SaveCall::kLogin)},
                                                {1, rc::gen::just(SaveCall::kLast)}})) {
    if (call == SaveCall::kLast) makeActive = false;
  }
  SaveAccount(Text u, Text t, bool a, Text s = {}, int at = -1, SaveCall c = SaveCall::kSave)
      : user(std::move(u)),
        token(std::move(t)),
        ssoToken(std::move(s)),
        makeActive(a),
        signsOutAt(at),
        call(c) {}
  void apply(ModuleModel& model) const override { model.serial += 2; }
  void run(const ModuleModel&, ModuleHost& host) const override {
    host.SaveAccount(user, token, ssoToken, makeActive, signsOutAt, call);
  }
  void show(std::ostream& out) const override {
    out << (call == SaveCall::kLast    ? "SaveLastAccount("
            : call == SaveCall::kLogin ? "SaveAccountLogin("
                                       : "SaveAccount(")
        << Quoted(user) << ", " << Quoted(token) << (makeActive ? ", active" : "") << ", "
        << Quoted(ssoToken);
    if (signsOutAt >= 0) out << ", signing out at the protector's call " << signsOutAt;
    out << ")";
  }
};

using RemoveAllAccounts = CallCommand<ModuleModel, &ModuleHost::RemoveAllAccounts, "RemoveAllAccounts">;
using ClearActiveAccountCache =
    CallCommand<ModuleModel, &ModuleHost::ClearActiveAccountCache, "ClearActiveAccountCache">;

// At the edges of the numbers too.
struct SetNumber : ModuleCommand {
  PropertyKey key = *rc::gen::elementOf(kPropertyKeys);
  int64_t number = *rc::gen::weightedOneOf<int64_t>(
      {{2, rc::gen::arbitrary<int64_t>()},
       {1, rc::gen::element(std::numeric_limits<int64_t>::min(), int64_t{-1}, int64_t{0},
                            std::numeric_limits<int64_t>::max())}});
  bool useCache = *rc::gen::arbitrary<bool>();
  explicit SetNumber(const ModuleModel&) {}
  SetNumber(PropertyKey k, int64_t n, bool c) : key(std::move(k)), number(n), useCache(c) {}
  void run(const ModuleModel&, ModuleHost& host) const override { host.SetNumber(key, number, useCache); }
  void show(std::ostream& out) const override {
    out << "SetInt64Value(" << Shown(key) << ", " << number << (useCache ? ", cached)" : ")");
  }
};

// Of each key, the protected one's two rows one at a time, and of each section, the application's own too.
struct DeleteRaw : ModuleCommand {
  PropertyKey key = *rc::gen::weightedOneOf<PropertyKey>(
      {{3, rc::gen::elementOf(kPropertyKeys)},
       {1, rc::gen::just(PropertyKey(kProtectedKey + ".enc", kAppSection))}});
  // The application's own section less often, as it takes every setting of the module.
  bool wholeSection = *rc::gen::weightedOneOf<bool>(
      {{key.second == kAppSection ? 4 : 1, rc::gen::just(false)}, {1, rc::gen::just(true)}});
  explicit DeleteRaw(const ModuleModel&) {}
  DeleteRaw(PropertyKey k, bool w) : key(std::move(k)), wholeSection(w) {}
  void run(const ModuleModel&, ModuleHost& host) const override {
    wholeSection ? host.DeleteSection(key.second) : host.DeleteRawKey(key);
  }
  void show(std::ostream& out) const override {
    if (wholeSection) {
      out << "DeleteSection(" << Quoted(key.second) << ")";
    } else {
      out << "DeleteRawKey(" << Shown(key) << ")";
    }
  }
};

struct RemoveAccount : ModuleCommand {
  Text user = *rc::gen::elementOf(kUsers);
  explicit RemoveAccount(const ModuleModel&) {}
  explicit RemoveAccount(Text u) : user(std::move(u)) {}
  void run(const ModuleModel&, ModuleHost& host) const override { host.RemoveAccount(user); }
  void show(std::ostream& out) const override { out << "RemoveAccount(" << Quoted(user) << ")"; }
};

struct QueryAccount : ModuleCommand {
  Text user = *rc::gen::elementOf(kUsers);
  explicit QueryAccount(const ModuleModel&) {}
  explicit QueryAccount(Text u) : user(std::move(u)) {}
  void run(const ModuleModel&, ModuleHost& host) const override { host.QueryAccount(user); }
  void show(std::ostream& out) const override { out << "QueryAccount(" << Quoted(user) << ")"; }
};

// The tokens and the domain, an empty one too.
struct SetCloud : ModuleCommand {
  Text which, value;
  explicit SetCloud(const ModuleModel& model)
      : which(*rc::gen::element<Text>("dev", "domain", "enroll")),
        value(*rc::gen::weightedOneOf<Text>({{5, GenText(model.serial)}, {1, rc::gen::just(Text())}})) {}
  SetCloud(Text w, Text v) : which(std::move(w)), value(std::move(v)) {}
  void apply(ModuleModel& model) const override { ++model.serial; }
  void run(const ModuleModel&, ModuleHost& host) const override { host.SetCloud(which, value); }
  void show(std::ostream& out) const override {
    out << "SetCloud(" << which.str() << ", " << Quoted(value) << ")";
  }
};

struct SetEnrollFlag : ModuleCommand {
  bool enroll = *rc::gen::arbitrary<bool>();
  explicit SetEnrollFlag(const ModuleModel&) {}
  explicit SetEnrollFlag(bool e) : enroll(e) {}
  void run(const ModuleModel&, ModuleHost& host) const override { host.SetEnrollFlag(enroll); }
  void show(std::ostream& out) const override {
    out << "SetEnrollFlag(" << (enroll ? "true" : "false") << ")";
  }
};

// With the flag's variable holding true or false before the call.
struct GetEnrollFlag : ModuleCommand {
  bool given = *rc::gen::arbitrary<bool>();
  explicit GetEnrollFlag(const ModuleModel&) {}
  explicit GetEnrollFlag(bool g) : given(g) {}
  void run(const ModuleModel&, ModuleHost& host) const override { host.GetEnrollFlag(given); }
  void show(std::ostream& out) const override {
    out << "GetEnrollFlag(" << (given ? "true" : "false") << ")";
  }
};

// A policy of the device-management service by its name: a registered one or not, with a text of its type
// or not, an empty one too.
struct UpdateCloudPolicy : ModuleCommand {
  Text name = *rc::gen::weightedOneOf<Text>(
      {{6, rc::gen::map(rc::gen::elementOf(kCloudNames), [](const auto& known) { return known.first; })},
       {1, rc::gen::element<Text>("Unknown", "")}});
  Text value;
  bool mandatory = *rc::gen::arbitrary<bool>();
  explicit UpdateCloudPolicy(const ModuleModel& model)
      : value(
            *rc::gen::weightedOneOf<Text>({{4, GenText(model.serial)},
                                           {3, rc::gen::element<Text>("7", "-3", "true", "false", "1", "0")},
                                           {1, rc::gen::element<Text>("", "seven", "TRUE")}})) {}
  UpdateCloudPolicy(Text n, Text v, bool m) : name(std::move(n)), value(std::move(v)), mandatory(m) {}
  void apply(ModuleModel& model) const override { ++model.serial; }
  void run(const ModuleModel&, ModuleHost& host) const override {
    host.UpdateCloudPolicy(name, value, mandatory);
  }
  void show(std::ostream& out) const override {
    out << "UpdateCloudPolicy(" << Quoted(name) << ", " << Quoted(value)
        << (mandatory ? ", mandatory)" : ", recommended)");
  }
};

using ReadCloudPolicies = CallCommand<ModuleModel, &ModuleHost::ReadCloudPolicies, "ReadCloudPolicies">;

struct GetCloud : ModuleCommand {
  Text which = *rc::gen::element<Text>("dev", "domain", "tag");
  explicit GetCloud(const ModuleModel&) {}
  explicit GetCloud(Text w) : which(std::move(w)) {}
  void run(const ModuleModel&, ModuleHost& host) const override { host.GetCloud(which); }
  void show(std::ostream& out) const override { out << "GetCloud(" << which.str() << ")"; }
};

struct SetTag : ModuleCommand {
  Text tag;
  bool clearPolicies = *rc::gen::arbitrary<bool>();
  bool save = *rc::gen::arbitrary<bool>();
  explicit SetTag(const ModuleModel& model)
      : tag(*rc::gen::weightedOneOf<Text>({{4, GenText(model.serial)}, {1, rc::gen::just(Text())}})) {}
  SetTag(Text t, bool c, bool s) : tag(std::move(t)), clearPolicies(c), save(s) {}
  void apply(ModuleModel& model) const override { ++model.serial; }
  void run(const ModuleModel&, ModuleHost& host) const override { host.SetTag(tag, clearPolicies, save); }
  void show(std::ostream& out) const override {
    out << "SetTag(" << Quoted(tag) << (clearPolicies ? ", cleared" : "") << (save ? ", saved)" : ")");
  }
};

rc::Gen<qpref::qPolicyId> GenPolicyId() { return rc::gen::elementOf(PolicyIds()); }

// A flag is "1" or "0".
Text DrawPolicyValue(qpref::qPolicyId id, int serial) {
  switch (PolicyOf(id).shape) {
    case Shape::kText:
      return *GenText(serial);
    case Shape::kNumber:
      return Dvn::IntToString(*rc::gen::inRange(-3, 1000));
    default:
      return FlagText(*rc::gen::arbitrary<bool>());
  }
}

// A setting as the user writes it: a flag as a number or a text may be any, a bit or a flag "1" or "0".
Text DrawSetting(qpref::qPolicyId id, int serial) {
  switch (PolicyOf(id).shape) {
    case Shape::kFlagAsNumber:
      return Dvn::IntToString(*rc::gen::inRange(-1, 3));
    case Shape::kFlagAsText:
      return *rc::gen::weightedOneOf<Text>({{2, rc::gen::element<Text>("true", "false")},
                                            {1, rc::gen::just(Text("TRUE"))},
                                            {1, GenText(serial)}});
    default:
      return DrawPolicyValue(id, serial);
  }
}

// Two threads at once, each with two to six calls: the first only sets, reads and deletes properties and
// writes settings of its own policies, the second also saves, removes, makes active and reads accounts and
// updates its own policies.
// At times a fault strikes from one of the calls on, or another process reads the application database or
// holds its write lock beside them.
struct TwoThreadsAtOnce : ModuleCommand {
  static constexpr int kMost = 6;
  std::vector<ThreadCall> first, second;
  std::optional<ModuleHost::ThreadStrike> strike;
  // The write lock, or a read.
  std::optional<bool> besideWriteLock;
  // From under one statement's wait to past all of them.
  int letGoAt = 0;
  explicit TwoThreadsAtOnce(const ModuleModel& model)
      : first(Draw(model.serial, false)), second(Draw(model.serial + kMost, true)) {
    if (!model.faultDrawn && *rc::gen::inRange(0, 4) == 0) {
      const int thread = *rc::gen::inRange(0, 2);
      strike = ModuleHost::ThreadStrike{
          .thread = thread,
          .call = *rc::gen::inRange<size_t>(0, (thread == 0 ? first : second).size()),
          .fault = *GenDiskFault()};
    }
    if (*rc::gen::inRange(0, 3) == 0) {
      besideWriteLock = *rc::gen::arbitrary<bool>();
      letGoAt = *rc::gen::weightedOneOf<int>(
          {{3, rc::gen::inRange(1, 60)}, {1, rc::gen::inRange(0, 3 * kTurnWaitPauses + 10)}});
    }
  }
  TwoThreadsAtOnce(std::vector<ThreadCall> f, std::vector<ThreadCall> s,
                   std::optional<ModuleHost::ThreadStrike> st = {}, std::optional<bool> lock = {}, int at = 0)
      : first(std::move(f)), second(std::move(s)), strike(st), besideWriteLock(lock), letGoAt(at) {}
  void checkPreconditions(const ModuleModel& model) const override {
    if (strike) RC_PRE(!model.faultDrawn);
  }
  void apply(ModuleModel& model) const override {
    model.serial += 2 * kMost;
    if (strike) model.faultDrawn = true;
  }
  void run(const ModuleModel&, ModuleHost& host) const override {
    host.TwoThreadsAtOnce(first, second, strike, besideWriteLock, letGoAt);
  }
  void show(std::ostream& out) const override {
    out << "TwoThreadsAtOnce(";
    for (const auto* calls : {&first, &second}) {
      out << (calls == &first ? "first: " : "; second: ");
      for (const ThreadCall& call : *calls) out << (&call == &calls->front() ? "" : ", ") << Show(call);
    }
    if (strike)
      out << "; " << strike->fault << " from the " << (strike->thread == 0 ? "first" : "second")
          << " thread's call " << strike->call;
    if (besideWriteLock) {
      out << "; beside another process that " << (*besideWriteLock ? "holds the write lock" : "reads");
      if (letGoAt > 0) out << " until the module's pause " << letGoAt;
    }
    out << ")";
  }

 private:
  // The first thread's are the general mask's bits, the text and the flag; the second's the others, a bit of
  // another mask and of the field masks among them.
  static std::vector<qpref::qPolicyId> ThreadsPolicies(bool second) {
    std::vector<qpref::qPolicyId> ids;
    for (const HostPolicy& policy : kPolicies) {
      const bool first = Text(policy.key) == kGeneralMask || policy.id == kTextPolicy || policy.id == 8;
      if (first != second) ids.push_back(policy.id);
    }
    return ids;
  }
  static std::vector<ThreadCall> Draw(int serial, bool withOthers) {
    using Kind = ThreadCall::Kind;
    std::vector<ThreadCall> calls;
    for (int count = *rc::gen::inRange(2, kMost + 1); count > 0; --count, ++serial) {
      ThreadCall call{
          .kind = withOthers
                      ? *rc::gen::element(Kind::kSet, Kind::kGet, Kind::kDelete, Kind::kSave, Kind::kRemove,
                                          Kind::kActive, Kind::kQuery, Kind::kPolicy, Kind::kSetting)
                      : *rc::gen::element(Kind::kSet, Kind::kSet, Kind::kGet, Kind::kDelete, Kind::kSetting),
          .key = *rc::gen::elementOf(kPropertyKeys),
          .user = *rc::gen::elementOf(kUsers),
          .cached = *rc::gen::arbitrary<bool>(),
          .checkDecrypt = *rc::gen::arbitrary<bool>()};
      if (call.kind == Kind::kPolicy) {
        call.id = *rc::gen::elementOf(ThreadsPolicies(withOthers));
        call.value = DrawPolicyValue(call.id, serial);
      } else if (call.kind == Kind::kSetting) {
        call.id = *rc::gen::elementOf(ThreadsPolicies(withOthers));
        call.value = DrawSetting(call.id, serial);
      } else if (call.kind == Kind::kSet) {
        call.value = *rc::gen::weightedOneOf<Text>({{4, GenText(serial)}, {1, rc::gen::just(Text())}});
      } else if (call.kind == Kind::kSave) {
        call.value = *GenText(serial);
      }
      calls.push_back(call);
    }
    return calls;
  }
  static std::string Show(const ThreadCall& call) {
    using Kind = ThreadCall::Kind;
    const std::string cached = call.cached ? ", cached" : "";
    switch (call.kind) {
      case Kind::kSet:
        return "SetProperty(" + Shown(call.key) + ", " + Quoted(call.value) + cached + ")";
      case Kind::kGet:
        return "GetProperty(" + Shown(call.key) + cached + (call.checkDecrypt ? ", checked)" : ")");
      case Kind::kDelete:
        return "DeleteProperty(" + Shown(call.key) + cached + ")";
      case Kind::kSave:
        return "SaveAccount(" + Quoted(call.user) + ", " + Quoted(call.value) +
               (call.cached ? ", active)" : ")");
      case Kind::kRemove:
        return "RemoveAccount(" + Quoted(call.user) + ")";
      case Kind::kActive:
        return "SetAccountAsActive(" + Quoted(call.user) + ")";
      case Kind::kQuery:
        return "QueryAccount(" + Quoted(call.user) + ")";
      case Kind::kPolicy:
        return "UpdatePolicy(" + std::to_string(call.id) + ", " + Quoted(call.value) + ")";
      case Kind::kSetting:
        return "SetPolicySetting(" + std::to_string(call.id) + ", " + Quoted(call.value) + ")";
    }
    return {};
  }
};

// A policy of the user's settings, as a policy or as its setting.
struct UpdatePolicy : ModuleCommand {
  qpref::qPolicyId id = *GenPolicyId();
  bool asSetting = *rc::gen::arbitrary<bool>();
  Text value;
  explicit UpdatePolicy(const ModuleModel& model)
      : value(asSetting ? DrawSetting(id, model.serial) : DrawPolicyValue(id, model.serial)) {}
  UpdatePolicy(qpref::qPolicyId i, Text v, bool s) : id(i), asSetting(s), value(std::move(v)) {}
  void apply(ModuleModel& model) const override { ++model.serial; }
  void run(const ModuleModel&, ModuleHost& host) const override {
    asSetting ? host.SetPolicySetting(id, value) : host.UpdatePolicy(id, value);
  }
  void show(std::ostream& out) const override {
    out << (asSetting ? "SetPolicySetting(" : "UpdatePolicy(") << id << ", " << Quoted(value) << ")";
  }
};

// One to three policies, packed: a policy twice too, the later one in effect.
struct Unpack : ModuleCommand {
  static constexpr int kMost = 3;
  std::vector<std::pair<qpref::qPolicyId, Text>> items;
  explicit Unpack(const ModuleModel& model) {
    const int count = *rc::gen::inRange(1, kMost + 1);
    for (int item = 0; item < count; ++item) {
      const qpref::qPolicyId id = *GenPolicyId();
      items.emplace_back(id, DrawPolicyValue(id, model.serial + item));
    }
  }
  explicit Unpack(std::vector<std::pair<qpref::qPolicyId, Text>> i) : items(std::move(i)) {}
  void apply(ModuleModel& model) const override { model.serial += kMost; }
  void run(const ModuleModel&, ModuleHost& host) const override { host.Unpack(items); }
  void show(std::ostream& out) const override {
    out << "Unpack(";
    for (const auto& [id, value] : items)
      out << (&value == &items.front().second ? "" : ", ") << id << ": " << Quoted(value);
    out << ")";
  }
};

// A write of this thread beside another thread's transaction of the application database: a policy
// unpack, a policy or its setting, or a property, which the protector has no part in.
struct BesideAHostsTransaction : ModuleCommand {
  // Milliseconds, or holding on until the write has returned.
  int heldFor = *rc::gen::weightedOneOf<int>({{15, rc::gen::inRange(0, 100)}, {1, rc::gen::just(-1)}});
  Text value;
  std::shared_ptr<const ModuleCommand> write;
  explicit BesideAHostsTransaction(const ModuleModel& model)
      : value(*GenText(model.serial)), write(DrawWrite(model)) {}
  BesideAHostsTransaction(int h, Text v, std::shared_ptr<const ModuleCommand> w)
      : heldFor(h), value(std::move(v)), write(std::move(w)) {}
  void apply(ModuleModel& model) const override {
    ++model.serial;
    write->apply(model);
  }
  void run(const ModuleModel& model, ModuleHost& host) const override {
    host.BesideAHostsTransaction(std::chrono::milliseconds(heldFor), value, [&] { write->run(model, host); });
  }
  void show(std::ostream& out) const override {
    write->show(out);
    out << " beside another thread's transaction that writes " << Quoted(value) << " and ";
    if (heldFor < 0) {
      out << "holds on past the wait for it";
    } else {
      out << "lets go after " << heldFor << " ms";
    }
  }

 private:
  static std::shared_ptr<const ModuleCommand> DrawWrite(ModuleModel model) {
    ++model.serial;
    switch (*rc::gen::inRange(0, 3)) {
      case 0:
        return std::make_shared<Unpack>(model);
      case 1: {
        const qpref::qPolicyId id = *GenPolicyId();
        const bool asSetting = *rc::gen::arbitrary<bool>();
        return std::make_shared<UpdatePolicy>(
            id, asSetting ? DrawSetting(id, model.serial) : DrawPolicyValue(id, model.serial), asSetting);
      }
      default:
        return std::make_shared<SetProperty>(
            *rc::gen::elementOf(std::vector<PropertyKey>(kPropertyKeys.begin() + 1, kPropertyKeys.end())),
            *GenText(model.serial), *rc::gen::arbitrary<bool>());
    }
  }
};

struct ReadPolicy : ModuleCommand {
  qpref::qPolicyId id = *GenPolicyId();
  explicit ReadPolicy(const ModuleModel&) {}
  explicit ReadPolicy(qpref::qPolicyId i) : id(i) {}
  void run(const ModuleModel&, ModuleHost& host) const override { host.ReadPolicy(id); }
  void show(std::ostream& out) const override { out << "ReadPolicy(" << id << ")"; }
};

struct HandOver : ModuleCommand {
  Protector kind = *rc::gen::element(
      Protector::kWorking, Protector::kNone, Protector::kRefusing, Protector::kServedElsewhere,
      Protector::kSignsOut, Protector::kRefusesOnce, Protector::kWithMode1, Protector::kRefusesMode1);
  bool watched = *rc::gen::arbitrary<bool>();
  explicit HandOver(const ModuleModel&) {}
  explicit HandOver(Protector k, bool w = false) : kind(k), watched(w) {}
  void run(const ModuleModel&, ModuleHost& host) const override { host.HandOver(kind, watched); }
  void show(std::ostream& out) const override {
    out << "HandOver(" << kProtectorNames[static_cast<int>(kind)] << (watched ? ", read beside" : "") << ")";
  }
};

struct SetActive : ModuleCommand {
  Text user = *rc::gen::elementOf(kUsers);
  explicit SetActive(const ModuleModel&) {}
  explicit SetActive(Text u) : user(std::move(u)) {}
  void run(const ModuleModel&, ModuleHost& host) const override { host.SetActive(user); }
  void show(std::ostream& out) const override { out << "SetAccountAsActive(" << Quoted(user) << ")"; }
};

using GetActive = CallCommand<ModuleModel, &ModuleHost::GetActive, "GetActive">;

// A call of the small stores of the application database, with IDs stored, missing and none, owners with
// empty fields, and texts with zero bytes and hostile pieces.
struct SmallStoreCall : ModuleCommand {
  enum class Kind {
    kAddCert,
    kAddCerts,
    kReplaceFingerprint,
    kQueryCerts,
    kAddAction,
    kGetAction,
    kDeleteAction,
    kDeleteAllActions,
    kListActions,
    kClearLog,
    kCreateStrategy,
    kUpdateStrategy,
    kQueryStrategy,
    kKeyVersions,
    kAddressBook,
    kFavorites
  };
  static constexpr const char* kNames[] = {
      "AddCertItem",   "AddCertItems", "ReplaceFingerprint", "QueryAllCertItems",
      "AddAction",     "GetAction",    "DeleteAction",       "DeleteAllActions",
      "ListActions",   "ClearAllLogs", "CreateStrategy",     "UpdateStrategy",
      "QueryStrategy", "KeyVersions",  "AddressBook",        "Favorites"};
  static constexpr const char* kBookNames[] = {
      "GetVerifiedNumber", "GetVerifiedDeviceID",        "SetVerifiedDeviceID", "GetQoroUserNumbers",
      "GetBuddyCount",     "SetVerifiedNumberAndDevice", "AddNumbersToCheck",   "TakeNumbersToCheck",
      "OnNumbersChecked",  "NeedValidatePhoneNumber",    "SetVerifiedNumber",   "GetMyJid",
      "SetMyJid",          "ClearPendingNumbers"};
  static constexpr const char* kFavoriteNames[] = {
      "AddOrUpdateFavBuddy",   "SetFavBuddyState",      "RemoveFavBuddy",
      "ClearFavBuddies",       "ReplaceAllFavBuddies",  "GetFavBuddy",
      "GetFavBuddiesOfState1", "GetFavBuddiesOfState2", "GetFavBuddyHash"};
  Kind kind;
  std::vector<CertItem> certs;
  Text one, other;
  ClientActionItem action;
  std::optional<int> type;
  CodecStrategyItem strategy;
  ModuleHost::KeyCall keyCall = ModuleHost::KeyCall::kQuery;
  LocalDBKeyOwner owner;
  ModuleHost::BookCall bookCall = ModuleHost::BookCall::kGetUsers;
  std::vector<Text> numbers;
  uint32_t count = 0;
  int code = 0;
  uint32_t chosen = 0;
  ModuleHost::FavCall favoriteCall = ModuleHost::FavCall::kHash;
  std::vector<FavBuddyItem> buddies;
  // The user that the host signs in as first, as SetAccountAsActive and a save make it the active one.
  std::optional<Text> signInAs;

  // A text that stands for a key or an ID: one of a few, so that calls meet, an empty one, and one that
  // is empty as stored; or a drawn one.
  static rc::Gen<Text> GenShared(const std::vector<Text>& few, int serial) {
    using namespace std::string_literals;
    return rc::gen::weightedOneOf<Text>({{6, rc::gen::elementOf(few)},
                                         {1, rc::gen::just(Text())},
                                         {1, rc::gen::just(Text("\0hidden"s))},
                                         {2, GenText(serial)}});
  }
  SmallStoreCall(Kind k, std::vector<CertItem> c) : kind(k), certs(std::move(c)) {}
  SmallStoreCall(ModuleHost::KeyCall call, LocalDBKeyOwner o, Text version)
      : kind(Kind::kKeyVersions), one(std::move(version)), keyCall(call), owner(std::move(o)) {}
  SmallStoreCall(ModuleHost::FavCall call, Text user, Text id, FavBuddyItem buddy)
      : kind(Kind::kFavorites),
        one(std::move(id)),
        favoriteCall(call),
        buddies{std::move(buddy)},
        signInAs(std::move(user)) {}
  // Each kind as likely at every size: a range scales with it.
  explicit SmallStoreCall(const ModuleModel& model)
      : kind(static_cast<Kind>(*rc::gen::resize(100, rc::gen::inRange(0, 16)))) {
    const int serial = model.serial;
    const std::vector<Text> prints = {"fp0", "fp'1", "FP0"};
    const auto cert = [&](int at) {
      return CertItem{.spareText1 = "spare",
                      .serialNumber = *GenShared({"sn0", "sn0"}, serial + at),
                      .issuer = *GenShared({"issuer"}, serial + at),
                      .fingerprint = *GenShared(prints, serial + at),
                      .caFingerprint = *GenText(serial + at),
                      .requestingHost = *GenShared({"host", "x' or '1'='1"}, serial + at),
                      .dnsName = *GenShared({"example.com"}, serial + at),
                      .spareInt = 7};
    };
    const std::vector<uint32_t> ids = {1, 2, 3, 4, 0, kNoActionId, 99};
    const std::vector<uint32_t> types = {0, 3, 0x80000000u, kNoActionId};
    switch (kind) {
      case Kind::kAddCert:
        certs = {cert(0)};
        break;
      case Kind::kAddCerts:
        for (int count = *rc::gen::inRange(0, 4); count > 0; --count) certs.push_back(cert(count));
        break;
      case Kind::kReplaceFingerprint:
        one = *GenShared(prints, serial);
        other = *GenShared(prints, serial + 1);
        break;
      case Kind::kAddAction:
        action = {.type = *rc::gen::elementOf(types),
                  .id = *rc::gen::elementOf(ids),
                  .p1 = *GenText(serial),
                  .p2 = *GenShared({"p2"}, serial),
                  .p3 = *GenShared({"p3"}, serial),
                  .p4 = *GenText(serial),
                  .p5 = *GenShared({"p5"}, serial),
                  .timeStamp = *rc::gen::element<int64_t>(0, -1, 1'700'000'000'000,
                                                          std::numeric_limits<int64_t>::min(),
                                                          std::numeric_limits<int64_t>::max())};
        break;
      case Kind::kGetAction:
      case Kind::kDeleteAction:
        action.id = *rc::gen::elementOf(ids);
        break;
      case Kind::kListActions:
        if (*rc::gen::arbitrary<bool>()) type = static_cast<int>(*rc::gen::elementOf(types));
        break;
      case Kind::kCreateStrategy:
      case Kind::kUpdateStrategy:
      case Kind::kQueryStrategy:
        strategy = {.id = *rc::gen::element<int64_t>(1, 2, 3, 0, -1, 99),
                    .strategy = *GenShared({"audio", "video"}, serial),
                    .type = *GenShared({"t"}, serial),
                    .name = *GenShared({"n", "'; drop table codec_strategy; --"}, serial),
                    .value = *GenText(serial)};
        break;
      case Kind::kKeyVersions:
        keyCall = *rc::gen::element(ModuleHost::KeyCall::kAdd, ModuleHost::KeyCall::kUpdate,
                                    ModuleHost::KeyCall::kDelete, ModuleHost::KeyCall::kQuery,
                                    ModuleHost::KeyCall::kDeleteAll);
        owner = {
            .userId = *GenShared({"u0", "u'1"}, serial),
            .moduleId = *GenShared({"chat", "mail"}, serial),
            .mailAccount = *rc::gen::element<Text>("", "", "a@example.com", "not_mail", Text("\0hidden"s))};
        one = *GenShared({"v1", "v2"}, serial);
        break;
      case Kind::kAddressBook: {
        bookCall = static_cast<ModuleHost::BookCall>(*rc::gen::resize(100, rc::gen::inRange(0, 14)));
        const std::vector<Text> few = {"+100", "+1'01", "+102", "+103"};
        one = *rc::gen::weightedOneOf<Text>(
            {{3, rc::gen::elementOf(few)}, {1, rc::gen::just(Text())}, {2, GenText(serial)}});
        other = *rc::gen::weightedOneOf<Text>(
            {{3, rc::gen::just(Text("dev0"))}, {1, rc::gen::just(Text())}, {2, GenText(serial + 1)}});
        for (int left = *rc::gen::inRange(0, 5); left > 0; --left)
          numbers.push_back(
              *rc::gen::weightedOneOf<Text>({{6, rc::gen::elementOf(few)}, {1, rc::gen::just(Text())}}));
        count = *rc::gen::element<uint32_t>(0, 1, 2, 3, 100);
        code = *rc::gen::element(0, 0, 0, 1102, 1104, 500);
        chosen = *rc::gen::inRange<uint32_t>(0, 16);
        break;
      }
      case Kind::kFavorites: {
        favoriteCall = static_cast<ModuleHost::FavCall>(*rc::gen::resize(100, rc::gen::inRange(0, 9)));
        const std::vector<Text> ids = {"f0", "f'1", "f2"};
        const auto buddy = [&](int at, bool edges) {
          return FavBuddyItem{
              .userid = edges ? *GenShared(ids, serial + at) : *rc::gen::elementOf(ids),
              .email = edges ? *GenShared({"a@example.com"}, serial + at) : Text("a@example.com"),
              .firstName = *rc::gen::element<Text>("Anna", "anna", "Bert", ""),
              .lastName = *GenText(serial + at),
              .spareText = "spare",
              .picUrl = *GenShared({"pic"}, serial + at),
              .state = *rc::gen::element<int32_t>(0, 0, 1, 2, 3)};
        };
        if (*rc::gen::inRange(0, 3) > 0) signInAs = *rc::gen::elementOf(kUsers);
        other = *GenText(serial + 4);
        buddies.push_back(buddy(0, true));
        if (favoriteCall == ModuleHost::FavCall::kReplace) {
          buddies.clear();
          for (int left = *rc::gen::inRange(0, 4); left > 0; --left) buddies.push_back(buddy(left, false));
          one = *rc::gen::element<Text>("h0", "h1", "");
        } else {
          one = *GenShared(ids, serial);
        }
        break;
      }
      case Kind::kQueryCerts:
      case Kind::kDeleteAllActions:
      case Kind::kClearLog:
        break;
    }
  }
  void apply(ModuleModel& model) const override { model.serial += 5; }
  void run(const ModuleModel&, ModuleHost& host) const override {
    for (const CertItem& cert : certs) host.NoteSmallText(cert.caFingerprint);
    for (const Text& text : {action.p1, action.p4, strategy.value, one, other}) host.NoteSmallText(text);
    for (const FavBuddyItem& buddy : buddies) host.NoteSmallText(buddy.lastName);
    switch (kind) {
      case Kind::kAddCert:
        return host.AddCert(certs.front());
      case Kind::kAddCerts:
        return host.AddCerts(certs);
      case Kind::kReplaceFingerprint:
        return host.ReplaceFingerprint(one, other);
      case Kind::kQueryCerts:
        return host.QueryCerts();
      case Kind::kAddAction:
        return host.AddAction(action);
      case Kind::kGetAction:
        return host.GetAction(action.id);
      case Kind::kDeleteAction:
        return host.DeleteAction(action.id);
      case Kind::kDeleteAllActions:
        return host.DeleteAllActions();
      case Kind::kListActions:
        return host.ListActions(type);
      case Kind::kClearLog:
        return host.ClearActionLog({.cmd = "cmd", .p1 = "hmark0 log"});
      case Kind::kCreateStrategy:
        return host.CreateStrategy(strategy);
      case Kind::kUpdateStrategy:
        return host.UpdateStrategy(strategy);
      case Kind::kQueryStrategy:
        return host.QueryStrategy(strategy);
      case Kind::kKeyVersions:
        return host.KeyVersions(keyCall, owner, one);
      case Kind::kAddressBook:
        return host.AddressBook(bookCall, one, other, numbers, count, code, chosen);
      case Kind::kFavorites:
        if (signInAs) {
          host.SetActive(*signInAs);
          host.SaveAccount(*signInAs, other, {}, true, -1);
        }
        return host.Favorites(favoriteCall, buddies.front(), buddies, one);
    }
  }
  void show(std::ostream& out) const override {
    out << kNames[static_cast<int>(kind)] << "(";
    for (const CertItem& cert : certs)
      out << "{" << Quoted(cert.serialNumber) << ", " << Quoted(cert.fingerprint) << ", "
          << Quoted(cert.issuer) << ", " << Quoted(cert.dnsName) << ", " << Quoted(cert.requestingHost)
          << "}";
    if (kind == Kind::kReplaceFingerprint) out << Quoted(one) << " for " << Quoted(other);
    if (kind == Kind::kAddAction)
      out << "type " << action.type << ", " << Quoted(action.p1) << ", " << Quoted(action.p2) << ", "
          << Quoted(action.p3) << ", " << Quoted(action.p5) << ", at " << action.timeStamp;
    if (kind == Kind::kGetAction || kind == Kind::kDeleteAction) out << action.id;
    if (type) out << "type " << *type;
    if (kind == Kind::kCreateStrategy || kind == Kind::kUpdateStrategy || kind == Kind::kQueryStrategy)
      out << strategy.id << ", " << Quoted(strategy.strategy) << ", " << Quoted(strategy.type) << ", "
          << Quoted(strategy.name) << ", " << Quoted(strategy.value);
    if (kind == Kind::kKeyVersions)
      out << static_cast<int>(keyCall) << " of " << Quoted(owner.userId) << ", " << Quoted(owner.moduleId)
          << ", " << Quoted(owner.mailAccount) << ", " << Quoted(one);
    if (kind == Kind::kAddressBook) {
      out << kBookNames[static_cast<int>(bookCall)] << ": " << Quoted(one) << ", " << Quoted(other)
          << ", numbers";
      for (const Text& number : numbers) out << " " << Quoted(number);
      out << ", count " << count << ", code " << code << ", chosen " << chosen;
    }
    if (kind == Kind::kFavorites) {
      if (signInAs) out << "signed in as " << Quoted(*signInAs) << ", ";
      out << kFavoriteNames[static_cast<int>(favoriteCall)] << ": " << Quoted(one);
      for (const FavBuddyItem& buddy : buddies)
        out << ", {" << Quoted(buddy.userid) << ", " << Quoted(buddy.email) << ", " << Quoted(buddy.firstName)
            << ", " << Quoted(buddy.picUrl) << ", state " << buddy.state << "}";
    }
    out << ")";
  }
};

// The writes of the application database that a host makes beside another process.
using BesideAProcess = CommandList<SetProperty, DeleteProperty, SaveAccount, SetActive, RemoveAccount,
                                   SetCloud, SetEnrollFlag, SetTag, UpdatePolicy, Unpack, SmallStoreCall>;

struct BesideAnotherProcess : ModuleCommand {
  bool writeLock = *rc::gen::arbitrary<bool>();
  // From under one statement's wait to past all of them.
  int letGoAt = *rc::gen::weightedOneOf<int>(
      {{3, rc::gen::inRange(1, 60)}, {1, rc::gen::inRange(0, 3 * kTurnWaitPauses + 10)}});
  size_t letGoBefore;
  std::vector<std::shared_ptr<const ModuleCommand>> writes;
  explicit BesideAnotherProcess(const ModuleModel& model) {
    ModuleModel next = model;
    for (int count = *rc::gen::inRange(1, 5); count > 0; --count) {
      writes.push_back(*BesideAProcess::Draw(next));
      writes.back()->apply(next);
    }
    letGoBefore = *rc::gen::inRange<size_t>(0, writes.size() + 1);
  }
  BesideAnotherProcess(bool lock, int at, size_t before, std::vector<std::shared_ptr<const ModuleCommand>> w)
      : writeLock(lock), letGoAt(at), letGoBefore(before), writes(std::move(w)) {}
  void checkPreconditions(const ModuleModel& model) const override {
    ModuleModel next = model;
    for (const auto& write : writes) {
      write->checkPreconditions(next);
      write->apply(next);
    }
  }
  void apply(ModuleModel& model) const override {
    for (const auto& write : writes) write->apply(model);
  }
  void run(const ModuleModel& model, ModuleHost& host) const override {
    std::vector<std::function<void()>> calls;
    ModuleModel next = model;
    for (const auto& write : writes) {
      calls.push_back([&host, write, before = next] { write->run(before, host); });
      write->apply(next);
    }
    host.BesideAnotherProcess(writeLock, letGoAt, letGoBefore, calls);
  }
  void show(std::ostream& out) const override {
    for (const auto& write : writes) {
      write->show(out);
      out << (&write == &writes.back() ? "" : ", ");
    }
    out << " beside another process that " << (writeLock ? "holds the write lock" : "reads");
    if (letGoAt > 0) out << " until the module's pause " << letGoAt;
    if (letGoBefore < writes.size()) out << ", or the host's write " << letGoBefore;
  }
};

struct ManyBeforeSignIn : ModuleCommand {
  int count = *rc::gen::element(3, 260);
  Text value;
  explicit ManyBeforeSignIn(const ModuleModel& model) : value(*GenText(model.serial)) {}
  ManyBeforeSignIn(int c, Text v) : count(c), value(std::move(v)) {}
  void apply(ModuleModel& model) const override { ++model.serial; }
  void run(const ModuleModel&, ModuleHost& host) const override { host.ManyBeforeSignIn(count, value); }
  void show(std::ostream& out) const override {
    out << "ManyBeforeSignIn(" << count << ", " << Quoted(value) << ")";
  }
};

struct Killed : ModuleCommand {
  Fault end = *rc::gen::element(Fault::kKill, Fault::kPowerCut);
  int64_t at;
  bool signInLate = *rc::gen::arbitrary<bool>();
  bool withMode1 = *rc::gen::arbitrary<bool>();
  Text secret;
  std::vector<AppWrite> writes;
  explicit Killed(const ModuleModel& model) : secret(*GenText(model.serial)) {
    int serial = model.serial + 1;
    for (int count = *rc::gen::inRange(1, 5); count > 0; --count) {
      AppWrite made{.kind = *rc::gen::element(AppWrite::Kind::kSet, AppWrite::Kind::kDelete,
                                              AppWrite::Kind::kSave, AppWrite::Kind::kActive,
                                              AppWrite::Kind::kRemove, AppWrite::Kind::kPolicy),
                    .key = *rc::gen::elementOf(kPropertyKeys),
                    .user = *rc::gen::elementOf(kUsers),
                    .value = *GenText(serial),
                    .makeActive = *rc::gen::arbitrary<bool>()};
      if (made.kind == AppWrite::Kind::kPolicy) {
        made.id = *GenPolicyId();
        made.value = DrawPolicyValue(made.id, serial);
      }
      ++serial;
      writes.push_back(made);
    }
    at = *rc::gen::inRange<int64_t>(0, kStartPoints + kWritePoints * static_cast<int64_t>(writes.size()));
  }
  Killed(Fault e, int64_t a, bool late, bool mode1, Text s, std::vector<AppWrite> w)
      : end(e), at(a), signInLate(late), withMode1(mode1), secret(std::move(s)), writes(std::move(w)) {}
  void apply(ModuleModel& model) const override { model.serial += 5; }
  void run(const ModuleModel&, ModuleHost& host) const override {
    host.KilledInWrites(end, at, signInLate, withMode1, secret, writes);
  }
  void show(std::ostream& out) const override {
    static constexpr const char* kKinds[] = {"SetProperty",        "DeleteProperty", "SaveAccount",
                                             "SetAccountAsActive", "RemoveAccount",  "UpdatePolicy"};
    out << (end == Fault::kKill ? "Killed" : "PowerCut") << " at " << at << " in a child that "
        << (signInLate ? "sets " + Quoted(secret) + " and signs in" : "signs in and sets " + Quoted(secret))
        << (withMode1 ? " with mode 1" : "");
    for (const AppWrite& made : writes) {
      out << ", " << kKinds[static_cast<int>(made.kind)] << "(";
      switch (made.kind) {
        case AppWrite::Kind::kSet:
          out << Shown(made.key) << ", " << Quoted(made.value);
          break;
        case AppWrite::Kind::kDelete:
          out << Shown(made.key);
          break;
        case AppWrite::Kind::kSave:
          out << Quoted(made.user) << ", " << Quoted(made.value) << (made.makeActive ? ", active" : "");
          break;
        case AppWrite::Kind::kActive:
        case AppWrite::Kind::kRemove:
          out << Quoted(made.user);
          break;
        case AppWrite::Kind::kPolicy:
          out << made.id << ", " << Quoted(made.value);
          break;
      }
      out << ")";
    }
  }

 private:
  // The file operations of a child's start and sign-in, and of each write, about: a kill strikes each
  // of them, and some children end whole.
  static constexpr int64_t kStartPoints = 30;
  static constexpr int64_t kWritePoints = 35;
};

using Restart = CallCommand<ModuleModel, &ModuleHost::Restart, "Restart">;
using RestartWithoutProtector =
    CallCommand<ModuleModel, &ModuleHost::RestartWithoutProtector, "RestartWithoutProtector">;

struct DamagedSettings : ModuleCommand {
  bool keepProtector = *rc::gen::arbitrary<bool>();
  explicit DamagedSettings(const ModuleModel&) {}
  explicit DamagedSettings(bool k) : keepProtector(k) {}
  void checkPreconditions(const ModuleModel& model) const override { RC_PRE(!model.faultDrawn); }
  void apply(ModuleModel& model) const override { model.faultDrawn = true; }
  void run(const ModuleModel&, ModuleHost& host) const override { host.DamagedSettings(keepProtector); }
  void show(std::ostream& out) const override {
    out << "Damaged settings, restart" << (keepProtector ? " with the protector kept" : "");
  }
};

using Strikable = CommandList<SetProperty, SetPropertiesAtOnce, SetAndReadBeside, DeleteProperty, GetProperty,
                              SaveAccount, SetActive, RemoveAccount, QueryAccount, SetCloud, GetCloud, SetTag,
                              SetEnrollFlag, GetEnrollFlag, UpdateCloudPolicy, UpdatePolicy, Unpack,
                              ReadPolicy, HandOver, Restart, SmallStoreCall, SmallStoreCall>;

using Struck = StruckCommand<ModuleModel, ModuleHost, Strikable>;

// A set of a property and two threads' calls at once each twice as likely as any other command.
using ModuleCommands =
    CommandList<SetProperty, SetProperty, SetPropertiesAtOnce, SetAndReadBeside, TwoThreadsAtOnce,
                TwoThreadsAtOnce, DeleteProperty, GetProperty, SetNumber, DeleteRaw, SetTemporary,
                GetTemporary, SaveAccount, SetActive, GetActive, RemoveAccount, RemoveAllAccounts,
                ClearActiveAccountCache, QueryAccount, SetCloud, GetCloud, SetTag, SetEnrollFlag,
                GetEnrollFlag, UpdateCloudPolicy, UpdateCloudPolicy, ReadCloudPolicies, UpdatePolicy, Unpack,
                ReadPolicy, HandOver, Restart, Struck, DamagedSettings, BesideAHostsTransaction,
                ManyBeforeSignIn, RestartWithoutProtector, BesideAnotherProcess, Killed, SmallStoreCall,
                SmallStoreCall, SmallStoreCall>;

RC_GTEST_FIXTURE_PROP(ModuleHost, KeepsWhatItsAnswersPromised, ()) {
  rc::state::check(ModuleModel{}, *this, ModuleCommands::Generator());
  Restart();
}

// The sequences that the property found, shrunk, run again as they were.
using ModuleRegression = Regression<ModuleCommand>;
using ModuleHostRegression = HostRegression<ModuleHost, ModuleModel>;

TEST_P(ModuleHostRegression, KeepsWhatItsAnswersPromised) {
  RunRow([] {}, [&] { Restart(); });
}

INSTANTIATE_TEST_SUITE_P(
    Found, ModuleHostRegression,
    ::testing::Values(
        ModuleRegression{
            "ProtectedBeforeSignIn",
            {Do<HandOver>(Protector::kNone), Do<SetProperty>(kPropertyKeys[0], Text("hmark0 lunch"), false),
             Do<SaveAccount>("u0", "hmark1", true), Do<HandOver>(Protector::kWorking),
             Do<GetProperty>(kPropertyKeys[0], true, true), Do<Restart>()}},
        // A value that the sign-in could not protect waits under its plain name; a later write replaces it,
        // an empty one deletes it, and the next sign-in does not bring it back.
        ModuleRegression{
            "APlainValueThatASignInCouldNotProtectStaysReplaced",
            {Do<HandOver>(Protector::kNone), Do<SetProperty>(kPropertyKeys[0], Text("hmark0"), false),
             Do<HandOver>(Protector::kRefusesOnce), Do<SetProperty>(kPropertyKeys[0], Text("hmark1"), false),
             Do<SetProperty>(kPropertyKeys[0], Text(), false), Do<HandOver>(Protector::kWorking),
             Do<GetProperty>(kPropertyKeys[0], false, true)}},
        // Seeds 1 and 2, 100 cases: falsifiable after 15 and 37. The protector signed out from inside its
        // first call of a save of an account without a refresh token; the texts after it were stored in the
        // clear, and the save answered true.
        ModuleRegression{"ASaveWhoseProtectorSignsOutInsideItStoresNoTextInTheClear",
                         {Do<SaveAccount>("u2", "", false, "hmark1", 0)}},
        // Seeds 1 and 2, 100 cases: falsifiable after 13 and 9. A start on a file whose settings table is
        // damaged opened it as it was, and the writes after it failed; the file is now set aside, with the
        // protector of the former instance kept into the new one or not, and the start is a fresh one.
        ModuleRegression{"ADamagedSettingsTableWithTheProtectorKept", {Do<DamagedSettings>(true)}},
        ModuleRegression{"ADamagedSettingsTable",
                         {Do<DamagedSettings>(false),
                          Do<SetAndReadBeside>(kPropertyKeys[2], Text("hmark4"), kPropertyKeys[1])}},
        ModuleRegression{"EmptyProtectedAfterShortRead",
                         {Do<Struck>(Do<Restart>(), DrawnFault{Fault::kOneShortRead, 0}),
                          Do<SetProperty>(kPropertyKeys[0], Text(), false),
                          Do<GetProperty>(kPropertyKeys[0], false, true)}},
        // An owner start that could not remove the temporary database opened it again, and
        // gave the former run's values as this one's.
        ModuleRegression{"TemporaryValuesOutliveAStartOnAFailingDisk",
                         {Do<SetTemporary>(Text("hmark5")),
                          Do<Struck>(Do<Restart>(), DrawnFault{Fault::kIOError, 0}), Do<GetTemporary>()}},
        // The policy stores heard of a setting before it was written, so a refused one still
        // changed the policy in effect.
        ModuleRegression{
            "ARefusedSettingLeavesItsPolicy",
            {Do<Struck>(Do<UpdatePolicy>(kTextPolicy, Text("hmark0"), true), DrawnFault{Fault::kDiskFull, 0}),
             Do<ReadPolicy>(kTextPolicy)}},
        // A write under the properties' own transaction, on another thread, held the handle's turn and waited
        // for the table's lock, which this thread held while it waited for the turn: this one failed.
        ModuleRegression{
            "TwoThreadsWriteAPlainAndAWaitingProtectedValue",
            {Do<HandOver>(Protector::kNone),
             Do<SetPropertiesAtOnce>(kPropertyKeys[1], Text("hmark9"), kPropertyKeys[0], Text("hmark10")),
             Do<SetPropertiesAtOnce>(kPropertyKeys[2], Text("hmark11"), kPropertyKeys[0], Text("hmark12")),
             Do<SetPropertiesAtOnce>(kPropertyKeys[1], Text("hmark13"), kPropertyKeys[0], Text("hmark14"))}},
        // The same for a cached read that missed: it held the table's lock while it waited for the turn.
        ModuleRegression{
            "AReadFromTheFileBesideAWaitingProtectedValue",
            {Do<HandOver>(Protector::kNone), Do<SetProperty>(kPropertyKeys[1], Text("hmark8"), false),
             Do<SetAndReadBeside>(kPropertyKeys[0], Text("hmark9"), kPropertyKeys[1]),
             Do<SetAndReadBeside>(kPropertyKeys[0], Text("hmark10"), kPropertyKeys[2]),
             Do<SetAndReadBeside>(kPropertyKeys[0], Text("hmark11"), kPropertyKeys[3])}},
        // Seeds 1 and 2, 60 cases: falsifiable after 4 and 13, on the wait's bound; with the bound lifted,
        // after 5 and 13 on what was promised. Beside another thread's transaction that outlasted the
        // wait for it, and on a disk that refused the write, an unpack answered true and stored nothing,
        // though its policy was in effect until the next start.
        ModuleRegression{
            "AnUnpackBesideAHostsTransactionThatHoldsOnStoresAllOrNothing",
            {Do<BesideAHostsTransaction>(-1, Text("hmark0"),
                                         Do<Unpack>(std::vector<std::pair<qpref::qPolicyId, Text>>{
                                             {kTextPolicy, "hmark1"}}))}},
        // Seeds 1 and 2, 100 cases: falsifiable after 37 and 50. A setting that the wait for another
        // thread's transaction refused still changed its policy.
        ModuleRegression{"ASettingRefusedBesideAHostsTransactionLeavesItsPolicy",
                         {Do<BesideAHostsTransaction>(-1, Text("hmark0"),
                                                      Do<UpdatePolicy>(kNumberPolicy, Text("-3"), true))}},
        // Under its plain name until the sign-in, an empty value was taken for none, and the sign-in left it
        // so.
        ModuleRegression{"AnEmptyProtectedValueSetBeforeSignInReadsBackEmpty",
                         {Do<HandOver>(Protector::kNone), Do<SetProperty>(kPropertyKeys[0], Text(), false),
                          Do<HandOver>(Protector::kWorking), Do<GetProperty>(kPropertyKeys[0], false, true)}},
        // After the accounts went to mode 1, a protector without it was asked for it: one that refused it
        // stored no account, one that encrypted anyway stored what the next start could not read.
        ModuleRegression{"AnAccountSavedWithAProtectorWithoutMode1ReadsBack",
                         {Do<HandOver>(Protector::kWithMode1), Do<SaveAccount>("u0", "hmark0", true),
                          Do<HandOver>(Protector::kRefusesMode1), Do<SaveAccount>("u'1", "hmark1", false),
                          Do<HandOver>(Protector::kWorking), Do<SaveAccount>("u2", "hmark2", false),
                          Do<Restart>(), Do<HandOver>(Protector::kWithMode1, true), Do<QueryAccount>("u0")}},
        // The sign-in step gave up after 256 tries and left them all in the clear.
        ModuleRegression{"MoreValuesBeforeSignInThanOneTryAsksFor",
                         {Do<ManyBeforeSignIn>(260, Text("hmark3"))}},
        // The policy changed in memory though its setting was not stored, until the next start.
        ModuleRegression{"APolicyUpdatedBesideAHostsTransactionThatHoldsOnAgreesWithItsSetting",
                         {Do<BesideAHostsTransaction>(-1, Text("hmark0"),
                                                      Do<UpdatePolicy>(kTextPolicy, Text("hmark1"), false))}},
        // Seed 2, 100 cases: falsifiable after 67. The user's setting of a field bit that a policy's write
        // had made a policy left that policy as it was until the next start.
        ModuleRegression{
            "AUsersSettingOfAFieldBitThatIsAPolicyIsItsPolicyAtOnce",
            {Do<UpdatePolicy>(7, Text("1"), false), Do<UpdatePolicy>(7, Text("1"), true), Do<ReadPolicy>(7)}},
        // Seed 6, 100 cases: falsifiable after 80. An account of mode 1 saved again with a protector without
        // it kept in mode 1 the texts that the save left as they were, so that it no longer read back.
        ModuleRegression{"AnAccountOfMode1SavedAgainWithAProtectorWithoutItReadsBack",
                         {Do<SaveAccount>("u0", "hmark2", false, "hmark3"),
                          Do<HandOver>(Protector::kWithMode1), Do<HandOver>(Protector::kRefusesMode1),
                          Do<SaveAccount>("u0", "hmark21", false, "hmark22"), Do<QueryAccount>("u0")}},
        // The protector ran inside the transaction of the policy's write, and its call on another thread
        // could not read a property there: the write failed with no fault.
        ModuleRegression{
            "AProtectedSettingOfAPolicyIsProtectedOutsideItsTransaction",
            {Do<HandOver>(Protector::kServedElsewhere), Do<UpdatePolicy>(13, Text("hmark0"), false),
             Do<Unpack>(std::vector<std::pair<qpref::qPolicyId, Text>>{{13, "hmark1"}}), Do<ReadPolicy>(13)}},
        // A sign-in with a protector that could not read a protected setting made a policy of its text as
        // stored, and kept it past the next sign-in.
        ModuleRegression{
            "AProtectedSettingThatTheProtectorCannotReadIsNoPolicyOfCiphertext",
            {Do<UpdatePolicy>(13, Text("hmark0"), false), Do<RestartWithoutProtector>(),
             Do<HandOver>(Protector::kRefusing), Do<HandOver>(Protector::kWorking), Do<ReadPolicy>(13)}},
        // Seed 1, 10 cases, under the thread sanitizer: a policy's write on one thread set the flag that
        // keeps its own writes from coming back to it, which another thread's delete of a property read, and
        // which kept that thread's writes from the policy store meanwhile. The sanitizer sees it in about one
        // run of this row in five; the policies' own test beside a writer sees it at each run.
        ModuleRegression{
            "APolicyUpdatedBesideAnotherThreadsPropertiesKeepsBoth",
            {Do<TwoThreadsAtOnce>(
                std::vector<ThreadCall>{
                    {.kind = ThreadCall::Kind::kSet, .key = kPropertyKeys[1], .value = "hmark0"},
                    {.kind = ThreadCall::Kind::kDelete, .key = kPropertyKeys[1]},
                    {.kind = ThreadCall::Kind::kSet,
                     .key = kPropertyKeys[3],
                     .value = "hmark1",
                     .cached = true},
                    {.kind = ThreadCall::Kind::kDelete, .key = kPropertyKeys[3]},
                    {.kind = ThreadCall::Kind::kSet, .key = kPropertyKeys[2], .value = "hmark2"},
                    {.kind = ThreadCall::Kind::kDelete, .key = kPropertyKeys[2], .cached = true}},
                std::vector<ThreadCall>{
                    {.kind = ThreadCall::Kind::kPolicy, .value = "hmark6", .id = kTextPolicy},
                    {.kind = ThreadCall::Kind::kPolicy, .value = "1", .id = 1},
                    {.kind = ThreadCall::Kind::kPolicy, .value = "7", .id = kNumberPolicy},
                    {.kind = ThreadCall::Kind::kPolicy, .value = "0", .id = 1},
                    {.kind = ThreadCall::Kind::kGet, .key = kPropertyKeys[3]},
                    {.kind = ThreadCall::Kind::kPolicy, .value = "1", .id = 15}})}},
        // A token stored before sign-in could not be read as a protected one, and the flag was taken for a
        // change of token and stored true.
        ModuleRegression{
            "ATokenThatCannotBeReadLeavesTheEnrolmentFlag",
            {Do<HandOver>(Protector::kNone), Do<SetCloud>(Text("enroll"), Text("hmark0")),
             Do<SetEnrollFlag>(false), Do<UpdateCloudPolicy>(Text("EnrollToken"), Text("hmark0"), true),
             Do<SetTag>(Text("hmark1"), false, true), Do<GetEnrollFlag>(true),
             Do<HandOver>(Protector::kWorking), Do<GetEnrollFlag>(true)}},
        // A user's choice of a bit of a mask whose record of the user's choices went with the application's
        // section was not recorded, where a policy's write had made the general mask's record again: after a
        // restart it was no policy.
        ModuleRegression{
            "AUsersChoiceOfABitWhoseRecordWentWithItsSectionIsRecorded",
            {Do<DeleteRaw>(kPropertyKeys[1], true), Do<UpdatePolicy>(1, Text("1"), false),
             Do<UpdatePolicy>(15, Text("1"), true), Do<ReadPolicy>(15), Do<Restart>(), Do<ReadPolicy>(15)}},
        // The deletion of the application's section took the record of the accounts' mode: the next start
        // read the accounts of mode 1 in mode 0, and gave their protected texts as they are stored.
        ModuleRegression{"AccountsOfMode1ReadBackAfterTheApplicationsSectionWent",
                         {Do<HandOver>(Protector::kWithMode1), Do<SaveAccount>("u0", "hmark0", false),
                          Do<DeleteRaw>(kPropertyKeys[1], true), Do<Restart>(),
                          Do<HandOver>(Protector::kWithMode1), Do<QueryAccount>("u0")}},
        // Seed 1, 100 cases: falsifiable after 27. A certificate whose fingerprint and DNS name held only
        // what follows a zero byte was stored without them, and the add answered true.
        ModuleRegression{"ACertificateWhoseFieldsAreEmptyAsStoredIsRefused",
                         {Do<SmallStoreCall>(SmallStoreCall::Kind::kAddCert,
                                             std::vector<CertItem>{{.serialNumber = "hmark31",
                                                                    .issuer = "issuer",
                                                                    .fingerprint = Text("\0hidden"s),
                                                                    .requestingHost = "x' or '1'='1",
                                                                    .dnsName = Text("\0hidden"s)}}),
                          Do<SmallStoreCall>(SmallStoreCall::Kind::kQueryCerts, std::vector<CertItem>{})}},
        // Seed 2, 100 cases: falsifiable after 78 (seed 1 missed it). An owner whose module ID held only what
        // follows a zero byte was taken as named, and a version was stored under an empty module.
        ModuleRegression{
            "AnOwnerWhoseModuleIsEmptyAsStoredIsNotNamed",
            {Do<SmallStoreCall>(ModuleHost::KeyCall::kAdd,
                                LocalDBKeyOwner{.userId = "hmark29", .moduleId = Text("\0hidden"s)},
                                Text("v1"))}},
        // 40 cases, seed 11: falsifiable after 37. RemoveFavBuddy of an ID that holds only what follows a
        // zero byte answered true, where the empty ID gives false.
        ModuleRegression{"ThereIsNoFavouriteToRemoveOfAnIdThatIsEmptyAsStored",
                         {Do<SmallStoreCall>(ModuleHost::FavCall::kRemove, Text("u'1"), Text("\0hidden"s),
                                             FavBuddyItem{.userid = Text("\0hidden"s), .picUrl = "pic"})}},
        // Seed 11, 100 cases: falsifiable after 76. A policy's text with a zero byte stayed whole in the
        // lists in memory, and the list that waited in the clear for a protector was stored cut at that byte,
        // where its policy no longer read: the next sign-in lost it. The value now ends at its zero byte.
        ModuleRegression{"APolicysTextEndsAtItsFirstZeroByteAsTheListsKeepIt",
                         {Do<RestartWithoutProtector>(),
                          Do<UpdateCloudPolicy>("EnrollToken", Text("hmark31 cut\0tail"s), false),
                          Do<SetTag>("hmark32", false, true)}},
        ModuleRegression{
            "AnUnpackOnAFailingDiskStoresAllOrNothing",
            {Do<Struck>(Do<Unpack>(std::vector<std::pair<qpref::qPolicyId, Text>>{{kTextPolicy, "hmark3"}}),
                        DrawnFault{Fault::kOneCipherFailure, 0})}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qoro_data::test
