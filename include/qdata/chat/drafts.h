#pragma once

#include <cstdint>
#include <list>

#include "qdata/types.h"

namespace qoro_data {

// What a draft holds beside its text.
struct DraftInputs_s {
  int32_t msgType = 0;
  int32_t isScreenShot = 0;
  Text giphyIDListJson;
  Text msgAtInfoListJson;
  Text msgInputsExtJson;

  bool operator==(const DraftInputs_s&) const = default;
};

// A message that the user has typed and not sent. Its key is `draftId` alone.
struct DraftItem_s {
  Text draftId;
  int32_t draftType = 0;
  Text sessionId;
  Text threadId;
  int64_t threadServerTime = 0;
  Text threadOwner;
  int64_t createdTime = 0;
  int64_t lastEditedTime = 0;
  int32_t activeDraft = 0;
  Text draftJson;
  int64_t serverCreatedTime = 0;
  int64_t serverModifiedTime = 0;
  int32_t isCloudEnabled = 0;
  DraftInputs_s inputs;
  int32_t draftSyncStage = 0;
  int32_t errorCode = 0;
  int64_t scheduledTime = 0;
  int32_t isLegacyDraft = 0;  // 1 in drafts that are older than this field

  bool operator==(const DraftItem_s&) const = default;
};

class IDraftReadCallBack {
 public:
  virtual ~IDraftReadCallBack() = default;
  virtual void OnDraftsResult(const std::list<DraftItem_s>& drafts) = 0;
};

class IDraftWriteCallBack {
 public:
  virtual ~IDraftWriteCallBack() = default;
  // Also when a draft could not be stored.
  virtual void OnDraftsWritten() = 0;
};

// An unsent reply. A thread has at most one, whatever its channel.
struct ReplyDraftItem_s {
  Text channel;
  Text thread;
  Text draft;
  int64_t draftTime = 0;

  bool operator==(const ReplyDraftItem_s&) const = default;
};

}  // namespace qoro_data
