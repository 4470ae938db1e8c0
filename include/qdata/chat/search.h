#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "qdata/chat/messages.h"

// A keyword is a query of SQLite's FTS4 and goes there unchanged; a malformed one finds nothing, and an empty
// one makes the search give false. The index keeps its words case-folded and in NFKD, so a keyword finds a
// word written in another case, and "word*" the words that begin so. The `offsets` of a hit is the text of
// that engine's offsets(). The searches of files, contacts and channels give their hits in no set order.
namespace qoro_data {

// A search that the user has made. Its key is `insertTime`.
struct MMSearchItem_s {
  int32_t searchType = 0;
  Text searchKey;
  int64_t insertTime = 0;

  bool operator==(const MMSearchItem_s&) const = default;
};

class ISearchHistoryDataCallBack {
 public:
  virtual ~ISearchHistoryDataCallBack() = default;
  virtual void OnSearchHistoryResult(const std::list<MMSearchItem_s>& searches) = 0;
};

struct MsgIndexSearchParam_s {
  Text sessionID;  // empty for all; one with "@conference" in it is a group
  Text keyword;
  // Bounds of `messageTimestamp`, both included. They count only when 0 < startTime < endTime.
  int64_t startTime = 0;
  int64_t endTime = 0;
  bool rankExactFirst = false;  // bodies that hold the keyword as it is written come first
};

struct MsgIndexHitItem_s {
  Text sessionID;
  Text messageID;
  Text reservedText;
  Text offsets;
};

class ISearchMSGIndexDataCallBack {
 public:
  virtual ~ISearchMSGIndexDataCallBack() = default;
  // `messages` are the index's own copies of the hits.
  virtual void OnSearchMSGIndexResult(const Text& requestID, const std::vector<MsgIndexHitItem_s>& hits,
                                      const MessagesBySession& messages) = 0;
};

struct FileIndexSearchParam_s {
  Text owner;  // empty for any
  Text keyword;
  bool channelBitOnly = false;  // only files whose channel has the bit of value 2
};

struct FileIndexHitItem_s {
  Text fileID;
  Text fileName;
  Text offsets;
};

class ISearchFileIndexDataCallBack {
 public:
  virtual ~ISearchFileIndexDataCallBack() = default;
  virtual void OnSearchFileIndexResult(const Text& requestID,
                                       const std::vector<FileIndexHitItem_s>& hits) = 0;
};

struct BuddyIndexItem_s {
  Text jid;
  Text firstNameAndLastName;
  Text nickName;
  Text email;
  Text number;
};

struct ChannelIndexItem_s {
  Text jid;
  Text member;
  Text name;
  Text memberByNickName;
  Text memberIDs;
};

struct IndexSearchParam_s {
  Text keyword;
  int64_t limit = 0;  // for contacts and for channels each; 0 finds none, and a negative one has no bound
  bool searchContacts = false;
  bool searchChannels = false;
  bool matchMembers = false;  // a channel is also found by the names of its members
  bool matchEmail = false;
};

struct BuddyIndexHitItem_s {
  Text jid;
  Text firstNameAndLastName;
  Text nickName;
  Text email;  // always empty
  Text number;
  Text offsets;
};

struct ChannelIndexHitItem_s {
  Text jid;
  Text name;
  Text offsets;
  Text memberIDs;
};

class ISearchChannelMemberDataCallBack {
 public:
  virtual ~ISearchChannelMemberDataCallBack() = default;
  virtual void OnSearchChannelMemberResult(const Text& requestID,
                                           const std::vector<BuddyIndexHitItem_s>& contacts,
                                           const std::vector<ChannelIndexHitItem_s>& channels) = 0;
};

struct ChannelIndexCacheItem_s {
  Text jid;
  int64_t reserved = 0;
};

class IChannelIndexCacheDataCallBack {
 public:
  virtual ~IChannelIndexCacheDataCallBack() = default;
  virtual void OnChannelIndexCacheResult(const Text& requestID,
                                         const std::vector<ChannelIndexCacheItem_s>& rows) = 0;
};

// A change of a contact that the contact index has yet to get.
struct ContactIndexPendingItem_s {
  Text buddyID;
  Text changeData;

  bool operator==(const ContactIndexPendingItem_s&) const = default;
};

}  // namespace qoro_data
