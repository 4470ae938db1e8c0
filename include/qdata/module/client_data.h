#pragma once

#include <list>

#include "qdata/types.h"

namespace Dvn {
class IDataProtector;
class IPolicySettingObserver;
}  // namespace Dvn

namespace qpref {
class IPolicyStoreOfSource;
}

namespace qoro_data {

struct CertItem;
class IDBEncKeyGenerator;
class IDBReportSink;
class IMailData;
class IPolicyStoreOfCloudMDM;
class IQoroAccountManager;
class IQoroAddressBookBuddyData;
class IQoroAppPropData;
class IQoroCertStore;
class IQoroClientActionData;
class IQoroClientActionLogData;
class IQoroCodecStrategyData;
class IQoroFavoriteBuddyData;
class IQoroLocalDBEncryptOrDecryptKeyManager;
class IQoroMeetingData;
class IQoroMeetingDataEx;
class IQoroMobileMessageData;
class IQoroPBXData;
class IQoroPSData;
class IQoroRingtoneConfigData;
class IQXCalendarDBData;
class IQXMeetingCustom3DAvatarData;
class IQXMeetingCustom3DAvatarElementData;
class IQXMeetingFaceMakeupData;
class IQXMeetingFileToBeDeletedData;
class IQXMeetingHistoryData;
class IQXMeetingSceneBackgroundData;
class IQXMeetingVideoBackgroundData;
class IQXMeetingWaitingRoomVideoData;
class IQXMeetingWebImageCacheData;
class ISipCallDataManager;

// The host's door to the module: it opens and closes the application database and hands out the data objects.
// Call it from one thread. The data objects live as long as the module; before Init and after Uninit their
// operations fail.
class IQoroClientData {
 public:
  // Opens the application database in `dataDir`, an existing folder whose path ends in "/". Without the final
  // "/" the path is taken as a prefix of the file names: "/home/ada/data" gives "/home/ada/dataqorous.enc.db"
  // beside the folder, so always give the "/". An old file is
  // converted or upgraded; one that cannot be read is kept as ".decfail" or ".malformed", and an empty one
  // takes its place. `isNew` tells whether the database starts empty. Of the processes that share the folder,
  // one is the owner: only it cleans up, validates the accounts and sends login notices.
  virtual bool Init(const Text& dataDir, bool isOwner, bool& isNew) = 0;
  // Stores what is queued, commits an open transaction and closes every database. Always true.
  virtual bool Uninit(bool deleteTemporaryDB) = 0;

  // A mask that is stored when the database is created; 0 when there is none.
  virtual int64_t GetMasterFeatures() = 0;
  virtual Text GetDataDir() = 0;

  // Call it before sign-in: installs the protector and moves what older versions stored into its protected
  // form. The protector is not owned. It stays in use for the whole process, across Uninit and TermModule and
  // into the next InitModule, until another one or null is handed over; null only removes it. When this
  // returns, no other thread is in a call of the former one, so free a protector only after replacing or
  // clearing it. A protector may call this, or the module, from inside its own calls. A protector that waits
  // inside Encrypt or Decrypt for the thread that is handing over is never served: that thread waits until no
  // other thread is in the former protector, so each waits for the other.
  virtual void MigrateForMeetingTrustCertData(Dvn::IDataProtector* protector) = 0;

  // Not owned. It hears changes within the calls that make them, on their thread. Once a later call, with
  // another one or null, has returned, no thread is in it and it may be freed.
  virtual void SetPolicySettingObserver(Dvn::IPolicySettingObserver* observer) = 0;
  // Not owned. When this returns, null included, no other thread is in the former sink, which may then be
  // freed. The sink may call this from inside its own call.
  virtual void SetReportSink(IDBReportSink* sink) = 0;

  // Null unless `kind` is 0 or 1.
  virtual qpref::IPolicyStoreOfSource* GetUserSettingPolicyStore(int kind) = 0;
  virtual IPolicyStoreOfCloudMDM* GetCloudMDMPolicyStore() = 0;

  // On the application database. They do not nest: a transaction that is still open is committed first.
  // While one is open, other threads' statements on that database wait for its end, so none of theirs is
  // rolled back with it; after two seconds they fail, as at a busy database, and the transaction goes on. The
  // module's own batches wait for it too, and never end it.
  virtual bool BeginTransaction(bool immediate) = 0;
  // True also when none is open.
  virtual bool CommitTransaction() = 0;

  virtual bool ReservedOperation() = 0;

