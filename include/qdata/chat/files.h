#pragma once

#include <array>
#include <vector>

#include "qdata/types.h"

// What is known of the files in chats. The files themselves are the host's.
namespace qoro_data {

// One attachment of a message. Its key is messageID and fileIndex.
struct MMFileItem_s {
  Text name;
  int32_t type = 100;
  Text url;
  Text localPath;
  uint32_t avLenInSeconds = 0;
  uint32_t fileSize = 0;
  Text picPrevPath;
  int32_t downloadedPreview = 0;
  int32_t downloaded = 0;
  Text sessionid;
  int32_t isPlayed = 0;
  int32_t reserveInt = 0;
  uint32_t downloadedSize = 0;
  int64_t timestamp = 0;
  Text messageID;
  Text webFileID;
  Text reserveText;
  int32_t sentByMe = 0;
  Text owner;
  Text fileIntegrationInfo;
  int32_t loadedFromDB = 0;  // 1 in a record that was read
  int32_t subType = 0;
  int64_t fileIndex = 0;
  int32_t spareState = 3;  // not stored
  uint32_t ftOption = 9;
  Text spareText;  // not stored

  bool operator==(const MMFileItem_s&) const = default;
};

// A file on the server, whichever messages carry it.
struct MMWebFileInfoItem_s {
  // The listings leave out a file with this infoState.
  static constexpr int64_t kUnlistedState = 4;

  Text name;
  Text ext;
  Text webFileID;
  uint32_t fileSize = 0;
  int64_t create_time = 0;
  int64_t modified_time = 0;
  Text owner;
  int64_t infoState = 1;
  int64_t channel = 0;  // a set of bits
  Text fileIntegrationInfo;
  // The rest is the host's and is not stored.
  Text hostText1;
  Text hostText2;
  Text hostText3;
  Text hostText4;
  int32_t hostValue1 = 3;
  int32_t hostValue2 = 9;

  bool operator==(const MMWebFileInfoItem_s&) const = default;
};

// One share of a web file. Its key is web_file_id, share_time and share_to.
struct MMFileShareInfoItem_s {
  Text web_file_id;
  Text share_to;
  int64_t share_time = 0;
  Text file_ext;
  // The rest is the host's and is not stored.
  Text hostText1;
  Text hostText2;
  int64_t hostValue1 = 0;
  int64_t hostValue2 = 0;
  int64_t hostValue3 = 0;

  bool operator==(const MMFileShareInfoItem_s&) const = default;
};

struct MMFileDownloadInfoItem_s {
  Text local_path;
  Text preview_path;
  int32_t preview_downloaded = 0;
  int32_t downloaded = 0;
  int32_t ft_state = 0;
  uint32_t transferred_size = 0;
  Text web_file_id;
  int64_t local_file_modified_time = 0;

  bool operator==(const MMFileDownloadInfoItem_s&) const = default;
};

// A span of time for which the files of a conversation have been fetched.
struct FileSyncHistoryBlock_s {
  static constexpr uint32_t kNoID = UINT32_MAX;

  uint32_t id = kNoID;
  int64_t begin = 0;
  int64_t end = 0;

  bool IsValid() const { return id != kNoID && begin != 0 && end != 0 && begin < end; }
  bool operator==(const FileSyncHistoryBlock_s&) const = default;
};

// By kind of session, the time before which its files are outdated. A kind whose limit is below 1 is left
// out.
using OutdatedFileLimits = std::array<int64_t, 4>;

struct OutdatedFileItem_s {
  Text webFileID;
  int32_t type = 0;
  Text picPrevPath;
  Text localPath;
  Text messageId;
  int32_t downloaded = 0;
  int32_t downloadedPreview = 0;
  int32_t counter = 0;  // how many attachments carry this file

  bool operator==(const OutdatedFileItem_s&) const = default;
};

// In both, `success` is false when the read failed. What it read before that still comes.

class IOutdatedFileDataCallBack {
 public:
  virtual ~IOutdatedFileDataCallBack() = default;
  virtual void OnOutdatedFilesResult(const Text& requestID, bool success,
                                     const std::vector<OutdatedFileItem_s>& files) = 0;
};

class IShareFileDataCallBack {
 public:
  virtual ~IShareFileDataCallBack() = default;
  virtual void OnSharedFilePathsResult(const Text& requestID, const Text& tag, const Text& prefix,
                                       bool success, const std::vector<Text>& paths) = 0;
};

}  // namespace qoro_data
