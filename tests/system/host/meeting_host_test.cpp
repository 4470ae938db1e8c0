// The meeting store driven as a host may drive it: the chat of meetings in the meeting database, and the
// asset stores of the application database, whose files go with their rows where the headers say so and stay
// where they say so, each checked against the rows and the files both ways. QDATA_HOST_CASES sets the number
// of cases, QDATA_HOST_SEED the seed; a failure prints its shrunk sequence and the "reproduce" value that
// runs it again.
//
// What it draws, as a host calls it, also beside another process that reads the file or holds its write lock:
// - chat: AddChatItems, UpdateChatContent, DeleteChatItem, QueryChatItems, ClearAllMeetingData of all that
//   it names;
// - captions: AddCCItem and AddCCItems of guids stored, missing, empty and repeated in a batch, of a meeting
//   or of none, at times of the edges; DeleteCCItemsOfConf, DeleteAllCCItems, and QueryCCItems of a meeting
//   or of every one, which appends;
// - the small per-user records, on keys stored, missing and empty and texts of every script and with zero
//   bytes: kb auth (AddKbAuth, UpdateKbAuth, DeleteKbAuth, ClearKbAuth, QueryKbAuth), agreed names
//   (AddAgreedInfo, UpdateAgreedInfo, DeleteAgreedInfo, QueryAgreedInfo) and DLP settings (AddDLPInfo,
//   UpdateDLPInfo, QueryDLPInfoByUserId, QueryDLPInfoByEmail of emails that users share);
// - history: SaveHistory, DeleteHistory and the list;
// - avatars: AddAvatarWithThumbnail, UpdateAvatarComponent, UpdateAvatar of the thumbnail, RemoveAvatar,
//   RemoveAvatarNotInList and LoadAvatars, listed or not;
// - elements: AddElementData, UpdateElementData of the thumbnail or the data file, RemoveElementData,
//   RemoveElementDataNotInList and LoadElementData;
// - scene backgrounds: AddSceneBackground, RemoveMissingSceneBackgrounds and the list, on paths of
//   every kind;
// - PS wallpapers: AddItem, UpdateItem, RemoveItem and RefreshData, on files with data and empty ones;
// - video backgrounds: AddVideoBackground, AddTransientVideoBackground, DeleteVideoBackground with and
//   without its row, RemoveTransientVideoBackgrounds, UpdateVideoBackgroundThumbPath and the list;
// - the web image cache, two of its caches: AddItem, RemoveItem, ClearCache keeping the files or not,
//   LoadCache;
// - in-meeting apps: AddConfApp a day old or new, RemoveConfApp, RemoveExpiredConfApps;
// - indicator icons: SetIcon, RemoveIcon and LoadData, on files with data and empty ones;
// - the stores that delete no file (face makeup: AddCustomItem, UpdateItem, RemoveItem, RemoveItemsNotInList;
//   waiting-room videos: AddWaitingRoomVideo, UpdateWaitingRoomVideo, DeleteWaitingRoomVideo; meeting and
//   personal wallpapers: AddItem, UpdateFile, UpdateThumb, RemoveItem, ClearItems), whose files all stay;
// - chat's new items: AddNewChatItems of ids stored, missing, empty and repeated, of a meeting or of none,
//   at times of the edges; UpdateNewChatItem, DeleteAllNewChatItems and QueryNewChatItems of a meeting or
//   of every one, which appends;
// - the allowed unmute hosts: AddHost (twice stores twice), UpdateHost, DeleteHost of listed and unlisted
//   pairs, LoadHosts, GetHostCount, GetHostAt and IsHostAllowed, the list checked as the host changed it and
//   after a load against the rows;
// - web tokens: AddToken of stored and listed users, UpdateToken, DeleteToken, ClearTokens, LoadTokens,
//   GetToken and GetTokenCount, both the list and the rows;
// - certificates: AddCertInfo of every type, kNoCertType and kEveryCertType among them, with a DNS name and
//   without, QueryCertInfo of each, which appends, and their move at each start, also under a fault, after
//   which each is in the meeting table or in the certificate store (QueryAllCertItems), and nowhere else;
// - invitees: AddInvitee by confuserId, by email (also one that an invitee with a confuserId has) and by
//   neither, UpdateInvitee of every field, the email among them, DeleteInvitee with keys that other invitees
//   share, RemoveStoredInvitee, SaveAddedInvitees, ClearAll, LoadAll, LoadByMeetingId, the list and its Find
//   calls by confuserId and email, and the pictures that go;
// - questions: OpenMeeting of meetings, two of whose ids share a file, an empty id and the name of a module
//   database, Close keeping or removing the file, AddMessage and UpdateMessage of numbers at their edges,
//   AddOperation, RemoveOperation, AddAnswer, AddAnswering, RemoveAnswering, DeleteQuestion, DeleteAnswer
//   (of an empty id among them), DeleteAll, and LoadMessages of each JID with the lists of each question, in
//   order of time;
// - the invitees, the questions and the certificates with their starts also come in rows of their own calls,
//   since a call of one store seldom comes near another of it among the calls of all;
// - BeginTransaction and CommitTransaction around writes of the meeting database, also nested, without a
//   begin, and rolled back by a start before the commit;
// - two host threads at once, each in an object of its own of the meeting database (the chat with its new
//   items, the captions, the invitees): a short drawn sequence of each object's calls above on each thread,
//   with a fault or none, beside another process that reads the meeting database or holds its write lock or
//   none, then both objects read back; and the chat on a second thread beside the avatars of
//   the application database. The three objects keep disjoint promises, so each thread's own order is the
//   check;
// - AddFileToBeDeleted, and starts of the module, kills and power cuts among them.
// What it leaves out, and why:
// - video layouts: their rows name no file that the store keeps;
// - the invitees' FindByLookupKey and FindByPicUrl: they look at the list only, as FindByConfUserId does;
// - AddAvatar and AddTempAvatar: rows as AddAvatarWithThumbnail makes them, with no file of their own;
// - the image cache's RemoveInvalidItems and ResetSizeAndTime: they change rows only, never a file; and a
//   memory entry of the empty url, which no download has;
// - scene DeleteSceneBackground and UpdateSceneBackgroundThumbPath, the video backgrounds'
//   SetVideoBackgroundStatus, SetVideoBackgroundFeatureOption, TouchVideoBackground and
//   RemoveMissingVideoBackgrounds, TouchWaitingRoomVideo, UpdateFileInfo: rows only, and no file goes;
// - kills and power cuts of the questions' files, which are not synced: the child that is killed writes the
//   chat alone.
#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>
#include <rapidcheck/state.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <mutex>

#include "meeting/meeting_fixture.h"
#include "platform/log.h"
#include "platform/message_queue.h"
#include "platform/tasks.h"
#include "qdata/meeting/avatars.h"
#include "qdata/meeting/backgrounds.h"
#include "qdata/meeting/downloads.h"
#include "qdata/meeting/face_makeup.h"
#include "qdata/meeting/history.h"
#include "qdata/meeting/image_cache.h"
#include "qdata/meeting/invitees.h"
#include "qdata/meeting/meeting_data.h"
#include "qdata/meeting/questions.h"
#include "qdata/meeting/user_records.h"
#include "qdata/meeting/waiting_room_videos.h"
#include "qdata/meeting/wallpapers.h"
#include "qdata/module/cert_store.h"
#include "support/file_checks.h"
#include "system/host/host_support.h"
#include "system/other_process.h"

namespace qoro_data::test {
namespace {

using namespace std::string_literals;

const std::vector<Text> kGuids = {"g0", "g1", "it's", ""};
inline constexpr int kAvatarSlots = 3;

// What the path of a background is. Only a file with data, or a link to one, is its file.
enum class PathKind { kFile, kLinkToFile, kEmptyFile, kMissing, kFolder, kLoopOfLinks, kNameTooLong };
constexpr const char* kPathKindNames[] = {"a file",
                                          "a link to a file",
                                          "an empty file",
                                          "missing",
                                          "a folder",
                                          "a loop of links",
                                          "a name too long for the system"};
bool IsItsFile(PathKind kind) { return kind == PathKind::kFile || kind == PathKind::kLinkToFile; }
// A background of every type; one of this type stays whatever its path is.
constexpr int kBackgroundTypes = 4;

// The ids, urls and names of the asset stores that key their rows by text.
const std::vector<Text> kAssetIDs = {"a0", "a1", "it's", ""};
// Of a category, whose elements are listed.
inline constexpr int kElementType = 1000;
// Two of the image caches, which share nothing.
constexpr uint32_t kImageKinds[] = {IQXMeetingWebImageCacheData::kWeb,
                                    IQXMeetingWebImageCacheData::kFaceMakeup};
inline constexpr int64_t kDay = 86'400;
// The fewest pauses of a wait of a statement on the host's thread for a file that another process holds: ten
// tries at a commit.
inline constexpr int kHostsBusyPauses = 10;

// The stores whose headers say that they delete no file.
enum class KeepingStore {
  kFaceMakeup,
  kWaitingRoomVideo,
  kMeetingWallpaper,
  kPersonalWallpaper,
  kVideoBackgroundThumbnail
};
constexpr const char* kKeepingStoreNames[] = {"face makeup", "waiting-room video", "meeting wallpaper",
                                              "personal wallpaper", "video background thumbnail"};
// What KeepFiles does with `op`, from 0 to 3, of `store`.
const char* KeepingOpName(KeepingStore store, int op) {
  if (store == KeepingStore::kVideoBackgroundThumbnail) return "replace the thumbnail";
  if (op == 3 && store == KeepingStore::kWaitingRoomVideo) return "load";
  if (op == 3 && store == KeepingStore::kFaceMakeup) return "remove those not in a list";
  constexpr const char* kNames[] = {"add", "replace the file", "remove", "clear"};
  return kNames[op];
}

// The two files of an element, as one value.
Text Joined(const Text& thumbnail, const Text& data) {
  return Text((thumbnail.str() + "\n" + data.str()).c_str());
}
std::pair<Text, Text> Split(const Text& files) {
  const std::string text = files.str();
  const size_t cut = text.find('\n');
  return {Text(text.substr(0, cut).c_str()), Text(text.substr(cut + 1).c_str())};
}

// The meetings of the captions; the empty one is refused.
const std::vector<Text> kConfIDs = {"c0", "c1", ""};
// Times of the edges and one of every day.
constexpr int64_t kTimes[] = {
    0, 1, -1, 1'700'000'000'000, std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()};

// A caption line as one value: its meeting, its time and what is stored of its text.
Text CaptionOf(const ConfCCItem_s& item) {
  return item.confID + "\n" + Dvn::Int64ToString(item.time) + "\n" + AsStored(item.content);
}
Text ConfOf(const Text& line) { return Text(line.str().substr(0, line.str().find('\n')).c_str()); }

// DLP settings as one value: the email first. `stored`: as they read back.
Text DLPOf(const DLPInfoItem_s& info, bool stored) {
  const int enabled = stored ? int(info.enabled == 1) : info.enabled;
  return info.userEmail + "\n" + Dvn::IntToString(enabled) + "\n" + info.version + "\n" +
         (stored ? AsStored(info.DLPData) : info.DLPData);
}
Text EmailOf(const Text& settings) { return ConfOf(settings); }

std::string KbAuthOpName(int op) {
  constexpr const char* kNames[] = {"AddKbAuth", "UpdateKbAuth", "DeleteKbAuth", "ClearKbAuth"};
  return kNames[op];
}

// A value of several fields, and its fields.
Text FieldsOf(std::initializer_list<Text> fields) {
  Text joined;
  bool first = true;
  for (const Text& field : fields) {
    if (!std::exchange(first, false)) joined += "\x1f";
    joined += field;
  }
  return joined;
}
std::vector<Text> Parts(const Text& value) {
  std::vector<Text> parts;
  const std::string text = value.str();
  for (size_t from = 0;;) {
    const size_t cut = text.find('\x1f', from);
    parts.emplace_back(text.substr(from, cut - from).c_str());
    if (cut == std::string::npos) return parts;
    from = cut + 1;
  }
}
Text Number(int64_t number) { return Dvn::Int64ToString(number); }

// The rows of a table with no key, or the entries of a list, as one value: each row ends in '\x1e', and they
// are sorted. None is nothing.
std::vector<Text> RowsOf(const Text& rows) {
  std::vector<Text> each;
  const std::string text = rows.str();
  for (size_t from = 0; from < text.size();) {
    const size_t cut = text.find('\x1e', from);
    each.emplace_back(text.substr(from, cut - from).c_str());
    from = cut + 1;
  }
  return each;
}
std::optional<Text> WithRow(const std::optional<Text>& rows, const Text& row) {
  std::vector<Text> each = rows ? RowsOf(*rows) : std::vector<Text>();
  each.push_back(row);
  std::ranges::sort(each);
  Text joined;
  for (const Text& one : each) joined += one + "\x1e";
  return joined;
}
// Each row changed to `row`.
std::optional<Text> Repeated(const std::optional<Text>& rows, const Text& row) {
  std::optional<Text> changed;
  if (rows) {
    for (size_t at = 0; at < RowsOf(*rows).size(); ++at) changed = WithRow(changed, row);
  }
  return changed;
}

// A write that answered false under a fault may have made `change` all the same.
template <class Key>
void MayHave(Promises<Key>& promises, const Key& key, const typename Promises<Key>::Change& change) {
  std::set<std::optional<Text>> values = promises.Possible(key);
  for (const auto& value : promises.Possible(key)) values.insert(change(value));
  promises.Copy(key, values);
}
// What either of two states allows.
template <class Key>
void Either(Promises<Key>& promises, const Promises<Key>& other) {
  std::set<Key> keys = promises.Keys();
  for (const Key& key : other.Keys()) keys.insert(key);
  for (const Key& key : keys) {
    std::set<std::optional<Text>> values = promises.Possible(key);
    for (const auto& value : other.Possible(key)) values.insert(value);
    promises.Copy(key, values);
  }
}

// A new chat item as stored.
Text NewChatOf(const ConfNewChatItem_s& item) {
  return FieldsOf({item.meetingId, item.threadId, Number(item.localTime), Number(item.typeOfMsg),
                   AsStored(item.msgData)});
}

// The ids of the users and hosts of the unmute list, and an entry as stored.
bool SameHost(const AllowedUnmuteHostItem_s& a, const AllowedUnmuteHostItem_s& b) {
  return a.myUserID == b.myUserID && a.hostID == b.hostID;
}
Text UnmuteRowOf(const AllowedUnmuteHostItem_s& host) {
  return FieldsOf({AsStored(host.hostName), Number(host.timeStamp)});
}

// The types that certificates are stored with, the two that queries name among them.
constexpr int kCertTypes[] = {IConfCertInfoData::kNoCertType, 1, 2, IConfCertInfoData::kEveryCertType, -1};
Text CertOf(const MeetingCertInfoItem_s& cert) {
  return FieldsOf({cert.fingerPrint, cert.serialNum, AsStored(cert.dnsName), cert.issuer, cert.CAFingerPrint,
                   AsStored(cert.host)});
}

// Invitees are known by a confuserId or, where that is empty, by an email; both empty is no key.
const std::vector<Text> kInviteeUsers = {"u0", "it's", ""};
const std::vector<Text> kInviteeEmails = {"e0", "e1", ""};
const std::vector<Text> kInviteeMeetings = {"c0", "c1"};
Text IdentityOf(const MeetingInviteeItem_s& invitee) {
  if (!invitee.confuserId.IsEmpty()) return "id " + invitee.confuserId;
  return invitee.email.IsEmpty() ? Text() : "email " + invitee.email;
}
MeetingInviteeItem_s InviteeOf(int user, int email, const Text& name, int meeting, const Text& picture) {
  return {.status = meeting - 1,
          .displayName = name,
          .picUrl = "https://pic/" + name,
          .confuserId = kInviteeUsers[user],
          .isSameAccountWithHost = meeting,
          .isCanChat = meeting == 0 ? 2 : 0,
          .isCanMeeting = meeting == 0 ? -1 : 1,
          .localPicPath = picture,
          .lookupKey = "lookup",
          .downloadTatus = 3,
          .isReuse = meeting,
          .meetingId = kInviteeMeetings[meeting % 2],
          .email = kInviteeEmails[email],
          .joinLaterTime = kTimes[meeting % std::size(kTimes)]};
}
// As stored: the flags read back as 0 or 1, and the lookup key not at all.
Text InviteeRowOf(const MeetingInviteeItem_s& invitee) {
  return FieldsOf({AsStored(invitee.displayName), AsStored(invitee.picUrl), invitee.localPicPath,
                   Number(invitee.isSameAccountWithHost), Number(invitee.isCanChat != 0),
                   Number(invitee.isCanMeeting != 0), Number(invitee.downloadTatus),
                   Number(invitee.isReuse != 0), invitee.meetingId, invitee.email, Number(invitee.status),
                   Number(invitee.joinLaterTime)});
}

// The meetings of the questions: those past kQAMeetings are refused, one of them the name of the meeting
// database. A slash and a plus keep the file in the data folder, and the second and third share a file.
const std::vector<Text> kMeetingIDs = {"m0", "m/1+", "m_1_", "", "qoromeeting.enc"};
inline constexpr int kQAMeetings = 3;
// The questions' file of a meeting, as its header names it: a slash and a plus read as an underscore.
Text QAFileOf(const Text& meetingId) {
  std::string name = meetingId.str();
  std::ranges::replace(name, '/', '_');
  std::ranges::replace(name, '+', '_');
  return Text(name.c_str());
}
const std::vector<Text> kJIDs = {"me@x", "you@x", ""};
// The ids of questions and answers, and of the JIDs and answers that pairs name.
const std::vector<Text> kQuestionIDs = {"q0", "q1", "it's", ""};
const std::vector<Text> kPairIDs = {"j0", "q1", ""};
// A message as stored, with the JID that it was stored for: that first, then its question.
Text QuestionRowOf(const Text& myJID, const QAMessageItem_s& message) {
  return FieldsOf({myJID, message.questionID, Number(message.state), Number(message.type),
                   Number(message.timeStamp.ToTimeT()), message.senderJID, AsStored(message.senderName),
                   message.destJID, AsStored(message.body), Number(message.markAsAnswered),
                   Number(message.isReaded), Number(message.anonymous), Number(message.isPrivate),
                   Number(message.liveAnswer), Number(message.isDismissed), Number(message.arrivalOrder),
                   Number(message.isDeleted)});
}

// A host of the meeting store, with what each answer promised.
class MeetingHost : public PropertyHost<MeetingTest> {
 public:
  using AvatarKey = std::pair<int, int>;

  MeetingHost() {
    logging::SetMinLogLevel(logging::kError);
    Stop();
    FaultInjector::Install();
    Start();
    SignIn(kUser);
  }

  // All of them or none, and none when a key is taken.
  void AddChat(const std::vector<Text>& guids, const Text& content) {
    IConfChatData* chat = meetings()->GetConfChatData();
    std::vector<ConfChatItem_s> items;
    for (const Text& guid : guids)
      items.push_back({.confID = "conf", .guid = guid, .content = content, .time = 1});
    const bool added = chat && Bounded(chat)->AddChatItems(items);
    // Whether an add must be refused, must be taken, or may be either.
    bool mustRefuse = std::set<Text>(guids.begin(), guids.end()).size() < guids.size();
    bool mayRefuse = mustRefuse || MayFail();
    for (const Text& guid : guids) {
      const auto possible = chat_.Possible(guid);
      if (!possible.contains(std::nullopt)) mustRefuse = true;
      if (possible.size() > 1) mayRefuse = true;
    }
    if (added && mustRefuse) RC_FAIL("AddChatItems took a key that is taken");
    if (!added) {
      if (!mayRefuse && !mustRefuse && !besideAnotherProcess_) RC_FAIL("AddChatItems refused");
      return;
    }
    for (const Text& guid : guids) chat_.Stored(guid, Write::kSet, AsStored(content));
    Mark(content);
  }

  void UpdateChat(const Text& guid, const Text& content) {
    IConfChatData* chat = meetings()->GetConfChatData();
    if (!chat || !Bounded(chat)->UpdateChatContent(guid, content)) {
      if (!MayRefuse()) RC_FAIL("UpdateChatContent refused " + Quoted(guid));
      return;
    }
    chat_.Stored(guid, Write::kUpdate, AsStored(content));
    Mark(content);
  }

  void DeleteChat(const Text& guid) {
    IConfChatData* chat = meetings()->GetConfChatData();
    const bool deleted = chat && Bounded(chat)->DeleteChatItem(guid);
    // It takes no empty guid, though an add stores one: only the clears delete that item.
    if (guid.IsEmpty()) {
      if (deleted) RC_FAIL("DeleteChatItem took an empty guid");
      return;
    }
    if (!deleted) {
      if (!MayRefuse()) RC_FAIL("DeleteChatItem refused " + Quoted(guid));
      return;
    }
    chat_.Stored(guid, Write::kErase);
  }

  // The chat, captions, invitees with the pictures of the listed ones, and the questions of the open meeting.
  void ClearAll() {
    const bool cleared = meetings()->ClearAllMeetingData();
    if (!cleared && !MayFail()) RC_FAIL("ClearAllMeetingData refused");
    // False when any part could not be deleted: each may have gone all the same.
    const auto clear = [cleared](auto& promises) {
      for (const auto& key : promises.Keys())
        cleared ? promises.Stored(key, Write::kErase) : promises.MayBeGone(key);
    };
    clear(chat_);
    clear(captions_);
    clear(newChat_);
    clear(inviteeRows_);
    if (openMeeting_) {
      for (const Text& key : questions_.Keys()) {
        if (Parts(key)[1] == QAFileOf(kMeetingIDs[*openMeeting_]))
          cleared ? questions_.Stored(key, Write::kErase) : questions_.MayBeGone(key);
      }
    }
    if (cleared) {
      for (const auto& invitee : listedInvitees_) gone_.insert(invitee.localPicPath);
      listedInvitees_.clear();
      unsavedInvitees_.clear();
      return;
    }
    IConfInviteeListData* list = meetings()->GetConfInviteeListData();
    listedInvitees_.clear();
    for (int at = 0; list && at < list->GetInviteeCount(); ++at)
      listedInvitees_.push_back(*list->GetInviteeAt(at));
    if (listedInvitees_.empty()) unsavedInvitees_.clear();
  }

  // Every meeting's chat: each promised item, and no other.
  void QueryChat() {
    IConfChatData* chat = meetings()->GetConfChatData();
    std::vector<ConfChatItem_s> items;
    if (!chat || !Bounded(chat)->QueryChatItems("", &items)) {
      if (!MayFail()) RC_FAIL("QueryChatItems refused");
      return;
    }
    if (striking_) return;
    std::map<Text, Text> found;
    for (const ConfChatItem_s& item : items) {
      if (!found.emplace(item.guid, item.content).second)
        RC_FAIL("QueryChatItems gave " + Quoted(item.guid) + " twice");
    }
    for (const Text& guid : kGuids) {
      const auto item = found.find(guid);
      const std::optional<Text> content = item == found.end() ? std::nullopt : std::optional(item->second);
      if (!chat_.Settle(guid, content)) {
        RC_FAIL("QueryChatItems found " + Shown(content) + " for " + Quoted(guid) + ", promised " +
                Shown(chat_, guid));
      }
      if (item != found.end()) found.erase(item);
    }
    if (!found.empty()) RC_FAIL("QueryChatItems found " + Quoted(found.begin()->first));
  }

  // One caption line through AddCCItem, or lines through AddCCItems, all or none: an add that is refused
  // changes nothing. AddCCItem takes no guid that is taken; AddCCItems replaces the lines of its guids. An
  // empty meeting id is refused.
  void AddCaptions(const std::vector<Text>& guids, const std::vector<Text>& confIDs, const Text& content,
                   int64_t time, bool batch) {
    IConfCCData* captions = meetings()->GetConfCCData();
    std::vector<ConfCCItem_s> items;
    for (size_t at = 0; at < guids.size(); ++at) {
      items.push_back({.confID = confIDs[at],
                       .guid = guids[at],
                       .content = content,
                       .time = time,
                       .speakerID = uint32_t(at),
                       .screenName = content});
    }
    if (!batch) items.resize(1);
    const bool added = captions && (batch ? Bounded(captions)->AddCCItems(items)
                                          : Bounded(captions)->AddCCItem(items.front()));
    bool mustRefuse = std::ranges::any_of(items, &Text::IsEmpty, &ConfCCItem_s::confID);
    bool mayRefuse = MayRefuse();
    if (!batch) {
      const auto possible = captions_.Possible(items.front().guid);
      if (!possible.contains(std::nullopt)) mustRefuse = true;
      if (possible.size() > 1) mayRefuse = true;
    }
    if (added && mustRefuse) RC_FAIL("the captions took a line with no meeting or a guid that is taken");
    if (!added) {
      if (!mayRefuse && !mustRefuse) RC_FAIL(batch ? "AddCCItems refused" : "AddCCItem refused");
      return;
    }
    for (const ConfCCItem_s& item : items) captions_.Stored(item.guid, Write::kSet, CaptionOf(item));
    Mark(content);
  }

