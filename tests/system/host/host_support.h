#pragma once

#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>
#include <rapidcheck/state.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <source_location>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "qdata/account/account_manager.h"
#include "qdata/types.h"
#include "support/module_fixture.h"
#include "system/faults.h"
#include "system/other_process.h"

namespace qoro_data::test {

// Words of every script that the tokenizer knows, and texts that hostile input is made of.
extern const std::vector<Text> kScriptWords;
extern const std::vector<Text> kHostilePieces;

// The marker of text number `serial`: "hmark" and the number, which no other text holds and which a search
// finds as one word. Long enough that no ciphertext holds it by chance.
Text Marker(int serial);
// A text that a host may store: its marker, then script words and hostile pieces.
rc::Gen<Text> GenText(int serial);
// The marker of a text that GenText made.
Text MarkerOf(const Text& text);
// What a store keeps of a text: up to its first zero byte.
Text AsStored(const Text& text);

// One fault of faults.h at a point of the kind that it strikes, counted from the start of a command: a
// point past the command's last operation of that kind strikes nothing.
struct DrawnFault {
  Fault fault = Fault::kNone;
  int64_t at = 0;
};
// Most commands make a few operations of a kind, some make hundreds: a point is as likely in each band of
// points that doubles, 0, 1, 2 to 3, 4 to 7 and on to the one that holds kLastPoint, about half of them
// among the first 40 and a few in the last operations of the longest commands, a step of a road or a batch.
inline constexpr int64_t kLastPoint = 2'047;
rc::Gen<int64_t> GenPoint();
// Any disk fault, a failed look among them, at a point of GenPoint.
rc::Gen<DrawnFault> GenDiskFault();
// One that strikes what a long batch does between its parts: a write, a commit, a page's cipher, a read, a
// look at a file.
rc::Gen<DrawnFault> GenFaultInABatch();
std::ostream& operator<<(std::ostream& out, const DrawnFault& drawn);

// What a store promised about the value under each key: one value once it is known, several while writes
// that a fault may have kept from the disk are in doubt. A read settles a doubt. Writes that are queued
// count as stored once a read posted behind them has answered.
// How a write changes the value under its key.
// kEmpty is an empty text for a store that deletes a value with it, and stores it where there is none;
// kUpdate changes only a value that is there.
// kChange is a change of the host's own, of a record whose parts make up its text, say.
enum class Write { kSet, kSetIfAbsent, kUpdate, kErase, kEmpty, kChange };

template <class Key>
class Promises {
 public:
  using Value = std::optional<Text>;
  using Change = std::function<Value(const Value&)>;

  // A write that answered true at once.
  void Stored(const Key& key, Write write, const Value& value = {}) { Store({key, write, value}); }
  void Stored(const Key& key, Change change) { Store({key, Write::kChange, {}, std::move(change)}); }
  void Queued(const Key& key, Write write, const Value& value = {}) { queue_.push_back({key, write, value}); }
  void Queued(const Key& key, Change change) {
    queue_.push_back({key, Write::kChange, {}, std::move(change)});
  }
  // The queued writes have run, each after the other.
  void Committed() {
    // Each one on what the earlier ones left, not on what the queue may still make of it.
    const std::vector<Pending> ran = std::exchange(queue_, {});
    for (const Pending& pending : ran) Store(pending);
  }
  // A fault struck while they waited: each one may be lost.
  void InDoubt() {
    for (const Pending& pending : queue_) {
      std::set<Value>& values = known_.try_emplace(pending.key, std::set<Value>{std::nullopt}).first->second;
      std::set<Value> after = values;
      for (const Value& before : values) after.insert(Apply(before, pending));
      values = after;
    }
    queue_.clear();
  }
  // Nothing is stored, nor waits: a copy was let go of.
  void Empty() {
    known_.clear();
    queue_.clear();
  }

