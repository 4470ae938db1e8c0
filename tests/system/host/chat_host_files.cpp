// The chat host's files: the files of messages, the web files, their shares and downloads, and the files'
// sync history.
#include <algorithm>
#include <memory>

#include "system/host/chat_host.h"

namespace qoro_data::test {
namespace {

// Runs one drawn call on files, web files, shares, downloads or sync blocks against the chat and
// holds its outcome against a model of what the store promises. The model keeps packed texts in
// records_, under keys whose prefix tells the kind of record. Files makes the call, checks whether
// it was refused, then books an accepted write with records_ or hands the rows of a read to
// CheckFiles, which compares them both ways with the promised values. Writes are mostly booked as
// queued, so what a key holds may be open until a read settles it. CheckAllFiles uses the same
// path to read back the contents.
std::string S(const Text& text) { return AsStored(text).str(); }
std::string N(int64_t number) { return std::to_string(number); }
// Throws on a field that does not start with a number, so it is meant for the fields that N wrote.
// Packed fields carry no type of their own.
int64_t Number(const std::string& field) { return std::stoll(field); }

// A file of a message as it reads back, and as the promises keep it: its stored columns in their order.
Text FileText(const MMFileItem_s& f) {
  // The order here is what the positions in FileField count on. loadedFromDB is left out, since
  // readFiles demands the value 1 of it separately and a file that is about to be written need not
  // have it set.
  return Pack({S(f.name),
               N(f.type),
               S(f.url),
               S(f.localPath),
               N(f.avLenInSeconds),
               N(f.fileSize),
               S(f.picPrevPath),
               N(f.downloaded),
               N(f.downloadedSize),
               S(f.sessionid),
               N(f.isPlayed),
               N(f.reserveInt),
               S(f.reserveText),
               N(f.downloadedPreview),
               N(f.timestamp),
               S(f.messageID),
               S(f.webFileID),
               N(f.sentByMe),
               S(f.owner),
               S(f.fileIntegrationInfo),
               N(f.subType),
               N(f.fileIndex),
               N(f.ftOption)});
}
// Zero-based positions in the pack of FileText: name is 0, type 1, url 2, localPath 3 and so on up
// to sentByMe at 17. A column put in before one of these shifts it, and the deletes and filters
// would then read the wrong field without any error.
enum FileField : size_t {
  kFileType = 1,
  kLocalPath = 3,
  kPreviewPath = 6,
  kFileSession = 9,
  kFileTime = 14,
  kFileMessage = 15,
  kFileWebFile = 16,
  kFileSentByMe = 17,
};
// Message ID and index together identify a file. Packing keeps the two apart, so the ID "a1" with
// index 2 and the ID "a" with index 12 get different keys, which plain joining would not give.
Text FileKey(const Text& messageID, int64_t fileIndex) {
  return "file/" + Pack({S(messageID), N(fileIndex)});
}
Text FileKey(const MMFileItem_s& f) { return FileKey(f.messageID, f.fileIndex); }

Text WebText(const MMWebFileInfoItem_s& w) {
  return Pack({S(w.webFileID), S(w.name), S(w.ext), N(w.fileSize), N(w.create_time), N(w.modified_time),
               S(w.owner), N(w.infoState), N(w.channel), S(w.fileIntegrationInfo)});
}
// Positions in the pack of WebText. Position 0, the web file's ID, has no name here, and the page
// by ID reads it as r[0].
enum WebField : size_t { kWebExt = 2, kWebCreated = 4, kWebOwner = 6, kWebState = 7, kWebChannel = 8 };
Text WebKey(const Text& id) { return "web/" + AsStored(id); }

// The shares of a web file, in one value, as an update may move the only one to another key.
Text ShareText(const MMFileShareInfoItem_s& s) {
  // The web file's ID leads even though the key holds it too, because a page's filter sees the
  // unpacked fields and not the key.
  return Pack({S(s.web_file_id), N(s.share_time), S(s.share_to), S(s.file_ext)});
}
enum ShareField : size_t { kShareTime = 1, kShareTo = 2, kShareExt = 3 };
Text SharesKey(const Text& id) { return "shares/" + AsStored(id); }
// Two levels of packing: the value is a pack of shares, and each field taken out of it is itself a
// ShareText that a second Unpack opens. No value gives an empty list, so callers need not tell a
// missing group from an empty one.
std::vector<Text> SharesOf(const std::optional<Text>& value) {
  std::vector<Text> shares;
  if (value) {
    for (const std::string& share : Unpack(*value)) shares.emplace_back(share);
  }
  return shares;
}
// Builds the form that SharesOf unpacks: a share of 20 bytes is written as "20:" and then its
// bytes. Sorting by bytes makes the value independent of the order in which the shares came, so
// equal groups compare equal. An empty list becomes no value, the same as an erased group. The
// list is taken by value, so the sort leaves the caller's own order alone.
std::optional<Text> SharesValue(std::vector<Text> shares) {
  if (shares.empty()) return std::nullopt;
  std::ranges::sort(shares, [](const Text& a, const Text& b) { return a.str() < b.str(); });
  std::string packed;
  for (const Text& share : shares) packed += std::to_string(share.str().size()) + ":" + share.str();
  return Text(packed);
}
// Within a web file, a share is identified by its time and whom it went to. The extension does not
// count: a share at 10 to "a" with another extension is still the same one.
bool SameShare(const Text& share, int64_t time, const Text& to) {
  const std::vector<std::string> f = Unpack(share);
  return Number(f[kShareTime]) == time && f[kShareTo] == S(to);
}

Text DownloadText(const MMFileDownloadInfoItem_s& d) {
  return Pack({S(d.web_file_id), S(d.local_path), S(d.preview_path), N(d.downloaded), N(d.preview_downloaded),
               N(d.ft_state), N(d.transferred_size), N(d.local_file_modified_time)});
}
Text DownloadKey(const Text& id) { return "download/" + AsStored(id); }

Text BlockText(const Text& jid, const FileSyncHistoryBlock_s& b) {
  // The block's id is not in the text, as it is the key. The jid has to be here, at position 0,
  // because a read by jid filters on it and an update takes it over from the stored text.
  return Pack({S(jid), N(b.begin), N(b.end)});
}
// The id alone makes the key, so blocks of different jids share one range of ids: adding id 5 for
// a second jid finds the first one's block in its place.
Text BlockKey(uint32_t id) { return "block/" + Text(N(id)); }

// The entries of a value: a share group's shares, or the one record.
std::vector<Text> EntriesOf(const Text& key, const std::optional<Text>& value) {
  // The prefix decides, as the value alone does not show whether its fields are columns of one
  // record or whole shares. Without this a group of two shares would be compared as if it were a
  // single row.
  if (key.str().starts_with("shares/")) return SharesOf(value);
  if (!value) return {};
  return {*value};
}

// Indexed by the call's kind, so the order must follow the values of FileCall's kinds. The three
// page entries keep the later names in their places, though NameOf takes the names of pages from
// the tables below.
constexpr const char* kFileNames[] = {"AddFile",
                                      "MakeAddFileSQLParam",
                                      "UpdateFile",
                                      "DeleteFile",
                                      "DeleteFilesByMessage",
                                      "DeleteFilesBySession",
                                      "DeleteFilesByMessages",
                                      "DeleteFilesByWebFileID",
                                      "QueryFilesByMessageID",
                                      "QueryFilePage",
                                      "QueryFilesByWebFileID",
                                      "QueryFileByWebFileIDAndSession",
                                      "QueryFilesByWebFileIDs",
                                      "AsynQuerySharedFilePaths",
                                      "AddWebFileInfo",
                                      "UpdateWebFileInfo",
                                      "DeleteWebFileInfo",
                                      "QueryWebFileInfo",
                                      "QueryWebFilePage",
                                      "DeleteAllWebFileInfos",
                                      "AddFileShareInfo",
                                      "QueryFileShareInfo",
                                      "UpdateFileShareInfo",
                                      "DeleteFileShareInfo",
                                      "DeleteFileShareInfosByWebFileID",
                                      "QuerySharePage",
                                      "AddFileDownloadInfo",
                                      "UpdateFileDownloadInfo",
                                      "DeleteFileDownloadInfo",
                                      "QueryFileDownloadInfo",
                                      "AddFileSyncHistoryBlock",
                                      "UpdateFileSyncHistoryBlock",
                                      "DeleteFileSyncHistoryBlocks",
                                      "QueryFileSyncHistoryBlocks"};
// Indexed by call.page, with the same numbers as the switch in Files and the printing below: page
// 0 is by session, page 4 before a time. Moving an entry in one place alone would make the
// messages name a call that was not made.
constexpr const char* kFilePages[] = {"QueryFilesBySession", "QueryFilesBySessionAndType",
                                      "QueryFilesSentByMe", "QueryFilesByType", "QueryFilesBeforeTime"};
constexpr const char* kWebPages[] = {"QueryWebFilesByState", "QueryWebFilesByOwner",
                                     "QueryWebFilesNotOwnedBy", "QueryWebFilesByWebFileID"};
constexpr const char* kSharePages[] = {"QueryFileShareInfosByWebFileID", "QueryFileShareInfosBySharedTo"};

// A page must be within the table of its kind, as nothing here bounds it. The name goes into each
// failure message of Files, so it has to be the call that was really made.
std::string NameOf(const FileCall& call) {
  switch (call.kind) {
    case FileCall::kQueryFilePage:
      return kFilePages[call.page];
    case FileCall::kQueryWebFilePage:
      return kWebPages[call.page];
    case FileCall::kQuerySharePage:
      return kSharePages[call.page];
    default:
      return kFileNames[call.kind];
  }
}

// What the drawn IDs are stored as, for the reads of all at every check of the contents.
const std::vector<Text> kWebFileIDs = {"w0", "w1", "W0", "x' or '1'='1"};
// CheckAllFiles reads the blocks of these jids one by one. The blocks of a jid that is not listed
// here are not read by it.
const std::vector<Text> kBlockJids = {"ann@a.example", "Ann@a.example", "j"};

// Takes the answer to the shared paths query. An unset paths means that no answer has come, which
// differs from an answer with an empty list. A second answer overwrites the first and raises more
// to 1, which Files reports as a failure.
struct SharedPaths : IShareFileDataCallBack {
  void OnSharedFilePathsResult(const Text&, const Text& t, const Text& p, bool s,
                               const std::vector<Text>& found) override {
    // Has to come before paths is set, or the first answer would count itself as a further one.
    if (paths) ++more;
    tag = t;
    prefix = p;
    success = s;
    paths = found;
  }
  Text tag, prefix;
  bool success = false;
  std::optional<std::vector<Text>> paths;
  int more = 0;
};

}  // namespace

// Prints a call with the arguments that its kind uses, so a failing sequence can be read and
// repeated from its log. Fields that the kind ignores are left out, as they may hold leftover
// values that would mislead.
std::ostream& operator<<(std::ostream& out, const FileCall& call) {
  out << NameOf(call) << "(";
  const MMFileItem_s& f = call.file;
  // The first ID is told by its address and not its value, so a list with the same ID twice still
  // gets its commas right. On an empty list the loop does not run, and front() is not reached.
  const auto ids = [&] {
    out << "{";
    for (const Text& id : call.ids) out << (&id == &call.ids.front() ? "" : ", ") << Quoted(id);
    out << "}";
  };
  // Serves sets of texts and of numbers alike. The choice is made while compiling, so Quoted is
  // not asked to take a number.
  const auto set = [&](const auto& items) {
    out << "{";
    bool first = true;
    for (const auto& item : items) {
      out << (first ? "" : ", ");
      if constexpr (std::is_same_v<std::decay_t<decltype(item)>, Text>) {
        out << Quoted(item);
      } else {
        out << item;
      }
      first = false;
    }
    out << "}";
  };
  switch (call.kind) {
    case FileCall::kAddFile:
    case FileCall::kAddFileBySQL:
    case FileCall::kUpdateFile:
      out << "{message " << Quoted(f.messageID) << ", index " << f.fileIndex << ", session "
          << Quoted(f.sessionid) << ", web file " << Quoted(f.webFileID) << ", " << Quoted(f.name)
          << ", type " << f.type << ", at " << f.timestamp << ", mine " << f.sentByMe << ", path "
          << Quoted(f.localPath) << ", preview " << Quoted(f.picPrevPath) << ", size " << f.fileSize << "}";
      break;
    case FileCall::kDeleteFile:
      out << Quoted(f.messageID) << ", " << f.fileIndex;
      break;
    case FileCall::kDeleteFilesByMessage:
    case FileCall::kQueryFilesByMessage:
      out << Quoted(f.messageID);
      break;
    case FileCall::kDeleteFilesBySession:
      out << Quoted(f.sessionid);
      break;
    case FileCall::kDeleteFilesByMessages:
      ids();
      break;
    case FileCall::kDeleteFilesByWebFile:
    case FileCall::kQueryFilesByWebFile:
      out << Quoted(f.webFileID);
      break;
    case FileCall::kQueryFileByWebFileAndSession:
      out << Quoted(f.sessionid) << ", " << Quoted(f.webFileID);
      break;
    case FileCall::kQueryFilesByWebFiles:
      out << Quoted(f.sessionid) << ", ";
      ids();
      break;
    case FileCall::kQueryFilePage:
      // The conditions mirror the parameters of the five pages: the session for 0 and 1, the types
      // for 1 to 3, the sender flag for 2. Page 3 with types 1 and 2, before 0 and limit 5 prints
      // as "QueryFilesByType({1, 2}, before 0, limit 5)".
      if (call.page <= 1) out << Quoted(f.sessionid) << ", ";
      if (call.page >= 1 && call.page <= 3) set(call.types), out << ", ";
      if (call.page == 2) out << "mine " << call.sentByMe << ", ";
      out << "before " << call.before << ", limit " << call.limit;
      break;
    case FileCall::kQuerySharedPaths:
      out << "prefix " << Quoted(call.text);
      break;
    case FileCall::kAddWebFile:
    case FileCall::kUpdateWebFile: {
      const MMWebFileInfoItem_s& w = call.web;
      out << "{" << Quoted(w.webFileID) << ", " << Quoted(w.name) << ", ext " << Quoted(w.ext) << ", created "
          << w.create_time << ", owner " << Quoted(w.owner) << ", state " << w.infoState << ", channel "
          << w.channel << ", size " << w.fileSize << "}";
      if (call.kind == FileCall::kAddWebFile && call.addToIndex) out << ", to the index";
      break;
    }
    case FileCall::kDeleteWebFile:
    case FileCall::kQueryWebFile:
      out << Quoted(call.web.webFileID);
      break;
    case FileCall::kQueryWebFilePage:
      // Again after the parameters: pages 0 and 1 filter by extension and channel, page 2 by
      // extension without channels, page 3 by ID alone. Pages 1 and 2 also name the owner.
      if (call.page == 1 || call.page == 2) out << "owner " << Quoted(call.web.owner) << ", ";
      if (call.page == 3) out << Quoted(call.web.webFileID) << ", ";
      if (call.page <= 2) set(call.exts), out << ", ";
      if (call.page <= 1) set(call.channels), out << ", ";
      out << "before " << call.before << ", limit " << call.limit;
      break;
    case FileCall::kAddShare:
    case FileCall::kQueryShare:
    case FileCall::kUpdateShare:
    case FileCall::kDeleteShare:
      out << "{" << Quoted(call.share.web_file_id) << ", at " << call.share.share_time << ", to "
          << Quoted(call.share.share_to) << ", ext " << Quoted(call.share.file_ext) << "}";
      break;
    case FileCall::kDeleteSharesOfFile:
      out << Quoted(call.share.web_file_id);
      break;
    case FileCall::kQuerySharePage:
      if (call.page == 0) {
        out << Quoted(call.share.web_file_id);
      } else {
        out << Quoted(call.share.share_to) << ", ";
        set(call.exts);
      }
      out << ", before " << call.before << ", limit " << call.limit;
      break;
    case FileCall::kAddDownload:
    case FileCall::kUpdateDownload: {
      const MMFileDownloadInfoItem_s& d = call.download;
      out << "{" << Quoted(d.web_file_id) << ", " << Quoted(d.local_path) << ", preview "
          << Quoted(d.preview_path) << ", downloaded " << d.downloaded << ", state " << d.ft_state
          << ", size " << d.transferred_size << ", modified " << d.local_file_modified_time << "}";
      break;
    }
    case FileCall::kDeleteDownload:
    case FileCall::kQueryDownload:
      out << Quoted(call.download.web_file_id);
      break;
    case FileCall::kAddBlock:
    case FileCall::kUpdateBlock:
    case FileCall::kDeleteBlocks:
      out << Quoted(call.jid);
      for (const FileSyncHistoryBlock_s& b : call.blocks)
        out << ", {" << b.id << ", " << b.begin << " to " << b.end << "}";
      break;
    case FileCall::kQueryBlocks:
      out << Quoted(call.jid);
      break;
    case FileCall::kDeleteAllWebFiles:
      break;
  }
  return out << ")";
}

// Checks the rows of one read against the records under a prefix. It first looks at the rows by
// themselves for limit, filter, order and repeats. Then, key by key, it asks records_ whether a
// value that the key may hold explains both what was shown and what was left out. The matches
// function must express the whole filter of the call, time bound included, as it judges the rows
// shown and the records missing alike.
void ChatHost::CheckFiles(const std::string& name, const std::string& prefix, const FoundFiles& found,
                          const std::function<bool(const std::vector<std::string>&)>& matches,
                          const std::function<int64_t(const std::vector<std::string>&)>& timeOf) {
  const auto& rows = found.rows;
  if (found.limit && rows.size() > *found.limit)
    RC_FAIL(name + " gave " + N(rows.size()) + " past its limit of " + N(*found.limit));
  // Grouped by key, as several shares of one web file sit under one key and have to be explained
  // by a single value together.
  std::map<Text, std::set<Text>> byKey;
  for (size_t at = 0; at < rows.size(); ++at) {
    const std::vector<std::string> f = Unpack(rows[at].second);
    if (!matches(f)) RC_FAIL(name + " found " + Shown(rows[at].second) + ", which it does not ask for");
    // Newest first, by comparing neighbours. Equal times may come in either order, so times of 9,
    // 7, 7, 5 pass and 7, 9 fails.
    if (found.limit && at > 0 && timeOf(f) > timeOf(Unpack(rows[at - 1].second)))
      RC_FAIL(name + " gave " + Shown(rows[at].second) + " after an older one");
    // Catches the same row twice. Two different rows under a file's key pass here but fail further
    // down, since one stored record cannot account for both.
    if (!byKey[rows[at].first].insert(rows[at].second).second)
      RC_FAIL(name + " found " + Shown(rows[at].second) + " twice");
  }
  // A full page may leave out those of its oldest time, as they tie.
  const bool full = found.limit && rows.size() == *found.limit && !rows.empty();
  // The time of the last row of a full page. With a limit of 3 and times of 9, 7 and 5, a missing
  // record of time 5 or 3 is excused, while one of time 6 should have been on the page. On a page
  // that is not full the value goes unused, as nothing may be missing.
  const int64_t oldest = full ? timeOf(Unpack(rows.back().second)) : 0;
  std::set<Text> keys;
  for (const Text& key : records_.Keys()) {
    if (key.str().starts_with(prefix)) keys.insert(key);
  }
  // Keys that the read gave but the records do not list are checked too. Without this, a row out
  // of nowhere would pass as long as it fits the filter.
  for (const auto& [key, shown] : byKey) keys.insert(key);
  for (const Text& key : keys) {
    const std::set<Text>& shown = byKey[key];
    // Tells whether one possible value of the key fits the read. Each row shown must be an entry
    // of that value, and each entry that matches must have been shown unless the full page cut it
    // off. No value fits a key with no rows shown.
    const auto agrees = [&](const std::optional<Text>& stored) {
      const std::vector<Text> entries = EntriesOf(key, stored);
      for (const Text& entry : shown) {
        if (std::ranges::find(entries, entry) == entries.end()) return false;
      }
      for (const Text& entry : entries) {
        const std::vector<std::string> f = Unpack(entry);
        if (matches(f) && !shown.contains(entry) && !(full && timeOf(f) <= oldest)) return false;
      }
      return true;
    };
    // The read also narrows what later reads may find, as values that contradict it are ruled out.
    // A key fails when none of its possible values agrees with the rows.
    if (!records_.SettleBy(key, true, agrees)) {
      std::string seen;
      for (const Text& entry : shown) seen += (seen.empty() ? "" : " and ") + Shown(entry);
      RC_FAIL(name + " of " + Quoted(key) + " found " + (seen.empty() ? "none" : seen) + ", promised " +
              Shown(records_, key));
    }
  }
}

// Books the loss of a session's files. An empty session books nothing, so files stored without a
// session stay promised.
void ChatHost::FilesOfSessionGo(const Text& session) {
  if (session.IsEmpty()) return;
  for (const Text& key : records_.Keys()) {
    if (!key.str().starts_with("file/")) continue;
    // The session is looked up in the value that the write meets at its turn, not now: an update
    // queued earlier may move the file into or out of the session first. The function holds its
    // own copy of the session, as it may run after this call has returned.
    records_.Queued(key, [session = S(session)](const std::optional<Text>& before) -> std::optional<Text> {
      if (before && Unpack(*before)[kFileSession] == session) return std::nullopt;
      return before;
    });
  }
}

// One case per kind, in the same steps: make the call, return if it was refused, then book the
// write or check the read. Booking comes after the refusal check, so a refused write leaves the
// promises as they were.
void ChatHost::Files(const FileCall& call) {
  const std::string name = NameOf(call);
  const MMFileItem_s& f = call.file;
  // Returns true when the caller should stop. A refusal is a failure of the test unless faults may
  // occur now or the arguments allow it. The allowance is no demand: a call with an empty ID may
  // also be accepted, which is why several cases test for the empty ID once more afterwards.
  const auto refused = [&](bool given, bool mayRefuse) {
    if (given) return false;
    if (!MayFail() && !mayRefuse) RC_FAIL(name + " refused");
    return true;
  };
  // The queued deletes of the records under `prefix` that `goes` picks.
  const auto deleteWhere = [&](const std::string& prefix,
                               std::function<bool(const std::vector<std::string>&)> goes) {
    // Queues a conditional delete on each known key under the prefix, even where the record does
    // not match at present, because writes ahead of it may still change the record. The condition
    // is copied into each function, so whatever it captures has to be held by value.
    for (const Text& key : records_.Keys()) {
      if (!key.str().starts_with(prefix)) continue;
      records_.Queued(key, [goes](const std::optional<Text>& before) -> std::optional<Text> {
        return before && goes(Unpack(*before)) ? std::nullopt : before;
      });
    }
  };
  const auto filesWhere = [&](const std::function<bool(const std::vector<std::string>&)>& goes) {
    deleteWhere("file/", goes);
  };
  // They append.
  const MMFileItem_s held{.name = "held", .fileIndex = -7};
  // Turns the output of a file read into rows. The vector starts with the held file, which must
  // still be in front, so the results begin at index 1. No value means that the read gave false:
  // then nothing may have been appended, and the refusal must be an allowed one.
  const auto readFiles = [&](std::vector<MMFileItem_s>& out, bool read,
                             bool mayRefuse) -> std::optional<FoundFiles> {
    if (out.empty() || out.front() != held) RC_FAIL(name + " did not append");
    if (!read) {
      if (out.size() != 1) RC_FAIL(name + " gave false and read files");
      refused(read, mayRefuse);
      return std::nullopt;
    }
    FoundFiles found;
    for (size_t at = 1; at < out.size(); ++at) {
      if (out[at].loadedFromDB != 1) RC_FAIL(name + " gave a file that it did not mark as read");
      found.rows.emplace_back(FileKey(out[at]), FileText(out[at]));
    }
    return found;
  };
  const auto fileTime = [](const std::vector<std::string>& r) { return Number(r[kFileTime]); };
  // A bound of 0 means no bound. Otherwise it is exclusive: before 100 keeps a file of time 99 and
  // drops one of 100.
  const auto before = [&](int64_t time) { return call.before == 0 || time < call.before; };
  // An empty set of types asks for files of any type, not for none.
  const auto ofTypes = [&](const std::vector<std::string>& r) {
    return call.types.empty() || call.types.contains(static_cast<int32_t>(Number(r[kFileType])));
  };
  switch (call.kind) {
    case FileCall::kAddFile:
    case FileCall::kAddFileBySQL: {
      bool given = false;
      if (call.kind == FileCall::kAddFile) {
        given = chat()->AddFile(f);
      } else {
        // The same insert by way of a prepared statement that the caller runs itself. Both ways
        // promise the same, so they share the check and the booking below.
        SQLExecParams statements;
        statements.push_back(chat()->MakeAddFileSQLParam(f));
        given = chat()->ExecThreadTimeBlockSQLs(statements);
      }
      if (refused(given, false)) return;
      // One that is there stays as it is.
      records_.Queued(FileKey(f), Write::kSetIfAbsent, FileText(f));
      Mark(f.name);
      return;
    }
    case FileCall::kUpdateFile: {
      const bool given = chat()->UpdateFile(f);
      // Refusing is allowed when both IDs are empty. With a web file ID and no message ID the
      // update must be accepted, yet it is booked on no record.
      if (refused(given, f.messageID.IsEmpty() && f.webFileID.IsEmpty())) return;
      // It finds the file by its message and index: one without message ID, none.
      if (!AsStored(f.messageID).IsEmpty()) records_.Queued(FileKey(f), Write::kUpdate, FileText(f));
      Mark(f.name);
      return;
    }
    case FileCall::kDeleteFile:
      if (refused(chat()->DeleteFile(f.messageID, f.fileIndex), f.messageID.IsEmpty())) return;
      records_.Queued(FileKey(f), Write::kErase);
      return;
    case FileCall::kDeleteFilesByMessage:
      if (refused(chat()->DeleteFilesByMessage(f.messageID), f.messageID.IsEmpty())) return;
      // An empty ID that was accepted must not go on to the filter, as it would match the files
      // whose stored message ID is empty and book them as deleted.
      if (f.messageID.IsEmpty()) return;
      filesWhere([id = S(f.messageID)](const auto& r) { return r[kFileMessage] == id; });
      return;
    case FileCall::kDeleteFilesBySession:
      if (refused(chat()->DeleteFilesBySession(f.sessionid), f.sessionid.IsEmpty())) return;
      if (f.sessionid.IsEmpty()) return;
      filesWhere([id = S(f.sessionid)](const auto& r) { return r[kFileSession] == id; });
      return;
    case FileCall::kDeleteFilesByMessages: {
      const bool given = chat()->DeleteFilesByMessages(call.ids);
      // Also true for an empty list. With the IDs "" and "m1" the call has to be accepted, and the
      // empty one is dropped below so that just the files of "m1" go.
      const bool none = std::ranges::all_of(call.ids, [](const Text& id) { return id.IsEmpty(); });
      if (refused(given, none)) return;
      std::set<std::string> ids;
      for (const Text& id : call.ids) {
        if (!id.IsEmpty()) ids.insert(S(id));
      }
      filesWhere([ids](const auto& r) { return ids.contains(r[kFileMessage]); });
      return;
    }
    case FileCall::kDeleteFilesByWebFile:
      if (refused(chat()->DeleteFilesByWebFileID(f.webFileID), f.webFileID.IsEmpty())) return;
      if (f.webFileID.IsEmpty()) return;
      filesWhere([id = S(f.webFileID)](const auto& r) { return r[kFileWebFile] == id; });
      return;
    case FileCall::kQueryFilesByMessage:
    case FileCall::kQueryFilesByWebFile:
    case FileCall::kQueryFileByWebFileAndSession:
    case FileCall::kQueryFilesByWebFiles: {
      std::vector<MMFileItem_s> out = {held};
      bool read = false;
      bool mayRefuse = false;
      std::function<bool(const std::vector<std::string>&)> matches;
      std::set<std::string> webFiles;
      // In the stored form, as the filter compares with fields read from the records. The filter
      // refers to this set, which works because CheckFiles is done with it before this case ends.
      for (const Text& id : call.ids) webFiles.insert(S(id));
      switch (call.kind) {
        case FileCall::kQueryFilesByMessage:
          read = chat()->QueryFilesByMessageID(f.messageID, out);
          mayRefuse = f.messageID.IsEmpty();
          matches = [id = S(f.messageID)](const auto& r) { return r[kFileMessage] == id; };
          break;
        case FileCall::kQueryFilesByWebFile:
          read = chat()->QueryFilesByWebFileID(out, f.webFileID);
          mayRefuse = f.webFileID.IsEmpty();
          matches = [id = S(f.webFileID)](const auto& r) { return r[kFileWebFile] == id; };
          break;
        case FileCall::kQueryFileByWebFileAndSession:
          read = chat()->QueryFileByWebFileIDAndSession(out, f.sessionid, f.webFileID);
          // This read needs both IDs, so either one being empty excuses a refusal.
          mayRefuse = f.webFileID.IsEmpty() || f.sessionid.IsEmpty();
          matches = [id = S(f.webFileID), session = S(f.sessionid)](const auto& r) {
            return r[kFileWebFile] == id && r[kFileSession] == session;
          };
          break;
        default:
          read = chat()->QueryFilesByWebFileIDs(out, f.sessionid, call.ids);
          // An empty list or session excuses a refusal. A list that holds nothing but empty IDs
          // does not, unlike in the delete by messages.
          mayRefuse = call.ids.empty() || f.sessionid.IsEmpty();
          matches = [&webFiles, session = S(f.sessionid)](const auto& r) {
            return webFiles.contains(r[kFileWebFile]) && r[kFileSession] == session;
          };
          break;
      }
      if (const auto found = readFiles(out, read, mayRefuse))
        CheckFiles(name, "file/", *found, matches, fileTime);
      return;
    }
    case FileCall::kQueryFilePage: {
      std::vector<MMFileItem_s> out = {held};
      const Text& session = f.sessionid;
      bool read = false;
      std::function<bool(const std::vector<std::string>&)> matches;
      switch (call.page) {
        case 0:
          read = chat()->QueryFilesBySession(out, session, call.before, call.limit);
          // The filters of the pages refer to the call and to locals of this case. They are used
          // up by CheckFiles before it returns and must not be handed to a queued write.
          matches = [&](const auto& r) { return r[kFileSession] == S(session); };
          break;
        case 1:
          read = chat()->QueryFilesBySessionAndType(out, session, call.types, call.before, call.limit);
          matches = [&](const auto& r) { return r[kFileSession] == S(session) && ofTypes(r); };
          break;
        case 2:
          read = chat()->QueryFilesSentByMe(out, call.types, call.sentByMe, call.before, call.limit);
          matches = [&](const auto& r) { return Number(r[kFileSentByMe]) == call.sentByMe && ofTypes(r); };
          break;
        case 3:
          read = chat()->QueryFilesByType(out, call.types, call.before, call.limit);
          matches = ofTypes;
          break;
        default:
          read = chat()->QueryFilesBeforeTime(out, call.before, call.limit);
          matches = [](const auto&) { return true; };
          break;
      }
      // A limit of 0 has to be refused by each of the five pages, so giving true is the error here
      // and the refusal is the expected outcome.
      if (read && call.limit == 0) RC_FAIL(name + " took a limit of 0");
      const auto found = readFiles(out, read, call.limit == 0);
      if (!found) return;
      FoundFiles page = *found;
      // Setting the limit is what turns on CheckFiles' checks of length and order and its excuse
      // for a full page. The reads by ID above leave it unset, so their rows may come in any order
      // and none may be missing.
      page.limit = call.limit;
      CheckFiles(
          name, "file/", page, [&](const auto& r) { return matches(r) && before(fileTime(r)); }, fileTime);
      return;
    }
    case FileCall::kQuerySharedPaths: {
      auto answer = std::make_shared<SharedPaths>();
      // The chat gets a bare pointer, so the host keeps the receiver alive here past this call, in
      // case an answer comes after the case has returned early.
      answers_.push_back(answer);
      const Text tag = "tag '" + call.text;
      const bool posted = chat()->AsynQuerySharedFilePaths(tag, call.text, answer.get());
      // The receiver has no lock of its own, so its fields are read after the workers are done and
      // not before.
      WaitForWorkers();
      if (!posted || !answer->paths) {
        if (!MayFail()) RC_FAIL(posted ? name + " never answered" : name + " refused");
        records_.InDoubt();
        return;
      }
      if (answer->more) RC_FAIL(name + " answered more than once");
      if (answer->tag != tag || answer->prefix != call.text) RC_FAIL(name + " did not hand back its tag");
      // Behind every queued write.
      if (MayFail()) {
        // An answer shows that the writes queued ahead of it have had their turn. Where writes may
        // fail, it does not show that they took effect, so they are marked as in doubt instead of
        // as committed.
        records_.InDoubt();
      } else {
        records_.Committed();
      }
      if (!answer->success) {
        if (!MayFail()) RC_FAIL(name + " failed");
        return;
      }
      const std::vector<Text>& paths = *answer->paths;
      if (!std::ranges::is_sorted(paths, [](const Text& a, const Text& b) { return a.str() < b.str(); }))
        RC_FAIL(name + " gave its paths out of order");
      // Of the attachments as they are known: the paths of those whose web file another one carries too.
      std::vector<std::vector<std::string>> files;
      for (const Text& key : records_.Keys()) {
        if (!key.str().starts_with("file/")) continue;
        // Two levels: an outer empty value means that the file's state is open, an inner one that
        // it is known to be absent. One open file is enough to give up on the comparison, as it
        // could add a second carrier to a web file and so change which paths are expected.
        const auto known = records_.Known(key);
        if (!known) return;
        if (*known) files.push_back(Unpack(**known));
      }
      std::map<std::string, int> carriers;
      // Counts the files per web file ID. With two files of "w0" and one of "w1", the paths of the
      // first two are expected and those of the third are not. Files without a web file are
      // counted together but skipped below.
      for (const auto& r : files) ++carriers[r[kFileWebFile]];
      std::set<std::string> expected;
      for (const auto& r : files) {
        if (r[kFileWebFile].empty() || carriers[r[kFileWebFile]] < 2) continue;
        // Local and preview paths count alike, each by its own prefix test. As expected is a set,
        // a path that two files have in common is wanted once, which fits the check for repeats
        // below.
        for (const size_t field : {kLocalPath, kPreviewPath}) {
          if (r[field].starts_with(S(call.text))) expected.insert(r[field]);
        }
      }
      std::set<std::string> shown;
      for (const Text& path : paths) {
        // Has to be checked while the set is filled, since a repeated path would vanish in it and
        // the comparison below would not notice.
        if (!shown.insert(path.str()).second) RC_FAIL(name + " gave " + Quoted(path) + " twice");
      }
      if (shown != expected)
        RC_FAIL(name + " gave " + ::testing::PrintToString(shown) + ", promised " +
                ::testing::PrintToString(expected));
      return;
    }
    case FileCall::kAddWebFile: {
      const bool given = chat()->AddWebFileInfo(call.web, call.addToIndex);
      if (refused(given, call.web.webFileID.IsEmpty())) return;
      records_.Queued(WebKey(call.web.webFileID), Write::kSetIfAbsent, WebText(call.web));
      // The index of files is followed apart from the records, and just for an add that asks for
      // it. The record is promised either way.
      if (call.addToIndex) WebFileIndexed(call.web);
      Mark(call.web.name);
      return;
    }
    case FileCall::kUpdateWebFile: {
      const bool given = chat()->UpdateWebFileInfo(call.web);
      if (refused(given, call.web.webFileID.IsEmpty())) return;
      records_.Queued(WebKey(call.web.webFileID), Write::kUpdate, WebText(call.web));
      Mark(call.web.name);
      return;
    }
    case FileCall::kDeleteWebFile:
      if (refused(chat()->DeleteWebFileInfo(call.web.webFileID), call.web.webFileID.IsEmpty())) return;
      records_.Queued(WebKey(call.web.webFileID), Write::kErase);
      // Told for each accepted delete, whether or not the web file was added to the index.
      WebFileUnindexed(call.web.webFileID);
      return;
    case FileCall::kQueryWebFile: {
      MMWebFileInfoItem_s out;
      const bool read = chat()->QueryWebFileInfo(call.web.webFileID, out);
      const Text key = WebKey(call.web.webFileID);
      if (!read) {
        // False can mean three things here: an empty ID, a fault, or no such web file. The first
        // two say nothing about the record, so the promise is checked just when neither applies.
        if (call.web.webFileID.IsEmpty() || MayFail()) return;
        // None is there.
        if (!records_.SettleBy(key, false, [](const auto& stored) { return stored.has_value(); }))
          RC_FAIL(name + " found none, promised " + Shown(records_, key));
        return;
      }
      // Compared as keys, so both IDs go through the stored form first and a difference that
      // storing removes is no error.
      if (key != WebKey(out.webFileID)) RC_FAIL(name + " gave " + Quoted(out.webFileID));
      if (!records_.Settle(key, WebText(out)))
        RC_FAIL(name + " found " + Shown(WebText(out)) + ", promised " + Shown(records_, key));
      return;
    }
    case FileCall::kQueryWebFilePage: {
      const MMWebFileInfoItem_s held{.webFileID = "held"};
      std::vector<MMWebFileInfoItem_s> out = {held};
      bool read = false;
      const Text& owner = call.web.owner;
      const auto ofExts = [&](const auto& r) {
        return call.exts.empty() || call.exts.contains(Text(r[kWebExt]));
      };
      // Channels are compared as bits. A web file with channel 6 passes the filter {1, 2}, as 6 &
      // 2 is 2, and fails {1}, as 6 & 1 is 0. An empty filter lets any channel through, while a
      // filter of just 0 lets none through.
      const auto ofChannels = [&](const auto& r) {
        return call.channels.empty() || std::ranges::any_of(call.channels, [&](int64_t channel) {
                 return (Number(r[kWebChannel]) & channel) != 0;
               });
      };
      // Pages 0 to 2 leave out web files in the unlisted state. The page by ID does not apply this
      // and has to give them.
      const auto listed = [](const auto& r) {
        return Number(r[kWebState]) != MMWebFileInfoItem_s::kUnlistedState;
      };
      std::function<bool(const std::vector<std::string>&)> matches;
      switch (call.page) {
        case 0:
          read = chat()->QueryWebFilesByState(out, call.exts, call.channels, call.before, call.limit);
          matches = [&](const auto& r) { return listed(r) && ofExts(r) && ofChannels(r); };
          break;
        case 1:
          read = chat()->QueryWebFilesByOwner(out, owner, call.exts, call.channels, call.before, call.limit);
          matches = [&](const auto& r) {
            return r[kWebOwner] == S(owner) && listed(r) && ofExts(r) && ofChannels(r);
          };
          break;
        case 2:
          read = chat()->QueryWebFilesNotOwnedBy(out, owner, call.exts, call.before, call.limit);
          matches = [&](const auto& r) { return r[kWebOwner] != S(owner) && listed(r) && ofExts(r); };
          break;
        default:
          read = chat()->QueryWebFilesByWebFileID(out, call.web.webFileID, call.before, call.limit);
          matches = [&](const auto& r) { return r[0] == S(call.web.webFileID); };
          break;
      }
      if (out.empty() || out.front() != held) RC_FAIL(name + " did not append");
      if (read && call.limit == 0) RC_FAIL(name + " took a limit of 0");
      if (!read) {
        if (out.size() != 1) RC_FAIL(name + " gave false and read files");
        refused(read, call.limit == 0);
        return;
      }
      FoundFiles page{.limit = call.limit};
      for (size_t at = 1; at < out.size(); ++at)
        page.rows.emplace_back(WebKey(out[at].webFileID), WebText(out[at]));
      const auto created = [](const std::vector<std::string>& r) { return Number(r[kWebCreated]); };
      CheckFiles(
          name, "web/", page, [&](const auto& r) { return matches(r) && before(created(r)); }, created);
      return;
    }
    case FileCall::kDeleteAllWebFiles: {
      if (refused(chat()->DeleteAllWebFileInfos(), false)) return;
      // At once, and once more behind the queued ones.
      for (const Text& key : records_.Keys()) {
        if (!key.str().starts_with("web/")) continue;
        // The immediate erase covers what is stored now. The queued one covers a web file whose
        // add was still waiting at the call: with the first alone, that add would be expected to
        // land afterwards and stay.
        records_.Stored(key, Write::kErase);
        records_.Queued(key, Write::kErase);
      }
      FileIndexEmptied();
      return;
    }
    case FileCall::kAddShare:
    case FileCall::kUpdateShare:
    case FileCall::kDeleteShare: {
      const MMFileShareInfoItem_s& s = call.share;
      const bool given = call.kind == FileCall::kAddShare      ? chat()->AddFileShareInfo(s)
                         : call.kind == FileCall::kUpdateShare ? chat()->UpdateFileShareInfo(s)
                                                               : chat()->DeleteFileShareInfo(s);
      if (refused(given, s.web_file_id.IsEmpty())) return;
      // Booked as a function of the group at its turn, as the result depends on which shares are
      // there by then. It captures copies and not the call, so it can run later.
      records_.Queued(SharesKey(s.web_file_id), [kind = call.kind, share = ShareText(s), time = s.share_time,
                                                 to = s.share_to](const std::optional<Text>& before) {
        std::vector<Text> shares = SharesOf(before);
        // Picks the share with the same time and receiver. Given shares at 10 to "a" and at 20 to
        // "b", an update at 20 to "b" replaces the second, and one at 30 to "c" changes nothing.
        // Given just the first, the update at 30 to "c" replaces it.
        const auto same = std::ranges::find_if(shares, [&](const Text& x) { return SameShare(x, time, to); });
        if (kind == FileCall::kAddShare) {
          // A share that is there already keeps its old extension, as the new text is dropped and
          // not merged.
          if (same == shares.end()) shares.push_back(share);
        } else if (kind == FileCall::kDeleteShare) {
          if (same != shares.end()) shares.erase(same);
        } else if (shares.size() == 1) {
          // The only share, whichever it is.
          shares = {share};
        } else if (same != shares.end()) {
          *same = share;
        }
        // Deleting the last share leaves no value, so the group then looks the same as after a
        // delete of the web file's shares.
        return SharesValue(shares);
      });
      if (call.kind != FileCall::kDeleteShare) Mark(s.share_to);
      return;
    }
    case FileCall::kQueryShare:
      // Just the acceptance of this call is checked. It settles nothing in records_, which the
      // share pages do.
      refused(chat()->QueryFileShareInfo(call.share), call.share.web_file_id.IsEmpty());
      return;
    case FileCall::kDeleteSharesOfFile:
      if (refused(chat()->DeleteFileShareInfosByWebFileID(call.share.web_file_id),
                  call.share.web_file_id.IsEmpty()))
        return;
      records_.Queued(SharesKey(call.share.web_file_id), Write::kErase);
      return;
    case FileCall::kQuerySharePage: {
      const MMFileShareInfoItem_s held{.web_file_id = "held"};
      std::vector<MMFileShareInfoItem_s> out = {held};
      const MMFileShareInfoItem_s& s = call.share;
      // Page 0 asks by web file, the other page by receiver and extensions. The filter below has
      // to make the same choice.
      const bool read =
          call.page == 0
              ? chat()->QueryFileShareInfosByWebFileID(out, s.web_file_id, call.before, call.limit)
              : chat()->QueryFileShareInfosBySharedTo(out, s.share_to, call.exts, call.before, call.limit);
      if (out.empty() || out.front() != held) RC_FAIL(name + " did not append");
      if (read && call.limit == 0) RC_FAIL(name + " took a limit of 0");
      if (!read) {
        if (out.size() != 1) RC_FAIL(name + " gave false and read shares");
        refused(read, call.limit == 0);
        return;
      }
      FoundFiles page{.limit = call.limit};
      for (size_t at = 1; at < out.size(); ++at)
        page.rows.emplace_back(SharesKey(out[at].web_file_id), ShareText(out[at]));
      const auto shared = [](const std::vector<std::string>& r) { return Number(r[kShareTime]); };
      CheckFiles(
          name, "shares/", page,
          [&](const auto& r) {
            // Both branches work on the fields of one share, as EntriesOf has split the group. In
            // a page by receiver, some shares of a web file may be shown and others rightly left
            // out.
            const bool ofPage = call.page == 0
                                    ? r[0] == S(s.web_file_id)
                                    : r[kShareTo] == S(s.share_to) &&
                                          (call.exts.empty() || call.exts.contains(Text(r[kShareExt])));
            return ofPage && before(shared(r));
          },
          shared);
      return;
    }
    case FileCall::kAddDownload:
    case FileCall::kUpdateDownload: {
      const MMFileDownloadInfoItem_s& d = call.download;
      const bool add = call.kind == FileCall::kAddDownload;
      const bool given = add ? chat()->AddFileDownloadInfo(d) : chat()->UpdateFileDownloadInfo(d);
      if (refused(given, d.web_file_id.IsEmpty())) return;
      records_.Queued(DownloadKey(d.web_file_id), add ? Write::kSetIfAbsent : Write::kUpdate,
                      DownloadText(d));
      return;
    }
    case FileCall::kDeleteDownload:
      if (refused(chat()->DeleteFileDownloadInfo(call.download.web_file_id),
                  call.download.web_file_id.IsEmpty()))
        return;
      records_.Queued(DownloadKey(call.download.web_file_id), Write::kErase);
      return;
    case FileCall::kQueryDownload: {
      // A marker to tell "found nothing" from "found". This read gives true in both cases and
      // leaves the output as it was when there is no record, unlike the read of a web file, which
      // gives false. A read that gives false must leave the output alone too.
      const MMFileDownloadInfoItem_s untouched{.local_path = "untouched", .ft_state = -7};
      MMFileDownloadInfoItem_s out = untouched;
      const Text& id = call.download.web_file_id;
      const bool read = chat()->QueryFileDownloadInfo(id, out);
      if (!read && out != untouched) RC_FAIL(name + " gave false and changed the download");
      if (refused(read, id.IsEmpty())) return;
      const Text key = DownloadKey(id);
      if (out == untouched) {
        // None is there.
        if (!records_.SettleBy(key, false, [](const auto& stored) { return stored.has_value(); }))
          RC_FAIL(name + " found none, promised " + Shown(records_, key));
        return;
      }
      if (key != DownloadKey(out.web_file_id)) RC_FAIL(name + " gave " + Quoted(out.web_file_id));
      if (!records_.Settle(key, DownloadText(out)))
        RC_FAIL(name + " found " + Shown(DownloadText(out)) + ", promised " + Shown(records_, key));
      return;
    }
    case FileCall::kAddBlock:
    case FileCall::kUpdateBlock: {
      // Adds and updates take the first block and ignore others, so the call must carry at least
      // one.
      const FileSyncHistoryBlock_s& b = call.blocks.front();
      const bool add = call.kind == FileCall::kAddBlock;
      const bool given = add ? chat()->AddFileSyncHistoryBlock(call.jid, b)
                             : chat()->UpdateFileSyncHistoryBlock(call.jid, b);
      // An invalid block excuses a refusal of both. An empty jid excuses that of an add alone, as
      // the update goes by id.
      if (refused(given, !b.IsValid() || (add && call.jid.IsEmpty()))) return;
      if (add) {
        records_.Queued(BlockKey(b.id), Write::kSetIfAbsent, BlockText(call.jid, b));
        return;
      }
      // By its id alone: the block keeps its jid.
      records_.Queued(BlockKey(b.id), [b](const std::optional<Text>& stored) -> std::optional<Text> {
        // Updating a block that is not there creates none. The check also has to precede the
        // unpacking below, which needs a value.
        if (!stored) return stored;
        return BlockText(Text(Unpack(*stored)[0]), b);
      });
      return;
    }
    case FileCall::kDeleteBlocks: {
      const bool given = chat()->DeleteFileSyncHistoryBlocks(call.jid, call.blocks);
      // True as well for an empty list, so that a call with nothing to delete may be refused.
      const bool none = std::ranges::all_of(
          call.blocks, [](const auto& b) { return b.id == FileSyncHistoryBlock_s::kNoID; });
      if (refused(given, none)) return;
      // Blocks without an id are passed over, and the others are erased by id with no look at
      // their jid, in line with BlockKey.
      for (const FileSyncHistoryBlock_s& b : call.blocks) {
        if (b.id != FileSyncHistoryBlock_s::kNoID) records_.Queued(BlockKey(b.id), Write::kErase);
      }
      return;
    }
    case FileCall::kQueryBlocks: {
      // A block put in front to show that the read appends. It is recognised by its id of 77 and
      // skipped below.
      std::vector<FileSyncHistoryBlock_s> out = {{.id = 77, .begin = 7, .end = 8}};
      const bool read = chat()->QueryFileSyncHistoryBlocks(call.jid, out);
      if (out.empty() || out.front().id != 77) RC_FAIL(name + " did not append");
      if (!read) {
        if (out.size() != 1) RC_FAIL(name + " gave false and read blocks");
        refused(read, call.jid.IsEmpty());
        return;
      }
      FoundFiles found;
      // The read gives no jid: every block that it gives is of the one asked for.
      for (size_t at = 1; at < out.size(); ++at)
        found.rows.emplace_back(BlockKey(out[at].id), BlockText(call.jid, out[at]));
      // Without a limit CheckFiles does not ask for times, so a constant 0 will do. The blocks may
      // come in any order.
      CheckFiles(
          name, "block/", found, [jid = S(call.jid)](const auto& r) { return r[0] == jid; },
          [](const auto&) { return int64_t{0}; });
      return;
    }
  }
}

// Reads the contents back through Files, so the usual checks apply and settle the records. One
// page without a filter of session or type covers the files. The other kinds are read by ID or
// jid, and for web files that also reaches the unlisted ones. The huge limit keeps a page from
// being full, so no missing row is excused as cut off.
void ChatHost::CheckAllFiles() {
  using F = FileCall;
  Files({.kind = F::kQueryFilePage, .page = 4, .limit = UINT32_MAX});
  for (const Text& id : kWebFileIDs) {
    Files({.kind = F::kQueryWebFile, .web = {.webFileID = id}});
    Files({.kind = F::kQuerySharePage, .share = {.web_file_id = id}, .page = 0, .limit = UINT32_MAX});
    Files({.kind = F::kQueryDownload, .download = {.web_file_id = id}});
  }
  for (const Text& jid : kBlockJids) Files({.kind = F::kQueryBlocks, .jid = jid});
}

}  // namespace qoro_data::test