  // The lines of one meeting go, and no other.
  void DeleteCaptionsOfConf(const Text& confID) {
    IConfCCData* captions = meetings()->GetConfCCData();
    const bool deleted = captions && Bounded(captions)->DeleteCCItemsOfConf(confID);
    if (!deleted) {
      // No line has an empty meeting id, so refusing one keeps the promise.
      if (!MayRefuse() && !confID.IsEmpty()) RC_FAIL("DeleteCCItemsOfConf refused " + Quoted(confID));
      return;
    }
    for (const Text& guid : captions_.Keys()) {
      captions_.Stored(guid, [confID](const std::optional<Text>& line) -> std::optional<Text> {
        return line && ConfOf(*line) == confID ? std::nullopt : line;
      });
    }
  }

  void DeleteAllCaptions() {
    IConfCCData* captions = meetings()->GetConfCCData();
    if (!captions || !Bounded(captions)->DeleteAllCCItems()) {
      if (!MayRefuse()) RC_FAIL("DeleteAllCCItems refused");
      return;
    }
    for (const Text& guid : captions_.Keys()) captions_.Stored(guid, Write::kErase);
  }

  // The lines of a meeting, or of every meeting for an empty id, appended: each promised line, and no other.
  void QueryCaptions(const Text& confID) {
    IConfCCData* captions = meetings()->GetConfCCData();
    const ConfCCItem_s sentinel{.confID = "before", .guid = "before"};
    std::vector<ConfCCItem_s> items{sentinel};
    if (!captions || !Bounded(captions)->QueryCCItems(confID, &items)) {
      if (!MayFail()) RC_FAIL("QueryCCItems refused");
      return;
    }
    if (items.empty() || items.front() != sentinel) RC_FAIL("QueryCCItems did not append");
    if (striking_) return;
    std::map<Text, Text> found;
    for (auto item = items.begin() + 1; item != items.end(); ++item) {
      if (!confID.IsEmpty() && item->confID != confID)
        RC_FAIL("QueryCCItems of " + Quoted(confID) + " gave a line of " + Quoted(item->confID));
      if (item->screenName != item->content || item->speakerID > 2)
        RC_FAIL("QueryCCItems gave " + Quoted(item->guid) + " with fields that were never stored");
      if (!found.emplace(item->guid, CaptionOf(*item)).second)
        RC_FAIL("QueryCCItems gave " + Quoted(item->guid) + " twice");
    }
    const auto ofTheMeeting = [&](const std::optional<Text>& line) {
      return line && (confID.IsEmpty() || ConfOf(*line) == confID);
    };
    for (const Text& guid : captions_.Keys()) {
      const auto item = found.find(guid);
      const bool settled = item == found.end() ? captions_.SettleBy(guid, false, ofTheMeeting)
                                               : captions_.Settle(guid, item->second);
      if (!settled) {
        RC_FAIL("QueryCCItems of " + Quoted(confID) + " found " +
                Shown(item == found.end() ? std::nullopt : std::optional(item->second)) + " for " +
                Quoted(guid) + ", promised " + Shown(captions_, guid));
      }
      if (item != found.end()) found.erase(item);
    }
    if (!found.empty()) RC_FAIL("QueryCCItems found " + Quoted(found.begin()->first));
  }

  // A value by key, each one protected. AddKbAuth takes no key that is stored; UpdateKbAuth changes only
  // a stored one.
  void WriteKbAuth(int op, int slot, const Text& value) {
    const Text& key = kAssetIDs[slot];
    const auto possible = kbAuth_.Possible(key);
    bool done = false;
    switch (op) {
      case 0:
        done = kbAuth()->AddKbAuth({.key = key, .value = value});
        break;
      case 1:
        done = kbAuth()->UpdateKbAuth({.key = key, .value = value});
        break;
      case 2:
        done = kbAuth()->DeleteKbAuth(key);
        break;
      default:
        done = kbAuth()->ClearKbAuth();
        break;
    }
    if (op == 0 && done && !possible.contains(std::nullopt)) RC_FAIL("AddKbAuth took a stored key");
    if (!done) {
      const bool mustRefuse = op == 0 && !possible.contains(std::nullopt);
      const bool mayRefuse = op == 0 && possible.size() > 1;
      if (!MayRefuse() && !mustRefuse && !mayRefuse) RC_FAIL(KbAuthOpName(op) + " refused " + Quoted(key));
      return;
    }
    if (op == 3) {
      for (const Text& stored : kbAuth_.Keys()) kbAuth_.Stored(stored, Write::kErase);
      return;
    }
    constexpr Write kWrites[] = {Write::kSet, Write::kUpdate, Write::kErase};
    kbAuth_.Stored(key, kWrites[op], AsStored(value));
    if (op < 2) Mark(value);
  }

  // Each promised value, read back whole; where there is none, the answer is true and `out` stays.
  void QueryKbAuth() {
    if (striking_) return;
    for (const Text& key : kAssetIDs) {
      const KbAuthItem_s sentinel{.key = "before", .value = "before"};
      KbAuthItem_s out = sentinel;
      if (!kbAuth()->QueryKbAuth(key, out)) {
        if (!MayFail()) RC_FAIL("QueryKbAuth refused " + Quoted(key));
        continue;
      }
      if (out != sentinel && out.key != key)
        RC_FAIL("QueryKbAuth of " + Quoted(key) + " gave " + Quoted(out.key));
      const std::optional<Text> found = out == sentinel ? std::nullopt : std::optional(out.value);
      if (!(MayFail() && !found) && !kbAuth_.Settle(key, found)) {
        RC_FAIL("QueryKbAuth found " + Shown(found) + " for " + Quoted(key) + ", promised " +
                Shown(kbAuth_, key));
      }
    }
  }

  // A name that a user lets a host's account collect, by the pair of them. A query finds the name of the
  // pair's last add.
  void WriteAgreedName(int op, int user, int host, const Text& name) {
    const AgreedCollectCustomInfoItem_s info{
        .loginUserID = kAssetIDs[user], .hostAccountID = kAssetIDs[host], .name = name};
    IConfAgreedCollectCustomNameData* agreed = records().GetAgreedCollectCustomNameData();
    const bool done = op == 0   ? Bounded(agreed)->AddAgreedInfo(info)
                      : op == 1 ? Bounded(agreed)->UpdateAgreedInfo(info)
                                : Bounded(agreed)->DeleteAgreedInfo(info);
    if (!done) {
      if (!MayRefuse()) RC_FAIL("a write of an agreed name refused");
      return;
    }
    constexpr Write kWrites[] = {Write::kSet, Write::kUpdate, Write::kErase};
    agreed_.Stored({user, host}, kWrites[op], AsStored(name));
    if (op < 2) Mark(name);
  }

  // Each promised name; where there is none, the answer is true and `out` stays.
  void QueryAgreedNames() {
    if (striking_) return;
    IConfAgreedCollectCustomNameData* agreed = records().GetAgreedCollectCustomNameData();
    for (int user = 0; user < int(kAssetIDs.size()); ++user) {
      for (int host = 0; host < int(kAssetIDs.size()); ++host) {
        const AgreedCollectCustomInfoItem_s sentinel{.loginUserID = "before", .name = "before"};
        AgreedCollectCustomInfoItem_s out = sentinel;
        if (!Bounded(agreed)->QueryAgreedInfo(
                {.loginUserID = kAssetIDs[user], .hostAccountID = kAssetIDs[host]}, out)) {
          if (!MayFail()) RC_FAIL("QueryAgreedInfo refused");
          continue;
        }
        if (out != sentinel && (out.loginUserID != kAssetIDs[user] || out.hostAccountID != kAssetIDs[host]))
          RC_FAIL("QueryAgreedInfo gave the name of another pair");
        const std::optional<Text> found = out == sentinel ? std::nullopt : std::optional(out.name);
        if (!(MayFail() && !found) && !agreed_.Settle({user, host}, found)) {
          RC_FAIL("QueryAgreedInfo found " + Shown(found) + " for " + std::to_string(user) + ", " +
                  std::to_string(host) + ", promised " + Shown(agreed_, {user, host}));
        }
      }
    }
  }

  // The DLP settings of a user, by id. AddDLPInfo takes no id that is stored; UpdateDLPInfo changes only a
  // stored one.
  void WriteDLP(bool update, int slot, int email, int enabled, const Text& data) {
    const DLPInfoItem_s info{.userID = kAssetIDs[slot],
                             .userEmail = kAssetIDs[email],
                             .enabled = enabled,
                             .version = "v" + Dvn::IntToString(enabled),
                             .DLPData = data};
    const auto possible = dlp_.Possible(info.userID);
    const bool done = update ? dlpData()->UpdateDLPInfo(info) : dlpData()->AddDLPInfo(info);
    if (!update && done && !possible.contains(std::nullopt)) RC_FAIL("AddDLPInfo took a stored id");
    if (!done) {
      const bool mustOrMay = !update && (!possible.contains(std::nullopt) || possible.size() > 1);
      if (!MayRefuse() && !mustOrMay) RC_FAIL("a write of DLP settings refused " + Quoted(info.userID));
      return;
    }
    dlp_.Stored(info.userID, update ? Write::kUpdate : Write::kSet, DLPOf(info, true));
    Mark(data);
  }

  // Each user's promised settings, by id and by email; where there are none, the answer is true and `out`
  // is emptied.
  void QueryDLP() {
    if (striking_) return;
    for (const Text& id : kAssetIDs) {
      DLPInfoItem_s out{.userID = "before", .enabled = 1};
      if (!dlpData()->QueryDLPInfoByUserId(id, out)) {
        if (!MayFail()) RC_FAIL("QueryDLPInfoByUserId refused " + Quoted(id));
        continue;
      }
      if (out != DLPInfoItem_s() && out.userID != id) RC_FAIL("QueryDLPInfoByUserId gave another user's");
      const std::optional<Text> found =
          out == DLPInfoItem_s() ? std::nullopt : std::optional(DLPOf(out, false));
      if (!(MayFail() && !found) && !dlp_.Settle(id, found)) {
        RC_FAIL("QueryDLPInfoByUserId found " + Shown(found) + " for " + Quoted(id) + ", promised " +
                Shown(dlp_, id));
      }
    }
    if (MayFail()) return;
    for (const Text& email : kAssetIDs) {
      DLPInfoItem_s out{.userID = "before", .enabled = 1};
      if (!dlpData()->QueryDLPInfoByEmail(email, out))
        RC_FAIL("QueryDLPInfoByEmail refused " + Quoted(email));
      const auto hasEmail = [&](const Text& id) {
        const auto known = dlp_.Known(id);
        return known && *known && EmailOf(**known) == email;
      };
      if (out == DLPInfoItem_s()) {
        if (std::ranges::any_of(kAssetIDs, hasEmail))
          RC_FAIL("QueryDLPInfoByEmail found none for " + Quoted(email));
        continue;
      }
      if (!hasEmail(out.userID) || dlp_.Known(out.userID) != std::optional(std::optional(DLPOf(out, false))))
        RC_FAIL("QueryDLPInfoByEmail of " + Quoted(email) + " found " + DLPOf(out, false).str());
    }
  }

  // An avatar with a thumbnail file of its own.
  void AddAvatar() {
    const Text thumbnail = NewFile();
    Custom3DAvatarItemKey_s key;
    if (!avatars()->AddAvatarWithThumbnail({}, thumbnail, &key)) {
      // Unlisted, it takes an index after the highest listed one, which may be in use.
      if (!MayFail() && listed_) RC_FAIL("AddAvatarWithThumbnail refused");
      return;
    }
    const AvatarKey stored{key.type, key.item_index};
    if (!avatars_.Possible(stored).contains(std::nullopt))
      RC_FAIL("AddAvatarWithThumbnail gave a key in use");
    avatars_.Stored(stored, Write::kSet, thumbnail);
    slots_.push_back(stored);
  }

  // The thumbnail that it replaces goes, through UpdateAvatarComponent or UpdateAvatar (`update`).
  void ReplaceThumbnail(int slot, bool update) {
    if (slots_.empty()) return;
    const AvatarKey key = slots_[slot % slots_.size()];
    const Text thumbnail = NewFile();
    const auto before = avatars_.Known(key);
    const bool replaced = update ? avatars()->UpdateAvatar({key.first, key.second}, {.thumbnail = thumbnail},
                                                           Custom3DAvatarItem_s::kThumbnail)
                                 : avatars()->UpdateAvatarComponent({key.first, key.second}, {}, thumbnail);
    if (!replaced) {
      if (!MayFail() && before && *before) RC_FAIL("the update of a thumbnail refused");
      return;
    }
    // Also where the avatar is not listed, as before the first load.
    if (before && *before) gone_.insert(**before);
    avatars_.Stored(key, Write::kUpdate, thumbnail);
  }

  // With its thumbnail.
  void RemoveAvatar(int slot) {
    if (slots_.empty()) return;
    const AvatarKey key = slots_[slot % slots_.size()];
    const auto before = avatars_.Known(key);
    if (!avatars()->RemoveAvatar({key.first, key.second})) {
      if (!MayFail() && before && *before) RC_FAIL("RemoveAvatar refused");
      return;
    }
    if (before && *before) gone_.insert(**before);
    avatars_.Stored(key, Write::kErase);
  }

  // Of the listed avatars, all but the one of `keep`, if any, go with their thumbnails.
  void RemoveAvatarsNotInList(int keep) {
    std::vector<Custom3DAvatarItemKey_s> kept;
    if (keep < int(slots_.size())) kept.push_back({slots_[keep].first, slots_[keep].second});
    std::vector<AvatarKey> listed;
    for (int index = 0; index < avatars()->GetAvatarCount(); ++index) {
      const Custom3DAvatarItem_s* avatar = avatars()->GetAvatarAt(index);
      if (!avatar) RC_FAIL("GetAvatarAt gave null within the count");
      if (std::ranges::find(kept, Custom3DAvatarItemKey_s{avatar->type, avatar->item_index}) == kept.end())
        listed.push_back({avatar->type, avatar->item_index});
    }
    const bool removed = avatars()->RemoveAvatarNotInList(kept);
    if (!removed && !MayFail()) RC_FAIL("RemoveAvatarNotInList refused");
    for (const AvatarKey& key : listed) {
      const auto before = avatars_.Known(key);
      if (!removed) {
        avatars_.MayBeGone(key);
        continue;
      }
      if (before && *before) gone_.insert(**before);
      avatars_.Stored(key, Write::kErase);
    }
  }

  // Of the listed elements, all but the one at `keep`, if any, go with their files.
  void RemoveElementsNotInList(int keep) {
    const int category = elements()->ElementTypeToCategory(kElementType);
    std::vector<int> listed;
    for (int at = 0; at < elements()->GetElementDataCount(category); ++at) {
      const Custom3DAvatarElementItem_s* element = elements()->GetElementDataAt(category, at);
      if (!element) RC_FAIL("GetElementDataAt gave null within the count");
      if (element->item_index != keep) listed.push_back(element->item_index);
    }
    const bool removed = elements()->RemoveElementDataNotInList({{kElementType, keep}});
    if (!removed && !MayRefuse()) RC_FAIL("RemoveElementDataNotInList refused");
    for (const int index : listed) {
      const auto before = elements_.Known(index);
      if (!removed) {
        elements_.MayBeGone(index);
        continue;
      }
      if (before && *before) {
        const auto [thumbnail, data] = Split(**before);
        gone_.insert(thumbnail);
        gone_.insert(data);
      }
      elements_.Stored(index, Write::kErase);
    }
  }

  // The list after a load: each promised avatar with its thumbnail, and no other.
  void QueryAvatars() {
    avatars()->LoadAvatars(true);
    listed_ = true;
    if (striking_) return;
    std::map<AvatarKey, Text> listed;
    for (int index = 0; index < avatars()->GetAvatarCount(); ++index) {
      const Custom3DAvatarItem_s* avatar = avatars()->GetAvatarAt(index);
      if (!avatar) RC_FAIL("GetAvatarAt gave null within the count");
      listed[{avatar->type, avatar->item_index}] = avatar->thumbnail;
    }
    for (const AvatarKey& key : avatars_.Keys()) {
      const auto avatar = listed.find(key);
      // Until a start after a fault has opened the application database again, the list may miss them.
      if (avatar == listed.end() && MayFail()) continue;
      const std::optional<Text> thumbnail =
          avatar == listed.end() ? std::nullopt : std::optional(avatar->second);
      if (!avatars_.Settle(key, thumbnail)) {
        RC_FAIL("LoadAvatars found " + Shown(thumbnail) + " for " + std::to_string(key.second) +
                ", promised " + Shown(avatars_, key));
      }
      if (avatar != listed.end()) listed.erase(avatar);
    }
    if (!listed.empty()) RC_FAIL("LoadAvatars listed an avatar that was never added");
  }

  // A meeting of the active user's history, stored at once.
  void SaveRecord(const Text& topic) {
    const std::unique_ptr<IQXMeetingHistory> record(history()->CreateHistoryItem());
    record->SetTopic(topic);
    record->SetMeetNo(7);
    const int64_t id = history()->SaveHistory(record.get());
    if (id == IQXMeetingHistory::kNoId) {
      if (!MayFail()) RC_FAIL("SaveHistory refused");
      return;
    }
    const Text key = Dvn::Int64ToString(id);
    if (!records_.Possible(key).contains(std::nullopt))
      RC_FAIL("SaveHistory gave an id in use: " + key.str());
    records_.Stored(key, Write::kSet, AsStored(topic));
    recordIDs_.push_back(id);
    Mark(topic);
  }

  void DeleteRecord(int slot) {
    if (recordIDs_.empty()) return;
    const int64_t id = recordIDs_[slot % recordIDs_.size()];
    const Text key = Dvn::Int64ToString(id);
    const auto before = records_.Known(key);
    if (!history()->DeleteHistory(id)) {
      if (!MayFail() && before && *before) RC_FAIL("DeleteHistory refused " + key.str());
      return;
    }
    records_.Stored(key, Write::kErase);
  }

  // The list: each promised record, and no other.
  void QueryRecords() {
    // A record that could not be stored is listed all the same.
    if (MayFail()) return;
    std::map<Text, Text> listed;
    for (uint32_t index = 0; index < history()->GetHistoryCount(); ++index) {
      const IQXMeetingHistory* record = history()->GetHistoryAt(index);
      if (!record) RC_FAIL("GetHistoryAt gave null within the count");
      // The copy that a save lists keeps the bytes past a zero byte, which the row does not.
      listed[Dvn::Int64ToString(record->GetID())] = AsStored(record->GetTopic());
    }
    for (const Text& key : records_.Keys()) {
      const auto record = listed.find(key);
      const std::optional<Text> topic = record == listed.end() ? std::nullopt : std::optional(record->second);
      if (!records_.Settle(key, topic)) {
        RC_FAIL("the history listed " + Shown(topic) + " for " + key.str() + ", promised " +
                Shown(records_, key));
      }
      if (record != listed.end()) listed.erase(record);
    }
    if (!listed.empty())
      RC_FAIL("the history listed a record that was never saved: " + listed.begin()->first.str());
  }

  // A scene background of the user's, whose path is of `kind`. The path is its key.
  void AddBackground(PathKind kind, int type) {
    const Text path = PathOf(kind);
    const bool added = scenes()->AddSceneBackground({.type = type, .name = "scene", .path = path});
    const auto possible = backgrounds_.Possible(path);
    if (added && !possible.contains(std::nullopt)) RC_FAIL("AddSceneBackground took a path that is listed");
    if (!added) {
      if (!MayFail() && possible.contains(std::nullopt) && possible.size() == 1)
        RC_FAIL("AddSceneBackground refused " + Quoted(path));
      return;
    }
    backgrounds_.Stored(path, Write::kSet, Dvn::IntToString(type));
  }

  // Those whose paths hold no file go, but for the type that stays: each one counted, and the others listed.
  void RemoveMissingBackgrounds() {
    scenes()->LoadSceneBackgrounds();
    const int removed = scenes()->RemoveMissingSceneBackgrounds();
    int going = 0;
    for (const auto& [kind, path] : paths_) {
      const auto type = backgrounds_.Known(path);
      if (!type || !*type || **type == Dvn::IntToString(kUncheckedBackgroundType) || IsItsFile(kind))
        continue;
      ++going;
    }
    if (!MayFail() && removed != going) {
      RC_FAIL("RemoveMissingSceneBackgrounds removed " + std::to_string(removed) + ", promised " +
              std::to_string(going));
    }
    for (const auto& [kind, path] : paths_) {
      if (IsItsFile(kind)) continue;
      // A fault may have kept its delete from the file.
      const auto possible = backgrounds_.Possible(path);
      if (std::ranges::any_of(possible, [](const auto& type) {
            return type && *type != Dvn::IntToString(kUncheckedBackgroundType);
          })) {
        MayFail() ? backgrounds_.MayBeGone(path) : backgrounds_.Stored(path, Write::kErase);
      }
    }
    QueryBackgrounds();
  }

  // The list after a load: each promised background, and no other.
  void QueryBackgrounds() {
    scenes()->LoadSceneBackgrounds();
    if (striking_) return;
    std::map<Text, Text> listed;
    for (int index = 0; index < scenes()->GetSceneBackgroundCount(); ++index) {
      const MeetingSceneBackgroundItem_s* scene = scenes()->GetSceneBackgroundAt(index);
      if (!scene) RC_FAIL("GetSceneBackgroundAt gave null within the count");
      listed[scene->path] = Dvn::IntToString(scene->type);
    }
    for (const auto& [kind, path] : paths_) {
      const auto scene = listed.find(path);
      const std::optional<Text> type = scene == listed.end() ? std::nullopt : std::optional(scene->second);
      if (!(MayFail() && !type) && !backgrounds_.Settle(path, type)) {
        RC_FAIL("LoadSceneBackgrounds found " + Shown(type) + " for " +
                kPathKindNames[static_cast<int>(kind)] + ", promised " + Shown(backgrounds_, path));
      }
      if (scene != listed.end()) listed.erase(scene);
    }
    if (!listed.empty()) RC_FAIL("LoadSceneBackgrounds listed " + Quoted(listed.begin()->first));
  }

  // A PS wallpaper of the user's with a file of its own, which has data or is empty.
  void AddPSWallpaper(bool emptyFile) {
    const Text id = "ps" + Dvn::IntToString(static_cast<int>(psIDs_.size()));
    const Text path = emptyFile ? NewAsset("") : NewFile();
    if (!wallpapers()->AddItem(
            {.wallpaperID = id, .wallpaperPath = path, .wallpaperName = "name", .type = 1})) {
      if (!MayFail()) RC_FAIL("AddItem refused " + id.str());
      return;
    }
    psIDs_.push_back(id);
    psWallpapers_.Stored(id, Write::kSet, path);
    if (emptyFile) emptyFiles_.insert(path);
  }

  // A new file of its own; the one that it replaces stays, as only a removal takes a file.
  void UpdatePSWallpaper(int slot) {
    if (psIDs_.empty()) return;
    const Text id = psIDs_[slot % psIDs_.size()];
    const Text path = NewFile();
    const auto before = psWallpapers_.Known(id);
    if (!wallpapers()->UpdateItem(
            {.wallpaperID = id, .wallpaperPath = path, .wallpaperName = "new", .type = 1})) {
      if (!MayFail()) RC_FAIL("UpdateItem refused " + id.str());
      // A fault may have struck after the row changed.
      psWallpapers_.Queued(id, Write::kUpdate, path);
      psWallpapers_.InDoubt();
      return;
    }
    if (before && *before) kept_.insert(**before);
    psWallpapers_.Stored(id, Write::kUpdate, path);
  }

  // A listed one goes with its file, also an empty one.
  void RemovePSWallpaper(int slot) {
    if (psIDs_.empty()) return;
    const Text id = psIDs_[slot % psIDs_.size()];
    const PSWallpaperItem_s* listed = wallpapers()->FindItemById(id);
    const Text path = listed ? listed->wallpaperPath : Text();
    if (!wallpapers()->RemoveItem(id)) {
      if (!MayFail() && listed) RC_FAIL("RemoveItem refused " + id.str());
      // It leaves the list, and its file may have gone before the delete of its row failed.
      if (listed) psWallpapers_.MayBeGone(id);
      return;
    }
    if (!listed) RC_FAIL("RemoveItem removed " + id.str() + ", which was not listed");
    gone_.insert(path);
    psWallpapers_.Stored(id, Write::kErase);
  }

