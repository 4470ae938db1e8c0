// The chat host on the whole files' road in the background, and the old message file that the recent
// history's road leaves to DeleteBackupDB.
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "system/host/chat_host.h"

namespace qoro_data::test {
namespace {

namespace fs = std::filesystem;

// Files at least this large are encrypted in the background.
constexpr uintmax_t kLargeFile = 100 << 20;

// What the callback heard of each file, by its request ID.
struct HeardEncryption : IEncDBCallBack {
  std::map<Text, std::pair<char, int>> heard;
  int calls = 0;
  void OnContactDBEncrypted(const Text& requestID, int result) override { Heard('c', requestID, result); }
  void OnAsynDBEncrypted(const Text& requestID, int result) override { Heard('a', requestID, result); }
  void OnSyncDBEncrypted(const Text& requestID, int result) override { Heard('s', requestID, result); }
  void Heard(char file, const Text& requestID, int result) {
    ++calls;
    heard[requestID] = {file, result};
  }
};

bool Exists(const Text& path) {
  std::error_code error;
  return fs::exists(path.str(), error);
}

}  // namespace

void ChatHost::MakeFilesLarge() {
  // The plain files, as the module has stopped or is stopped now: one of them large enough for all.
  const IMTableMgrInitParam form = params;
  params = Form(false);
  for (const char* infix : {".sync", "", ".asyn"}) {
    const Text path = ChatDBFile(infix).path;
    std::error_code error;
    const uintmax_t size = fs::file_size(path.str(), error);
    if (error || size == 0) continue;
    if (size < kLargeFile) fs::resize_file(path.str(), kLargeFile, error);
    break;
  }
  params = form;
}

void ChatHost::EncryptInTheBackground() {
  // From plain files alone: the old key's are encrypted already.
  if (oldKey_) return;
  if (open_) chat()->Uninit();
  WaitAndSettle();
  open_ = false;
  messagesRefused_ = contactsRefused_ = Refusal::kNone;
  MakeFilesLarge();
  OpenedPlain(chat()->Init(Form(false)));
  if (!open_) return;
  const IMTableMgrInitParam encrypted = Form(true);
  mayEncryptWholeFiles_ = chat()->NeedToEncryptDB(encrypted);
  if (!mayEncryptWholeFiles_) return;
  ExportBesideTheRoad(encrypted);
  // The session records that the writes below add are not among what the road carries over.
  const std::set<Text> recordsBefore = records_.Keys();
  // A damaged file that the plain Init removed may have taken the large one with it.
  uintmax_t bytes = 0;
  {
    const IMTableMgrInitParam form = params;
    params = Form(false);
    for (const char* infix : {"", ".asyn", ".sync"}) {
      std::error_code error;
      const uintmax_t size = fs::file_size(ChatDBFile(infix).path.str(), error);
      if (!error) bytes += size;
    }
    params = form;
  }
  HeardEncryption callback;
  uint32_t inPlace = 2;
  std::vector<Text> requestIDs;
  const bool started = chat()->GenDBEncCtx(encrypted, &callback, &inPlace, &requestIDs);
  // The callback lives until the store has closed, unless it heard of all three.
  const auto leave = [&] {
    chat()->Uninit();
    WaitAndSettle();
    open_ = false;
  };
  if (!started) {
    if (!MayFail()) RC_FAIL("GenDBEncCtx refused on large plain files");
    return leave();
  }
  if (inPlace != (bytes < kLargeFile ? 1 : 0))
    RC_FAIL("GenDBEncCtx gave doneInPlace " + std::to_string(inPlace) + " for files of " +
            std::to_string(bytes) + " bytes");
  if (inPlace) {
    // As the step at once: the files are in the encrypted ones, and the store is closed.
    messagesMoved_ = contactsMoved_ = true;
    recentCopyNoted_ = false;
    StepOnOpenFiles(/*plainOpen=*/true, /*done=*/true);
    return;
  }
  if (requestIDs.size() != 3)
    RC_FAIL("GenDBEncCtx gave " + std::to_string(requestIDs.size()) + " request IDs");
  chat()->CreateMessageTmpTable();
  const int road = backgroundRoads_++;
  // A plain start opens no sync-only file once GenEncSyncOnlyDB moved it: the requests answer false then.
  const IMTableMgrInitParam form = params;
  params = Form(false);
  bool requestsOpen = Exists(ChatDBFile(".sync").path);
  params = encrypted;
  requestsOpen = requestsOpen && !Exists(ChatDBFile(".sync").path);
  params = form;
  // The host goes on with the plain store while the copies are encrypted.
  const auto write = [&](int number, const char* when) {
    const Text mark = "hmark" + Dvn::IntToString(60 + number);
    InsertMessage(kChatSessions[number % 2], kChatMessageIDs[number % 4], mark + " " + when, false);
    AddBuddy(40 + number, mark);
    if (requestsOpen)
      Requests({.kind = RequestCall::kAdd,
                .request = {.requestid = "bg" + Dvn::IntToString(road * 10 + number),
                            .requestMsg = mark,
                            .requestStatus = 1,
                            .requestType = 1}});
    Keys({.kind = KeyCall::kAddKey,
          .key = {.tid = "bgk" + Dvn::IntToString(road * 10 + number),
                  .session_id = kChatSessions[0],
                  .key = mark}});
  };
  write(0, "during the copies");
  WaitForWorkers();
  // Each file heard of once, under the request ID that GenDBEncCtx gave for it: the main, ".sync" and
  // message file, in that order.
  static constexpr char kFiles[] = {'c', 's', 'a'};
  bool allDone = callback.calls == 3;
  for (size_t file = 0; file < requestIDs.size(); ++file) {
    const auto heard = callback.heard.find(requestIDs[file]);
    if (heard == callback.heard.end()) {
      if (!MayFail()) RC_FAIL("the callback heard nothing of request " + std::to_string(file));
      allDone = false;
      continue;
    }
    if (heard->second.first != kFiles[file]) RC_FAIL("the callback heard of another file for a request");
    if (heard->second.second != 1) {
      if (!MayFail()) RC_FAIL("a copy of a file was not encrypted with no fault");
      allDone = false;
    }
  }
  if (callback.calls > 3) RC_FAIL("the callback heard of more than three files");
  write(1, "after the copies");
  if (!allDone) return leave();
  if (!chat()->SetDBEncState(kEncStateContactsDone | kEncStateMessagesDone)) {
    if (!MayFail()) RC_FAIL("SetDBEncState refused on the open plain store");
    return leave();
  }
  // The keys' copy is the host's to ask for; one that leaves it out loses none of them either.
  if (road % 2 == 0 && !chat()->MigrateE2EDataToEncDB(encrypted) && !MayFail())
    RC_FAIL("MigrateE2EDataToEncDB gave false after the end was noted");
  write(2, "after the end");
  leave();
  for (const Text& key : records_.Keys()) {
    if (!recordsBefore.contains(key)) records_.MayBeGone(key);
  }
  // The whole message file is in the encrypted one, whatever the recent history's road noted.
  recentCopyNoted_ = false;
  if (!OpenEncrypted()) {
    if (!MayFail()) RC_FAIL("the encrypted Init refused after an encryption in the background");
    return;
  }
  CheckAllRequests();
  CheckKeyStore();
}

bool ChatHost::EncryptInTheBackgroundAsChild() {
  const IMTableMgrInitParam encrypted = Form(true);
  if (!chat()->Init(Form(false)) || !chat()->NeedToEncryptDB(encrypted)) return false;
  HeardEncryption callback;
  uint32_t inPlace = 0;
  if (!chat()->GenDBEncCtx(encrypted, &callback, &inPlace, nullptr)) return false;
  if (!inPlace) {
    chat()->CreateMessageTmpTable();
    WaitForWorkers();
    if (!chat()->SetDBEncState(kEncStateContactsDone | kEncStateMessagesDone)) return false;
    chat()->MigrateE2EDataToEncDB(encrypted);
  }
  chat()->Uninit();
  const bool opened = chat()->Init(encrypted);
  WaitForWorkers();
  return opened;
}

void ChatHost::ExportBesideTheRoad(const IMTableMgrInitParam& encrypted) {
  // A context of the form that GenDBEncCtx makes in the background: copies of the plain files as its
  // sources, into files of the encrypted names in a folder of their own.
  const Text folder = DataDir() + "export/";
  std::error_code error;
  fs::remove_all(folder.str(), error);
  fs::create_directories(folder.str(), error);
  const IMTableMgrInitParam form = params;
  params = Form(false);
  const Text main = ChatDBFile("").path, sync = ChatDBFile(".sync").path, asyn = ChatDBFile(".asyn").path,
             index = ChatDBFile(".idx").path;
  params = encrypted;
  const auto named = [&](const char* infix) {
    return folder + fs::path(ChatDBFile(infix).path.str()).filename().string();
  };
  DBEncCtx_s context{.key = encrypted.key,
                     .legacyDst = named(""),
                     .asynDst = named(".asyn"),
                     .syncDst = named(".sync"),
                     .indexPath = index};
  params = form;
  // The store is open on them: its queued writes are in first.
  WaitForWorkers();
  std::map<Text, std::string> sources;
  for (const auto& [plain, source] :
       {std::pair{main, &context.legacySrc}, {sync, &context.syncSrc}, {asyn, &context.asynSrc}}) {
    *source = folder + fs::path(plain.str()).filename().string() + ".copy";
    if (Exists(plain)) fs::copy_file(plain.str(), source->str(), error);
    if (Exists(*source)) sources[*source] = ReadFile(*source);
  }
  const bool done = chat()->ExportDBsWithSQLCipher(context);
  for (const auto& [path, bytes] : sources) {
    if (ReadFile(path) != bytes) RC_FAIL("ExportDBsWithSQLCipher changed a source");
  }
  for (const Text* destination : {&context.legacyDst, &context.asynDst, &context.syncDst}) {
    if (done && sources.size() == 3 && !Exists(*destination))
      RC_FAIL("ExportDBsWithSQLCipher gave true without its file");
    if (!done && Exists(*destination)) RC_FAIL("ExportDBsWithSQLCipher gave false and left a new file");
  }
  if (!done && sources.size() == 3 && !MayFail()) RC_FAIL("ExportDBsWithSQLCipher gave false with no fault");
  // The copies hold the texts in the clear: the host removes them, as the module does its own.
  fs::remove_all(folder.str(), error);
}

void ChatHost::DeleteBackupAfterRecentCopy() {
  const IMTableMgrInitParam form = params;
  params = Form(false);
  const Text old = ChatDBFile(".asyn").path;
  params = form;
  if (!Exists(old)) return;
  WaitForWorkers();
  chat()->DeleteBackupDB();
  if (!Exists(old)) RC_FAIL("DeleteBackupDB removed the old message file within four seconds of the Init");
  clock.Advance(std::chrono::seconds(4));
  const bool deleted = chat()->DeleteBackupDB();
  // The old key's files go with DeleteOldKeyDBFiles.
  if (!oldKey_ && Exists(old) && !MayFail())
    RC_FAIL(std::string("DeleteBackupDB kept the old message file four seconds after the Init, answering ") +
            (deleted ? "true" : "false"));
}

}  // namespace qoro_data::test