  // Gives a user's folder, and the plain chat database in it, the user's new id. True also when there is
  // nothing to do: an argument is empty, or the new id has a database already. An id of "/", "." or ".."
  // is refused, and then nothing is touched. After a false, or a process that ended within the call, the
  // next call goes on; it also answers false when the system could not look at a file.
  virtual bool MoveUserFolder(const Text& oldUserID, const Text& oldJid, const Text& newUserID) = 0;
  // Moves what the chat store has of a contact to the contact's new address, at once, after the writes
  // that wait in the queue. Nothing moves where an argument is empty or both jids are the same bytes (jids
  // that differ only in case are two addresses). Where a contact is stored under newJid it stays, and the
  // one under oldJid goes; otherwise the contact under oldJid whose number is phoneNo takes newJid, with all
  // its fields (another contact of the number keeps its own). The contact index's row of oldJid goes: add
  // the moved contact to the index again. The memberships of chat groups take newJid, but where newJid is
  // a member of the group already, its own row stays and the old one goes. The files of session oldJid
  // take newJid as their session. The session record of oldJid goes, queued, and becomes newJid's where
  // that has none. The messages stay in the table that the session's ID names, which the old jid reads;
  // those of the tables that the store used since its Init take newJid as their buddyID, but not those of
  // oldJid's own table where newJid names another. The contact groups and their members stay as they are.
  // Always false.
  virtual bool ReplaceBuddyJid(const Text& phoneNo, const Text& oldJid, const Text& newJid) = 0;
  // In one transaction, leaving out the records that the certificate store refuses. False for an empty list.
  virtual bool AddCertItems(const std::list<CertItem>& items) = 0;
  // Other than 0, it makes the address book insert its rows one at a time.
  virtual void SetIntOption(int option) = 0;

  virtual IQoroAppPropData* GetAppPropData() = 0;
  virtual IQoroAccountManager* GetAccountManager() = 0;
  virtual IQXMeetingHistoryData* GetMeetingHistoryData() = 0;
  virtual IQoroFavoriteBuddyData* GetFavoriteBuddyData() = 0;
  virtual IQoroClientActionLogData* GetClientActionLogData() = 0;
  virtual IQoroClientActionData* GetClientActionData() = 0;
  virtual IQoroAddressBookBuddyData* GetAddressBookBuddyData() = 0;
  virtual IQoroMobileMessageData* GetMobileMessengerData() = 0;
  // The same object.
  virtual IQoroMobileMessageData* GetMessengerData() = 0;
  virtual IQoroMeetingData* GetMeetingData() = 0;
  virtual IQoroMeetingDataEx* GetMeetingDataEx() = 0;
  virtual IQXMeetingVideoBackgroundData* GetMeetingVideoBackgroundData() = 0;
  virtual IQXMeetingWebImageCacheData* GetMeetingWebImageCacheData() = 0;
  virtual IQoroPSData* GetPSData() = 0;
  virtual IQoroLocalDBEncryptOrDecryptKeyManager* GetLocalDBEncryptOrDecryptKeyManager() = 0;
  virtual IMailData* GetMailData() = 0;
  virtual IQXCalendarDBData* GetCalendarDBData() = 0;
  virtual IQXMeetingSceneBackgroundData* GetMeetingSceneBackgroundData() = 0;
  virtual IQXMeetingCustom3DAvatarElementData* GetMeetingCustom3DAvatarElementData() = 0;
  virtual IQXMeetingCustom3DAvatarData* GetMeetingCustom3DAvatarData() = 0;
  virtual IQXMeetingWaitingRoomVideoData* GetMeetingWaitingRoomVideoData() = 0;
  virtual IQXMeetingFileToBeDeletedData* GetMeetingFileToBeDeletedData() = 0;
  virtual IQoroCertStore* GetCertStore() = 0;
  virtual ISipCallDataManager* GetSipCallDataStorage() = 0;
  virtual IQXMeetingFaceMakeupData* GetMeetingFaceMakeupData() = 0;
  virtual IDBEncKeyGenerator* GetDBEncKeyGenerator() = 0;
  virtual IQoroCodecStrategyData* GetCodecStrategyData() = 0;
  virtual IQoroRingtoneConfigData* GetRingtoneConfigData() = 0;
  virtual IQoroPBXData* GetPBXData() = 0;

  // Empty when no key can be had.
  virtual SecretText GetMeetingDBKey() = 0;

 protected:
  ~IQoroClientData() = default;
};

}  // namespace qoro_data