  // The list after a refresh: each promised wallpaper whose file has data, and no other. Those whose files
  // are empty go at the refresh.
  void QueryPSWallpapers() {
    wallpapers()->RefreshData();
    // Also one that a fault struck may have taken those of empty files.
    if (striking_) {
      for (const Text& id : psWallpapers_.Keys()) {
        const auto known = psWallpapers_.Known(id);
        if (known && *known && emptyFiles_.contains(**known)) psWallpapers_.MayBeGone(id);
      }
      return;
    }
    std::map<Text, Text> listed;
    for (uint32_t index = 0; index < wallpapers()->GetCount(); ++index) {
      const PSWallpaperItem_s* item = wallpapers()->GetItemAt(index);
      if (!item) RC_FAIL("GetItemAt gave null within the count");
      listed[item->wallpaperID] = item->wallpaperPath;
    }
    for (const Text& id : psWallpapers_.Keys()) {
      const auto known = psWallpapers_.Known(id);
      if (known && *known && emptyFiles_.contains(**known)) {
        MayFail() ? psWallpapers_.MayBeGone(id) : psWallpapers_.Stored(id, Write::kErase);
      }
      const auto item = listed.find(id);
      const std::optional<Text> path = item == listed.end() ? std::nullopt : std::optional(item->second);
      if (!(MayFail() && !path) && !psWallpapers_.Settle(id, path)) {
        RC_FAIL("RefreshData found " + Shown(path) + " for " + id.str() + ", promised " +
                Shown(psWallpapers_, id));
      }
      if (item != listed.end()) listed.erase(item);
    }
    if (!listed.empty()) RC_FAIL("RefreshData listed " + listed.begin()->first.str());
  }

  // A video background of the user's with a file of its own, which has data or is empty: stored, of one of
  // the types 0 to 2, or transient, which is only listed.
  void AddVideoBackground(int type, bool emptyFile, bool transient) {
    const Text path = emptyFile ? NewAsset("") : NewFile();
    MeetingVideoBackgroundItem_s item{
        .name = "video", .path = path, .type = type, .transientFlags = uint8_t(transient ? 1 : 0)};
    if (transient) {
      if (!videos()->AddTransientVideoBackground(item)) RC_FAIL("AddTransientVideoBackground refused");
      transients_.insert(path);
      return;
    }
    if (!videos()->AddVideoBackground(item)) {
      if (!MayFail()) RC_FAIL("AddVideoBackground refused " + Quoted(path));
      return;
    }
    videoPaths_.push_back(path);
    videos_.Stored(path, Write::kSet, Dvn::IntToString(type));
    kept_.insert(path);
    if (emptyFile) emptyFiles_.insert(path);
  }

  // A listed stored one leaves the list, and no file goes.
  void DeleteVideoBackground(int slot, bool removeRow) {
    if (videoPaths_.empty()) return;
    const Text path = videoPaths_[slot % videoPaths_.size()];
    const bool listed = videos()->FindVideoBackground(path) != nullptr;
    if (!videos()->DeleteVideoBackground(path, removeRow)) {
      if (!MayFail() && listed) RC_FAIL("DeleteVideoBackground refused " + Quoted(path));
      return;
    }
    if (!listed) RC_FAIL("DeleteVideoBackground deleted " + Quoted(path) + ", which was not listed");
    // One that is only marked as deleted is not loaded either.
    videos_.Stored(path, Write::kErase);
  }

  // The transient ones go with their files, also empty ones.
  void RemoveTransientVideoBackgrounds() {
    videos()->RemoveTransientVideoBackgrounds();
    gone_.insert(transients_.begin(), transients_.end());
    transients_.clear();
  }

  // The list after a load: each promised background but those of type 1 whose files are empty, and each
  // transient one, and no other.
  void QueryVideoBackgrounds() {
    videos()->LoadVideoBackgrounds(false);
    if (striking_) return;
    std::map<Text, Text> listed;
    for (int index = 0; index < videos()->GetVideoBackgroundCount(); ++index) {
      const MeetingVideoBackgroundItem_s* video = videos()->GetVideoBackgroundAt(index);
      if (!video) RC_FAIL("GetVideoBackgroundAt gave null within the count");
      listed[video->path] = Dvn::IntToString(video->type);
    }
    for (const Text& path : transients_) {
      if (listed.erase(path) == 0) RC_FAIL("LoadVideoBackgrounds left out a transient background");
    }
    for (const Text& path : videos_.Keys()) {
      const auto video = listed.find(path);
      const std::optional<Text> type = video == listed.end() ? std::nullopt : std::optional(video->second);
      const auto known = videos_.Known(path);
      if (emptyFiles_.contains(path) && known && *known && **known == "1") {
        if (type) RC_FAIL("LoadVideoBackgrounds listed one of type 1 whose file is empty");
        continue;
      }
      if (!(MayFail() && !type) && !videos_.Settle(path, type)) {
        RC_FAIL("LoadVideoBackgrounds found " + Shown(type) + " for " + Quoted(path) + ", promised " +
                Shown(videos_, path));
      }
      if (video != listed.end()) listed.erase(video);
    }
    if (!listed.empty()) RC_FAIL("LoadVideoBackgrounds listed " + Quoted(listed.begin()->first));
  }

  // An element of type kElementType at `index`, with a thumbnail and a data file of its own. The key may be
  // taken.
  void AddElement(int index) {
    const Text thumbnail = NewAsset(), data = NewAsset();
    const bool added = elements()->AddElementData({.type = kElementType,
                                                   .item_index = index,
                                                   .item_order = index,
                                                   .name = "element",
                                                   .thumbnail = thumbnail,
                                                   .data = data});
    const auto possible = elements_.Possible(index);
    if (added && !possible.contains(std::nullopt)) RC_FAIL("AddElementData took a key that is taken");
    if (!added) {
      if (!MayRefuse() && possible.size() == 1 && possible.contains(std::nullopt))
        RC_FAIL("AddElementData refused " + std::to_string(index));
      return;
    }
    elements_.Stored(index, Write::kSet, Joined(thumbnail, data));
  }

  // The thumbnail that it replaces goes at once, the data file at the next start. An update of a key that
  // is not stored changes nothing.
  void ReplaceElementFile(int index, bool data) {
    const Text file = NewAsset();
    const auto before = elements_.Known(index);
    Custom3DAvatarElementItem_s values;
    (data ? values.data : values.thumbnail) = file;
    using Element = Custom3DAvatarElementItem_s;
    if (!elements()->UpdateElementData({kElementType, index}, values,
                                       data ? Element::kData : Element::kThumbnail)) {
      if (!MayRefuse()) RC_FAIL("UpdateElementData refused " + std::to_string(index));
      return;
    }
    if (before && *before) {
      const auto [thumbnail, oldData] = Split(**before);
      // The note for the next start is a write of its own, which the same refusal may strike.
      if (!data) {
        gone_.insert(thumbnail);
      } else if (!MayRefuse()) {
        recorded_.insert(oldData);
      }
    }
    elements_.Stored(index, [=](const std::optional<Text>& stored) -> std::optional<Text> {
      if (!stored) return stored;
      const auto [thumbnail, oldData] = Split(*stored);
      return data ? Joined(thumbnail, file) : Joined(file, oldData);
    });
  }

  // With its thumbnail and data files.
  void RemoveElement(int index) {
    const auto before = elements_.Known(index);
    if (!elements()->RemoveElementData({kElementType, index})) {
      if (!MayRefuse()) RC_FAIL("RemoveElementData refused " + std::to_string(index));
      return;
    }
    if (before && *before) {
      const auto [thumbnail, data] = Split(**before);
      gone_.insert(thumbnail);
      gone_.insert(data);
    }
    elements_.Stored(index, Write::kErase);
  }

  // The list after a load: each promised element with its files, and no other.
  void QueryElements() {
    elements()->LoadElementData();
    if (striking_) return;
    const int category = elements()->ElementTypeToCategory(kElementType);
    std::map<int, Text> listed;
    for (int at = 0; at < elements()->GetElementDataCount(category); ++at) {
      const Custom3DAvatarElementItem_s* element = elements()->GetElementDataAt(category, at);
      if (!element) RC_FAIL("GetElementDataAt gave null within the count");
      if (!listed.emplace(element->item_index, Joined(element->thumbnail, element->data)).second)
        RC_FAIL("LoadElementData listed " + std::to_string(element->item_index) + " twice");
    }
    for (const int index : elements_.Keys()) {
      const auto element = listed.find(index);
      if (element == listed.end() && MayFail()) continue;
      const std::optional<Text> files =
          element == listed.end() ? std::nullopt : std::optional(element->second);
      if (!elements_.Settle(index, files)) {
        RC_FAIL("LoadElementData found " + Shown(files) + " for " + std::to_string(index) + ", promised " +
                Shown(elements_, index));
      }
      if (element != listed.end()) listed.erase(element);
    }
    if (!listed.empty()) RC_FAIL("LoadElementData listed an element that was never added");
  }

  // An entry of one of two caches, by url, whose file has data or is empty. An empty url, or one that is
  // stored, is refused.
  void AddImage(int kind, int slot, bool emptyFile) {
    const Text& url = kAssetIDs[slot];
    const Text path = emptyFile ? NewAsset("") : NewAsset();
    const MeetingImageCacheItem_s item{
        .url = url, .path = path, .filesize = emptyFile ? 0 : int64_t(ReadFile(path).size()), .saved = 1};
    const bool added = images()->AddItem(item, kImageKinds[kind]);
    const AvatarKey key{kind, slot};
    const auto possible = images_.Possible(key);
    if (added && (url.IsEmpty() || !possible.contains(std::nullopt)))
      RC_FAIL("AddItem took " + Quoted(url) + ", which is stored or empty");
    kept_.insert(path);
    if (!added) {
      if (!MayRefuse() && !url.IsEmpty() && possible.size() == 1 && possible.contains(std::nullopt))
        RC_FAIL("AddItem refused " + Quoted(url));
      return;
    }
    images_.Stored(key, Write::kSet, path);
    listedImages_[key] = path;
    unsavedImages_.erase(key);
  }

  // An entry in memory only, which a load drops; one of a url that is listed leaves the list as it was.
  void AddMemoryImage(int kind, int slot) {
    const AvatarKey key{kind, slot};
    const Text path = NewAsset();
    kept_.insert(path);
    MeetingImageCacheItem_s item{
        .url = kAssetIDs[slot], .path = path, .filesize = int64_t(ReadFile(path).size())};
    if (!images()->AddMemoryItem(item, kImageKinds[kind])) RC_FAIL("AddMemoryItem refused");
    if (listedImages_.contains(key)) return;
    listedImages_[key] = path;
    unsavedImages_.insert(key);
  }

  // The entries in memory of a cache are stored, or stay in memory for the next call.
  void SaveMemoryImages(int kind) {
    if (images()->HasMemoryItems() != !unsavedImages_.empty())
      RC_FAIL("HasMemoryItems answered " + std::string(unsavedImages_.empty() ? "true" : "false"));
    if (!images()->SaveMemoryItems(kImageKinds[kind])) {
      if (!MayRefuse()) RC_FAIL("SaveMemoryItems refused");
      return;
    }
    for (auto key = unsavedImages_.begin(); key != unsavedImages_.end();) {
      if (key->first != kind) {
        ++key;
        continue;
      }
      images_.Stored(*key, Write::kSet, listedImages_.at(*key));
      key = unsavedImages_.erase(key);
    }
  }

  // A listed entry leaves the list, and its file stays.
  void RemoveImage(int kind, int slot) {
    const AvatarKey key{kind, slot};
    const auto listed = listedImages_.find(key);
    const bool removed = images()->RemoveItem(kAssetIDs[slot], kImageKinds[kind]);
    if (listed == listedImages_.end()) {
      if (removed) RC_FAIL("RemoveItem removed " + Quoted(kAssetIDs[slot]) + ", which is not listed");
      return;
    }
    // It leaves the list also where its row stays.
    listedImages_.erase(listed);
    unsavedImages_.erase(key);
    if (!removed) {
      if (!MayRefuse()) RC_FAIL("RemoveItem refused " + Quoted(kAssetIDs[slot]));
      images_.MayBeGone(key);
      return;
    }
    images_.Stored(key, Write::kErase);
  }

  // A loaded cache empties, and with `keepFiles` false the files of what it listed go; others stay.
  void ClearImages(int kind, bool keepFiles) {
    const bool cleared = images()->ClearCache(keepFiles, kImageKinds[kind]);
    if (!loadedImages_.contains(kind)) {
      if (cleared) RC_FAIL("ClearCache cleared a cache that was not loaded");
      return;
    }
    for (auto listed = listedImages_.begin(); listed != listedImages_.end();) {
      if (listed->first.first != kind) {
        ++listed;
        continue;
      }
      if (!keepFiles) {
        gone_.insert(listed->second);
        kept_.erase(listed->second);
      }
      unsavedImages_.erase(listed->first);
      listed = listedImages_.erase(listed);
    }
    if (!cleared && !MayRefuse()) RC_FAIL("ClearCache refused");
    for (const AvatarKey& key : images_.Keys()) {
      if (key.first != kind) continue;
      cleared ? images_.Stored(key, Write::kErase) : images_.MayBeGone(key);
    }
  }

  // The list after a load: each promised entry, and no other.
  void QueryImages(int kind) {
    images()->LoadCache(kImageKinds[kind]);
    loadedImages_.insert(kind);
    std::erase_if(listedImages_, [kind](const auto& listed) { return listed.first.first == kind; });
    std::erase_if(unsavedImages_, [kind](const AvatarKey& key) { return key.first == kind; });
    std::map<Text, Text> listed;
    for (int at = 0; at < images()->GetItemCount(kImageKinds[kind]); ++at) {
      const MeetingImageCacheItem_s* item = images()->GetItemAt(at, kImageKinds[kind]);
      if (!item) RC_FAIL("GetItemAt gave null within the count");
      if (!listed.emplace(item->url, item->path).second)
        RC_FAIL("LoadCache listed " + Quoted(item->url) + " twice");
      const auto slot = std::ranges::find(kAssetIDs, item->url);
      if (slot == kAssetIDs.end()) RC_FAIL("LoadCache listed " + Quoted(item->url));
      listedImages_[{kind, int(slot - kAssetIDs.begin())}] = item->path;
    }
    if (striking_) return;
    for (int slot = 0; slot < int(kAssetIDs.size()); ++slot) {
      const AvatarKey key{kind, slot};
      const auto item = listed.find(kAssetIDs[slot]);
      const std::optional<Text> path = item == listed.end() ? std::nullopt : std::optional(item->second);
      if (!(MayFail() && !path) && !images_.Settle(key, path)) {
        RC_FAIL("LoadCache found " + Shown(path) + " for " + Quoted(kAssetIDs[slot]) + ", promised " +
                Shown(images_, key));
      }
    }
  }

  // An in-meeting app with a file of its own, a day old or new. An empty id, or one that is stored, is
  // refused.
  void AddApp(int slot, bool old) {
    const Text& id = kAssetIDs[slot];
    const Text path = NewAsset();
    const int64_t time = Dvn::Time::Now().ToTimeT() - (old ? kDay : 0);
    const bool added = apps()->AddConfApp({.appId = id, .localPath = path, .timeStamp = time});
    const auto possible = apps_.Possible(id);
    if (added && (id.IsEmpty() || !possible.contains(std::nullopt)))
      RC_FAIL("AddConfApp took " + Quoted(id) + ", which is stored or empty");
    kept_.insert(path);
    if (!added) {
      if (!MayRefuse() && !id.IsEmpty() && possible.size() == 1 && possible.contains(std::nullopt))
        RC_FAIL("AddConfApp refused " + Quoted(id));
      return;
    }
    apps_.Stored(id, Write::kSet, Text(old ? "old " : "new ") + path);
  }

  // Its file stays.
  void RemoveApp(int slot) {
    const Text& id = kAssetIDs[slot];
    if (!apps()->RemoveConfApp(id)) {
      if (!MayRefuse() && !id.IsEmpty()) RC_FAIL("RemoveConfApp refused " + Quoted(id));
      return;
    }
    if (id.IsEmpty()) RC_FAIL("RemoveConfApp took an empty id");
    apps_.Stored(id, Write::kErase);
  }

  // Those a day old go with their files; then the list holds what the rows hold.
  void RemoveExpiredApps() {
    const bool removed = apps()->RemoveExpiredConfApps();
    if (!removed && !MayRefuse()) RC_FAIL("RemoveExpiredConfApps refused");
    const auto isOld = [](const std::optional<Text>& app) { return app && app->view().starts_with("old "); };
    for (const Text& id : apps_.Keys()) {
      const auto possible = apps_.Possible(id);
      for (const std::optional<Text>& app : possible) {
        if (!isOld(app)) continue;
        const Text path(app->view().substr(4));
        kept_.erase(path);
        if (removed && possible.size() == 1) gone_.insert(path);
      }
      if (!std::ranges::any_of(possible, isOld)) continue;
      if (!removed) {
        apps_.MayBeGone(id);
        continue;
      }
      apps_.Stored(id, [isOld](const std::optional<Text>& app) { return isOld(app) ? std::nullopt : app; });
    }
    if (!removed || striking_) return;
    for (const Text& id : kAssetIDs) {
      const ConfAppItem_s* app = apps()->GetConfApp(id);
      const std::optional<Text> found = app ? std::optional(Text("new ") + app->localPath) : std::nullopt;
      if (!apps_.Settle(id, found))
        RC_FAIL("RemoveExpiredConfApps listed " + Shown(found) + " for " + Quoted(id) + ", promised " +
                Shown(apps_, id));
    }
  }

  // An indicator icon's file, which has data or is empty. The file that a listed icon had goes.
  void SetIcon(int slot, bool emptyFile) {
    const Text& url = kAssetIDs[slot];
    const Text path = emptyFile ? NewAsset("") : NewAsset();
    const bool set = icons()->SetIcon({.url = url, .localFilePath = path});
    kept_.insert(path);
    if (url.IsEmpty()) {
      if (set) RC_FAIL("SetIcon took an empty url");
      return;
    }
    if (!set) {
      if (!MayRefuse()) RC_FAIL("SetIcon refused " + Quoted(url));
      return;
    }
    if (const auto listed = listedIcons_.find(url); listed != listedIcons_.end()) {
      gone_.insert(listed->second);
      kept_.erase(listed->second);
    }
    listedIcons_[url] = path;
    icons_.Stored(url, Write::kSet, path);
  }

  // A listed icon leaves the list with its file, also an empty one; its row stays.
  void RemoveIcon(int slot) {
    const Text& url = kAssetIDs[slot];
    const auto listed = listedIcons_.find(url);
    const bool removed = icons()->RemoveIcon(url);
    if (removed != (listed != listedIcons_.end()))
      RC_FAIL("RemoveIcon answered " + std::string(removed ? "true" : "false") + " for " + Quoted(url));
    if (!removed) return;
    gone_.insert(listed->second);
    kept_.erase(listed->second);
    listedIcons_.erase(listed);
  }

  // The list after a load: each stored icon whose file has data. The others leave it with their files.
  void LoadIcons() {
    const bool loaded = icons()->LoadData();
    if (!loaded && !MayFail()) RC_FAIL("LoadData refused");
    listedIcons_.clear();
    for (const Text& url : kAssetIDs) {
      if (const IndicatorIconItem_s* icon = icons()->FindIconByUrl(url))
        listedIcons_[url] = icon->localFilePath;
    }
    if (striking_ || MayFail()) {
      // A file that the load may have taken.
      for (const Text& url : icons_.Keys()) {
        for (const auto& path : icons_.Possible(url)) {
          if (path && !listedIcons_.contains(url)) kept_.erase(*path);
        }
      }
      return;
    }
    const auto hasFile = [&](const std::optional<Text>& path) {
      return path && !gone_.contains(*path) && FileHasData(*path);
    };
    for (const Text& url : kAssetIDs) {
      const auto listed = listedIcons_.find(url);
      const auto possible = icons_.Possible(url);
      if (listed != listedIcons_.end()) {
        if (!hasFile(listed->second) || !icons_.Settle(url, listed->second)) {
          RC_FAIL("LoadData listed " + Quoted(listed->second) + " for " + Quoted(url) + ", promised " +
                  Shown(icons_, url));
        }
        continue;
      }
      if (!std::ranges::any_of(possible, [&](const auto& path) { return !hasFile(path); }))
        RC_FAIL("LoadData left out " + Quoted(url) + ", promised " + Shown(icons_, url));
      for (const auto& path : possible) {
        if (!path || hasFile(path)) continue;
        kept_.erase(*path);
        if (possible.size() == 1) gone_.insert(*path);
      }
    }
  }

  // A store whose header says that it deletes no file: an add, a change that replaces its file, a removal
  // or a clear, and every file that it was given stays.
  void KeepFiles(KeepingStore store, int op, int slot) {
    const Text file = NewAsset(), second = NewAsset();
    kept_.insert(file);
    kept_.insert(second);
    const Text id = kAssetIDs[slot % 3];
    bool done = true;
    switch (store) {
      case KeepingStore::kFaceMakeup: {
        // Listed first, as a custom item takes the index after the highest listed one.
        IQXMeetingFaceMakeupData* faces = client().GetMeetingFaceMakeupData();
        faces->SetUserId(kUser, true);
        Bounded(faces)->LoadItems(true);
        if (op == 0) {
          FaceMakeupItem_s item{.thumb = file, .data = second, .name = "face"};
          done = Bounded(faces)->AddCustomItem(item);
          if (done) faceIndexes_.push_back(item.item_index);
        } else if (!faceIndexes_.empty()) {
          const int index = faceIndexes_[slot % faceIndexes_.size()];
          if (op == 1) {
            done = Bounded(faces)->UpdateItem(3, index, {.thumb = file, .data = second},
                                              FaceMakeupItem_s::kThumb | FaceMakeupItem_s::kData);
          } else if (op == 2) {
            done = Bounded(faces)->RemoveItem(3, index);
          } else {
            Bounded(faces)->RemoveItemsNotInList({});
          }
        }
        break;
      }
      case KeepingStore::kWaitingRoomVideo: {
        IQXMeetingWaitingRoomVideoData* waiting = client().GetMeetingWaitingRoomVideoData();
        const MeetingWaitingRoomVideoItem_s video{
            .videoUniqueName = id, .localVideoPath = op == 1 ? second : file, .timeStamp = 1 + slot};
        if (op == 0) {
          Bounded(waiting)->AddWaitingRoomVideo(video);
        } else if (op == 1) {
          Bounded(waiting)->UpdateWaitingRoomVideo(video);
        } else if (op == 2) {
          Bounded(waiting)->DeleteWaitingRoomVideo(video);
        } else {
          Bounded(waiting)->LoadWaitingRoomVideos();
        }
        break;
      }
      case KeepingStore::kMeetingWallpaper:
      case KeepingStore::kPersonalWallpaper: {
        IQXMeetingWallpaperData* wallpapers = store == KeepingStore::kMeetingWallpaper
                                                  ? records().GetMeetingWallpaperData()
                                                  : records().GetPersonalWallpaperData();
        wallpapers->SetUserId(kUser);
        if (op == 0) {
          Bounded(wallpapers)->AddItem(id, "title");
          Bounded(wallpapers)->UpdateThumb(id, "https://thumb", "sha", second);
        }
        if (op <= 1) Bounded(wallpapers)->UpdateFile(id, "https://file", "sha", file);
        if (op == 2) Bounded(wallpapers)->RemoveItem(id);
        if (op == 3) done = Bounded(wallpapers)->ClearItems();
        break;
      }
      case KeepingStore::kVideoBackgroundThumbnail:
        if (videoPaths_.empty()) break;
        videos()->UpdateVideoBackgroundThumbPath(videoPaths_[slot % videoPaths_.size()],
                                                 op % 2 ? second : file);
        break;
    }
    if (!done && !MayRefuse()) RC_FAIL("a store that keeps its files refused");
  }

