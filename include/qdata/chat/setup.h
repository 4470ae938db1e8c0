#pragma once

#include "qdata/types.h"

namespace qoro_data {

class IMTableMgr;

// Which account's chat files, and in which form. They lie in a folder named after the account inside the data
// directory: the main file with the contacts, ".asyn" with the messages, ".sync" and the search index ".idx".
// An ID with a "/" or a zero byte, that is "." or "..", or whose files could be one of the module's own
// databases (such as "qorous"), gives no files at all.
struct IMTableMgrInitParam {
  Text primaryId;    // names the folder when idKind is 0
  Text secondaryId;  // names folder and files when idKind is 1; the account's JID
  // With idKind 0: the files, but not the folder, take secondaryId when there is one.
  int useSecondaryIdForFiles = 1;
  int idKind = 0;
  int encrypted = 0;
  // What a migration carries over: all messages of 512 sessions, instead of the latest 100 of 256.
  int copyAllHistory = 0;
  SecretText key;
  SecretText oldKey;    // of ".enc.db" files that are migrated
  int keyMode = 0;      // encrypted files end in ".encks.db" for 1, else in ".enc.db"
  int needMigrate = 0;  // set by the checks of the file sizes, for the host
  int oldDBKeyed = 0;   // the files to migrate are those of oldKey for 1, the plain ones for 0
  // Spreads the sessions' tables over several files. Needs idKind 1.
  int enablePartitionDB = 0;
};

// The files of one encryption.
struct DBEncCtx_s {
  SecretText key;
  Text legacySrc;
  Text legacyDst;
  Text asynSrc;
  Text asynDst;
  Text syncSrc;
  Text syncDst;
  Text indexPath;
  int inPlace = 0;  // the sources are the plain files themselves, not copies
};

// Hears, on the thread that started the encryption, how each file ended: 1 done, 0 not. It must live until it
// has heard of all three or until chat's Uninit has returned; an Init meanwhile does not silence it.
class IEncDBCallBack {
 public:
  virtual ~IEncDBCallBack() = default;
  virtual void OnContactDBEncrypted(const Text& requestID, int result) = 0;
  virtual void OnAsynDBEncrypted(const Text& requestID, int result) = 0;
  virtual void OnSyncDBEncrypted(const Text& requestID, int result) = 0;
};

// Bits of the encryption state, which the host keeps in the plain message file while that is being encrypted.
inline constexpr int64_t kEncStateContactsDone = 2;
inline constexpr int64_t kEncStateMessagesDone = 4;
// Set by the module, once it has carried over what was written meanwhile.
inline constexpr int64_t kEncStateCaughtUp = 8;

}  // namespace qoro_data
