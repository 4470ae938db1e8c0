#pragma once

#include "meeting/assets/layout_data.h"
#include "meeting/assets/wallpaper_data.h"
#include "meeting/records/download_stores.h"
#include "meeting/records/user_record_stores.h"
#include "qdata/meeting/meeting_data.h"

namespace qoro_data {

class CQoroMeetingDataEx final : public IQoroMeetingDataEx, public DataObject {
 public:
  IConfAllowedUnmutePrivacyHostInfoData* GetAllowedUnmutePrivacyHostInfoData() override { return &hosts_; }
  IConfKbAuthData* GetKbAuthData() override { return &kbAuth_; }
  IQXMeetingLayoutData* GetMeetingLayoutData() override { return &layouts_; }
  IQXMeetingWallpaperData* GetMeetingWallpaperData() override { return &meetingWallpapers_; }
  IQXMeetingWallpaperData* GetPersonalWallpaperData() override { return &personalWallpapers_; }
  IConfDLPData* GetDLPData() override { return &dlp_; }
  IConfAppData* GetConfAppData() override { return &apps_; }
  IConfCertInfoData* GetCertInfoData() override { return &certs_; }
  IConfAgreedCollectCustomNameData* GetAgreedCollectCustomNameData() override { return &agreedNames_; }
  IConfWebTokenInfoData* GetWebTokenInfoData() override { return &tokens_; }
  IConfIndicatorIconData* GetIndicatorIconData() override { return &icons_; }

  bool AttachDB(sqlite3* mainDB, sqlite3* /*tempDB*/) override {
    if (mainDB) AttachMembers(mainDB);
    return mainDB != nullptr;
  }
  bool OnBeforeTerm() override {
    DetachDB();
    return true;
  }
  void DetachDB() override { AttachMembers(nullptr); }

 private:
  void AttachMembers(sqlite3* db) {
    agreedNames_.AttachDB(db);
    hosts_.AttachDB(db);
    kbAuth_.AttachDB(db);
    layouts_.AttachDB(db);
    meetingWallpapers_.AttachDB(db);
    personalWallpapers_.AttachDB(db);
    dlp_.AttachDB(db);
    apps_.AttachDB(db);
    certs_.AttachDB(db);
    tokens_.AttachDB(db);
    icons_.AttachDB(db);
  }

  CQoroAllowedUnmutePrivacyHostInfoData hosts_;
  CMeetingKbAuthData kbAuth_;
  CMeetingLayoutData layouts_;
  CMeetingWallpaperData meetingWallpapers_{WallpaperKind::kMeeting};
  CMeetingWallpaperData personalWallpapers_{WallpaperKind::kPersonal};
  CMeetingDLPData dlp_;
  CMeetingConfAppData apps_;
  CMeetingCertInfoData certs_;
  CMeetingAgreedCollectCustomInfoData agreedNames_;
  CMeetingWebTokenData tokens_;
  CMeetingIndicatorIconData icons_;
};

}  // namespace qoro_data