  // New chat items, all or none, and none when a key is taken. `count` items of the guids from `first` on.
  void AddNewChat(const std::vector<Text>& guids, const Text& meetingId, int64_t time, int type,
                  const Text& data) {
    IConfChatData* chat = meetings()->GetConfChatData();
    std::list<ConfNewChatItem_s> items;
    for (const Text& guid : guids) {
      items.push_back({.meetingId = meetingId,
                       .msgId = guid,
                       .threadId = guid,
                       .localTime = time,
                       .typeOfMsg = type,
                       .msgData = data});
    }
    const bool added = chat && Bounded(chat)->AddNewChatItems(items);
    bool mustRefuse = std::set<Text>(guids.begin(), guids.end()).size() < guids.size();
    bool mayRefuse = MayRefuse();
    for (const Text& guid : guids) {
      const auto possible = newChat_.Possible(guid);
      if (!possible.contains(std::nullopt)) mustRefuse = true;
      if (possible.size() > 1) mayRefuse = true;
    }
    if (added && mustRefuse) RC_FAIL("AddNewChatItems took a key that is taken");
    if (!added) {
      if (!mayRefuse && !mustRefuse) RC_FAIL("AddNewChatItems refused");
      return;
    }
    for (const ConfNewChatItem_s& item : items) newChat_.Stored(item.msgId, Write::kSet, NewChatOf(item));
    Mark(data);
  }

  // Its time, type and data change; its meeting and thread stay.
  void UpdateNewChat(const Text& guid, int64_t time, int type, const Text& data) {
    IConfChatData* chat = meetings()->GetConfChatData();
    const ConfNewChatItem_s item{.meetingId = "other",
                                 .msgId = "other",
                                 .threadId = "other",
                                 .localTime = time,
                                 .typeOfMsg = type,
                                 .msgData = data};
    const bool updated = chat && Bounded(chat)->UpdateNewChatItem(guid, item);
    if (guid.IsEmpty()) {
      if (updated) RC_FAIL("UpdateNewChatItem took an empty id");
      return;
    }
    if (!updated) {
      if (!MayRefuse()) RC_FAIL("UpdateNewChatItem refused " + Quoted(guid));
      return;
    }
    newChat_.Stored(guid, [item](const std::optional<Text>& stored) -> std::optional<Text> {
      if (!stored) return std::nullopt;
      const std::vector<Text> parts = Parts(*stored);
      return NewChatOf({.meetingId = parts[0],
                        .threadId = parts[1],
                        .localTime = item.localTime,
                        .typeOfMsg = item.typeOfMsg,
                        .msgData = item.msgData});
    });
    Mark(data);
  }

  void DeleteAllNewChat() {
    IConfChatData* chat = meetings()->GetConfChatData();
    if (!chat || !Bounded(chat)->DeleteAllNewChatItems()) {
      if (!MayRefuse()) RC_FAIL("DeleteAllNewChatItems refused");
      return;
    }
    for (const Text& guid : newChat_.Keys()) newChat_.Stored(guid, Write::kErase);
  }

  // The items of a meeting, or of every meeting for an empty id, appended: each promised one, and no other.
  void QueryNewChat(const Text& meetingId) {
    IConfChatData* chat = meetings()->GetConfChatData();
    const ConfNewChatItem_s sentinel{.msgId = "before"};
    std::list<ConfNewChatItem_s> items{sentinel};
    if (!chat || !Bounded(chat)->QueryNewChatItems(meetingId, &items)) {
      if (!MayFail()) RC_FAIL("QueryNewChatItems refused");
      return;
    }
    if (items.empty() || items.front() != sentinel) RC_FAIL("QueryNewChatItems did not append");
    if (striking_) return;
    items.pop_front();
    std::map<Text, Text> found;
    for (const ConfNewChatItem_s& item : items) {
      if (!meetingId.IsEmpty() && item.meetingId != meetingId)
        RC_FAIL("QueryNewChatItems of " + Quoted(meetingId) + " gave an item of " + Quoted(item.meetingId));
      if (item.threadId != item.msgId)
        RC_FAIL("QueryNewChatItems gave " + Quoted(item.msgId) + " another thread");
      if (!found.emplace(item.msgId, NewChatOf(item)).second)
        RC_FAIL("QueryNewChatItems gave " + Quoted(item.msgId) + " twice");
    }
    const auto ofTheMeeting = [&](const std::optional<Text>& stored) {
      return stored && (meetingId.IsEmpty() || Parts(*stored)[0] == meetingId);
    };
    for (const Text& guid : newChat_.Keys()) {
      const auto item = found.find(guid);
      const bool settled = item == found.end() ? newChat_.SettleBy(guid, false, ofTheMeeting)
                                               : newChat_.Settle(guid, item->second);
      if (!settled) {
        RC_FAIL("QueryNewChatItems of " + Quoted(meetingId) + " found " +
                Shown(item == found.end() ? std::nullopt : std::optional(item->second)) + " for " +
                Quoted(guid) + ", promised " + Shown(newChat_, guid));
      }
      if (item != found.end()) found.erase(item);
    }
    if (!found.empty()) RC_FAIL("QueryNewChatItems found " + Quoted(found.begin()->first));
  }

  // A host that may unmute a user. The list changes even when the rows cannot; a second add stores it twice.
  void AddUnmuteHost(int user, int host, const Text& name, int64_t time) {
    const AllowedUnmuteHostItem_s item{
        .myUserID = kAssetIDs[user], .hostID = kAssetIDs[host], .hostName = name, .timeStamp = time};
    const bool added = unmute()->AddHost(item);
    unmuteListed_.push_back(item);
    Mark(name);
    if (!added) {
      if (!MayRefuse()) RC_FAIL("AddHost refused");
      MayHave(unmuteRows_, {user, host},
              [item](const auto& rows) { return WithRow(rows, UnmuteRowOf(item)); });
      return;
    }
    unmuteRows_.Stored({user, host}, [item](const auto& rows) { return WithRow(rows, UnmuteRowOf(item)); });
  }

  // Every entry of the pair, listed and stored, goes or changes; false for a pair that is not listed.
  void ChangeUnmuteHost(bool remove, int user, int host, const Text& name, int64_t time) {
    const AllowedUnmuteHostItem_s item{
        .myUserID = kAssetIDs[user], .hostID = kAssetIDs[host], .hostName = name, .timeStamp = time};
    const bool listed =
        std::ranges::any_of(unmuteListed_, [&](const auto& other) { return SameHost(other, item); });
    const bool done = remove ? unmute()->DeleteHost(item) : unmute()->UpdateHost(item);
    if (remove) {
      std::erase_if(unmuteListed_, [&](const auto& other) { return SameHost(other, item); });
    } else {
      for (auto& other : unmuteListed_) {
        if (SameHost(other, item)) other = item;
      }
      Mark(name);
    }
    if (remove && !listed) {
      if (done) RC_FAIL("DeleteHost took a host that is not listed");
      return;
    }
    const auto change = [remove, item](const std::optional<Text>& rows) -> std::optional<Text> {
      return remove ? std::nullopt : Repeated(rows, UnmuteRowOf(item));
    };
    if (!done) {
      if (!MayRefuse()) RC_FAIL(remove ? "DeleteHost refused" : "UpdateHost refused");
      MayHave(unmuteRows_, {user, host}, change);
      return;
    }
    unmuteRows_.Stored({user, host}, change);
  }

  // The list as the host changed it; after a load, each stored entry of the user, and no other.
  void QueryUnmuteHosts(bool load, int user) {
    if (load) {
      unmute()->LoadHosts(kAssetIDs[user]);
      unmuteListed_.clear();
    }
    std::map<AvatarKey, std::optional<Text>> found;
    for (int at = 0; at < unmute()->GetHostCount(); ++at) {
      const AllowedUnmuteHostItem_s* listed = unmute()->GetHostAt(at);
      if (!listed) RC_FAIL("GetHostAt gave null within the count");
      if (load) unmuteListed_.push_back(*listed);
      if (!load && (at >= int(unmuteListed_.size()) || *listed != unmuteListed_[at]))
        RC_FAIL("GetHostAt(" + std::to_string(at) + ") gave " + Quoted(listed->hostName));
      const auto slot = [](const Text& id) {
        return int(std::ranges::find(kAssetIDs, id) - kAssetIDs.begin());
      };
      const AvatarKey key{slot(listed->myUserID), slot(listed->hostID)};
      if (load && (key.first != user || key.second == int(kAssetIDs.size())))
        RC_FAIL("LoadHosts of " + Quoted(kAssetIDs[user]) + " gave a host of " + Quoted(listed->myUserID));
      found[key] = WithRow(found[key], UnmuteRowOf(*listed));
    }
    if (!load && unmute()->GetHostCount() != int(unmuteListed_.size())) RC_FAIL("GetHostCount lost a host");
    for (const auto& item : unmuteListed_) {
      if (!unmute()->IsHostAllowed(item)) RC_FAIL("IsHostAllowed denied a listed host");
    }
    for (int host = 0; host < int(kAssetIDs.size()); ++host) {
      const AllowedUnmuteHostItem_s other{.myUserID = kAssetIDs[user], .hostID = kAssetIDs[host]};
      if (unmute()->IsHostAllowed(other) != found.contains({user, host}) && load)
        RC_FAIL("IsHostAllowed disagrees with the list");
      if (!load || striking_) continue;
    }
    if (!load || striking_) return;
    for (int host = 0; host < int(kAssetIDs.size()); ++host) {
      const auto rows = found.contains({user, host}) ? found[{user, host}] : std::nullopt;
      if (!(MayFail() && !rows) && !unmuteRows_.Settle({user, host}, rows)) {
        RC_FAIL("LoadHosts found " + Shown(rows) + " for " + Quoted(kAssetIDs[host]) + ", promised " +
                Shown(unmuteRows_, {user, host}));
      }
    }
  }

  // A user's web token: `op` 0 adds, 1 updates, 2 deletes, 3 clears. The list changes even when the rows
  // cannot; the user is the key, so an add of a stored user is refused.
  void WriteToken(int op, int slot, const Text& token) {
    const Text& user = kAssetIDs[slot];
    const bool listed = listedTokens_.contains(user);
    const auto possible = tokens_.Possible(user);
    bool done = false;
    switch (op) {
      case 0:
        done = webTokens()->AddToken({.userID = user, .token = token});
        listedTokens_[user] = token;
        break;
      case 1:
        done = webTokens()->UpdateToken({.userID = user, .token = token});
        if (listed) listedTokens_[user] = token;
        break;
      case 2:
        done = webTokens()->DeleteToken(user);
        listedTokens_.erase(user);
        break;
      default:
        done = webTokens()->ClearTokens();
        listedTokens_.clear();
        break;
    }
    if (op == 0 && done && !possible.contains(std::nullopt)) RC_FAIL("AddToken took a stored user");
    if ((op == 1 || op == 2) && !listed) {
      if (done) RC_FAIL(std::string(op == 1 ? "UpdateToken" : "DeleteToken") + " took an unlisted user");
      return;
    }
    constexpr const char* kNames[] = {"AddToken", "UpdateToken", "DeleteToken", "ClearTokens"};
    if (!done) {
      const bool mustOrMay = op == 0 && (!possible.contains(std::nullopt) || possible.size() > 1);
      if (!MayRefuse() && !mustOrMay) RC_FAIL(kNames[op] + std::string(" refused ") + Quoted(user));
      if (op == 3) {
        for (const Text& stored : tokens_.Keys()) tokens_.MayBeGone(stored);
      } else if (op == 2) {
        tokens_.MayBeGone(user);
      } else if (MayRefuse()) {
        std::set<std::optional<Text>> values = possible;
        for (const auto& value : possible) {
          if (op == 0 ? !value : bool(value)) values.insert(AsStored(token));
        }
        tokens_.Copy(user, values);
      }
      return;
    }
    if (op == 3) {
      for (const Text& stored : tokens_.Keys()) tokens_.Stored(stored, Write::kErase);
      return;
    }
    constexpr Write kWrites[] = {Write::kSet, Write::kUpdate, Write::kErase};
    tokens_.Stored(user, kWrites[op], AsStored(token));
  }

  // The list as the host changed it, or after a load what is stored, each user's token and no other.
  void QueryTokens(bool load) {
    if (load) {
      webTokens()->LoadTokens();
      listedTokens_.clear();
      for (const Text& user : kAssetIDs) {
        const WebTokenItem_s token = webTokens()->GetToken(user);
        if (token != WebTokenItem_s()) listedTokens_[user] = token.token;
      }
    }
    if (webTokens()->GetTokenCount() != int(listedTokens_.size()))
      RC_FAIL("GetTokenCount answered " + std::to_string(webTokens()->GetTokenCount()) + ", listed " +
              std::to_string(listedTokens_.size()));
    for (const Text& user : kAssetIDs) {
      const WebTokenItem_s token = webTokens()->GetToken(user);
      const auto listed = listedTokens_.find(user);
      const WebTokenItem_s expected =
          listed == listedTokens_.end() ? WebTokenItem_s() : WebTokenItem_s{user, listed->second};
      if (token != expected)
        RC_FAIL("GetToken of " + Quoted(user) + " gave " + Quoted(token.token) + ", listed " +
                Quoted(expected.token));
      if (!load || striking_) continue;
      const std::optional<Text> found =
          listed == listedTokens_.end() ? std::nullopt : std::optional(AsStored(listed->second));
      if (!(MayFail() && !found) && !tokens_.Settle(user, found))
        RC_FAIL("LoadTokens found " + Shown(found) + " for " + Quoted(user) + ", promised " +
                Shown(tokens_, user));
    }
  }

  // A certificate of a type, the types that queries name among them, with a DNS name or without, which the
  // certificate store does not take. The table has no key.
  void AddCert(int type, const Text& host, bool withDNSName) {
    const MeetingCertInfoItem_s cert{.certType = type,
                                     .fingerPrint = "fp",
                                     .serialNum = "sn",
                                     .dnsName = withDNSName ? host : Text(),
                                     .issuer = "issuer",
                                     .CAFingerPrint = "ca",
                                     .host = host};
    if (!certs()->AddCertInfo(cert)) {
      if (!MayRefuse()) RC_FAIL("AddCertInfo refused");
      MayHave(certs_, type, [cert](const auto& rows) { return WithRow(rows, CertOf(cert)); });
      mayCerts_.insert(CertOf(cert));
      return;
    }
    certs_.Stored(type, [cert](const auto& rows) { return WithRow(rows, CertOf(cert)); });
    keptCerts_.insert(CertOf(cert));
  }

  // No certificate is lost on its way to the certificate store: each that an add stored is in the meeting
  // table or, moved by a start, in the certificate store, unless the store does not take it; and each of
  // either is one that an add may have stored.
  void CheckCertsKept() {
    std::list<MeetingCertInfoItem_s> meeting;
    std::list<CertItem> moved;
    IQoroCertStore* store = client().GetCertStore();
    if (!certs()->QueryCertInfo(meeting, IConfCertInfoData::kEveryCertType) || !store ||
        !Bounded(store)->QueryAllCertItems(&moved)) {
      if (!MayFail()) RC_FAIL("a read of the certificates refused");
      return;
    }
    if (striking_) return;
    std::multiset<Text> found;
    for (const MeetingCertInfoItem_s& cert : meeting) found.insert(CertOf(cert));
    for (const CertItem& cert : moved) {
      found.insert(FieldsOf({cert.fingerprint, cert.serialNumber, cert.dnsName, cert.issuer,
                             cert.caFingerprint, cert.requestingHost}));
    }
    for (const Text& cert : std::set<Text>(keptCerts_.begin(), keptCerts_.end())) {
      if (found.count(cert) < keptCerts_.count(cert))
        RC_FAIL("a certificate was lost: " + Quoted(cert) + " stored " +
                std::to_string(keptCerts_.count(cert)) + " times, found " +
                std::to_string(found.count(cert)));
    }
    for (const Text& cert : std::set<Text>(found.begin(), found.end())) {
      if (found.count(cert) > keptCerts_.count(cert) + mayCerts_.count(cert))
        RC_FAIL("a certificate was found that no add stored: " + Quoted(cert));
    }
  }

  // Those of a type, every one for kEveryCertType and none for kNoCertType, appended.
  void QueryCerts(int type) {
    const MeetingCertInfoItem_s sentinel{.certType = 99, .host = "before"};
    std::list<MeetingCertInfoItem_s> out{sentinel};
    if (!certs()->QueryCertInfo(out, type)) {
      if (!MayFail()) RC_FAIL("QueryCertInfo refused");
      return;
    }
    if (out.empty() || out.front() != sentinel) RC_FAIL("QueryCertInfo did not append");
    out.pop_front();
    if (type == IConfCertInfoData::kNoCertType && !out.empty()) RC_FAIL("QueryCertInfo of no type gave some");
    if (striking_ || type == IConfCertInfoData::kNoCertType) return;
    std::map<int, std::optional<Text>> found;
    for (const MeetingCertInfoItem_s& cert : out) {
      if (type != IConfCertInfoData::kEveryCertType && cert.certType != type)
        RC_FAIL("QueryCertInfo of type " + std::to_string(type) + " gave one of " +
                std::to_string(cert.certType));
      found[cert.certType] = WithRow(found[cert.certType], CertOf(cert));
    }
    for (const int stored : kCertTypes) {
      if (type != IConfCertInfoData::kEveryCertType && stored != type) continue;
      const auto rows = found.contains(stored) ? found[stored] : std::nullopt;
      if (!(MayFail() && !rows) && !certs_.Settle(stored, rows))
        RC_FAIL("QueryCertInfo found " + Shown(rows) + " of type " + std::to_string(stored) + ", promised " +
                Shown(certs_, stored));
    }
  }

  // An invitee known by `user`, or by `email` where that is empty.
  void AddInvitee(int user, int email, const Text& name, int meeting) {
    if (!InviteesReached("AddInvitee", MayRefuse())) return;
    const MeetingInviteeItem_s invitee = InviteeOf(user, email, name, meeting, NewFile());
    const bool listed = ListedInvitee(invitee) != listedInvitees_.end();
    const bool added = invitees()->AddInvitee(invitee);
    const bool refuse = IdentityOf(invitee).IsEmpty() || listed;
    if (added == refuse)
      RC_FAIL("AddInvitee answered " + std::string(added ? "true" : "false") + " for " +
              Quoted(IdentityOf(invitee)));
    if (!added) return;
    listedInvitees_.push_back(invitee);
    unsavedInvitees_.push_back(invitee);
    Mark(name);
  }

  // The listed invitee changes, its waiting copy and its rows with it; or it goes with its picture.
  void ChangeInvitee(bool remove, int user, int email, const Text& name, int meeting) {
    if (!InviteesReached(remove ? "DeleteInvitee" : "UpdateInvitee", MayRefuse())) return;
    const MeetingInviteeItem_s invitee = InviteeOf(user, email, name, meeting, NewFile());
    auto listed = ListedInvitee(invitee);
    // A delete takes the invitee of its key, or where none is listed, the first that shares either key.
    if (remove && listed == listedInvitees_.end()) {
      listed = std::ranges::find_if(listedInvitees_, [&](const MeetingInviteeItem_s& other) {
        return (!invitee.confuserId.IsEmpty() && invitee.confuserId == other.confuserId) ||
               (!invitee.email.IsEmpty() && invitee.email == other.email);
      });
    }
    const bool done = remove ? invitees()->DeleteInvitee(invitee) : invitees()->UpdateInvitee(invitee);
    if (listed == listedInvitees_.end()) {
      if (done)
        RC_FAIL((remove ? "DeleteInvitee" : "UpdateInvitee") + std::string(" took ") +
                Quoted(IdentityOf(invitee)));
      return;
    }
    const Text identity = IdentityOf(*listed);
    if (remove) {
      gone_.insert(listed->localPicPath);
      listedInvitees_.erase(listed);
      std::erase_if(unsavedInvitees_, [&](const auto& waiting) { return IdentityOf(waiting) == identity; });
    } else {
      *listed = invitee;
      for (auto& waiting : unsavedInvitees_) {
        if (IdentityOf(waiting) == identity) waiting = invitee;
      }
      Mark(name);
    }
    const auto change = [remove, invitee](const std::optional<Text>& rows) -> std::optional<Text> {
      return remove ? std::nullopt : Repeated(rows, InviteeRowOf(invitee));
    };
    if (!done) {
      if (!MayRefuse()) RC_FAIL(remove ? "DeleteInvitee refused" : "UpdateInvitee refused");
      MayHave(inviteeRows_, identity, change);
      return;
    }
    inviteeRows_.Stored(identity, change);
  }

  // The rows alone go.
  void RemoveStoredInvitee(int user, int email) {
    if (!InviteesReached("RemoveStoredInvitee", MayRefuse())) return;
    const MeetingInviteeItem_s key = InviteeOf(user, email, "", 0, "");
    const Text identity = IdentityOf(key);
    const bool removed = invitees()->RemoveStoredInvitee(key, nullptr);
    if (identity.IsEmpty()) {
      if (removed) RC_FAIL("RemoveStoredInvitee took an empty key");
      return;
    }
    if (!removed) {
      if (!MayRefuse()) RC_FAIL("RemoveStoredInvitee refused " + Quoted(identity));
      inviteeRows_.MayBeGone(identity);
      return;
    }
    inviteeRows_.Stored(identity, Write::kErase);
  }

  // What waits is stored; false when nothing waits.
  void SaveInvitees() {
    if (!InviteesReached("SaveAddedInvitees", MayRefuse())) return;
    const bool saved = invitees()->SaveAddedInvitees();
    if (unsavedInvitees_.empty()) {
      if (saved) RC_FAIL("SaveAddedInvitees answered true with nothing waiting");
      return;
    }
    for (const auto& invitee : unsavedInvitees_) {
      const auto add = [row = InviteeRowOf(invitee)](const auto& rows) { return WithRow(rows, row); };
      saved ? inviteeRows_.Stored(IdentityOf(invitee), add) : MayHave(inviteeRows_, IdentityOf(invitee), add);
    }
    if (!saved && !MayRefuse()) RC_FAIL("SaveAddedInvitees refused");
    // What was refused waits for the next call, which a fault makes uncertain: the host saves it again.
    if (saved) unsavedInvitees_.clear();
  }

  void ClearInvitees() {
    if (!InviteesReached("ClearAll of the invitees", MayRefuse())) return;
    const bool cleared = invitees()->ClearAll();
    for (const auto& invitee : listedInvitees_) gone_.insert(invitee.localPicPath);
    listedInvitees_.clear();
    unsavedInvitees_.clear();
    if (!cleared && !MayRefuse()) RC_FAIL("ClearAll of the invitees refused");
    for (const Text& identity : inviteeRows_.Keys())
      cleared ? inviteeRows_.Stored(identity, Write::kErase) : inviteeRows_.MayBeGone(identity);
  }

  // The list as the host changed it, found by each key; or loaded, of a meeting or all, the rows.
  void QueryInvitees(int load) {
    if (!InviteesReached("the invitees' list", MayFail())) return;
    if (load > 0) {
      const bool loaded =
          load == 1 ? invitees()->LoadAll() : invitees()->LoadByMeetingId(kInviteeMeetings[load - 2]);
      if (!loaded && !MayFail()) RC_FAIL("the load of the invitees refused");
      listedInvitees_.clear();
      for (int at = 0; at < invitees()->GetInviteeCount(); ++at) {
        const MeetingInviteeItem_s* invitee = invitees()->GetInviteeAt(at);
        if (!invitee) RC_FAIL("GetInviteeAt gave null within the count");
        listedInvitees_.push_back(*invitee);
      }
      if (loaded && !striking_) {
        std::map<Text, std::optional<Text>> found;
        for (const auto& invitee : listedInvitees_) {
          if (load > 1 && invitee.meetingId != kInviteeMeetings[load - 2])
            RC_FAIL("LoadByMeetingId gave an invitee of " + Quoted(invitee.meetingId));
          found[IdentityOf(invitee)] = WithRow(found[IdentityOf(invitee)], InviteeRowOf(invitee));
        }
        const auto ofTheLoad = [&](const std::optional<Text>& rows) -> std::optional<Text> {
          if (!rows || load == 1) return rows;
          std::optional<Text> kept;
          for (const Text& row : RowsOf(*rows)) {
            if (Parts(row)[8] == kInviteeMeetings[load - 2]) kept = WithRow(kept, row);
          }
          return kept;
        };
        std::set<Text> identities = inviteeRows_.Keys();
        for (const auto& [identity, rows] : found) identities.insert(identity);
        for (const Text& identity : identities) {
          const auto rows = found.contains(identity) ? found[identity] : std::nullopt;
          if (!inviteeRows_.SettleBy(identity, true,
                                     [&](const auto& value) { return ofTheLoad(value) == rows; }))
            RC_FAIL("the load of the invitees found " + Shown(rows) + " for " + Quoted(identity) +
                    ", promised " + Shown(inviteeRows_, identity));
        }
      }
    }
    if (invitees()->GetInviteeCount() != int(listedInvitees_.size()))
      RC_FAIL("GetInviteeCount lost an invitee");
    for (int at = 0; at < int(listedInvitees_.size()); ++at) {
      if (*invitees()->GetInviteeAt(at) != listedInvitees_[at])
        RC_FAIL("GetInviteeAt(" + std::to_string(at) + ") gave another invitee");
    }
    const auto first = [&](auto field, const Text& value) -> const MeetingInviteeItem_s* {
      if (value.IsEmpty()) return nullptr;
      const auto found = std::ranges::find(listedInvitees_, value, field);
      return found == listedInvitees_.end() ? nullptr : &*found;
    };
    for (const Text& id : kInviteeUsers) {
      const MeetingInviteeItem_s* found = invitees()->FindByConfUserId(id);
      const MeetingInviteeItem_s* expected = first(&MeetingInviteeItem_s::confuserId, id);
      if (bool(found) != bool(expected) || (found && *found != *expected))
        RC_FAIL("FindByConfUserId of " + Quoted(id) + " found another");
    }
    for (const Text& email : kInviteeEmails) {
      const MeetingInviteeItem_s* found = invitees()->FindByEmail(email);
      const MeetingInviteeItem_s* expected = first(&MeetingInviteeItem_s::email, email);
      if (bool(found) != bool(expected) || (found && *found != *expected))
        RC_FAIL("FindByEmail of " + Quoted(email) + " found another");
    }
  }

