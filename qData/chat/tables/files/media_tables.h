#pragma once

#include "qdata/chat/media.h"
#include "storage/table.h"

namespace qoro_data {

template <>
inline constexpr auto kColumns<GiphyInfoItem_s> =
    Columns(&GiphyInfoItem_s::giphyID, &GiphyInfoItem_s::url, &GiphyInfoItem_s::localPath,
            &GiphyInfoItem_s::pcUrl, &GiphyInfoItem_s::pcSize, &GiphyInfoItem_s::mobileUrl,
            &GiphyInfoItem_s::mobileSize, &GiphyInfoItem_s::bigPicUrl, &GiphyInfoItem_s::bigPicSize,
            &GiphyInfoItem_s::bigPicPath, &GiphyInfoItem_s::tags, &GiphyInfoItem_s::timestamp)
        .AtLeast(11);

class CGiphyInfoTable : public Table {
 public:
  CGiphyInfoTable() : Table("qoro_giphy_info") {}
  void Attach(DBHandles handles);
};

template <>
inline constexpr auto kColumns<LinkPreviewItem_s> =
    Columns(&LinkPreviewItem_s::link_url, &LinkPreviewItem_s::site_name, &LinkPreviewItem_s::title,
            &LinkPreviewItem_s::type, &LinkPreviewItem_s::desp, &LinkPreviewItem_s::img_url,
            &LinkPreviewItem_s::video_url, &LinkPreviewItem_s::favicon, &LinkPreviewItem_s::img_path,
            &LinkPreviewItem_s::video_path, &LinkPreviewItem_s::favicon_path, &LinkPreviewItem_s::timestamp,
            &LinkPreviewItem_s::version)
        .AtLeast(11);

class LinkMetaInfoTable : public Table {
 public:
  LinkMetaInfoTable() : Table("qoro_mm_link_meta_info") {}
  void Attach(DBHandles handles);
};

template <>
inline constexpr auto kColumns<HuddleViewBgItem_s> =
    Columns(&HuddleViewBgItem_s::fileId, &HuddleViewBgItem_s::type, &HuddleViewBgItem_s::json).AtLeast(3);

class qHuddleViewBgTable : public Table {
 public:
  qHuddleViewBgTable() : Table("qoro_mm_huddle_view_bg") {}
  void Attach(DBHandles handles);
};

template <>
inline constexpr auto kColumns<CustomEmojiItem_s> =
    Columns(&CustomEmojiItem_s::fileid, &CustomEmojiItem_s::name, &CustomEmojiItem_s::ownerid).AtLeast(3);

class VURCustomEmojisTable : public Table {
 public:
  VURCustomEmojisTable() : Table("qoro_mm_custom_emojis") {}
  void Attach(DBHandles handles);
};

}  // namespace qoro_data
