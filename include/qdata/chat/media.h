#pragma once

#include <list>
#include <vector>

#include "qdata/types.h"

// Descriptions of the pictures that a chat shows: GIFs, link previews, custom emojis and huddle backgrounds.
namespace qoro_data {

struct GiphyInfoItem_s {
  Text giphyID;
  Text url;
  Text localPath;
  Text pcUrl;
  int64_t pcSize = 0;
  Text mobileUrl;
  int64_t mobileSize = 0;
  Text bigPicUrl;
  int64_t bigPicSize = 0;
  Text bigPicPath;
  Text tags;
  int64_t timestamp = 0;  // of the last use; 0 when it was never stamped

  bool operator==(const GiphyInfoItem_s&) const = default;
};

class IGiphyInfoDataCallBack {
 public:
  virtual ~IGiphyInfoDataCallBack() = default;
  // `success` is false when the read failed. What it read before that still comes.
  virtual void OnGiphyInfoResult(const Text& requestID, bool success,
                                 const std::vector<GiphyInfoItem_s>& infos) = 0;
};

struct LinkPreviewItem_s {
  Text link_url;
  Text site_name;
  Text title;
  Text type;
  Text desp;
  Text img_url;
  Text video_url;
  Text favicon;
  Text img_path;
  Text video_path;
  Text favicon_path;
  int64_t timestamp = 0;
  int64_t version = 0;

  bool operator==(const LinkPreviewItem_s&) const = default;
};

class ILinkPreviewDataCallBack {
 public:
  virtual ~ILinkPreviewDataCallBack() = default;
  virtual void OnLinkPreviewsResult(const std::list<LinkPreviewItem_s>& previews) = 0;
};

struct CustomEmojiItem_s {
  Text fileid;
  Text name;
  Text ownerid;

  bool operator==(const CustomEmojiItem_s&) const = default;
};

class ICustomEmojiDataCallBack {
 public:
  virtual ~ICustomEmojiDataCallBack() = default;
  virtual void OnCustomEmojisResult(const std::list<CustomEmojiItem_s>& emojis) = 0;
};

struct HuddleViewBgItem_s {
  Text fileId;
  int64_t type = 0;
  Text json;

  bool operator==(const HuddleViewBgItem_s&) const = default;
};

}  // namespace qoro_data
