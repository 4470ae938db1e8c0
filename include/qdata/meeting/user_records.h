#pragma once

#include <list>

#include "qdata/types.h"

// What the user has allowed, agreed to or been issued in meetings. Each store is for one thread at a time,
// and loads nothing by itself.
namespace qoro_data {

struct AllowedUnmuteHostItem_s {
  Text myUserID;
  Text hostID;
  Text hostName;
  int64_t timeStamp = 0;

  bool operator==(const AllowedUnmuteHostItem_s&) const = default;
};

// The hosts that may unmute a user, known by myUserID and hostID. The texts go through the data protector.
// The list changes even when the rows cannot.
class IConfAllowedUnmutePrivacyHostInfoData {
 public:
  virtual ~IConfAllowedUnmutePrivacyHostInfoData() = default;

  virtual int GetHostCount() = 0;
  // Good until the record leaves the list.
  virtual AllowedUnmuteHostItem_s* GetHostAt(int index) = 0;
  virtual void LoadHosts(const Text& myUserID) = 0;
  // Adding a host twice stores it twice.
  virtual bool AddHost(const AllowedUnmuteHostItem_s& host) = 0;
  // False for a host that is not listed.
  virtual bool DeleteHost(const AllowedUnmuteHostItem_s& host) = 0;
  virtual bool UpdateHost(const AllowedUnmuteHostItem_s& host) = 0;
  // Whether it is listed.
  virtual bool IsHostAllowed(const AllowedUnmuteHostItem_s& host) = 0;
};

struct AgreedCollectCustomInfoItem_s {
  Text loginUserID;
  Text hostAccountID;
  Text name;

  bool operator==(const AgreedCollectCustomInfoItem_s&) const = default;
};

// The names that a user lets a host's account collect, known by loginUserID and hostAccountID. A second add
// of a pair stores another row: a query then finds the name of its last add, and an update or a delete
// takes every row of the pair.
class IConfAgreedCollectCustomNameData {
 public:
  virtual ~IConfAgreedCollectCustomNameData() = default;

  virtual bool AddAgreedInfo(const AgreedCollectCustomInfoItem_s& info) = 0;
  virtual bool DeleteAgreedInfo(const AgreedCollectCustomInfoItem_s& info) = 0;
  virtual bool UpdateAgreedInfo(const AgreedCollectCustomInfoItem_s& info) = 0;
  // Without a row it is true, and `out` stays as it is.
  virtual bool QueryAgreedInfo(const AgreedCollectCustomInfoItem_s& key,
                               AgreedCollectCustomInfoItem_s& out) = 0;
};

struct DLPInfoItem_s {
  Text userID;  // the key
  Text userEmail;
  int enabled = 0;  // anything but 1 is read back as 0
  Text version;
  Text DLPData;

  bool operator==(const DLPInfoItem_s&) const = default;
};

// The data-loss-prevention settings of each user. The texts go through the data protector.
class IConfDLPData {
 public:
  virtual ~IConfDLPData() = default;

  virtual bool AddDLPInfo(const DLPInfoItem_s& info) = 0;
  virtual bool UpdateDLPInfo(const DLPInfoItem_s& info) = 0;
  // Without a row these are true, and `out` is emptied.
  virtual bool QueryDLPInfoByUserId(const Text& userID, DLPInfoItem_s& out) = 0;
  virtual bool QueryDLPInfoByEmail(const Text& userEmail, DLPInfoItem_s& out) = 0;
};

struct KbAuthItem_s {
  Text key;
  Text value;

  bool operator==(const KbAuthItem_s&) const = default;
};

// Authentication values by key. Both go through the data protector.
class IConfKbAuthData {
 public:
  virtual ~IConfKbAuthData() = default;

  virtual bool AddKbAuth(const KbAuthItem_s& item) = 0;
  virtual bool UpdateKbAuth(const KbAuthItem_s& item) = 0;
  virtual bool DeleteKbAuth(const Text& key) = 0;
  // Without a row it is true, and `out` stays as it is.
  virtual bool QueryKbAuth(const Text& key, KbAuthItem_s& out) = 0;
  virtual bool ClearKbAuth() = 0;
};

struct WebTokenItem_s {
  Text userID;  // the key
  Text token;

  bool operator==(const WebTokenItem_s&) const = default;
};

// The web token of each user. The list changes even when the rows cannot.
class IConfWebTokenInfoData {
 public:
  virtual ~IConfWebTokenInfoData() = default;

  virtual int GetTokenCount() = 0;
  virtual void LoadTokens() = 0;
  // An empty record for a user who is not listed.
  virtual WebTokenItem_s GetToken(const Text& userID) = 0;
  // It replaces the user's listed token. False for a user who is stored, whose stored token stays.
  virtual bool AddToken(const WebTokenItem_s& token) = 0;
  // False for a user who is not listed.
  virtual bool DeleteToken(const Text& userID) = 0;
  virtual bool ClearTokens() = 0;
  // False for a user who is not listed.
  virtual bool UpdateToken(const WebTokenItem_s& token) = 0;
};

struct MeetingCertInfoItem_s {
  int certType = 0;
  Text fingerPrint;
  Text serialNum;
  Text dnsName;
  Text issuer;
  Text CAFingerPrint;
  Text host;

  bool operator==(const MeetingCertInfoItem_s&) const = default;
};

// Certificates trusted in meetings. Each sign-in moves them to IQoroCertStore, all of them or none; those
// that it does not take are dropped.
class IConfCertInfoData {
 public:
  static constexpr int kNoCertType = 0;
  static constexpr int kEveryCertType = 3;

  virtual ~IConfCertInfoData() = default;

  virtual bool AddCertInfo(const MeetingCertInfoItem_s& cert) = 0;
  // Appends.
  virtual bool QueryCertInfo(std::list<MeetingCertInfoItem_s>& out, int certType) = 0;
};

}  // namespace qoro_data
