#pragma once

#include <map>

#include "meeting/item_list.h"
#include "meeting/meeting_table.h"
#include "qdata/meeting/downloads.h"

namespace qoro_data {

class CMeetingConfAppData final : public IConfAppData, public TableStore {
 public:
  CMeetingConfAppData();

  bool AddConfApp(const ConfAppItem_s& app) override;
  bool RemoveConfApp(const Text& appId) override;
  ConfAppItem_s* GetConfApp(const Text& appId) override;
  bool RemoveExpiredConfApps() override;

 private:
  bool Load();

  std::map<Text, ConfAppItem_s> apps_;
};

class CMeetingIndicatorIconData final : public IConfIndicatorIconData, public TableStore {
 public:
  CMeetingIndicatorIconData();

  IndicatorIconItem_s* FindIconByUrl(const Text& url) override {
    return FindByText(icons_, &IndicatorIconItem_s::url, url);
  }
  int GetIconCount() override { return CountOf(icons_); }
  bool LoadData() override;
  bool SetIcon(const IndicatorIconItem_s& icon) override;
  bool GetIconInfo(const Text& url, IndicatorIconItem_s& out) override;
  bool RemoveIcon(const Text& url) override;
  bool ReservedIconOp() override { return false; }

 private:
  OwnedItems<IndicatorIconItem_s> icons_;
};

}  // namespace qoro_data