  // What a read at once may find: the file's state after any of the queued writes.
  std::set<Value> Possible(const Key& key) const {
    const auto found = known_.find(key);
    std::set<Value> values = found == known_.end() ? std::set<Value>{std::nullopt} : found->second;
    for (const Pending& pending : queue_) {
      if (pending.key != key) continue;
      std::set<Value> after = values;
      for (const Value& before : values) after.insert(Apply(before, pending));
      values = after;
    }
    return values;
  }
  // What a cache that answers for queued writes gives: the value of the last write, when that is known.
  std::optional<Value> Latest(const Key& key) const {
    const auto found = known_.find(key);
    std::optional<Value> value;
    if (found == known_.end()) {
      value = Value();
    } else if (found->second.size() == 1) {
      value = *found->second.begin();
    }
    for (const Pending& pending : queue_) {
      if (pending.key != key) continue;
      if (pending.write == Write::kSet || pending.write == Write::kErase) {
        value = Apply({}, pending);
      } else if (value) {
        value = Apply(*value, pending);
      }
    }
    return value;
  }
  // One value, when nothing is in doubt and nothing waits for it.
  std::optional<Value> Known(const Key& key) const {
    const std::set<Value> values = Possible(key);
    if (values.size() != 1) return std::nullopt;
    return std::optional<Value>(*values.begin());
  }
  // A read found `found`: true when the promises allow it, and then that is what is stored.
  bool Settle(const Key& key, const Value& found) {
    if (!Possible(key).contains(found)) return false;
    if (queue_.empty()) known_[key] = {found};
    return true;
  }
  bool Allows(const Key& key, const Value& found) const { return Possible(key).contains(found); }
  // A read that shows only whether the value passes `test`: true when one that the promises allow does so,
  // and those are what may be stored.
  template <class Test>
  bool SettleBy(const Key& key, bool passes, Test&& test) {
    std::set<Value> agreeing;
    for (const Value& value : Possible(key)) {
      if (test(value) == passes) agreeing.insert(value);
    }
    if (agreeing.empty()) return false;
    if (queue_.empty()) known_[key] = agreeing;
    return true;
  }
  // A delete that may have run, as when a call that answered false made several.
  void MayBeGone(const Key& key) {
    std::set<Value> values = Possible(key);
    values.insert(std::nullopt);
    known_[key] = values;
  }
  // What another copy holds: the values that `source` allows under its key.
  void Copy(const Key& key, const std::set<Value>& values) { known_[key] = values; }

  std::set<Key> Keys() const {
    std::set<Key> keys;
    for (const auto& [key, values] : known_) keys.insert(key);
    for (const Pending& pending : queue_) keys.insert(pending.key);
    return keys;
  }
  bool HasQueued() const { return !queue_.empty(); }

 private:
  struct Pending {
    Key key;
    Write write;
    Value value;
    Change change;
  };
  void Store(const Pending& pending) {
    std::set<Value> after;
    for (const Value& before : Possible(pending.key)) after.insert(Apply(before, pending));
    known_[pending.key] = after;
  }
  static Value Apply(const Value& before, const Pending& pending) {
    switch (pending.write) {
      case Write::kSet:
        return pending.value;
      case Write::kSetIfAbsent:
        return before ? before : pending.value;
      case Write::kUpdate:
        return before ? pending.value : std::nullopt;
      case Write::kErase:
        return std::nullopt;
      case Write::kEmpty:
        return before ? std::nullopt : Value(Text());
      case Write::kChange:
        return pending.change(before);
    }
    return before;
  }

