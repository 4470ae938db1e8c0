/*
 * Declares the object behind the module's interfaces. It holds the database, the data objects and
 * the policy stores by value and answers requests for them with the address of a member, so
 * callers get pointers that they don't own and that last only as long as the module. Control
 * enters through the constructor and `Init`, goes on through notices and accessors, and ends with
 * `Uninit`, which the destructor calls as well. The order of the fields is part of the design,
 * because C++ constructs them from top to bottom and destroys them in reverse.
 */
#pragma once

#include <functional>
#include <vector>

#include "account/cloud_policy_store.h"
#include "account/user_profile_data.h"
#include "account/user_setting_policy_store.h"
#include "calendar/calendar_db_data.h"
#include "chat/mobile_message_data.h"
#include "mail/mail_db_data.h"
#include "meeting/assets/avatar_data.h"
#include "meeting/assets/avatar_element_data.h"
#include "meeting/assets/face_makeup_data.h"
#include "meeting/assets/image_cache_mgr.h"
#include "meeting/assets/ps_data.h"
#include "meeting/assets/scene_background_data.h"
#include "meeting/assets/video_background_data.h"
#include "meeting/assets/waiting_room_video_data.h"
#include "meeting/file_to_be_deleted_data.h"
#include "meeting/history/history_data.h"
#include "meeting/meeting_data.h"
#include "meeting/meeting_data_ex.h"
#include "module/app_database.h"
#include "module/app_prop_data.h"
#include "module/sqlite_use.h"
#include "module/stores/address_book_data.h"
#include "module/stores/cert_store.h"
#include "module/stores/client_action_data.h"
#include "module/stores/codec_strategy_data.h"
#include "module/stores/favorite_buddy_data.h"
#include "module/stores/key_version_data.h"
#include "phone/index/pbx_data.h"
#include "phone/manager/sip_call_data_manager.h"
#include "phone/ringtones/ringtone_config_data.h"
#include "platform/message_queue.h"
#include "platform/registry.h"
#include "qdata/module/client_data.h"
#include "storage/files/key_generator.h"

