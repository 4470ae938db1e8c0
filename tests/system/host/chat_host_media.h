#pragma once

#include <list>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "system/host/chat_host.h"

namespace qoro_data::test {

// A call of the private store, the link previews, the custom emojis, the GIFs, the huddle backgrounds, the
// thread time blocks and the trusted certificates, whose writes go into the message file. The calls of one
// record take the first of their list.
struct MediaCall {
  enum Kind {
    kAddItem,
    kUpdateItem,
    kDeleteItemByID,
    kDeleteCategory,
    kReplaceCategory,
    kQueryCategory,
    kPostedCategory,
    kPostedCategoryEx,
    kAddPreview,
    kUpdatePreview,
    kDeletePreview,
    kRemovePreview,
    kQueryPreviews,
    kPostedPreviews,
    kAddEmoji,
    kReplaceEmojis,
    kDeleteEmoji,
    kPostedEmojis,
    kAddGif,
    kUpdateGif,
    kDeleteGif,
    kDeleteGifs,
    kQueryGif,
    kQueryAllGifs,
    kPostedOutdatedGifs,
    kPostedGifs,
    kPostedAllGifs,
    kAddBackground,
    kUpdateBackground,
    kDeleteBackground,
    kDeleteAllBackgrounds,
    kQueryBackgrounds,
    kBlockSQLs,
    kQueryBlocksByCategory,
    kQueryBlocks,
    kDeleteAllBlocks,
    kDeleteBlocksOfChannel,
    kAddCert,
    kQueryCerts,
    kDeleteAllCerts,
    kPostedOutdatedFiles,
    kSetHotGifs,
    kGetHotGifs,
  } kind = kAddItem;
  std::vector<PrivateStoreItem_s> items = {{}};
  PrivateStoreItemIndex_s category;
  LinkPreviewItem_s preview;
  std::vector<CustomEmojiItem_s> emojis = {{}};
  std::vector<GiphyInfoItem_s> gifs = {{}};
  // Of the reads and deletes of several GIFs.
  std::vector<Text> ids;
  int64_t cutoff = 0, baseline = 0;
  HuddleViewBgItem_s background;
  // Of the statement lists: each block with whether it is inserted or deleted.
  std::vector<std::pair<ThreadTimeBlockItem_s, bool>> blocks = {{{}, true}};
  TPTrustCertItem_s cert;
  // Of AsynQueryOutdatedFiles, which reads the files of messages.
  std::map<int32_t, std::vector<Text>> sessionsByKind;
  OutdatedFileLimits limits{};
  // Of SetHotGiphyList: the list, and its time in microseconds.
  std::list<Text> hot;
  int64_t hotTime = 0;
};
// A call of them drawn with arguments from the edges; `serial` numbers its texts.
MediaCall DrawMediaCall(int serial);
// The two lists of the private store that the recent history's road carries (chat_host_lists.cpp), and
// whether every record that the promises of `key` allow is on one of them.
extern const PrivateStoreItemIndex_s kRecentList, kStarredList;
bool OnACarriedList(const Text& key, const std::set<std::optional<Text>>& values);
std::ostream& operator<<(std::ostream& out, const MediaCall& call);

// The private store, link previews, custom emojis, GIFs, huddle backgrounds, thread time blocks and trusted
// certificates (chat_host_media.cpp draws them).
struct Media : ChatCommand {
  MediaCall call;
  explicit Media(const ChatModel& model) : call(DrawMediaCall(model.serial)) {}
  explicit Media(MediaCall c) : call(std::move(c)) {}
  void apply(ChatModel& model) const override { model.serial += 9; }
  void run(const ChatModel&, ChatHost& host) const override { host.Media(call); }
  void show(std::ostream& out) const override { out << call; }
};

}  // namespace qoro_data::test