  // The questions' file of a meeting; an id whose file would be one of the module's own, or that is empty,
  // is refused, and the meeting before it is closed all the same.
  void OpenQuestions(int meeting) {
    if (!QuestionsReached("OpenMeeting")) return;
    const bool opened = questions()->OpenMeeting(kMeetingIDs[meeting]);
    const bool refuse = meeting >= kQAMeetings;
    if (opened && refuse) RC_FAIL("OpenMeeting took " + Quoted(kMeetingIDs[meeting]));
    openMeeting_.reset();
    if (!opened) {
      if (!refuse && !MayFail()) RC_FAIL("OpenMeeting refused " + Quoted(kMeetingIDs[meeting]));
      return;
    }
    openMeeting_ = meeting;
  }

  // With `removeFile` the file goes with all that it holds.
  void CloseQuestions(bool removeFile) {
    if (!QuestionsReached("Close")) return;
    questions()->Close(removeFile);
    if (removeFile && openMeeting_) {
      for (const Text& key : questions_.Keys()) {
        if (Parts(key)[1] != QAFileOf(kMeetingIDs[*openMeeting_])) continue;
        MayFail() ? questions_.MayBeGone(key) : questions_.Stored(key, Write::kErase);
      }
    }
    openMeeting_.reset();
  }

  // AddMessage takes no id that is stored; UpdateMessage changes only a stored one. An empty id is refused.
  void WriteQuestion(bool update, const QAMessageItem_s& message, int jid) {
    if (!QuestionsReached(update ? "UpdateMessage" : "AddMessage")) return;
    const bool done = update ? questions()->UpdateMessage(kJIDs[jid], message)
                             : questions()->AddMessage(kJIDs[jid], message);
    if (!openMeeting_ || message.id.IsEmpty()) {
      if (done)
        RC_FAIL("a write of a question took " + Quoted(message.id) +
                (openMeeting_ ? "" : " with no meeting"));
      return;
    }
    const Text key = QAKey('m', message.id);
    const auto possible = questions_.Possible(key);
    if (!update && done && !possible.contains(std::nullopt)) RC_FAIL("AddMessage took a stored id");
    const Text row = QuestionRowOf(kJIDs[jid], message);
    if (!done) {
      const bool mustOrMay = !update && (!possible.contains(std::nullopt) || possible.size() > 1);
      if (!MayFail() && !mustOrMay)
        RC_FAIL((update ? "UpdateMessage" : "AddMessage") + std::string(" refused"));
      return;
    }
    questions_.Stored(key, update ? Write::kUpdate : Write::kSet, row);
    Mark(message.body);
  }

  // 0 AddOperation, 1 RemoveOperation, 2 AddAnswer, 3 AddAnswering, 4 RemoveAnswering: an empty id is
  // refused, and an operation of a pair that is stored.
  void WritePair(int op, int question, int other) {
    if (!QuestionsReached("a write of a question's list")) return;
    const Text& questionID = kQuestionIDs[question];
    const Text& otherID = kPairIDs[other];
    bool done = false;
    switch (op) {
      case 0:
        done = questions()->AddOperation(questionID, otherID);
        break;
      case 1:
        done = questions()->RemoveOperation(questionID, otherID);
        break;
      case 2:
        done = questions()->AddAnswer(questionID, otherID);
        break;
      case 3:
        done = questions()->AddAnswering(questionID, otherID);
        break;
      default:
        done = questions()->RemoveAnswering(questionID, otherID);
        break;
    }
    constexpr char kLists[] = {'o', 'o', 'a', 'p', 'p'};
    constexpr const char* kNames[] = {"AddOperation", "RemoveOperation", "AddAnswer", "AddAnswering",
                                      "RemoveAnswering"};
    if (!openMeeting_ || questionID.IsEmpty() || otherID.IsEmpty()) {
      if (done) RC_FAIL(kNames[op] + std::string(" took ") + Quoted(questionID) + ", " + Quoted(otherID));
      return;
    }
    const Text key = QAKey(kLists[op], questionID);
    const auto possible = questions_.Possible(key);
    const auto holds = [&](const std::optional<Text>& rows) {
      return rows && std::ranges::count(RowsOf(*rows), otherID) > 0;
    };
    const auto change = [op, otherID](const std::optional<Text>& rows) -> std::optional<Text> {
      if (op == 1 || op == 4) {
        std::optional<Text> kept;
        if (rows) {
          for (const Text& row : RowsOf(*rows)) {
            if (row != otherID) kept = WithRow(kept, row);
          }
        }
        return kept;
      }
      return WithRow(rows, otherID);
    };
    if (op == 0 && done && std::ranges::all_of(possible, holds)) RC_FAIL("AddOperation took a stored pair");
    if (!done) {
      const bool mustOrMay = op == 0 && std::ranges::any_of(possible, holds);
      if (!MayFail() && !mustOrMay) RC_FAIL(kNames[op] + std::string(" refused"));
      if (MayFail()) MayHave(questions_, key, change);
      return;
    }
    questions_.Stored(key, change);
  }

  // DeleteQuestion with its answers and its lists, or DeleteAnswer of `answer` of `question`, or DeleteAll.
  void DeleteQuestions(int op, int answer, int question) {
    if (!QuestionsReached("a delete of questions")) return;
    const Text& answerID = kQuestionIDs[answer];
    const Text& questionID = kQuestionIDs[question];
    const bool done = op == 0   ? questions()->DeleteQuestion(questionID)
                      : op == 1 ? questions()->DeleteAnswer(answerID, questionID)
                                : questions()->DeleteAll();
    const char* name = op == 0 ? "DeleteQuestion" : op == 1 ? "DeleteAnswer" : "DeleteAll";
    if (op == 2 && !openMeeting_) {
      if (!done) RC_FAIL("DeleteAll refused with no meeting open");
      return;
    }
    const bool refuse = !openMeeting_ || (op == 0 && questionID.IsEmpty()) ||
                        (op == 1 && (answerID.IsEmpty() || questionID.IsEmpty()));
    if (refuse) {
      if (done) RC_FAIL(name + std::string(" took an empty id or no meeting"));
      return;
    }
    const Text meetingId = QAFileOf(kMeetingIDs[*openMeeting_]);
    for (const Text& key : questions_.Keys()) {
      const std::vector<Text> parts = Parts(key);
      if (parts[1] != meetingId) continue;
      const Text& id = parts[2];
      Promises<Text>::Change change;
      if (op == 2) {
        change = [](const auto&) { return std::nullopt; };
      } else if (op == 0 && parts[0] == "m") {
        change = [questionID, id](const std::optional<Text>& row) -> std::optional<Text> {
          return id == questionID || (row && Parts(*row)[1] == questionID) ? std::nullopt : row;
        };
      } else if (op == 0 && id == questionID) {
        change = [](const auto&) { return std::nullopt; };
      } else if (op == 1 && parts[0] == "m" && id == answerID) {
        change = [](const auto&) { return std::nullopt; };
      } else if (op == 1 && parts[0] == "a" && id == questionID) {
        change = [answerID](const std::optional<Text>& rows) -> std::optional<Text> {
          std::optional<Text> kept;
          if (rows) {
            for (const Text& row : RowsOf(*rows)) {
              if (row != answerID) kept = WithRow(kept, row);
            }
          }
          return kept;
        };
      } else {
        continue;
      }
      done ? questions_.Stored(key, change) : MayHave(questions_, key, change);
    }
    if (!done && !MayFail()) RC_FAIL(name + std::string(" refused"));
  }

  // The messages of a JID, appended oldest first, each question with its three lists: each promised one and
  // no other.
  void LoadQuestions(int jid) {
    if (!QuestionsReached("LoadMessages")) return;
    const QAMessageItem_s sentinel{.id = "before"};
    std::vector<QAMessageItem_s> out{sentinel};
    const bool loaded = questions()->LoadMessages(kJIDs[jid], &out);
    if (!openMeeting_) {
      if (loaded) RC_FAIL("LoadMessages answered with no meeting open");
      return;
    }
    if (!loaded) {
      if (!MayFail()) RC_FAIL("LoadMessages refused");
      return;
    }
    if (out.empty() || out.front() != sentinel) RC_FAIL("LoadMessages did not append");
    if (striking_) return;
    const Text meetingId = QAFileOf(kMeetingIDs[*openMeeting_]);
    std::map<Text, std::optional<Text>> found;
    for (size_t at = 1; at < out.size(); ++at) {
      const QAMessageItem_s& message = out[at];
      if (at > 1 && message.timeStamp.ToTimeT() < out[at - 1].timeStamp.ToTimeT())
        RC_FAIL("LoadMessages gave " + Quoted(message.id) + " after a newer one");
      if (!found.emplace(QAKey('m', message.id), QuestionRowOf(kJIDs[jid], message)).second)
        RC_FAIL("LoadMessages gave " + Quoted(message.id) + " twice");
      const std::pair<char, const std::vector<Text>*> lists[] = {
          {'a', &message.answerIDs}, {'p', &message.answeringPanelists}, {'o', &message.operationJIDs}};
      for (const auto& [list, ids] : lists) {
        if (message.type != QAMessageItem_s::kQuestion && !ids->empty())
          RC_FAIL("LoadMessages gave lists to " + Quoted(message.id) + ", which is no question");
        if (message.type != QAMessageItem_s::kQuestion) continue;
        std::optional<Text> rows;
        for (const Text& id : *ids) rows = WithRow(rows, id);
        if (!questions_.Settle(QAKey(list, message.id), rows))
          RC_FAIL("LoadMessages gave " + Quoted(message.id) + " the list " + Shown(rows) + ", promised " +
                  Shown(questions_, QAKey(list, message.id)));
      }
    }
    for (const Text& key : questions_.Keys()) {
      const std::vector<Text> parts = Parts(key);
      if (parts[0] != "m" || parts[1] != meetingId) continue;
      const auto item = found.find(key);
      const bool settled = item != found.end()
                               ? questions_.Settle(key, item->second)
                               : questions_.SettleBy(key, false, [&](const std::optional<Text>& row) {
                                   return row && Parts(*row)[0] == kJIDs[jid];
                                 });
      if (!settled)
        RC_FAIL("LoadMessages of " + Quoted(kJIDs[jid]) + " found " +
                Shown(item == found.end() ? std::nullopt : item->second) + " for " + Quoted(parts[2]) +
                ", promised " + Shown(questions_, key));
      if (item != found.end()) found.erase(item);
    }
    if (!found.empty()) RC_FAIL("LoadMessages gave " + Quoted(found.begin()->first));
  }

  // Writes of the meeting database between BeginTransaction and CommitTransaction, or a start of the module
  // before the commit, which rolls them back. They do not nest, and no commit comes without a begin.
  void BeginTransaction() {
    if (meetings()->CommitTransaction()) RC_FAIL("CommitTransaction answered true with none open");
    inTransaction_ = meetings()->BeginTransaction();
    if (!inTransaction_) {
      if (!MayFail()) RC_FAIL("BeginTransaction refused");
      return;
    }
    if (meetings()->BeginTransaction()) RC_FAIL("BeginTransaction nested");
    beforeTransaction_ = {chat_, captions_, newChat_, inviteeRows_};
  }

  void EndTransaction(bool commit) {
    if (!inTransaction_) return;
    inTransaction_ = false;
    auto& [chat, captions, newChat, inviteeRows] = beforeTransaction_;
    if (commit && meetings()->CommitTransaction()) return;
    if (commit && !MayFail()) RC_FAIL("CommitTransaction refused");
    // Not committed: what the writes changed is rolled back at the start, or a failed commit may have kept
    // it.
    if (!commit && !MayFail()) {
      chat_ = chat;
      captions_ = captions;
      newChat_ = newChat;
      inviteeRows_ = inviteeRows;
    } else {
      Either(chat_, chat);
      Either(captions_, captions);
      Either(newChat_, newChat);
      Either(inviteeRows_, inviteeRows);
    }
    RestartModule();
  }

  // Goes at the next start.
  void DeleteAtNextStart() {
    const Text file = NewFile();
    if (!Client()->GetMeetingFileToBeDeletedData()->AddFileToBeDeleted(file)) {
      if (!MayFail()) RC_FAIL("AddFileToBeDeleted refused");
      return;
    }
    recorded_.insert(file);
  }

  // `listAvatars`: the host loads the avatars after the start, as most do.
  void RestartModule(bool listAvatars = true) {
    if (!RestartModuleAsHost() && !MayFail()) RC_FAIL("the module did not start with no fault");
    listed_ = false;
    // Transient backgrounds live in memory only, and their files stay.
    Restarted();
    if (!SignInAsHost(kUser) && !MayFail()) RC_FAIL("the sign-in failed with no fault");
    QoroTask::GetQXTManager()->JoinIORunner();
    ulk::run_pending_messages();
    // Each is tried once, and a fault may keep it.
    if (!MayFail()) gone_.insert(recorded_.begin(), recorded_.end());
    recorded_.clear();
    OpenAgain();
    CheckContents(listAvatars);
  }

  // Another process reads a meeting store's database, or holds its write lock, for a moment: a second client,
  // or the shell. The meeting database holds the chat, the application database the assets (`appDB`). The
  // module starts again beside it, as no process forks while the module's threads run, and the host runs
  // `write`, then reads what it may have changed. The other process lets go at the module's pause number
  // `letGoAt` between the tries of the file (0: at none). Only a lock that outlasts the wait of a statement
  // may refuse a change (the file keeps a rollback journal, so a reader's lock may too), and a refused change
  // answers false and leaves the store as it was. Once the other process lets go, the module starts again and
  // the stores hold what was promised.
  void BesideAnotherProcess(bool appDB, bool writeLock, int letGoAt, const std::function<void()>& write) {
    Stop();
    {
      OtherProcess other(KeyedFile(appDB ? "qorous.enc.db" : "qoromeeting.enc.db"),
                         writeLock ? "begin immediate;" : "begin; select count(*) from sqlite_master;");
      if (!other.Holds()) RC_FAIL("the other process could not hold the database");
      {
        const BusyPauses pauses(clock, other, letGoAt);
        besideAnotherProcess_ = letGoAt == 0 || letGoAt >= kHostsBusyPauses;
        if (!RestartModuleAsHost() && !MayRefuse())
          RC_FAIL("the module did not start beside another process");
        Restarted();
        if (!SignInAsHost(kUser) && !MayRefuse()) RC_FAIL("the sign-in failed beside another process");
        write();
        besideAnotherProcess_ = false;
        if (appDB) {
          QueryElements();
          for (int kind = 0; kind < int(std::size(kImageKinds)); ++kind) QueryImages(kind);
          LoadIcons();
          QueryKbAuth();
          QueryAgreedNames();
          QueryDLP();
          QueryUnmuteHosts(true, 0);
          QueryTokens(true);
          QueryCerts(IConfCertInfoData::kEveryCertType);
        } else {
          QueryChat();
          QueryCaptions("");
          QueryNewChat("");
        }
        Stop();
      }
      other.LetGo();
    }
    RestartModule();
  }

  // The module stopped, then a child process that starts it, adds a chat item and is killed or loses its
  // power at its file operation `at`.
  void KilledWhileWriting(Fault end, int64_t at, const Text& guid, const Text& text) {
    Stop();
    const bool ended = RunAndEnd(end, at, [&] {
      Start();
      if (IConfChatData* chat = Client()->GetMeetingData()->GetConfChatData())
        Bounded(chat)->AddChatItems({{.confID = "conf", .guid = guid, .content = text}});
      Stop();
    });
    RC_ASSERT(ended);
    Restarted();
    RC_ASSERT(StartModuleAsHost());
    SignInAsHost(kUser);
    QoroTask::GetQXTManager()->JoinIORunner();
    ulk::run_pending_messages();
    recorded_.clear();
    chat_.Queued(guid, Write::kSetIfAbsent, AsStored(text));
    chat_.InDoubt();
    Mark(text);
    struck_ = true;
    OpenAgain();
    CheckContents();
  }

  // Within two starts after a fault.
  void OpenAgain() {
    if (IsOpen()) {
      if (!striking_) struck_ = false;
      return;
    }
    if (striking_) return;
    if (!struck_) RC_FAIL("the meeting stores did not open with no fault");
    Restarted();
    RC_ASSERT(RestartModuleAsHost());
    RC_ASSERT(SignInAsHost(kUser));
    if (!IsOpen()) RC_FAIL("the meeting stores did not open at the second start after a fault");
    struck_ = false;
  }

  // Every promise holds, each file is there or gone as promised, and no marker is in the clear.
  void CheckContents(bool listAvatars = true) {
    QueryChat();
    QueryCaptions("");
    QueryNewChat("");
    if (meetings()->GetConfInviteeListData()) QueryInvitees(1);
    for (int user = 0; user < int(kAssetIDs.size()); ++user) QueryUnmuteHosts(true, user);
    QueryTokens(true);
    QueryCerts(IConfCertInfoData::kEveryCertType);
    CheckCertsKept();
    if (meetings()->GetPerMeetingData()) {
      for (int meeting = 0; meeting < kQAMeetings; ++meeting) {
        OpenQuestions(meeting);
        for (int jid = 0; jid < int(kJIDs.size()); ++jid) LoadQuestions(jid);
      }
      CloseQuestions(false);
    }
    QueryKbAuth();
    QueryAgreedNames();
    QueryDLP();
    if (listAvatars) QueryAvatars();
    QueryRecords();
    QueryBackgrounds();
    QueryPSWallpapers();
    QueryVideoBackgrounds();
    QueryElements();
    for (int kind = 0; kind < int(std::size(kImageKinds)); ++kind) QueryImages(kind);
    LoadIcons();
    if (MayFail()) return;
    for (const auto& key : avatars_.Keys()) {
      const auto thumbnail = avatars_.Known(key);
      if (thumbnail && *thumbnail && !FileExists(**thumbnail))
        RC_FAIL("the thumbnail of a listed avatar went: " + (*thumbnail)->str());
    }
    for (const Text& file : gone_) {
      if (FileExists(file)) RC_FAIL("a file that was to go stays: " + file.str());
    }
    for (const Text& file : kept_) {
      if (!FileExists(file)) RC_FAIL("a file that was to stay went: " + file.str());
      if (ReadFile(file) != bytes_.at(file)) RC_FAIL("a file that was to stay changed: " + file.str());
    }
    for (const int index : elements_.Keys()) {
      const auto files = elements_.Known(index);
      if (!files || !*files) continue;
      for (const Text& file : {Split(**files).first, Split(**files).second}) {
        if (!FileExists(file) || ReadFile(file) != bytes_.at(file))
          RC_FAIL("a file of a stored element is not whole: " + file.str());
      }
    }
    const std::vector<std::string> inTheClear = FilesHoldingMarkers(DataDir(), markers_);
    if (!inTheClear.empty()) RC_FAIL("in the clear: " + ::testing::PrintToString(inTheClear));
  }

 private:
  static constexpr char kUser[] = "ada";

  // The stores, each call of them watched.
  BoundedCall<IQoroMeetingData> meetings(
      const std::source_location& where = std::source_location::current()) {
    return Bounded(&MeetingTest::meetings(), where);
  }
  BoundedCall<IQXMeetingHistoryData> history(
      const std::source_location& where = std::source_location::current()) {
    return Bounded(client().GetMeetingHistoryData(), where);
  }
  BoundedCall<IQXMeetingCustom3DAvatarData> avatars(
      const std::source_location& where = std::source_location::current()) {
    return Bounded(client().GetMeetingCustom3DAvatarData(), where);
  }
  // LoadAvatars ran since the start.
  bool listed_ = true;
  // Another process holds the meeting database.
  bool besideAnotherProcess_ = false;
  // A fault, or another process's lock, may refuse a write.
  bool MayRefuse() const { return MayFail() || besideAnotherProcess_; }
  // Whether a getter of the meeting database gave its object, which it does not while the database cannot be
  // opened: only where the call `may` fail. Then the host makes no call, and nothing changes.
  bool Reached(const void* object, const char* call, bool may) const {
    if (object) return true;
    if (!may) RC_FAIL(std::string(call) + ": the meeting database did not open");
    return false;
  }
  bool InviteesReached(const char* call, bool may) {
    return Reached(meetings()->GetConfInviteeListData(), call, may);
  }
  bool QuestionsReached(const char* call) {
    return Reached(meetings()->GetPerMeetingData(), call, MayFail());
  }

  BoundedCall<IQXMeetingVideoBackgroundData> videos(
      const std::source_location& where = std::source_location::current()) {
    return Bounded(client().GetMeetingVideoBackgroundData(), where);
  }
  BoundedCall<IQXPSWallpaperData> wallpapers(
      const std::source_location& where = std::source_location::current()) {
    return Bounded(client().GetPSData()->GetPSWallpaperData(), where);
  }
  BoundedCall<IQXMeetingSceneBackgroundData> scenes(
      const std::source_location& where = std::source_location::current()) {
    return Bounded(client().GetMeetingSceneBackgroundData(), where);
  }

  // A path of each kind, outside the data folder, made at first use.
  Text PathOf(PathKind kind) {
    if (paths_.empty()) {
      namespace fs = std::filesystem;
      const Text file = MakeFile("scene");
      paths_ = {{PathKind::kFile, file},
                {PathKind::kLinkToFile, folder.Path("scene-link")},
                {PathKind::kEmptyFile, MakeFile("scene-empty", "")},
                {PathKind::kMissing, folder.Path("scene-missing")},
                {PathKind::kFolder, folder.Path("scene-folder")},
                {PathKind::kLoopOfLinks, folder.Path("scene-loop")},
                {PathKind::kNameTooLong, folder.Path(std::string(300, 'n'))}};
      fs::create_symlink(file.str(), paths_[PathKind::kLinkToFile].str());
      fs::create_directory(paths_[PathKind::kFolder].str());
      fs::create_symlink(paths_[PathKind::kLoopOfLinks].str(), paths_[PathKind::kLoopOfLinks].str());
    }
    return paths_.at(kind);
  }

  // The meeting database opens on first use; the avatars and the backgrounds are the user's.
  bool IsOpen() {
    avatars()->SetUserId("ada", true);
    scenes()->SetUserId("ada", true);
    wallpapers()->SetUserId("ada");
    videos()->SetUserId("ada", true, false);
    std::vector<ConfChatItem_s> items;
    IConfChatData* chat = meetings()->GetConfChatData();
    return chat && Bounded(chat)->QueryChatItems("", &items);
  }
  Text NewFile() {
    const Text path = MakeFile("file" + std::to_string(files_++));
    bytes_[path] = "bytes";
    return path;
  }
  // A file of bytes of its own, which a check finds whole.
  Text NewAsset(std::optional<std::string> bytes = std::nullopt) {
    const std::string name = "asset" + std::to_string(files_++);
    const Text path = MakeFile(name, bytes.value_or(name + " bytes"));
    bytes_[path] = bytes.value_or(name + " bytes");
    return path;
  }
  // What the module holds in memory only goes with a start.
  void Restarted() {
    transients_.clear();
    listedImages_.clear();
    unsavedImages_.clear();
    loadedImages_.clear();
    listedIcons_.clear();
    unmuteListed_.clear();
    listedTokens_.clear();
    listedInvitees_.clear();
    unsavedInvitees_.clear();
    openMeeting_.reset();
    inTransaction_ = false;
    // Each start moves the certificates to the certificate store, which drops one without a DNS name.
    for (const int type : certs_.Keys())
      MayRefuse() ? certs_.MayBeGone(type) : certs_.Stored(type, Write::kErase);
    const auto dropped = [](const Text& cert) { return Parts(cert)[2].IsEmpty(); };
    if (MayRefuse()) {
      for (const Text& cert : keptCerts_) {
        if (dropped(cert)) mayCerts_.insert(cert);
      }
    } else {
      std::erase_if(mayCerts_, dropped);
    }
    std::erase_if(keptCerts_, dropped);
  }