namespace qoro_data {

// The module: it owns the application database and every data object.
//
// A data object is a member with an accessor, has its place in the listener order (module_client.cpp), and,
// when it has files of its own, a line each in PrepareStores and CloseStores (lifecycle.cpp).
class CQoroDataModuleClient final : public Dvn::IDvnMessageQueueClient,
                                    public IQoroClientData,
                                    public IQoroInternelDataProvider,
                                    public Dvn::IDvnClientDataApi {
 public:
  // Registers the interfaces at once, so they can be looked up before `Init` has run.
  CQoroDataModuleClient();
  // Calls `Uninit(false)`. A host that wants the temporary database deleted has to call
  // `Uninit(true)` itself beforehand.
  ~CQoroDataModuleClient() override;

  int SyncMessageReceived(const char* name, void* context, const Dvn::Message* message) override;
  const char* GetModuleName() override { return "com.qorous.module.data"; }
  void* QueryInterface(const char* name) override;

  bool Init(const Text& dataDir, bool isOwner, bool& isNew) override;
  // Has to bear a second call, since the destructor calls it even when the host already has.
  bool Uninit(bool deleteTemporaryDB) override;
  int64_t GetMasterFeatures() override;
  Text GetDataDir() override { return dataDir_; }
  void MigrateForMeetingTrustCertData(Dvn::IDataProtector* protector) override;
  void SetPolicySettingObserver(Dvn::IPolicySettingObserver* observer) override;
  void SetReportSink(IDBReportSink* sink) override;
  // Takes 0 or 1, the indexes of `userPolicies_`, and gives null for any other kind.
  qpref::IPolicyStoreOfSource* GetUserSettingPolicyStore(int kind) override;
  IPolicyStoreOfCloudMDM* GetCloudMDMPolicyStore() override { return &cloudPolicies_; }
  bool BeginTransaction(bool immediate) override;
  // On false the property cache has been dropped, so properties read earlier may differ from what
  // a new read gives.
  bool CommitTransaction() override;
  // Does nothing and reports success.
  bool ReservedOperation() override { return true; }
  // True means that the new id's database is in place or that an id was empty; after false the
  // call can be repeated, and it picks up a move that stopped halfway.
  bool MoveUserFolder(const Text& oldUserID, const Text& oldJid, const Text& newUserID) override;
  bool AddCertItems(const std::list<CertItem>& items) override;
  void SetIntOption(int option) override { intOption_ = option; }
  SecretText GetMeetingDBKey() override;

  Text GetActiveUserId() override;
  int GetIntOption() override { return intOption_; }
  bool NotifyUserLogout(const Text& userID) override;
  bool NotifyUserLogin(const Text& userID) override;

  void* GetDataByType(int type) override;

  // This accessor and those below give the same address throughout the module's life, before
  // `Init` and after `Uninit` too. A pointer that is not null therefore doesn't tell whether the
  // database is open.
  IQoroAppPropData* GetAppPropData() override { return &properties_; }
  IQoroAccountManager* GetAccountManager() override { return &accounts_; }
  IQoroFavoriteBuddyData* GetFavoriteBuddyData() override { return &favorites_; }
  IQoroClientActionLogData* GetClientActionLogData() override { return &actionLogs_; }
  IQoroClientActionData* GetClientActionData() override { return &actions_; }
  IQoroAddressBookBuddyData* GetAddressBookBuddyData() override { return &addressBook_; }
  IQoroLocalDBEncryptOrDecryptKeyManager* GetLocalDBEncryptOrDecryptKeyManager() override {
    return &keyVersions_;
  }
  IQoroCertStore* GetCertStore() override { return &certs_; }
  IDBEncKeyGenerator* GetDBEncKeyGenerator() override { return &keyGenerator_; }
  IQoroCodecStrategyData* GetCodecStrategyData() override { return &codecStrategies_; }

  // Chat.
  IQoroMobileMessageData* GetMobileMessengerData() override { return &chat_; }
  // Gives the same object as the mobile accessor, so changes made through one are seen through the
  // other.
  IQoroMobileMessageData* GetMessengerData() override { return GetMobileMessengerData(); }
  bool ReplaceBuddyJid(const Text& phoneNo, const Text& oldJid, const Text& newJid) override {
    chat_.ReplaceBuddyJid(phoneNo, oldJid, newJid);
    return false;
  }
  // Chat work is bracketed by the chat object's own pair of calls; `BeginTransaction` above is not
  // involved here.
  bool BeginChatTransaction() override { return chat_.BeginTransaction(); }
  bool CommitChatTransaction() override { return chat_.CommitTransaction(); }

  // Meetings.
  IQXMeetingHistoryData* GetMeetingHistoryData() override { return &meetingHistory_; }
  IQoroMeetingData* GetMeetingData() override { return &meetings_; }
  // A separate object from the one `GetMeetingData` gives, not a wider view of it.
  IQoroMeetingDataEx* GetMeetingDataEx() override { return &meetingRecords_; }
  IQXMeetingFileToBeDeletedData* GetMeetingFileToBeDeletedData() override { return &filesToDelete_; }

  // Visual assets of meetings.
  IQXMeetingVideoBackgroundData* GetMeetingVideoBackgroundData() override { return &videoBackgrounds_; }
  IQXMeetingWebImageCacheData* GetMeetingWebImageCacheData() override { return &images_; }
  IQXMeetingFaceMakeupData* GetMeetingFaceMakeupData() override { return &faceMakeup_; }
  IQXMeetingSceneBackgroundData* GetMeetingSceneBackgroundData() override { return &sceneBackgrounds_; }
  IQXMeetingCustom3DAvatarElementData* GetMeetingCustom3DAvatarElementData() override {
    return &avatarElements_;
  }
  IQXMeetingCustom3DAvatarData* GetMeetingCustom3DAvatarData() override { return &avatars_; }
  IQXMeetingWaitingRoomVideoData* GetMeetingWaitingRoomVideoData() override { return &waitingRoomVideos_; }
  IQoroPSData* GetPSData() override { return &ps_; }

  // Phone.
  ISipCallDataManager* GetSipCallDataStorage() override { return &phone_; }
  IQoroRingtoneConfigData* GetRingtoneConfigData() override { return &ringtones_; }
  IQoroPBXData* GetPBXData() override { return &phoneIndex_; }

  // Mail and calendar.
  IMailData* GetMailData() override { return &mail_; }
  IQXCalendarDBData* GetCalendarDBData() override { return &calendar_; }

 private:
  // Runs from the initialiser of `listeners_`, while the module is still being constructed. It may
  // therefore name only fields declared above that one.
  std::vector<DataObject*> ListenerOrder();

  // lifecycle.cpp
  bool OpenDatabase(bool& isNew);
  bool AttachListeners(bool isNew);
  void PrepareStores();
  void CleanUpOnce(bool isNew);
  void InitPolicyStores();
  void CloseStores();
  void CloseDatabase(bool deleteTemporaryDB);

  // migrations.cpp. A step that gives false is rolled back, and is tried again at the next sign-in.
  // `onCommit` runs once the step has committed, before any other thread's statement on the database.
  // `prepare` makes, outside a transaction, protector calls that the step will make.
  bool Migrate(const std::function<bool()>& step, const std::function<void()>& onCommit = {},
               const std::function<void()>& prepare = {});
  bool MigrateOnce(const Text& flag, const std::function<bool()>& step,
                   const std::function<void()>& onCommit = {}, const std::function<void()>& prepare = {});
  bool ProtectPlainData();
  void SwitchToEnhancedKey();
  // At Init, for a protector that outlasted the former instance.
  bool TakeAccountsMode(bool isNew);
  bool ProtectAccountsWithEnhancedKey();
  bool DecryptLoginKeys();
  bool MoveMeetingCerts();
  bool ClearDeviceIds();
  // Once the accounts have been carried over: their check asks the host's web service, which must not run
  // inside a step's transaction.
  bool validateAccounts_ = false;
  // Older records of accounts: one that is stored already, under the same login key, was stored after it
  // and stays.
  bool SaveAccounts(const std::list<UserAccountInfo_s>& accounts);
  bool SaveAccountUnlessStored(const UserAccountInfo_s& account,
                               const std::function<bool(const UserAccountInfo_s&)>& save);

  // First, so that SQLite outlives every connection.
  SQLiteUse sqlite_;
  // Declared before the data objects and so destroyed after them; their destructors still find it
  // alive.
  AppDatabase database_;
  // Has to end with a separator, because `MoveUserFolder` appends an id directly: `/data/` and
  // `u1` give `/data/u1/`. While it is empty, that method refuses to move anything.
  Text dataDir_;
  // When false, login and logout notices are not passed to the listeners.
  bool isOwner_ = true;
  // Read by the address book: at zero it stores new users up to 100 to a statement, at any other
  // value one by one.
  int intOption_ = 0;

  // Not in the listener order, so it gets no login, logout or terminate notice.
  CDBEncKeyGenerator keyGenerator_;
  // From here on the order settles construction and destruction, not notices. `keyVersions_`, for
  // instance, is tenth counting from this field but third in `ListenerOrder`.
  CQoroAppPropData properties_;
  CQoroUserProfileData accounts_;
  CQoroMeetingHistoryData meetingHistory_;
  CQoroFavoriteBuddyData favorites_;
  CQoroClientActionLogsData actionLogs_;
  CQoroAddressBookBuddyData addressBook_;
  CQoroMobileMessageData chat_;
  CQoroMeetingData meetings_;
  CQoroMeetingDataEx meetingRecords_;
  CQoroLocalDBEncryptOrDecryptKeyData keyVersions_;
  CQoroClientActionData actions_;
  CMeetingVideoBackgroundData videoBackgrounds_;
  CMeetingImageCacheMgr images_;
  CMeetingFaceMakeupData faceMakeup_;
  CMeetingSceneBackgroundData sceneBackgrounds_;
  CMeetingCustom3DAvatarElementData avatarElements_;
  CMeetingWaitingRoomVideoData waitingRoomVideos_;
  CMeetingCustom3DAvatarData avatars_;
  CMeetingFileToBeDeletedData filesToDelete_;
  CSipCallDataManager phone_;
  CQoroCodecStrategyData codecStrategies_;
  CQoroRingtoneConfigData ringtones_;
  CQoroPSData ps_;
  CQoroPBXData phoneIndex_;
  CQoroCertStore certs_;

  // By kind.
  UserSettingPolicyStore userPolicies_[2];
  // Shares its observer with both user stores: `SetPolicySettingObserver` gives the same one to
  // all three.
  CloudMDMPolicyStore cloudPolicies_;

  // These two are listeners as well, so they have to stay above `listeners_`.
  MailDBData mail_;
  CalendarDBData calendar_;

  // Empty after the before-terminate notice.
  std::vector<DataObject*> listeners_ = ListenerOrder();
};

}  // namespace qoro_data
