#pragma once

#include "qdata/meeting/chat.h"
#include "qdata/meeting/downloads.h"
#include "qdata/meeting/invitees.h"
#include "qdata/meeting/layouts.h"
#include "qdata/meeting/questions.h"
#include "qdata/meeting/user_records.h"
#include "qdata/meeting/wallpapers.h"

namespace qoro_data {

// The meeting database, "qoromeeting.enc.db" in the data directory. It opens on first use, also after Uninit;
// a file that cannot be read is kept as ".decfail" or ".malformed", and an empty one takes its place.
// Everything runs at once. Each object that it hands out is for one thread at a time; the getters take any
// thread, so that threads in two of those objects may each ask for its own.
class IQoroMeetingData {
 public:
  virtual void ReservedOp0() = 0;
  // Chat, captions, invitees with the pictures of the loaded ones, and the questions of the open meeting.
  // False when any of it could not be deleted.
  virtual bool ClearAllMeetingData() = 0;

  // Null when the database cannot be opened.
  virtual IConfChatData* GetConfChatData() = 0;
  virtual IConfCCData* GetConfCCData() = 0;
  virtual IQoroPerMeetingData* GetPerMeetingData() = 0;
  virtual IConfInviteeListData* GetConfInviteeListData() = 0;

  // They do not nest. What is not committed by Uninit is rolled back. While one is open, other threads'
  // statements on the meeting database wait for its end, for two seconds at most: then they fail, as at a
  // busy database, and the transaction goes on.
  virtual bool BeginTransaction() = 0;
  virtual bool CommitTransaction() = 0;

 protected:
  ~IQoroMeetingData() = default;
};

// The small meeting stores of the application database. No getter gives null. The stores have their database
// from Init until the before-terminate notice or Uninit.
class IQoroMeetingDataEx {
 public:
  virtual ~IQoroMeetingDataEx() = default;

  virtual IConfAllowedUnmutePrivacyHostInfoData* GetAllowedUnmutePrivacyHostInfoData() = 0;
  virtual IConfKbAuthData* GetKbAuthData() = 0;
  virtual IQXMeetingLayoutData* GetMeetingLayoutData() = 0;
  virtual IQXMeetingWallpaperData* GetMeetingWallpaperData() = 0;
  virtual IQXMeetingWallpaperData* GetPersonalWallpaperData() = 0;
  virtual IConfDLPData* GetDLPData() = 0;
  virtual IConfAppData* GetConfAppData() = 0;
  virtual IConfCertInfoData* GetCertInfoData() = 0;
  virtual IConfAgreedCollectCustomNameData* GetAgreedCollectCustomNameData() = 0;
  virtual IConfWebTokenInfoData* GetWebTokenInfoData() = 0;
  virtual IConfIndicatorIconData* GetIndicatorIconData() = 0;
};

}  // namespace qoro_data