  BoundedCall<IQXMeetingCustom3DAvatarElementData> elements(
      const std::source_location& where = std::source_location::current()) {
    return Bounded(client().GetMeetingCustom3DAvatarElementData(), where);
  }
  BoundedCall<IQXMeetingWebImageCacheData> images(
      const std::source_location& where = std::source_location::current()) {
    return Bounded(client().GetMeetingWebImageCacheData(), where);
  }
  BoundedCall<IConfAppData> apps(const std::source_location& where = std::source_location::current()) {
    return Bounded(records().GetConfAppData(), where);
  }
  BoundedCall<IConfKbAuthData> kbAuth(const std::source_location& where = std::source_location::current()) {
    return Bounded(records().GetKbAuthData(), where);
  }
  BoundedCall<IConfDLPData> dlpData(const std::source_location& where = std::source_location::current()) {
    return Bounded(records().GetDLPData(), where);
  }
  BoundedCall<IConfIndicatorIconData> icons(
      const std::source_location& where = std::source_location::current()) {
    return Bounded(records().GetIndicatorIconData(), where);
  }

  BoundedCall<IConfAllowedUnmutePrivacyHostInfoData> unmute(
      const std::source_location& where = std::source_location::current()) {
    return Bounded(records().GetAllowedUnmutePrivacyHostInfoData(), where);
  }
  BoundedCall<IConfWebTokenInfoData> webTokens(
      const std::source_location& where = std::source_location::current()) {
    return Bounded(records().GetWebTokenInfoData(), where);
  }
  BoundedCall<IConfCertInfoData> certs(const std::source_location& where = std::source_location::current()) {
    return Bounded(records().GetCertInfoData(), where);
  }
  // Null while the meeting database does not open.
  BoundedCall<IConfInviteeListData> invitees(
      const std::source_location& where = std::source_location::current()) {
    return Bounded(meetings()->GetConfInviteeListData(), where);
  }
  BoundedCall<IQoroPerMeetingData> questions(
      const std::source_location& where = std::source_location::current()) {
    return Bounded(meetings()->GetPerMeetingData(), where);
  }
  // A key of the questions' promises: the list ('m' for the messages), the open meeting's file and the id.
  Text QAKey(char list, const Text& id) const {
    return FieldsOf(
        {Text(std::string(1, list).c_str()), QAFileOf(kMeetingIDs[openMeeting_.value_or(0)]), id});
  }

