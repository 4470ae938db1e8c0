#pragma once

namespace qoro_data {

// The module's own records in the application's section: the file's version and features, and which of its
// one-time steps ran, among them the one that tells in which mode the accounts are protected. Without them a
// start would read the accounts in the wrong mode and run its clean-ups again over the host's later data, so
// a deletion of the section keeps them.
inline constexpr char kVersionKey[] = "com.qorous.db.version";
inline constexpr char kMasterFeaturesKey[] = "qdb.master.features";
inline constexpr char kCleanAsyncDataFlag[] = "com.qoro.meeting.clean.async.data";
inline constexpr char kSensitiveCacheFlag[] = "flag.reset.qupgrade_for_sensitive_cache_data";
inline constexpr char kPlainDataFlag[] = "flag.reset.qupgrade_for_sensitive_data";
inline constexpr char kEnhancedKeyFlag[] = "flag.reset.qupgrade_for_enhanced_local_key";
inline constexpr char kLoginKeysFlag[] = "com.qoroapp.account.uid.encrypted";
inline constexpr char kDeviceIdsFlag[] = "flag.reset.clean_invalid_did";
inline constexpr const char* kModuleRecords[] = {kVersionKey,         kMasterFeaturesKey, kCleanAsyncDataFlag,
                                                 kSensitiveCacheFlag, kPlainDataFlag,     kEnhancedKeyFlag,
                                                 kLoginKeysFlag,      kDeviceIdsFlag};

}  // namespace qoro_data
