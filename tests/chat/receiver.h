#pragma once

#include <memory>
#include <optional>

#include "qdata/chat/messenger_data.h"

namespace qoro_data::test {

// Keeps what the posted reads of contacts, groups, files and media deliver.
struct Receiver : IBuddyDataCallBack,
                  IAsyncBuddyDataCallBack,
                  IBuddyGroupMemberDataCallBack,
                  IGroupMemberDataCallBack,
                  IMentionGroupDataCallBack,
                  ISharedSpacesDataCallBack,
                  IOutdatedFileDataCallBack,
                  IShareFileDataCallBack,
                  IGiphyInfoDataCallBack,
                  ILinkPreviewDataCallBack,
                  ICustomEmojiDataCallBack,
                  IPersonalFolderDataCallBack,
                  IFrequentlyUsedSessionDataCallBack,
                  ISessionTabsDataCallBack,
                  IPrivateStoreDataCallBack {
  // Copies of records that are the caller's to delete, which this does.
  template <class Record>
  static std::vector<Record> Take(const std::vector<Record*>& records) {
    std::vector<Record> copies;
    for (Record* record : records) copies.push_back(*std::unique_ptr<Record>(record));
    return copies;
  }

  void OnBuddiesResult(const std::vector<MMBuddyItem_s*>& rows) override { buddies = Take(rows); }
  void OnAsyncBuddiesResult(const std::list<AsyncBuddyItem_s>& rows) override { asyncBuddies = rows; }
  void OnBuddyGroupMembersResult(const BuddyGroupMembers& rows) override { buddyGroupMembers = rows; }
  void OnGroupMembersResult(const Text& groupID, const std::set<GroupMemberItem_s>& rows) override {
    groupMembers.emplace_back(groupID, rows);
  }
  void OnBuddyGroupsResult(const Text& buddyID, const std::set<Text>& rows) override {
    groupsOf[buddyID] = rows;
  }
  void OnMentionGroupsResult(const std::list<MentionGroupItem_s>& rows) override { mentionGroups = rows; }
  void OnSharedSpaceIndexResult(const std::list<SharedSpaceItem>& rows) override { spaces = rows; }
  void OnSharedSpaceMembersResult(const std::list<SharedSpaceMemberItem>& rows) override {
    spaceMembers = rows;
  }
  void OnSharedSpaceChannelsResult(const std::list<SharedSpaceChannelItem>& rows) override {
    spaceChannels = rows;
  }
  void OnLinkPreviewsResult(const std::list<LinkPreviewItem_s>& rows) override { previews = rows; }
  void OnCustomEmojisResult(const std::list<CustomEmojiItem_s>& rows) override { emojis = rows; }
  void OnPersonalFoldersResult(const std::list<PersonalFolderItem_s>& rows) override { folders = rows; }
  void OnFrequentlyUsedSessionsResult(const std::map<Text, SessionFrequencyItem_s>& rows) override {
    frequencies = rows;
  }
  void OnSessionTabsResult(const std::list<SessionTabsItem_s>& rows) override { tabs = rows; }
  void OnPrivateStoreItemsResult(const std::list<PrivateStoreItem_s>& rows) override { privateItems = rows; }
  void OnOutdatedFilesResult(const Text& id, bool success,
                             const std::vector<OutdatedFileItem_s>& rows) override {
    std::tie(requestID, succeeded, outdated) = std::tie(id, success, rows);
  }
  void OnSharedFilePathsResult(const Text& id, const Text& givenTag, const Text& /*prefix*/, bool success,
                               const std::vector<Text>& rows) override {
    std::tie(requestID, succeeded, tag, paths) = std::tie(id, success, givenTag, rows);
  }
  void OnGiphyInfoResult(const Text& id, bool success, const std::vector<GiphyInfoItem_s>& rows) override {
    std::tie(requestID, succeeded, gifs) = std::tie(id, success, rows);
  }

  std::vector<MMBuddyItem_s> buddies;
  std::list<AsyncBuddyItem_s> asyncBuddies;
  BuddyGroupMembers buddyGroupMembers;
  std::vector<std::pair<Text, std::set<GroupMemberItem_s>>> groupMembers;
  std::map<Text, std::set<Text>> groupsOf;
  std::list<MentionGroupItem_s> mentionGroups;
  std::list<SharedSpaceItem> spaces;
  std::list<SharedSpaceMemberItem> spaceMembers;
  std::list<SharedSpaceChannelItem> spaceChannels;
  std::list<LinkPreviewItem_s> previews;
  std::list<CustomEmojiItem_s> emojis;
  std::list<PersonalFolderItem_s> folders;
  std::map<Text, SessionFrequencyItem_s> frequencies;
  std::list<SessionTabsItem_s> tabs;
  std::list<PrivateStoreItem_s> privateItems;
  std::vector<OutdatedFileItem_s> outdated;
  std::vector<Text> paths;
  std::vector<GiphyInfoItem_s> gifs;
  Text requestID;
  Text tag;
  std::optional<bool> succeeded;
};

// `prefix` followed by 0, 1, 2 and so on.
inline std::vector<Text> NumberedIDs(const Text& prefix, int count) {
  std::vector<Text> ids;
  ids.reserve(count);
  for (int i = 0; i < count; ++i) ids.push_back(prefix + Dvn::IntToString(i));
  return ids;
}

}  // namespace qoro_data::test
