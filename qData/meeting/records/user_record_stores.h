#pragma once

#include "meeting/item_list.h"
#include "meeting/meeting_table.h"
#include "qdata/meeting/user_records.h"

namespace qoro_data {

class CQoroAllowedUnmutePrivacyHostInfoData final : public IConfAllowedUnmutePrivacyHostInfoData,
                                                    public TableStore {
 public:
  CQoroAllowedUnmutePrivacyHostInfoData();

  int GetHostCount() override { return CountOf(hosts_); }
  AllowedUnmuteHostItem_s* GetHostAt(int index) override { return ItemAt(hosts_, index); }
  void LoadHosts(const Text& myUserID) override;
  bool AddHost(const AllowedUnmuteHostItem_s& host) override;
  bool DeleteHost(const AllowedUnmuteHostItem_s& host) override;
  bool UpdateHost(const AllowedUnmuteHostItem_s& host) override;
  bool IsHostAllowed(const AllowedUnmuteHostItem_s& host) override;

 private:
  OwnedItems<AllowedUnmuteHostItem_s> hosts_;
};

class CMeetingAgreedCollectCustomInfoData final : public IConfAgreedCollectCustomNameData, public TableStore {
 public:
  CMeetingAgreedCollectCustomInfoData();

  bool AddAgreedInfo(const AgreedCollectCustomInfoItem_s& info) override;
  bool DeleteAgreedInfo(const AgreedCollectCustomInfoItem_s& info) override;
  bool UpdateAgreedInfo(const AgreedCollectCustomInfoItem_s& info) override;
  bool QueryAgreedInfo(const AgreedCollectCustomInfoItem_s& key, AgreedCollectCustomInfoItem_s& out) override;
};

class CMeetingDLPData final : public IConfDLPData, public TableStore {
 public:
  CMeetingDLPData();

  bool AddDLPInfo(const DLPInfoItem_s& info) override;
  bool UpdateDLPInfo(const DLPInfoItem_s& info) override;
  bool QueryDLPInfoByUserId(const Text& userID, DLPInfoItem_s& out) override;
  bool QueryDLPInfoByEmail(const Text& userEmail, DLPInfoItem_s& out) override;

 private:
  bool Query(SQLExecParam statement, DLPInfoItem_s& out);
};

class CMeetingKbAuthData final : public IConfKbAuthData, public TableStore {
 public:
  CMeetingKbAuthData();

  bool AddKbAuth(const KbAuthItem_s& item) override;
  bool UpdateKbAuth(const KbAuthItem_s& item) override;
  bool DeleteKbAuth(const Text& key) override;
  bool QueryKbAuth(const Text& key, KbAuthItem_s& out) override;
  bool ClearKbAuth() override;
};

class CMeetingWebTokenData final : public IConfWebTokenInfoData, public TableStore {
 public:
  CMeetingWebTokenData();

  int GetTokenCount() override { return CountOf(tokens_); }
  void LoadTokens() override;
  WebTokenItem_s GetToken(const Text& userID) override;
  bool AddToken(const WebTokenItem_s& token) override;
  bool DeleteToken(const Text& userID) override;
  bool ClearTokens() override;
  bool UpdateToken(const WebTokenItem_s& token) override;

 private:
  std::vector<WebTokenItem_s> tokens_;
};

class CMeetingCertInfoData final : public IConfCertInfoData, public TableStore {
 public:
  CMeetingCertInfoData();

  bool AddCertInfo(const MeetingCertInfoItem_s& cert) override;
  bool QueryCertInfo(std::list<MeetingCertInfoItem_s>& out, int certType) override;
  bool ClearAllItems();
};

}  // namespace qoro_data