  Promises<Text> chat_;
  // By id: the meeting, thread, time, type and data.
  Promises<Text> newChat_;
  // By user and host: the stored entries; and the listed ones.
  Promises<AvatarKey> unmuteRows_;
  std::vector<AllowedUnmuteHostItem_s> unmuteListed_;
  // By user: the stored token; and the listed ones.
  Promises<Text> tokens_;
  std::map<Text, Text> listedTokens_;
  // By type: the stored certificates. Each that an add stored, or may have, in the meeting table or the
  // certificate store.
  Promises<int> certs_;
  std::multiset<Text> keptCerts_;
  std::multiset<Text> mayCerts_;
  // By identity: the stored rows; the listed invitees and those that wait for their save.
  Promises<Text> inviteeRows_;
  std::vector<MeetingInviteeItem_s> listedInvitees_;
  std::vector<MeetingInviteeItem_s> unsavedInvitees_;
  std::vector<MeetingInviteeItem_s>::iterator ListedInvitee(const MeetingInviteeItem_s& invitee) {
    const Text identity = IdentityOf(invitee);
    if (identity.IsEmpty()) return listedInvitees_.end();
    return std::ranges::find(listedInvitees_, identity, IdentityOf);
  }
  // By list, meeting and id: the messages, and each question's lists; and the open meeting.
  Promises<Text> questions_;
  std::optional<int> openMeeting_;
  // A transaction of the host's is open, and what the meeting database held at its begin.
  bool inTransaction_ = false;
  std::tuple<Promises<Text>, Promises<Text>, Promises<Text>, Promises<Text>> beforeTransaction_;
  // By guid: the line.
  Promises<Text> captions_;
  // By key: the value. By user and host: the name. By user: the settings.
  Promises<Text> kbAuth_;
  Promises<AvatarKey> agreed_;
  Promises<Text> dlp_;
  Promises<AvatarKey> avatars_;
  // By id.
  Promises<Text> records_;
  std::vector<int64_t> recordIDs_;
  // By path: the type.
  Promises<Text> backgrounds_;
  std::map<PathKind, Text> paths_;
  // By id: the path. The ids in the order of their adding, and the paths whose files are empty.
  Promises<Text> psWallpapers_;
  std::vector<Text> psIDs_;
  std::set<Text> emptyFiles_;
  // By path: the type. The paths in the order of their adding, and those of the transient ones.
  Promises<Text> videos_;
  std::vector<Text> videoPaths_;
  std::set<Text> transients_;
  // The avatars in the order of their adding, for the commands to name.
  std::vector<AvatarKey> slots_;
  // Files that the answers said go, and those that wait for the next start.
  std::set<Text> gone_;
  std::set<Text> recorded_;
  // Files that the headers say stay, and the bytes of each file that a check finds whole.
  std::set<Text> kept_;
  std::map<Text, std::string> bytes_;
  // By index: the thumbnail and the data file.
  Promises<int> elements_;
  // By cache and url: the path, and what each cache lists.
  Promises<AvatarKey> images_;
  std::map<AvatarKey, Text> listedImages_;
  std::set<AvatarKey> unsavedImages_;
  std::set<int> loadedImages_;
  // By id: "old " or "new ", then the path.
  Promises<Text> apps_;
  // By url: the path of the row, and the listed icons.
  Promises<Text> icons_;
  std::map<Text, Text> listedIcons_;
  std::vector<int> faceIndexes_;
  // The markers of the texts that the answers stored, which no file may hold in the clear. Each store's
  // promises are its own thread's, but two threads in two stores note markers at once.
  std::set<Text> markers_;
  std::mutex markersMutex_;
  void Mark(const Text& text) {
    const std::lock_guard lock(markersMutex_);
    markers_.insert(MarkerOf(text));
  }
  int files_ = 0;
};

struct MeetingModel {
  int serial = 0;
  bool faultDrawn = false;
};

using MeetingCommand = rc::state::Command<MeetingModel, MeetingHost>;

struct AddChat : MeetingCommand {
  std::vector<Text> guids;
  Text content;
  explicit AddChat(const MeetingModel& model)
      : guids(*rc::gen::container<std::vector<Text>>(*rc::gen::inRange(1, 3), rc::gen::elementOf(kGuids))),
        content(*GenText(model.serial)) {}
  AddChat(std::vector<Text> g, Text c) : guids(std::move(g)), content(std::move(c)) {}
  void apply(MeetingModel& model) const override { ++model.serial; }
  void run(const MeetingModel&, MeetingHost& host) const override { host.AddChat(guids, content); }
  void show(std::ostream& out) const override {
    out << "AddChat(";
    for (const Text& guid : guids) out << Quoted(guid) << " ";
    out << Quoted(content) << ")";
  }
};

struct UpdateChat : MeetingCommand {
  Text guid, content;
  explicit UpdateChat(const MeetingModel& model)
      : guid(*rc::gen::elementOf(kGuids)), content(*GenText(model.serial)) {}
  UpdateChat(Text g, Text c) : guid(std::move(g)), content(std::move(c)) {}
  void apply(MeetingModel& model) const override { ++model.serial; }
  void run(const MeetingModel&, MeetingHost& host) const override { host.UpdateChat(guid, content); }
  void show(std::ostream& out) const override {
    out << "UpdateChat(" << Quoted(guid) << ", " << Quoted(content) << ")";
  }
};

struct DeleteChat : MeetingCommand {
  Text guid = *rc::gen::elementOf(kGuids);
  explicit DeleteChat(const MeetingModel&) {}
  explicit DeleteChat(Text g) : guid(std::move(g)) {}
  void run(const MeetingModel&, MeetingHost& host) const override { host.DeleteChat(guid); }
  void show(std::ostream& out) const override { out << "DeleteChat(" << Quoted(guid) << ")"; }
};

using QueryChat = CallCommand<MeetingModel, &MeetingHost::QueryChat, "QueryChat">;

using ClearAll = CallCommand<MeetingModel, &MeetingHost::ClearAll, "ClearAll">;

// Guids and meetings drawn for each line; `batch` false adds the first line alone.
struct AddCaptions : MeetingCommand {
  std::vector<Text> guids;
  std::vector<Text> confIDs;
  Text content;
  int64_t time = *rc::gen::elementOf(std::vector<int64_t>(std::begin(kTimes), std::end(kTimes)));
  bool batch = *rc::gen::arbitrary<bool>();
  explicit AddCaptions(const MeetingModel& model)
      : guids(*rc::gen::container<std::vector<Text>>(*rc::gen::inRange(1, 4), rc::gen::elementOf(kGuids))),
        content(*GenText(model.serial)) {
    // Mostly of a meeting, sometimes of none.
    for (size_t at = 0; at < guids.size(); ++at)
      confIDs.push_back(*rc::gen::weightedElement<Text>({{6, "c0"}, {3, "c1"}, {1, ""}}));
  }
  AddCaptions(std::vector<Text> g, std::vector<Text> c, Text t, int64_t when, bool b)
      : guids(std::move(g)), confIDs(std::move(c)), content(std::move(t)), time(when), batch(b) {}
  void apply(MeetingModel& model) const override { ++model.serial; }
  void run(const MeetingModel&, MeetingHost& host) const override {
    host.AddCaptions(guids, confIDs, content, time, batch);
  }
  void show(std::ostream& out) const override {
    out << (batch ? "AddCCItems(" : "AddCCItem(");
    for (size_t at = 0; at < (batch ? guids.size() : 1); ++at)
      out << Quoted(guids[at]) << " of " << Quoted(confIDs[at]) << ", ";
    out << Quoted(content) << " at " << time << ")";
  }
};

struct DeleteCaptionsOfConf : MeetingCommand {
  Text confID = *rc::gen::elementOf(kConfIDs);
  explicit DeleteCaptionsOfConf(const MeetingModel&) {}
  explicit DeleteCaptionsOfConf(Text c) : confID(std::move(c)) {}
  void run(const MeetingModel&, MeetingHost& host) const override { host.DeleteCaptionsOfConf(confID); }
  void show(std::ostream& out) const override { out << "DeleteCCItemsOfConf(" << Quoted(confID) << ")"; }
};

using DeleteAllCaptions = CallCommand<MeetingModel, &MeetingHost::DeleteAllCaptions, "DeleteAllCCItems">;

struct QueryCaptions : MeetingCommand {
  Text confID = *rc::gen::elementOf(kConfIDs);
  explicit QueryCaptions(const MeetingModel&) {}
  explicit QueryCaptions(Text c) : confID(std::move(c)) {}
  void run(const MeetingModel&, MeetingHost& host) const override { host.QueryCaptions(confID); }
  void show(std::ostream& out) const override { out << "QueryCCItems(" << Quoted(confID) << ")"; }
};

// Add, update, delete or clear.
struct WriteKbAuth : MeetingCommand {
  int op = *rc::gen::inRange(0, 4);
  int slot = *rc::gen::inRange(0, int(kAssetIDs.size()));
  Text value;
  explicit WriteKbAuth(const MeetingModel& model) : value(*GenText(model.serial)) {}
  WriteKbAuth(int o, int s, Text v) : op(o), slot(s), value(std::move(v)) {}
  void apply(MeetingModel& model) const override { ++model.serial; }
  void run(const MeetingModel&, MeetingHost& host) const override { host.WriteKbAuth(op, slot, value); }
  void show(std::ostream& out) const override {
    out << KbAuthOpName(op) << "(" << Quoted(kAssetIDs[slot]) << ", " << Quoted(value) << ")";
  }
};

using QueryKbAuth = CallCommand<MeetingModel, &MeetingHost::QueryKbAuth, "QueryKbAuth">;

// Add, update or delete.
struct WriteAgreedName : MeetingCommand {
  int op = *rc::gen::inRange(0, 3);
  int user = *rc::gen::inRange(0, int(kAssetIDs.size()));
  int host = *rc::gen::inRange(0, int(kAssetIDs.size()));
  Text name;
  explicit WriteAgreedName(const MeetingModel& model) : name(*GenText(model.serial)) {}
  WriteAgreedName(int o, int u, int h, Text n) : op(o), user(u), host(h), name(std::move(n)) {}
  void apply(MeetingModel& model) const override { ++model.serial; }
  void run(const MeetingModel&, MeetingHost& on) const override { on.WriteAgreedName(op, user, host, name); }
  void show(std::ostream& out) const override {
    constexpr const char* kNames[] = {"AddAgreedInfo", "UpdateAgreedInfo", "DeleteAgreedInfo"};
    out << kNames[op] << "(" << Quoted(kAssetIDs[user]) << ", " << Quoted(kAssetIDs[host]) << ", "
        << Quoted(name) << ")";
  }
};

using QueryAgreedNames = CallCommand<MeetingModel, &MeetingHost::QueryAgreedNames, "QueryAgreedNames">;

// Of an email that users may share, enabled or not, or with a number that reads back as not.
struct WriteDLP : MeetingCommand {
  bool update = *rc::gen::arbitrary<bool>();
  int slot = *rc::gen::inRange(0, int(kAssetIDs.size()));
  int email = *rc::gen::inRange(0, int(kAssetIDs.size()));
  int enabled = *rc::gen::element(0, 1, 2, -1);
  Text data;
  explicit WriteDLP(const MeetingModel& model) : data(*GenText(model.serial)) {}
  WriteDLP(bool u, int s, int e, int on, Text d)
      : update(u), slot(s), email(e), enabled(on), data(std::move(d)) {}
  void apply(MeetingModel& model) const override { ++model.serial; }
  void run(const MeetingModel&, MeetingHost& host) const override {
    host.WriteDLP(update, slot, email, enabled, data);
  }
  void show(std::ostream& out) const override {
    out << (update ? "UpdateDLPInfo(" : "AddDLPInfo(") << Quoted(kAssetIDs[slot]) << ", "
        << Quoted(kAssetIDs[email]) << ", enabled " << enabled << ", " << Quoted(data) << ")";
  }
};

using QueryDLP = CallCommand<MeetingModel, &MeetingHost::QueryDLP, "QueryDLP">;

using AddAvatar = CallCommand<MeetingModel, &MeetingHost::AddAvatar, "AddAvatar">;

struct ReplaceThumbnail : MeetingCommand {
  int slot = *rc::gen::inRange(0, kAvatarSlots);
  bool update = *rc::gen::arbitrary<bool>();
  explicit ReplaceThumbnail(const MeetingModel&) {}
  explicit ReplaceThumbnail(int s, bool u = false) : slot(s), update(u) {}
  void run(const MeetingModel&, MeetingHost& host) const override { host.ReplaceThumbnail(slot, update); }
  void show(std::ostream& out) const override {
    out << "ReplaceThumbnail(" << slot << (update ? ", through UpdateAvatar" : "") << ")";
  }
};

// The avatars or the elements; `keep` past the slots keeps none.
struct RemoveNotInList : MeetingCommand {
  bool elements = *rc::gen::arbitrary<bool>();
  int keep = *rc::gen::inRange(0, kAvatarSlots + 2);
  explicit RemoveNotInList(const MeetingModel&) {}
  RemoveNotInList(bool e, int k) : elements(e), keep(k) {}
  void run(const MeetingModel&, MeetingHost& host) const override {
    elements ? host.RemoveElementsNotInList(keep) : host.RemoveAvatarsNotInList(keep);
  }
  void show(std::ostream& out) const override {
    out << (elements ? "RemoveElementDataNotInList(keep " : "RemoveAvatarNotInList(keep ") << keep << ")";
  }
};

struct RemoveAvatar : MeetingCommand {
  int slot = *rc::gen::inRange(0, kAvatarSlots);
  explicit RemoveAvatar(const MeetingModel&) {}
  explicit RemoveAvatar(int s) : slot(s) {}
  void run(const MeetingModel&, MeetingHost& host) const override { host.RemoveAvatar(slot); }
  void show(std::ostream& out) const override { out << "RemoveAvatar(" << slot << ")"; }
};

using QueryAvatars = CallCommand<MeetingModel, &MeetingHost::QueryAvatars, "QueryAvatars">;

struct SaveRecord : MeetingCommand {
  Text topic;
  explicit SaveRecord(const MeetingModel& model) : topic(*GenText(model.serial)) {}
  explicit SaveRecord(Text t) : topic(std::move(t)) {}
  void apply(MeetingModel& model) const override { ++model.serial; }
  void run(const MeetingModel&, MeetingHost& host) const override { host.SaveRecord(topic); }
  void show(std::ostream& out) const override { out << "SaveRecord(" << Quoted(topic) << ")"; }
};

struct DeleteRecord : MeetingCommand {
  int slot = *rc::gen::inRange(0, kAvatarSlots);
  explicit DeleteRecord(const MeetingModel&) {}
  explicit DeleteRecord(int s) : slot(s) {}
  void run(const MeetingModel&, MeetingHost& host) const override { host.DeleteRecord(slot); }
  void show(std::ostream& out) const override { out << "DeleteRecord(" << slot << ")"; }
};

using QueryRecords = CallCommand<MeetingModel, &MeetingHost::QueryRecords, "QueryRecords">;

struct AddBackground : MeetingCommand {
  PathKind kind =
      *rc::gen::element(PathKind::kFile, PathKind::kLinkToFile, PathKind::kEmptyFile, PathKind::kMissing,
                        PathKind::kFolder, PathKind::kLoopOfLinks, PathKind::kNameTooLong);
  int type = *rc::gen::inRange(0, kBackgroundTypes);
  explicit AddBackground(const MeetingModel&) {}
  AddBackground(PathKind k, int t) : kind(k), type(t) {}
  void run(const MeetingModel&, MeetingHost& host) const override { host.AddBackground(kind, type); }
  void show(std::ostream& out) const override {
    out << "AddBackground(" << kPathKindNames[static_cast<int>(kind)] << ", type " << type << ")";
  }
};

using RemoveMissingBackgrounds =
    CallCommand<MeetingModel, &MeetingHost::RemoveMissingBackgrounds, "RemoveMissingBackgrounds">;

struct AddPSWallpaper : MeetingCommand {
  bool emptyFile = *rc::gen::arbitrary<bool>();
  explicit AddPSWallpaper(const MeetingModel&) {}
  explicit AddPSWallpaper(bool empty) : emptyFile(empty) {}
  void run(const MeetingModel&, MeetingHost& host) const override { host.AddPSWallpaper(emptyFile); }
  void show(std::ostream& out) const override {
    out << "AddPSWallpaper(" << (emptyFile ? "an empty file" : "a file") << ")";
  }
};

struct UpdatePSWallpaper : MeetingCommand {
  int slot = *rc::gen::inRange(0, kAvatarSlots);
  explicit UpdatePSWallpaper(const MeetingModel&) {}
  explicit UpdatePSWallpaper(int s) : slot(s) {}
  void run(const MeetingModel&, MeetingHost& host) const override { host.UpdatePSWallpaper(slot); }
  void show(std::ostream& out) const override { out << "UpdatePSWallpaper(" << slot << ")"; }
};

struct RemovePSWallpaper : MeetingCommand {
  int slot = *rc::gen::inRange(0, kAvatarSlots);
  explicit RemovePSWallpaper(const MeetingModel&) {}
  explicit RemovePSWallpaper(int s) : slot(s) {}
  void run(const MeetingModel&, MeetingHost& host) const override { host.RemovePSWallpaper(slot); }
  void show(std::ostream& out) const override { out << "RemovePSWallpaper(" << slot << ")"; }
};

using QueryPSWallpapers = CallCommand<MeetingModel, &MeetingHost::QueryPSWallpapers, "QueryPSWallpapers">;

struct AddVideoBackground : MeetingCommand {
  int type = *rc::gen::inRange(0, 3);
  bool emptyFile = *rc::gen::arbitrary<bool>();
  bool transient = *rc::gen::arbitrary<bool>();
  explicit AddVideoBackground(const MeetingModel&) {}
  AddVideoBackground(int t, bool empty, bool temporary) : type(t), emptyFile(empty), transient(temporary) {}
  void run(const MeetingModel&, MeetingHost& host) const override {
    host.AddVideoBackground(type, emptyFile, transient);
  }
  void show(std::ostream& out) const override {
    out << "AddVideoBackground(type " << type << ", " << (emptyFile ? "an empty file" : "a file")
        << (transient ? ", transient" : "") << ")";
  }
};

struct DeleteVideoBackground : MeetingCommand {
  int slot = *rc::gen::inRange(0, kAvatarSlots);
  bool removeRow = *rc::gen::arbitrary<bool>();
  explicit DeleteVideoBackground(const MeetingModel&) {}
  DeleteVideoBackground(int s, bool remove) : slot(s), removeRow(remove) {}
  void run(const MeetingModel&, MeetingHost& host) const override {
    host.DeleteVideoBackground(slot, removeRow);
  }
  void show(std::ostream& out) const override {
    out << "DeleteVideoBackground(" << slot << (removeRow ? ", with its row" : "") << ")";
  }
};

using RemoveTransientVideoBackgrounds =
    CallCommand<MeetingModel, &MeetingHost::RemoveTransientVideoBackgrounds,
                "RemoveTransientVideoBackgrounds">;

using QueryVideoBackgrounds =
    CallCommand<MeetingModel, &MeetingHost::QueryVideoBackgrounds, "QueryVideoBackgrounds">;

using DeleteAtNextStart = CallCommand<MeetingModel, &MeetingHost::DeleteAtNextStart, "DeleteAtNextStart">;

struct AddElement : MeetingCommand {
  int index = *rc::gen::inRange(1, kAvatarSlots + 1);
  explicit AddElement(const MeetingModel&) {}
  explicit AddElement(int i) : index(i) {}
  void run(const MeetingModel&, MeetingHost& host) const override { host.AddElement(index); }
  void show(std::ostream& out) const override { out << "AddElement(" << index << ")"; }
};

struct ReplaceElementFile : MeetingCommand {
  int index = *rc::gen::inRange(1, kAvatarSlots + 1);
  bool data = *rc::gen::arbitrary<bool>();
  explicit ReplaceElementFile(const MeetingModel&) {}
  ReplaceElementFile(int i, bool d) : index(i), data(d) {}
  void run(const MeetingModel&, MeetingHost& host) const override { host.ReplaceElementFile(index, data); }
  void show(std::ostream& out) const override {
    out << "ReplaceElementFile(" << index << ", " << (data ? "data" : "thumbnail") << ")";
  }
};

struct RemoveElement : MeetingCommand {
  int index = *rc::gen::inRange(1, kAvatarSlots + 1);
  explicit RemoveElement(const MeetingModel&) {}
  explicit RemoveElement(int i) : index(i) {}
  void run(const MeetingModel&, MeetingHost& host) const override { host.RemoveElement(index); }
  void show(std::ostream& out) const override { out << "RemoveElement(" << index << ")"; }
};

using QueryElements = CallCommand<MeetingModel, &MeetingHost::QueryElements, "QueryElements">;

struct AddImage : MeetingCommand {
  int kind = *rc::gen::inRange(0, int(std::size(kImageKinds)));
  int slot = *rc::gen::inRange(0, int(kAssetIDs.size()));
  bool emptyFile = *rc::gen::arbitrary<bool>();
  explicit AddImage(const MeetingModel&) {}
  AddImage(int k, int s, bool empty) : kind(k), slot(s), emptyFile(empty) {}
  void run(const MeetingModel&, MeetingHost& host) const override { host.AddImage(kind, slot, emptyFile); }
  void show(std::ostream& out) const override {
    out << "AddImage(cache " << kind << ", " << Quoted(kAssetIDs[slot])
        << (emptyFile ? ", an empty file" : "") << ")";
  }
};

struct RemoveImage : MeetingCommand {
  int kind = *rc::gen::inRange(0, int(std::size(kImageKinds)));
  int slot = *rc::gen::inRange(0, int(kAssetIDs.size()));
  explicit RemoveImage(const MeetingModel&) {}
  RemoveImage(int k, int s) : kind(k), slot(s) {}
  void run(const MeetingModel&, MeetingHost& host) const override { host.RemoveImage(kind, slot); }
  void show(std::ostream& out) const override {
    out << "RemoveImage(cache " << kind << ", " << Quoted(kAssetIDs[slot]) << ")";
  }
};

struct ClearImages : MeetingCommand {
  int kind = *rc::gen::inRange(0, int(std::size(kImageKinds)));
  bool keepFiles = *rc::gen::arbitrary<bool>();
  explicit ClearImages(const MeetingModel&) {}
  ClearImages(int k, bool keep) : kind(k), keepFiles(keep) {}
  void run(const MeetingModel&, MeetingHost& host) const override { host.ClearImages(kind, keepFiles); }
  void show(std::ostream& out) const override {
    out << "ClearImages(cache " << kind << (keepFiles ? ", keeping the files" : "") << ")";
  }
};

// Of the urls other than the empty one.
struct AddMemoryImage : MeetingCommand {
  int kind = *rc::gen::inRange(0, int(std::size(kImageKinds)));
  int slot = *rc::gen::inRange(0, int(kAssetIDs.size()) - 1);
  explicit AddMemoryImage(const MeetingModel&) {}
  AddMemoryImage(int k, int s) : kind(k), slot(s) {}
  void run(const MeetingModel&, MeetingHost& host) const override { host.AddMemoryImage(kind, slot); }
  void show(std::ostream& out) const override {
    out << "AddMemoryImage(cache " << kind << ", " << Quoted(kAssetIDs[slot]) << ")";
  }
};

struct SaveMemoryImages : MeetingCommand {
  int kind = *rc::gen::inRange(0, int(std::size(kImageKinds)));
  explicit SaveMemoryImages(const MeetingModel&) {}
  explicit SaveMemoryImages(int k) : kind(k) {}
  void run(const MeetingModel&, MeetingHost& host) const override { host.SaveMemoryImages(kind); }
  void show(std::ostream& out) const override { out << "SaveMemoryImages(cache " << kind << ")"; }
};

struct QueryImages : MeetingCommand {
  int kind = *rc::gen::inRange(0, int(std::size(kImageKinds)));
  explicit QueryImages(const MeetingModel&) {}
  explicit QueryImages(int k) : kind(k) {}
  void run(const MeetingModel&, MeetingHost& host) const override { host.QueryImages(kind); }
  void show(std::ostream& out) const override { out << "QueryImages(cache " << kind << ")"; }
};

struct AddApp : MeetingCommand {
  int slot = *rc::gen::inRange(0, int(kAssetIDs.size()));
  bool old = *rc::gen::arbitrary<bool>();
  explicit AddApp(const MeetingModel&) {}
  AddApp(int s, bool o) : slot(s), old(o) {}
  void run(const MeetingModel&, MeetingHost& host) const override { host.AddApp(slot, old); }
  void show(std::ostream& out) const override {
    out << "AddApp(" << Quoted(kAssetIDs[slot]) << (old ? ", a day old" : "") << ")";
  }
};

struct RemoveApp : MeetingCommand {
  int slot = *rc::gen::inRange(0, int(kAssetIDs.size()));
  explicit RemoveApp(const MeetingModel&) {}
  explicit RemoveApp(int s) : slot(s) {}
  void run(const MeetingModel&, MeetingHost& host) const override { host.RemoveApp(slot); }
  void show(std::ostream& out) const override { out << "RemoveApp(" << Quoted(kAssetIDs[slot]) << ")"; }
};

using RemoveExpiredApps = CallCommand<MeetingModel, &MeetingHost::RemoveExpiredApps, "RemoveExpiredApps">;

struct SetIcon : MeetingCommand {
  int slot = *rc::gen::inRange(0, int(kAssetIDs.size()));
  bool emptyFile = *rc::gen::arbitrary<bool>();
  explicit SetIcon(const MeetingModel&) {}
  SetIcon(int s, bool empty) : slot(s), emptyFile(empty) {}
  void run(const MeetingModel&, MeetingHost& host) const override { host.SetIcon(slot, emptyFile); }
  void show(std::ostream& out) const override {
    out << "SetIcon(" << Quoted(kAssetIDs[slot]) << (emptyFile ? ", an empty file" : "") << ")";
  }
};

struct RemoveIcon : MeetingCommand {
  int slot = *rc::gen::inRange(0, int(kAssetIDs.size()));
  explicit RemoveIcon(const MeetingModel&) {}
  explicit RemoveIcon(int s) : slot(s) {}
  void run(const MeetingModel&, MeetingHost& host) const override { host.RemoveIcon(slot); }
  void show(std::ostream& out) const override { out << "RemoveIcon(" << Quoted(kAssetIDs[slot]) << ")"; }
};

using LoadIcons = CallCommand<MeetingModel, &MeetingHost::LoadIcons, "LoadIcons">;

struct KeepFiles : MeetingCommand {
  KeepingStore store = *rc::gen::element(KeepingStore::kFaceMakeup, KeepingStore::kWaitingRoomVideo,
                                         KeepingStore::kMeetingWallpaper, KeepingStore::kPersonalWallpaper,
                                         KeepingStore::kVideoBackgroundThumbnail);
  int op = *rc::gen::inRange(0, 4);
  int slot = *rc::gen::inRange(0, kAvatarSlots);
  explicit KeepFiles(const MeetingModel&) {}
  KeepFiles(KeepingStore s, int o, int at) : store(s), op(o), slot(at) {}
  void run(const MeetingModel&, MeetingHost& host) const override { host.KeepFiles(store, op, slot); }
  void show(std::ostream& out) const override {
    out << "KeepFiles(" << kKeepingStoreNames[static_cast<int>(store)] << ", " << KeepingOpName(store, op)
        << " " << slot << ")";
  }
};

struct RestartModule : MeetingCommand {
  bool listAvatars = *rc::gen::arbitrary<bool>();
  explicit RestartModule(const MeetingModel&) {}
  explicit RestartModule(bool list = true) : listAvatars(list) {}
  void run(const MeetingModel&, MeetingHost& host) const override { host.RestartModule(listAvatars); }
  void show(std::ostream& out) const override {
    out << "RestartModule" << (listAvatars ? "" : " without LoadAvatars");
  }
};

const std::vector<int64_t> kDrawnTimes(std::begin(kTimes), std::end(kTimes));

struct AddNewChat : MeetingCommand {
  std::vector<Text> guids =
      *rc::gen::container<std::vector<Text>>(*rc::gen::inRange(1, 4), rc::gen::elementOf(kGuids));
  Text meetingId = *rc::gen::elementOf(kConfIDs);
  int64_t time = *rc::gen::elementOf(kDrawnTimes);
  int type = *rc::gen::element(0, 1, -1);
  Text data;
  explicit AddNewChat(const MeetingModel& model) : data(*GenText(model.serial)) {}
  AddNewChat(std::vector<Text> g, Text m, int64_t when, int t, Text d)
      : guids(std::move(g)), meetingId(std::move(m)), time(when), type(t), data(std::move(d)) {}
  void apply(MeetingModel& model) const override { ++model.serial; }
  void run(const MeetingModel&, MeetingHost& host) const override {
    host.AddNewChat(guids, meetingId, time, type, data);
  }
  void show(std::ostream& out) const override {
    out << "AddNewChatItems(";
    for (const Text& guid : guids) out << Quoted(guid) << " ";
    out << "of " << Quoted(meetingId) << " at " << time << ", type " << type << ", " << Quoted(data) << ")";
  }
};

struct UpdateNewChat : MeetingCommand {
  Text guid = *rc::gen::elementOf(kGuids);
  int64_t time = *rc::gen::elementOf(kDrawnTimes);
  int type = *rc::gen::element(0, 1, -1);
  Text data;
  explicit UpdateNewChat(const MeetingModel& model) : data(*GenText(model.serial)) {}
  UpdateNewChat(Text g, int64_t when, int t, Text d)
      : guid(std::move(g)), time(when), type(t), data(std::move(d)) {}
  void apply(MeetingModel& model) const override { ++model.serial; }
  void run(const MeetingModel&, MeetingHost& host) const override {
    host.UpdateNewChat(guid, time, type, data);
  }
  void show(std::ostream& out) const override {
    out << "UpdateNewChatItem(" << Quoted(guid) << " at " << time << ", type " << type << ", " << Quoted(data)
        << ")";
  }
};

using DeleteAllNewChat = CallCommand<MeetingModel, &MeetingHost::DeleteAllNewChat, "DeleteAllNewChatItems">;

struct QueryNewChat : MeetingCommand {
  Text meetingId = *rc::gen::elementOf(kConfIDs);
  explicit QueryNewChat(const MeetingModel&) {}
  explicit QueryNewChat(Text m) : meetingId(std::move(m)) {}
  void run(const MeetingModel&, MeetingHost& host) const override { host.QueryNewChat(meetingId); }
  void show(std::ostream& out) const override { out << "QueryNewChatItems(" << Quoted(meetingId) << ")"; }
};

// Add, update or delete an allowed unmute host of a user.
struct WriteUnmuteHost : MeetingCommand {
  int op = *rc::gen::inRange(0, 3);
  int user = *rc::gen::inRange(0, int(kAssetIDs.size()));
  int host = *rc::gen::inRange(0, int(kAssetIDs.size()));
  int64_t time = *rc::gen::elementOf(kDrawnTimes);
  Text name;
  explicit WriteUnmuteHost(const MeetingModel& model) : name(*GenText(model.serial)) {}
  WriteUnmuteHost(int o, int u, int h, int64_t when, Text n)
      : op(o), user(u), host(h), time(when), name(std::move(n)) {}
  void apply(MeetingModel& model) const override { ++model.serial; }
  void run(const MeetingModel&, MeetingHost& on) const override {
    op == 0 ? on.AddUnmuteHost(user, host, name, time) : on.ChangeUnmuteHost(op == 2, user, host, name, time);
  }
  void show(std::ostream& out) const override {
    constexpr const char* kNames[] = {"AddHost", "UpdateHost", "DeleteHost"};
    out << kNames[op] << "(" << Quoted(kAssetIDs[user]) << ", " << Quoted(kAssetIDs[host]) << ", "
        << Quoted(name) << " at " << time << ")";
  }
};

// The list as it is, or LoadHosts of a user.
struct QueryUnmuteHosts : MeetingCommand {
  bool load = *rc::gen::arbitrary<bool>();
  int user = *rc::gen::inRange(0, int(kAssetIDs.size()));
  explicit QueryUnmuteHosts(const MeetingModel&) {}
  QueryUnmuteHosts(bool l, int u) : load(l), user(u) {}
  void run(const MeetingModel&, MeetingHost& host) const override { host.QueryUnmuteHosts(load, user); }
  void show(std::ostream& out) const override {
    out << (load ? "LoadHosts(" + Quoted(kAssetIDs[user]) + ")" : std::string("the unmute hosts' list"));
  }
};

struct WriteToken : MeetingCommand {
  int op = *rc::gen::inRange(0, 4);
  int slot = *rc::gen::inRange(0, int(kAssetIDs.size()));
  Text token;
  explicit WriteToken(const MeetingModel& model) : token(*GenText(model.serial)) {}
  WriteToken(int o, int s, Text t) : op(o), slot(s), token(std::move(t)) {}
  void apply(MeetingModel& model) const override { ++model.serial; }
  void run(const MeetingModel&, MeetingHost& host) const override { host.WriteToken(op, slot, token); }
  void show(std::ostream& out) const override {
    constexpr const char* kNames[] = {"AddToken", "UpdateToken", "DeleteToken", "ClearTokens"};
    out << kNames[op] << "(" << Quoted(kAssetIDs[slot]) << ", " << Quoted(token) << ")";
  }
};

struct QueryTokens : MeetingCommand {
  bool load = *rc::gen::arbitrary<bool>();
  explicit QueryTokens(const MeetingModel&) {}
  explicit QueryTokens(bool l) : load(l) {}
  void run(const MeetingModel&, MeetingHost& host) const override { host.QueryTokens(load); }
  void show(std::ostream& out) const override { out << (load ? "LoadTokens" : "the tokens' list"); }
};

struct AddCert : MeetingCommand {
  int type = *rc::gen::elementOf(std::vector<int>(std::begin(kCertTypes), std::end(kCertTypes)));
  Text host;
  bool withDNSName = *rc::gen::weightedElement<bool>({{3, true}, {1, false}});
  explicit AddCert(const MeetingModel& model) : host(*GenText(model.serial)) {}
  AddCert(int t, Text h, bool dns = true) : type(t), host(std::move(h)), withDNSName(dns) {}
  void apply(MeetingModel& model) const override { ++model.serial; }
  void run(const MeetingModel&, MeetingHost& on) const override { on.AddCert(type, host, withDNSName); }
  void show(std::ostream& out) const override {
    out << "AddCertInfo(type " << type << ", " << Quoted(host) << (withDNSName ? "" : " without a DNS name")
        << ")";
  }
};

// The meeting table's certificates and the certificate store's together.
struct CheckCertsKept : MeetingCommand {
  explicit CheckCertsKept(const MeetingModel& = {}) {}
  void run(const MeetingModel&, MeetingHost& host) const override { host.CheckCertsKept(); }
  void show(std::ostream& out) const override { out << "QueryCertInfo and QueryAllCertItems"; }
};

struct QueryCerts : MeetingCommand {
  int type = *rc::gen::elementOf(std::vector<int>(std::begin(kCertTypes), std::end(kCertTypes)));
  explicit QueryCerts(const MeetingModel&) {}
  explicit QueryCerts(int t) : type(t) {}
  void run(const MeetingModel&, MeetingHost& host) const override { host.QueryCerts(type); }
  void show(std::ostream& out) const override { out << "QueryCertInfo(type " << type << ")"; }
};

// 0 AddInvitee, 1 UpdateInvitee, 2 DeleteInvitee, 3 RemoveStoredInvitee, 4 SaveAddedInvitees, 5 ClearAll.
struct WriteInvitee : MeetingCommand {
  int op = *rc::gen::inRange(0, 6);
  int user = *rc::gen::inRange(0, int(kInviteeUsers.size()));
  int email = *rc::gen::inRange(0, int(kInviteeEmails.size()));
  int meeting = *rc::gen::inRange(0, 3);
  Text name;
  explicit WriteInvitee(const MeetingModel& model) : name(*GenText(model.serial)) {}
  WriteInvitee(int o, int u, int e, int m, Text n)
      : op(o), user(u), email(e), meeting(m), name(std::move(n)) {}
  void apply(MeetingModel& model) const override { ++model.serial; }
  void run(const MeetingModel&, MeetingHost& host) const override {
    if (op == 0) host.AddInvitee(user, email, name, meeting);
    if (op == 1 || op == 2) host.ChangeInvitee(op == 2, user, email, name, meeting);
    if (op == 3) host.RemoveStoredInvitee(user, email);
    if (op == 4) host.SaveInvitees();
    if (op == 5) host.ClearInvitees();
  }
  void show(std::ostream& out) const override {
    constexpr const char* kNames[] = {"AddInvitee",          "UpdateInvitee",     "DeleteInvitee",
                                      "RemoveStoredInvitee", "SaveAddedInvitees", "ClearAll of the invitees"};
    out << kNames[op];
    if (op < 4)
      out << "(" << Quoted(kInviteeUsers[user]) << ", " << Quoted(kInviteeEmails[email]) << ", " << meeting
          << ", " << Quoted(name) << ")";
  }
};

// 0: the list as it is; 1: LoadAll; 2 and on: LoadByMeetingId.
struct QueryInvitees : MeetingCommand {
  int load = *rc::gen::inRange(0, 2 + int(kInviteeMeetings.size()));
  explicit QueryInvitees(const MeetingModel&) {}
  explicit QueryInvitees(int l) : load(l) {}
  void run(const MeetingModel&, MeetingHost& host) const override { host.QueryInvitees(load); }
  void show(std::ostream& out) const override {
    out << (load == 0   ? "the invitees' list"
            : load == 1 ? "LoadAll"
                        : "LoadByMeetingId(" + Quoted(kInviteeMeetings[load - 2]) + ")");
  }
};

// OpenMeeting, or Close keeping the file or removing it.
struct OpenQuestions : MeetingCommand {
  int op = *rc::gen::inRange(0, 3);
  int meeting = *rc::gen::weightedElement<int>({{4, 0}, {3, 1}, {3, 2}, {1, 3}, {1, 4}});
  explicit OpenQuestions(const MeetingModel&) {}
  OpenQuestions(int o, int m) : op(o), meeting(m) {}
  void run(const MeetingModel&, MeetingHost& host) const override {
    op == 0 ? host.OpenQuestions(meeting) : host.CloseQuestions(op == 2);
  }
  void show(std::ostream& out) const override {
    out << (op == 0   ? "OpenMeeting(" + Quoted(kMeetingIDs[meeting]) + ")"
            : op == 1 ? "Close(false)"
                      : "Close(true)");
  }
};

// A question or an answer, of numbers at their edges.
struct WriteQuestion : MeetingCommand {
  bool update = *rc::gen::arbitrary<bool>();
  int jid = *rc::gen::inRange(0, int(kJIDs.size()));
  QAMessageItem_s message;
  explicit WriteQuestion(const MeetingModel& model) {
    const bool question = *rc::gen::arbitrary<bool>();
    message = {
        .id = *rc::gen::elementOf(kQuestionIDs),
        .state = *rc::gen::element(0u, 7u, std::numeric_limits<uint32_t>::max()),
        .type = question ? QAMessageItem_s::kQuestion : *rc::gen::element(2, 0, -1),
        .timeStamp = Dvn::Time::FromTimeT(*rc::gen::element<int64_t>(0, 1, -1, 1'700'000'000, 4'102'444'800)),
        .body = *GenText(model.serial),
        .senderJID = *rc::gen::elementOf(kJIDs),
        .senderName = *GenText(model.serial),
        .destJID = *rc::gen::elementOf(kJIDs),
        .markAsAnswered = *rc::gen::element(0, 1, -1),
        .isReaded = *rc::gen::element(0, 1),
        .anonymous = *rc::gen::element(0, 1, std::numeric_limits<int>::max()),
        .isPrivate = *rc::gen::element(0, 1),
        .liveAnswer = *rc::gen::element(0, 1, -1),
        .isDismissed = *rc::gen::element(0, 1),
        .arrivalOrder = *rc::gen::element(0u, 3u, std::numeric_limits<uint32_t>::max()),
        .questionID = question ? Text() : *rc::gen::elementOf(kQuestionIDs),
        .isDeleted = *rc::gen::element(0, 1)};
  }
  WriteQuestion(bool u, int j, QAMessageItem_s m) : update(u), jid(j), message(std::move(m)) {}
  void apply(MeetingModel& model) const override { ++model.serial; }
  void run(const MeetingModel&, MeetingHost& host) const override {
    host.WriteQuestion(update, message, jid);
  }
  void show(std::ostream& out) const override {
    out << (update ? "UpdateMessage(" : "AddMessage(") << Quoted(kJIDs[jid]) << ", " << Quoted(message.id)
        << " type " << message.type << " of " << Quoted(message.questionID) << " at "
        << message.timeStamp.ToTimeT() << ", state " << message.state << ", order " << message.arrivalOrder
        << ", " << Quoted(message.body) << ")";
  }
};

struct WritePair : MeetingCommand {
  int op = *rc::gen::inRange(0, 5);
  int question = *rc::gen::inRange(0, int(kQuestionIDs.size()));
  int other = *rc::gen::inRange(0, int(kPairIDs.size()));
  explicit WritePair(const MeetingModel&) {}
  WritePair(int o, int q, int x) : op(o), question(q), other(x) {}
  void run(const MeetingModel&, MeetingHost& host) const override { host.WritePair(op, question, other); }
  void show(std::ostream& out) const override {
    constexpr const char* kNames[] = {"AddOperation", "RemoveOperation", "AddAnswer", "AddAnswering",
                                      "RemoveAnswering"};
    out << kNames[op] << "(" << Quoted(kQuestionIDs[question]) << ", " << Quoted(kPairIDs[other]) << ")";
  }
};

struct DeleteQuestions : MeetingCommand {
  int op = *rc::gen::inRange(0, 3);
  int answer = *rc::gen::inRange(0, int(kQuestionIDs.size()));
  int question = *rc::gen::inRange(0, int(kQuestionIDs.size()));
  explicit DeleteQuestions(const MeetingModel&) {}
  DeleteQuestions(int o, int a, int q) : op(o), answer(a), question(q) {}
  void run(const MeetingModel&, MeetingHost& host) const override {
    host.DeleteQuestions(op, answer, question);
  }
  void show(std::ostream& out) const override {
    if (op == 0) out << "DeleteQuestion(" << Quoted(kQuestionIDs[question]) << ")";
    if (op == 1)
      out << "DeleteAnswer(" << Quoted(kQuestionIDs[answer]) << ", " << Quoted(kQuestionIDs[question]) << ")";
    if (op == 2) out << "DeleteAll";
  }
};

struct LoadQuestions : MeetingCommand {
  int jid = *rc::gen::inRange(0, int(kJIDs.size()));
  explicit LoadQuestions(const MeetingModel&) {}
  explicit LoadQuestions(int j) : jid(j) {}
  void run(const MeetingModel&, MeetingHost& host) const override { host.LoadQuestions(jid); }
  void show(std::ostream& out) const override { out << "LoadMessages(" << Quoted(kJIDs[jid]) << ")"; }
};

// Writes of the meeting database in a transaction of the host's, committed or rolled back by a start.
struct InTransaction : MeetingCommand {
  using Writes = CommandList<AddChat, UpdateChat, DeleteChat, QueryChat, AddCaptions, DeleteCaptionsOfConf,
                             QueryCaptions, AddNewChat, UpdateNewChat, DeleteAllNewChat, QueryNewChat,
                             WriteInvitee, QueryInvitees>;
  std::vector<std::shared_ptr<const MeetingCommand>> writes;
  bool commit = *rc::gen::arbitrary<bool>();
  explicit InTransaction(const MeetingModel& model) {
    MeetingModel after = model;
    for (int count = *rc::gen::inRange(1, 4); count > 0; --count) {
      writes.push_back(*Writes::Draw(after));
      writes.back()->apply(after);
    }
  }
  InTransaction(std::vector<std::shared_ptr<const MeetingCommand>> w, bool c)
      : writes(std::move(w)), commit(c) {}
  void apply(MeetingModel& model) const override {
    for (const auto& write : writes) write->apply(model);
  }
  void run(const MeetingModel& model, MeetingHost& host) const override {
    MeetingModel at = model;
    host.BeginTransaction();
    for (const auto& write : writes) {
      write->run(at, host);
      write->apply(at);
    }
    host.EndTransaction(commit);
  }
  void show(std::ostream& out) const override {
    out << "BeginTransaction, ";
    for (const auto& write : writes) {
      write->show(out);
      out << ", ";
    }
    out << (commit ? "CommitTransaction" : "a start before the commit");
  }
};

// Calls of one store in a row, so that a call meets what the ones just before it stored: among the calls of
// every store, two of one store seldom come near each other.
template <class Calls>
struct InARow : MeetingCommand {
  std::vector<std::shared_ptr<const MeetingCommand>> calls;
  explicit InARow(const MeetingModel& model) {
    MeetingModel after = model;
    for (int count = *rc::gen::inRange(3, 13); count > 0; --count) {
      calls.push_back(*Calls::Draw(after));
      calls.back()->apply(after);
    }
  }
  explicit InARow(std::vector<std::shared_ptr<const MeetingCommand>> c) : calls(std::move(c)) {}
  void checkPreconditions(const MeetingModel& model) const override {
    MeetingModel at = model;
    for (const auto& call : calls) {
      call->checkPreconditions(at);
      call->apply(at);
    }
  }
  void apply(MeetingModel& model) const override {
    for (const auto& call : calls) call->apply(model);
  }
  void run(const MeetingModel& model, MeetingHost& host) const override {
    MeetingModel at = model;
    for (const auto& call : calls) {
      call->run(at, host);
      call->apply(at);
    }
  }
  void show(std::ostream& out) const override {
    for (size_t at = 0; at < calls.size(); ++at) {
      if (at > 0) out << ", ";
      calls[at]->show(out);
    }
  }
};
using InviteesInARow = InARow<CommandList<WriteInvitee, WriteInvitee, QueryInvitees>>;
using QuestionsInARow = InARow<
    CommandList<OpenQuestions, WriteQuestion, WriteQuestion, WritePair, DeleteQuestions, LoadQuestions>>;
// With starts, which move the certificates.
using CertsInARow = InARow<CommandList<AddCert, AddCert, QueryCerts, CheckCertsKept, RestartModule>>;

using Strikable =
    CommandList<AddChat, UpdateChat, DeleteChat, QueryChat, ClearAll, AddCaptions, DeleteCaptionsOfConf,
                DeleteAllCaptions, QueryCaptions, WriteKbAuth, QueryKbAuth, WriteAgreedName, QueryAgreedNames,
                WriteDLP, QueryDLP, AddAvatar, ReplaceThumbnail, RemoveAvatar, QueryAvatars, SaveRecord,
                DeleteRecord, QueryRecords, AddBackground, RemoveMissingBackgrounds, AddPSWallpaper,
                UpdatePSWallpaper, RemovePSWallpaper, QueryPSWallpapers, AddVideoBackground,
                DeleteVideoBackground, RemoveTransientVideoBackgrounds, QueryVideoBackgrounds,
                DeleteAtNextStart, AddElement, ReplaceElementFile, RemoveElement, QueryElements,
                RemoveNotInList, AddImage, RemoveImage, ClearImages, AddMemoryImage, SaveMemoryImages,
                QueryImages, AddApp, RemoveApp, RemoveExpiredApps, SetIcon, RemoveIcon, LoadIcons, KeepFiles,
                AddNewChat, UpdateNewChat, DeleteAllNewChat, QueryNewChat, WriteUnmuteHost, QueryUnmuteHosts,
                WriteToken, QueryTokens, AddCert, QueryCerts, WriteInvitee, QueryInvitees, OpenQuestions,
                WriteQuestion, WritePair, DeleteQuestions, LoadQuestions, InTransaction, RestartModule,
                InviteesInARow, QuestionsInARow, CertsInARow>;

// The writes of the stores in the application database whose answers tell a refusal.
using AssetWrites =
    CommandList<AddElement, ReplaceElementFile, RemoveElement, AddImage, RemoveImage, ClearImages,
                SaveMemoryImages, AddApp, RemoveApp, RemoveExpiredApps, SetIcon, RemoveIcon, WriteKbAuth,
                WriteAgreedName, WriteDLP, WriteUnmuteHost, WriteToken, AddCert>;

using Struck = StruckCommand<MeetingModel, MeetingHost, Strikable>;

using OnAnyThread = Strikable::Without<RestartModule, InTransaction, CertsInARow>;

using OnAnotherThread = OnAnotherThreadCommand<MeetingModel, MeetingHost, OnAnyThread>;

// The meeting database's chat on a second thread while this one changes the avatars in the application
// database: two data objects, each with one thread.
struct ChatBesideAvatars : MeetingCommand {
  std::shared_ptr<const MeetingCommand> chat, avatars;
  explicit ChatBesideAvatars(const MeetingModel& model)
      : chat(*rc::state::gen::execOneOfWithArgs<AddChat, UpdateChat, DeleteChat, QueryChat>()(model)),
        avatars(*rc::state::gen::execOneOfWithArgs<AddAvatar, ReplaceThumbnail, RemoveAvatar, QueryAvatars>()(
            model)) {}
  ChatBesideAvatars(std::shared_ptr<const MeetingCommand> c, std::shared_ptr<const MeetingCommand> a)
      : chat(std::move(c)), avatars(std::move(a)) {}
  void apply(MeetingModel& model) const override {
    chat->apply(model);
    avatars->apply(model);
  }
  void run(const MeetingModel& model, MeetingHost& host) const override {
    Beside([&] { chat->run(model, host); }, [&] { avatars->run(model, host); });
  }
  void show(std::ostream& out) const override {
    chat->show(out);
    out << " on a second thread beside ";
    avatars->show(out);
  }
};

// Two data objects of the meeting database, each on a thread of its own at once: the chat (its new items
// among them), the captions and the invitees, which docs/hosting.md lets two threads call at once as they are
// two objects. Each thread runs a short sequence of its object's calls and checks each answer as it comes;
// a drawn fault, if any, strikes whichever thread makes the operation at its point. The three keep promises
// of their own (chat_ and newChat_, captions_, and the invitees' rows and list), so any order of the two
// threads' calls that keeps each thread's order leaves the same promises, and each thread's own order is the
// whole check. Another process may read the meeting database or hold its write lock beside them, as in
// BesideAnotherProcess, letting go at a drawn pause of the module's statements. Then this thread reads both
// objects back, once the fault has passed and the other process has let go.
struct TwoObjectsAtOnce : MeetingCommand {
  enum Neighbour { kAlone, kReader, kWriteLock };
  enum Object { kChat, kCaptions, kInvitees };
  static constexpr const char* kObjectNames[] = {"the chat", "the captions", "the invitees"};
  using ChatCalls = CommandList<AddChat, UpdateChat, DeleteChat, QueryChat, AddNewChat, UpdateNewChat,
                                DeleteAllNewChat, QueryNewChat>;
  using CaptionCalls = CommandList<AddCaptions, DeleteCaptionsOfConf, DeleteAllCaptions, QueryCaptions>;
  using InviteeCalls = CommandList<WriteInvitee, WriteInvitee, QueryInvitees>;