  std::map<Key, std::set<Value>> known_;
  std::vector<Pending> queue_;
};

// A value as a failure message shows it.
std::string Shown(const std::optional<Text>& value);
// An argument as a command shows it: quoted, and cut after 40 bytes.
std::string Quoted(const Text& text);
template <class Key>
std::string Shown(const Promises<Key>& promises, const Key& key) {
  std::string shown;
  for (const auto& value : promises.Possible(key)) shown += (shown.empty() ? "" : " or ") + Shown(value);
  return shown;
}

// The longest that a call on the host's thread may wait: the two seconds that it waits for a lock, as SQLite
// does, and a second for a busy machine.
inline constexpr std::chrono::milliseconds kLongestHostWait{3'000};

// Watches the calls that a host makes of the module. One fails the case when it waited longer than
// kLongestHostWait, or when a call, on any thread, gave up waiting for a handle's turn while it ran: only a
// call beside a transaction of the host's own (BeginTransaction) may fail for waiting, and it does so only
// while `BesideAHostsTransaction` says that another thread holds one. A child process's calls are not
// watched, as its failures are not the case's.
class CallWatch {
 public:
  explicit CallWatch(const CapturedLog& log) : log_(log) {}

  // While another thread of the host holds a transaction that outlasts the wait for it.
  void BesideAHostsTransaction(bool beside) { besideAHostsTransaction_ = beside; }

  struct Start {
    std::chrono::steady_clock::time_point at;
    size_t lines = 0;
    int process = 0;
    int exceptions = 0;
  };
  Start Begin() const;
  // A failed RapidCheck assertion for a call made at `where` since `start`, unless another failure is on its
  // way.
  void End(const Start& start, const std::source_location& where) const;

 private:
  const CapturedLog& log_;
  std::atomic<bool> besideAHostsTransaction_ = false;
};

// A call of the module through `Bounded(store)->Call(...)`: at the end of the expression the watch checks
// its wait.
template <class Store>
class BoundedCall {
 public:
  BoundedCall(Store* store, const CallWatch& watch, const std::source_location& where)
      : store_(store), watch_(watch), where_(where), start_(watch.Begin()) {}
  BoundedCall(const BoundedCall&) = delete;
  BoundedCall& operator=(const BoundedCall&) = delete;
  // It fails the case where the call was made.
  ~BoundedCall() noexcept(false) { watch_.End(start_, where_); }

  // A getter that gave null fails the case here, before a call through it. (RC_ASSERT would show the
  // nullptr beside the pointer as a C string, and throw as it made a std::string of it.)
  Store* operator->() const {
    if (!store_) RC_FAIL("a getter gave null");
    return store_;
  }

 private:
  Store* store_;
  const CallWatch& watch_;
  std::source_location where_;
  CallWatch::Start start_;
};

// What every host of a property has beside its promises: whether a fault strikes its calls now, or struck
// since its store last opened, so that they may fail; and the watch on every call that it makes.
template <class Fixture>
class PropertyHost : public Fixture {
 public:
  using Fixture::Fixture;

  // `work`, with `drawn` striking one of its file operations.
  void Strike(const DrawnFault& drawn, const std::function<void()>& work) {
    striking_ = true;
    {
      const FaultInjector injector(drawn.fault, drawn.at);
      work();
    }
    striking_ = false;
    struck_ = true;
  }

  // Stops the module and starts it again as a host does, with the protector handed over. False when the
  // module's own database did not open, as under a fault.
  bool RestartModuleAsHost() {
    this->Stop();
    return StartModuleAsHost();
  }
  // The same once the module stopped, as after a child process that worked in its files.
  bool StartModuleAsHost() {
    this->Load();
    bool isNew = false;
    const bool opened = Client()->Init(this->DataDir(), true, isNew);
    Client()->MigrateForMeetingTrustCertData(&this->protector());
    return opened;
  }

  // Makes `userID` the active user as a host signs in, with SetAccountAsActive and SaveAccount. False when
  // either refused, as under a fault.
  bool SignInAsHost(const Text& userID) {
    const UserAccountInfo_s account = MakeAccount(userID);
    IQoroAccountManager* accounts = Client()->GetAccountManager();
    const bool active =
        Bounded(accounts)->SetAccountAsActive(account.snsType, account.qoroEmail, account.reserve1);
    return Bounded(accounts)->SaveAccount(account, true) && active;
  }

 protected:
  bool MayFail() const { return striking_ || struck_; }

  template <class Store>
  BoundedCall<Store> Bounded(Store* store,
                             const std::source_location& where = std::source_location::current()) const {
    return {store, watch_, where};
  }
  BoundedCall<IQoroClientData> Client(const std::source_location& where = std::source_location::current()) {
    return Bounded(&this->client(), where);
  }

  // While it lives, another thread of the host holds a transaction, and calls beside it may give up waiting.
  class HostsTransaction {
   public:
    explicit HostsTransaction(PropertyHost& host) : host_(host) {
      host_.watch_.BesideAHostsTransaction(true);
    }
    HostsTransaction(const HostsTransaction&) = delete;
    HostsTransaction& operator=(const HostsTransaction&) = delete;
    ~HostsTransaction() { host_.watch_.BesideAHostsTransaction(false); }

   private:
    PropertyHost& host_;
  };

  bool striking_ = false;
  bool struck_ = false;

 private:
  CallWatch watch_{this->log};
};

// A name that a template argument can hold: what a command shows.
template <size_t N>
struct FixedName {
  // Not explicit: a string literal stands for it.
  constexpr FixedName(const char (&text)[N]) { std::copy_n(text, N, chars); }
  char chars[N];
};

template <class Call>
struct HostOfCall;
template <class Host, class... Args>
struct HostOfCall<void (Host::*)(Args...)> {
  using Type = Host;
};
template <auto kCall>
using HostOf = typename HostOfCall<decltype(kCall)>::Type;

// A command that makes the host's call `kCall`, which takes nothing, and shows `kName`.
template <class Model, auto kCall, FixedName kName>
struct CallCommand : rc::state::Command<Model, HostOf<kCall>> {
  explicit CallCommand(const Model& = {}) {}
  void run(const Model&, HostOf<kCall>& host) const override { (host.*kCall)(); }
  void show(std::ostream& out) const override { out << kName.chars; }
};

// A heart beat after one of `kDrawn` seconds: the host's call `kBeat` takes them, moves its clock on and
// beats.
template <class Model, auto kBeat, int... kDrawn>
struct HeartBeatCommand : rc::state::Command<Model, HostOf<kBeat>> {
  int seconds = *rc::gen::element(kDrawn...);
  explicit HeartBeatCommand(const Model&) {}
  explicit HeartBeatCommand(int s) : seconds(s) {}
  void run(const Model&, HostOf<kBeat>& host) const override { (host.*kBeat)(seconds); }
  void show(std::ostream& out) const override { out << "HeartBeat(after " << seconds << " s)"; }
};

template <class... Commands>
struct CommandList;
template <class List, class... Left>
struct CommandsWithout;

// Commands of which a property draws one, each as likely, in their order: the order is part of what a seed
// draws.
template <class... Commands>
struct CommandList {
  template <class Model>
  static auto Draw(const Model& model) {
    return rc::state::gen::execOneOfWithArgs<Commands...>()(model);
  }
  static auto Generator() { return rc::state::gen::execOneOfWithArgs<Commands...>(); }

  template <class... More>
  using With = CommandList<Commands..., More...>;
  template <class... Left>
  using Without = typename CommandsWithout<CommandList, Left...>::Type;
};

template <class Command, class... Others>
inline constexpr bool kOneOf = (std::is_same_v<Command, Others> || ...);
template <class... A, class... B>
CommandList<A..., B...> operator+(CommandList<A...>, CommandList<B...>);

template <class... Commands, class... Left>
struct CommandsWithout<CommandList<Commands...>, Left...> {
  using Type = decltype((
      std::declval<CommandList<>>() + ... +
      std::declval<std::conditional_t<kOneOf<Commands, Left...>, CommandList<>, CommandList<Commands>>>()));
};

// A command of a store's property with a disk fault of faults.h striking it, at most one in a case. The
// model has `faultDrawn`; the host has `Strike(const DrawnFault&, const std::function<void()>&)`;
// `Strikable::Draw(model)` draws the command that the fault strikes.
template <class Model, class Host, class Strikable>
struct StruckCommand : rc::state::Command<Model, Host> {
  using Command = rc::state::Command<Model, Host>;

  std::shared_ptr<const Command> inner;
  DrawnFault fault;

  explicit StruckCommand(const Model& model) : inner(*Strikable::Draw(model)), fault(*GenDiskFault()) {}
  StruckCommand(std::shared_ptr<const Command> command, DrawnFault drawn)
      : inner(std::move(command)), fault(drawn) {}
  void checkPreconditions(const Model& model) const override {
    RC_PRE(!model.faultDrawn);
    inner->checkPreconditions(model);
  }
  void apply(Model& model) const override {
    inner->apply(model);
    model.faultDrawn = true;
  }
  void run(const Model& model, Host& host) const override {
    host.Strike(fault, [&] { inner->run(model, host); });
  }
  void show(std::ostream& out) const override {
    inner->show(out);
    out << " with " << fault;
  }
};

// Runs `work` on a thread of its own and waits for it. A failed assertion there fails here.
void OnAnotherThread(const std::function<void()>& work);
// Runs `other` on a second thread while `here` runs on this one, and waits for both; the first failed
// assertion fails here.
void Beside(const std::function<void()>& other, const std::function<void()>& here);

// A command of a store's property that a host runs on another thread, while no other is in the store: one
// that hears no posted answer, as that comes on the thread that asked. `Drawable::Draw(model)` draws it.
template <class Model, class Host, class Drawable>
struct OnAnotherThreadCommand : rc::state::Command<Model, Host> {
  using Command = rc::state::Command<Model, Host>;

  std::shared_ptr<const Command> inner;

  explicit OnAnotherThreadCommand(const Model& model) : inner(*Drawable::Draw(model)) {}
  explicit OnAnotherThreadCommand(std::shared_ptr<const Command> command) : inner(std::move(command)) {}
  void checkPreconditions(const Model& model) const override { inner->checkPreconditions(model); }
  void apply(Model& model) const override { inner->apply(model); }
  void run(const Model& model, Host& host) const override {
    OnAnotherThread([&] { inner->run(model, host); });
  }
  void show(std::ostream& out) const override {
    inner->show(out);
    out << " on another thread";
  }
};

// Runs each thread's calls on a thread of its own, a call at a time: `order` says whose turn follows whose, 0
// for the first thread, 1 for the second. After a failure the other thread stops.
void TakeTurns(const std::array<std::vector<std::function<void()>>, 2>& runs, const std::vector<int>& order);

// What stands beside two host threads: nothing, or another process that reads the store's file or holds its
// write lock.
enum class Neighbour { kAlone, kReader, kWriteLock };

// Two host threads in one store, each with its calls in the order that it makes them, one of them struck by a
// fault at times, and which thread makes the next call: `order`, a thread's number for each of its calls.
// Another process may read the store's file, `Host::kBesideFile`, or hold its write lock beside them, until
// the module's pause `letGoAt` (0: at none) or the host's heart beat. `Drawable::Draw(model)` draws a call;
// the host runs them with `OnTwoThreads(runs, order, beside, letGoAt, letGoBeforeBeat)`.
template <class Model, class Host, class Drawable, class Struck>
struct OnTwoThreadsCommand : rc::state::Command<Model, Host> {
  using Command = rc::state::Command<Model, Host>;
  using Calls = std::array<std::vector<std::shared_ptr<const Command>>, 2>;

  Calls calls;
  std::vector<int> order;
  Neighbour beside =
      *rc::gen::element(Neighbour::kAlone, Neighbour::kAlone, Neighbour::kReader, Neighbour::kWriteLock);
  // From under the worker's wait, through the heart beat's, to past the close's.
  int letGoAt = *rc::gen::inRange(0, 3 * kTurnWaitPauses + 10);
  bool letGoBeforeBeat = *rc::gen::arbitrary<bool>();

  explicit OnTwoThreadsCommand(const Model& model) {
    Model next = model;
    for (auto& thread : calls) {
      for (int count = *rc::gen::inRange(1, 5); count > 0; --count) {
        std::shared_ptr<const Command> call = *Drawable::Draw(next);
        if (!next.faultDrawn && *rc::gen::inRange(0, 6) == 0)
          call = std::make_shared<const Struck>(call, *GenDiskFault());
        thread.push_back(call);
        thread.back()->apply(next);
      }
    }
    std::array<size_t, 2> left = {calls[0].size(), calls[1].size()};
    while (left[0] + left[1] > 0) {
      const int thread = left[0] == 0 ? 1 : left[1] == 0 ? 0 : *rc::gen::inRange(0, 2);
      --left[thread];
      order.push_back(thread);
    }
  }
  OnTwoThreadsCommand(Calls c, std::vector<int> o, Neighbour b = Neighbour::kAlone, int at = 0,
                      bool beforeBeat = false)
      : calls(std::move(c)), order(std::move(o)), beside(b), letGoAt(at), letGoBeforeBeat(beforeBeat) {}
  void checkPreconditions(const Model& model) const override {
    Model next = model;
    for (const auto& thread : calls) {
      for (const auto& call : thread) {
        call->checkPreconditions(next);
        call->apply(next);
      }
    }
  }
  void apply(Model& model) const override {
    for (const auto& thread : calls)
      for (const auto& call : thread) call->apply(model);
  }
  void run(const Model& model, Host& host) const override {
    Model next = model;
    std::array<std::vector<std::function<void()>>, 2> runs;
    for (size_t thread = 0; thread < calls.size(); ++thread) {
      for (const auto& call : calls[thread]) {
        runs[thread].push_back([&host, call, before = next] { call->run(before, host); });
        call->apply(next);
      }
    }
    host.OnTwoThreads(runs, order, beside, letGoAt, letGoBeforeBeat);
  }
  void show(std::ostream& out) const override {
    out << "OnTwoThreads(";
    for (const auto& thread : calls) {
      out << "[";
      for (const auto& call : thread) {
        call->show(out);
        out << "; ";
      }
      out << "] ";
    }
    out << "in the order " << ::testing::PrintToString(order);
    if (beside != Neighbour::kAlone) {
      out << ", beside another process that "
          << (beside == Neighbour::kWriteLock ? std::string("holds ") + Host::kBesideFile + "'s write lock"
                                              : "reads it");
      if (letGoAt > 0) out << " until the module's pause " << letGoAt;
      if (letGoBeforeBeat) out << ", or the host's next heart beat";
    }
    out << ")";
  }
};

// One step of a regression case: a command as the property showed it.
template <class Command, class... Args>
std::shared_ptr<const typename Command::CommandType> Do(Args&&... args) {
  return std::make_shared<const Command>(std::forward<Args>(args)...);
}

// Runs a regression case: a failed RapidCheck assertion in `steps` becomes a test failure.
void RunCase(const std::function<void()>& steps);

// A sequence that a property found, shrunk, to run again as it was. `Start` says how the case begins, for a
// store whose cases begin in more than one way.
template <class Command, class Start = std::monostate>
struct Regression {
  const char* name;
  std::vector<std::shared_ptr<const Command>> commands;
  // The fault that it shows while it is being mended elsewhere; empty once it is mended.
  const char* skipped = "";
  Start start{};
};

template <class Command, class Start>
std::ostream& operator<<(std::ostream& out, const Regression<Command, Start>& row) {
  return out << row.name;
}

// The regression cases of a store, one a row.
template <class Host, class Model, class Start = std::monostate>
class HostRegression
    : public Host,
      public ::testing::WithParamInterface<Regression<rc::state::Command<Model, Host>, Start>> {
 protected:
  // `begin`, the row's commands, then `end`, as the property runs them.
  void RunRow(const std::function<void()>& begin, const std::function<void()>& end) {
    const auto& row = this->GetParam();
    if (*row.skipped) GTEST_SKIP() << row.skipped;
    RunCase([&] {
      begin();
      rc::state::runAll(row.commands, Model{}, static_cast<Host&>(*this));
      end();
    });
  }
};

// The files below `folder` whose bytes hold one of the markers.
std::vector<std::string> FilesHoldingMarkers(const Text& folder, const std::set<Text>& markers);

}  // namespace qoro_data::test