  // Of the three pairs: the first object of each on the second thread.
  static constexpr std::pair<Object, Object> kPairs[] = {
      {kChat, kCaptions}, {kChat, kInvitees}, {kCaptions, kInvitees}};
  int pair = *rc::gen::inRange(0, int(std::size(kPairs)));
  std::vector<std::shared_ptr<const MeetingCommand>> there, here;
  DrawnFault fault;
  Neighbour beside = *rc::gen::element(kAlone, kAlone, kReader, kWriteLock);
  int letGoAt = *rc::gen::inRange(0, 3 * kTurnWaitPauses + 10);

  explicit TwoObjectsAtOnce(const MeetingModel& model) {
    if (!model.faultDrawn && *rc::gen::arbitrary<bool>()) fault = *GenDiskFault();
    MeetingModel after = model;
    for (auto [object, calls] :
         {std::pair{kPairs[pair].first, &there}, std::pair{kPairs[pair].second, &here}}) {
      for (int count = *rc::gen::inRange(1, 5); count > 0; --count) {
        calls->push_back(object == kChat       ? *ChatCalls::Draw(after)
                         : object == kCaptions ? *CaptionCalls::Draw(after)
                                               : *InviteeCalls::Draw(after));
        calls->back()->apply(after);
      }
    }
  }
  TwoObjectsAtOnce(int p, std::vector<std::shared_ptr<const MeetingCommand>> t,
                   std::vector<std::shared_ptr<const MeetingCommand>> h, DrawnFault f = {},
                   Neighbour b = kAlone, int at = 0)
      : pair(p), there(std::move(t)), here(std::move(h)), fault(f), beside(b), letGoAt(at) {}

  void checkPreconditions(const MeetingModel& model) const override {
    RC_PRE(fault.fault == Fault::kNone || !model.faultDrawn);
  }
  void apply(MeetingModel& model) const override {
    for (const auto& call : there) call->apply(model);
    for (const auto& call : here) call->apply(model);
    if (fault.fault != Fault::kNone) model.faultDrawn = true;
  }
  void run(const MeetingModel& model, MeetingHost& host) const override {
    // Each sequence from the state that it was drawn in: the serials of its texts are its own.
    MeetingModel afterThere = model;
    for (const auto& call : there) call->apply(afterThere);
    const auto inTurn = [&host](const auto& calls, MeetingModel at) {
      for (const auto& call : calls) {
        call->run(at, host);
        call->apply(at);
      }
    };
    const auto both = [&] { Beside([&] { inTurn(there, model); }, [&] { inTurn(here, afterThere); }); };
    const auto struck = [&] {
      if (fault.fault == Fault::kNone) {
        both();
      } else {
        host.Strike(fault, both);
      }
    };
    if (beside == kAlone) {
      struck();
    } else {
      host.BesideAnotherProcess(false, beside == kWriteLock, letGoAt, struck);
    }
    for (const Object object : {kPairs[pair].first, kPairs[pair].second}) {
      if (object == kChat) {
        host.QueryChat();
        host.QueryNewChat("");
      } else if (object == kCaptions) {
        host.QueryCaptions("");
      } else {
        host.QueryInvitees(0);
        host.QueryInvitees(1);
      }
    }
  }
  void show(std::ostream& out) const override {
    const auto shown = [&out](const auto& calls) {
      for (size_t at = 0; at < calls.size(); ++at) {
        if (at > 0) out << ", ";
        calls[at]->show(out);
      }
    };
    out << "on a second thread, " << kObjectNames[kPairs[pair].first] << ": ";
    shown(there);
    out << "; beside it, " << kObjectNames[kPairs[pair].second] << ": ";
    shown(here);
    if (fault.fault != Fault::kNone) out << "; with " << fault;
    if (beside != kAlone) {
      out << "; beside another process that "
          << (beside == kWriteLock ? "holds the meeting database's write lock" : "reads it");
      if (letGoAt > 0) out << " until the module's pause " << letGoAt;
    }
    out << "; then both read back";
  }
};

struct Killed : MeetingCommand {
  Fault end = *rc::gen::element(Fault::kKill, Fault::kPowerCut);
  int64_t at = *rc::gen::inRange<int64_t>(0, 60);
  Text guid = *rc::gen::elementOf(kGuids);
  Text text;
  explicit Killed(const MeetingModel& model) : text(*GenText(model.serial)) {}
  Killed(Fault e, int64_t a, Text g, Text t) : end(e), at(a), guid(std::move(g)), text(std::move(t)) {}
  void checkPreconditions(const MeetingModel& model) const override { RC_PRE(!model.faultDrawn); }
  void apply(MeetingModel& model) const override {
    ++model.serial;
    model.faultDrawn = true;
  }
  void run(const MeetingModel&, MeetingHost& host) const override {
    host.KilledWhileWriting(end, at, guid, text);
  }
  void show(std::ostream& out) const override {
    out << (end == Fault::kKill ? "Killed" : "PowerCut") << " at " << at << " while writing " << Quoted(guid)
        << ", " << Quoted(text);
  }
};

struct BesideAnotherProcess : MeetingCommand {
  bool appDB = *rc::gen::arbitrary<bool>();
  bool writeLock = *rc::gen::arbitrary<bool>();
  int letGoAt = *rc::gen::inRange(0, 3 * kTurnWaitPauses + 10);
  std::shared_ptr<const MeetingCommand> write;
  explicit BesideAnotherProcess(const MeetingModel& model)
      : write(appDB ? *AssetWrites::Draw(model)
                    : *rc::state::gen::execOneOfWithArgs<AddChat, UpdateChat, DeleteChat, AddCaptions,
                                                         DeleteCaptionsOfConf, DeleteAllCaptions, AddNewChat,
                                                         UpdateNewChat>()(model)) {}
  BesideAnotherProcess(bool app, bool lock, int at, std::shared_ptr<const MeetingCommand> w)
      : appDB(app), writeLock(lock), letGoAt(at), write(std::move(w)) {}
  void apply(MeetingModel& model) const override { write->apply(model); }
  void run(const MeetingModel& model, MeetingHost& host) const override {
    host.BesideAnotherProcess(appDB, writeLock, letGoAt, [&] { write->run(model, host); });
  }
  void show(std::ostream& out) const override {
    write->show(out);
    out << " beside another process that " << (writeLock ? "holds the write lock of" : "reads")
        << (appDB ? " the application database" : " the meeting database");
    if (letGoAt > 0) out << " until the module's pause " << letGoAt;
  }
};

// The rows of the stores whose faults need several calls to show come up more often than one call.
using MeetingCommands =
    Strikable::With<Struck, Killed, OnAnotherThread, ChatBesideAvatars, TwoObjectsAtOnce, TwoObjectsAtOnce,
                    BesideAnotherProcess, InviteesInARow, InviteesInARow, InviteesInARow, QuestionsInARow,
                    QuestionsInARow, QuestionsInARow, CertsInARow, CertsInARow>;

RC_GTEST_FIXTURE_PROP(MeetingHost, KeepsWhatItsAnswersPromised, ()) {
  OpenAgain();
  rc::state::check(MeetingModel{}, *this, MeetingCommands::Generator());
  RestartModule();
}

// The sequences that the property found, shrunk, run again as they were.
using MeetingRegression = Regression<MeetingCommand>;
using MeetingHostRegression = HostRegression<MeetingHost, MeetingModel>;

TEST_P(MeetingHostRegression, KeepsWhatItsAnswersPromised) {
  RunRow([&] { OpenAgain(); }, [&] { RestartModule(); });
}

INSTANTIATE_TEST_SUITE_P(
    Found, MeetingHostRegression,
    ::testing::Values(
        MeetingRegression{"ChatAvatarsAndFilesThatGo",
                          {Do<AddChat>(std::vector<Text>{"g0", ""}, "hmark0 lunch"),
                           Do<AddChat>(std::vector<Text>{"g0"}, "hmark1 x"), Do<AddAvatar>(), Do<AddAvatar>(),
                           Do<ReplaceThumbnail>(0), Do<RemoveAvatar>(1), Do<DeleteAtNextStart>(),
                           Do<RestartModule>(), Do<DeleteChat>(""), Do<QueryChat>()}},
        // RemoveAvatar of an avatar that no LoadAvatars listed.
        MeetingRegression{"AnUnlistedAvatarTakesItsThumbnail",
                          {Do<AddAvatar>(), Do<RestartModule>(false), Do<RemoveAvatar>(0)}},
        // RemoveItem of a PS wallpaper whose file is empty.
        MeetingRegression{"APSWallpaperTakesItsEmptyFile",
                          {Do<AddPSWallpaper>(true), Do<AddPSWallpaper>(false), Do<RemovePSWallpaper>(0),
                           Do<RemovePSWallpaper>(1), Do<QueryPSWallpapers>()}},
        // A transient video background whose file is empty.
        MeetingRegression{"ATransientVideoBackgroundTakesItsEmptyFile",
                          {Do<AddVideoBackground>(1, true, true), Do<AddVideoBackground>(1, true, false),
                           Do<QueryVideoBackgrounds>(), Do<RemoveTransientVideoBackgrounds>(),
                           Do<DeleteVideoBackground>(0, false), Do<QueryVideoBackgrounds>()}},
        // UpdateAvatarComponent of an avatar that no LoadAvatars listed.
        MeetingRegression{"AnUnlistedAvatarGivesUpTheThumbnailThatItReplaces",
                          {Do<AddAvatar>(), Do<RestartModule>(false), Do<ReplaceThumbnail>(0)}},
        // Seed 7, 150 cases: falsifiable after 91. A start under read errors left the
        // application database closed, and the list that the next load gave was empty. A fault
        // of the model: the module opens it again at the next start.
        MeetingRegression{
            "AvatarsListedBeforeAStartAfterAFault",
            {Do<ChatBesideAvatars>(Do<AddChat>(std::vector<Text>{"g1"}, "hmark2"), Do<AddAvatar>()),
             Do<Struck>(Do<RestartModule>(false), DrawnFault{Fault::kReadErrors, 0}),
             Do<ChatBesideAvatars>(Do<AddChat>(std::vector<Text>{"g1"}, "hmark5"), Do<QueryAvatars>())}},
        // Seeds 1 and 2, 60 cases: falsifiable after 1 and 7. The load and a removal left an icon's empty
        // file, which nothing else would ever remove.
        MeetingRegression{"AnIconTakesItsEmptyFile",
                          {Do<SetIcon>(0, true), Do<SetIcon>(1, true), Do<SetIcon>(1, false),
                           Do<SetIcon>(2, true), Do<RemoveIcon>(2), Do<RestartModule>()}},
        // Seeds 1 to 3, 60 cases: falsifiable after 22 to 56, and seed 2, 150 cases, after 42 once mended.
        // HasMemoryItems still answered true once a load had dropped the entries in memory, where a stored
        // entry had kept the url's place, and where one had taken the place of an entry in memory.
        MeetingRegression{"NoSaveIsDueOnceNoEntryIsOnlyInMemory",
                          {Do<AddMemoryImage>(0, 0), Do<QueryImages>(0), Do<SaveMemoryImages>(0),
                           Do<AddImage>(1, 0, false), Do<AddMemoryImage>(1, 0), Do<SaveMemoryImages>(0),
                           Do<AddMemoryImage>(0, 1), Do<AddImage>(0, 1, false), Do<SaveMemoryImages>(0)}},
        // Asset writes beside another process that holds the application database for good or for a
        // moment, and a chat write beside one that holds the meeting database past a statement's wait.
        MeetingRegression{
            "AssetWritesBesideAnotherProcess",
            {Do<AddElement>(1), Do<BesideAnotherProcess>(true, true, 0, Do<RemoveElement>(1)),
             Do<BesideAnotherProcess>(true, false, 0, Do<AddImage>(0, 0, false)),
             Do<BesideAnotherProcess>(true, true, 5, Do<SetIcon>(0, false)),
             Do<BesideAnotherProcess>(false, true, 30, Do<AddChat>(std::vector<Text>{"g0"}, "hmark0"))}},
        // Seeds 1 and 2, 60 cases: falsifiable after 19 and 21, with a name too long. Rows whose
        // paths can never hold a file stayed as if a look had failed, and a folder's as a file.
        MeetingRegression{
            "BackgroundsGoWhosePathsCanHoldNoFile",
            {Do<AddBackground>(PathKind::kNameTooLong, 0), Do<AddBackground>(PathKind::kFolder, 1),
             Do<AddBackground>(PathKind::kLoopOfLinks, 2), Do<AddBackground>(PathKind::kLinkToFile, 0),
             Do<RemoveMissingBackgrounds>()}},
        // Seeds 1 and 2, 100 cases: falsifiable after 11 and 45. A protected text kept the bytes past its
        // first zero byte, and a key with them found no row.
        MeetingRegression{"AProtectedTextEndsAtItsFirstZeroByte",
                          {Do<WriteDLP>(false, 0, 0, 2, Text("hmark0 cut\0tail"s)),
                           Do<WriteKbAuth>(0, 1, Text("hmark1 cut\0tail"s)),
                           Do<WriteAgreedName>(0, 0, 1, Text("hmark2 cut\0tail"s)), Do<QueryDLP>(),
                           Do<QueryKbAuth>(), Do<QueryAgreedNames>()}},
        // The model had the first of two adds of a pair found; the header now says the last.
        MeetingRegression{
            "TheLastAddOfAnAgreedPairIsFound",
            {Do<WriteAgreedName>(0, 2, 2, "hmark0 first"), Do<WriteAgreedName>(0, 2, 2, "hmark1 last"),
             Do<QueryAgreedNames>(), Do<RestartModule>(), Do<QueryAgreedNames>()}},
        MeetingRegression{"ASecondTokenOfAUserReplacesTheListedOne",
                          {Do<WriteToken>(0, 0, "hmark0 one"), Do<WriteToken>(0, 0, "hmark1 two"),
                           Do<QueryTokens>(false), Do<QueryTokens>(true)}},
        MeetingRegression{
            "AnInviteeIsDeletedByItsKeyAlone",
            {Do<WriteInvitee>(0, 0, 0, 0, "hmark0 u0"), Do<WriteInvitee>(0, 1, 1, 0, "hmark1 it's"),
             Do<WriteInvitee>(4, 0, 0, 0, ""), Do<WriteInvitee>(2, 1, 0, 0, "hmark2"), Do<QueryInvitees>(0),
             Do<QueryInvitees>(1)}},
        // Seed 1, 100 cases: falsifiable after 96. The update stored every field but the email.
        MeetingRegression{"AnUpdateStoresTheNewEmailOfAnInvitee",
                          {Do<WriteInvitee>(0, 0, 0, 0, "hmark0 u0"), Do<WriteInvitee>(4, 0, 0, 0, ""),
                           Do<WriteInvitee>(1, 0, 1, 0, "hmark1 e1"), Do<QueryInvitees>(1)}},
        // Seeds 2 to 4, 100 cases: falsifiable after 87 to 97. An invitee known by an email was taken for
        // one with a confuserId of that email, in the list and in the rows.
        MeetingRegression{"AnInviteeKnownByItsEmailIsNoneWithAConfUserIdThatSharesIt",
                          {Do<WriteInvitee>(0, 0, 0, 0, "hmark0 u0"), Do<WriteInvitee>(4, 0, 0, 0, ""),
                           Do<WriteInvitee>(0, 2, 0, 1, "hmark1 e0"), Do<WriteInvitee>(1, 2, 0, 0, "hmark2"),
                           Do<WriteInvitee>(4, 0, 0, 0, ""), Do<QueryInvitees>(0), Do<QueryInvitees>(1),
                           Do<WriteInvitee>(3, 2, 0, 0, ""), Do<QueryInvitees>(1)}},
        // DeleteAnswer of an answer of no question deleted the answer and answered false.
        MeetingRegression{
            "DeleteAnswerOfAnEmptyQuestionIdDeletesNothing",
            {Do<OpenQuestions>(0, 0),
             Do<WriteQuestion>(false, 0,
                               QAMessageItem_s{.id = "q0", .type = 2, .body = "hmark0", .questionID = "q1"}),
             Do<DeleteQuestions>(1, 0, 3), Do<LoadQuestions>(0)}},
        MeetingRegression{
            "MeetingsWhoseIdsShareAFileShareTheirQuestions",
            {Do<OpenQuestions>(0, 1),
             Do<WriteQuestion>(false, 0, QAMessageItem_s{.id = "q0", .type = 1, .body = "hmark0"}),
             Do<OpenQuestions>(0, 2), Do<LoadQuestions>(0), Do<OpenQuestions>(2, 0), Do<OpenQuestions>(0, 1),
             Do<LoadQuestions>(0)}},
        MeetingRegression{
            "CertificatesMoveWholeOrStay",
            {Do<AddCert>(1, "hmark0"), Do<AddCert>(2, "hmark1", false),
             Do<Struck>(Do<RestartModule>(), DrawnFault{Fault::kIOError, 40}), Do<CheckCertsKept>(),
             Do<AddCert>(0, "hmark2"), Do<RestartModule>(), Do<CheckCertsKept>()}},
        // Seed 2, 100 cases: falsifiable after 37. A failed look at an invitee's picture kept the file,
        // which nothing would remove once the invitee had left the list.
        MeetingRegression{"AnInviteesPictureGoesAlsoWhenALookAtItFails",
                          {Do<TwoObjectsAtOnce>(1, std::vector{Do<QueryChat>(), Do<DeleteAllNewChat>()},
                                                std::vector{Do<WriteInvitee>(0, 1, 0, 0, "hmark4"),
                                                            Do<WriteInvitee>(2, 1, 0, 0, "hmark5")},
                                                DrawnFault{Fault::kOneStatError, 0})}},
        // Seed 2, 100 cases: falsifiable after 73, in about half the runs. The invitees' thread was the first
        // to open the meeting database after a start, the read error kept it shut, and the getter gave null,
        // as the header allows, which the host took for an object to call. With every read failing, the
        // invitees' and the questions' getters give null each run.
        MeetingRegression{
            "TheInviteesWhileAReadErrorKeepsTheMeetingDatabaseShut",
            {Do<TwoObjectsAtOnce>(1, std::vector{Do<DeleteChat>("g0")},
                                  std::vector{Do<WriteInvitee>(0, 0, 0, 0, "hmark7")},
                                  DrawnFault{Fault::kOneReadError, 1}, TwoObjectsAtOnce::kReader)}},
        MeetingRegression{
            "TheInviteesWhileEveryReadKeepsTheMeetingDatabaseShut",
            {Do<TwoObjectsAtOnce>(1, std::vector{Do<DeleteChat>("g0")},
                                  std::vector{Do<WriteInvitee>(0, 0, 0, 0, "hmark0"),
                                              Do<WriteInvitee>(4, 0, 0, 0, ""), Do<QueryInvitees>(1)},
                                  DrawnFault{Fault::kReadErrors, 0}, TwoObjectsAtOnce::kReader)}},
        MeetingRegression{
            "TheQuestionsWhileEveryReadKeepsTheMeetingDatabaseShut",
            {Do<BesideAnotherProcess>(false, false, 0,
                                      Do<Struck>(Do<OpenQuestions>(0, 1), DrawnFault{Fault::kReadErrors, 0})),
             Do<LoadQuestions>(0)}},
        MeetingRegression{
            "QuestionsAndTheirLists",
            {Do<OpenQuestions>(0, 1), Do<WritePair>(2, 0, 0), Do<WritePair>(2, 0, 0), Do<WritePair>(0, 0, 0),
             Do<WritePair>(0, 0, 0), Do<DeleteQuestions>(1, 1, 3), Do<LoadQuestions>(0)}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qoro_data::test
