#pragma once

#include <optional>

#include "meeting/assets/avatar_text.h"
#include "meeting/assets/keyed_items.h"

namespace qoro_data {

class CMeetingCustom3DAvatarData final : public TableDataObject, public IQXMeetingCustom3DAvatarData {
 public:
  using Avatar = Custom3DAvatarItem_s;
  using Component = Custom3DAvatarComponent_s;

  CMeetingCustom3DAvatarData();

  bool SetDataProvider(IQoroInternelDataProvider* provider, bool isOwner) override;

  void SetUserId(const Text& userId, bool createNow) override;
  bool LoadAvatars(bool clearReloadFlag) override;
  void SetNeedReload() override { needReload_ = true; }
  bool NeedReload() override { return needReload_; }
  bool AddAvatar(const Avatar& item) override;
  bool AddAvatarWithThumbnail(const Component& component, const Text& thumbnail, ItemKey* key) override;
  bool AddTempAvatar(const Component& component, ItemKey* key) override;
  bool RemoveAvatar(const ItemKey& key) override;
  bool RemoveAvatarNotInList(const std::vector<ItemKey>& keep) override;
  bool UpdateAvatar(const ItemKey& key, const Avatar& values, uint32_t fields) override;
  bool UpdateAvatarComponent(const ItemKey& key, const Component& component, const Text& thumbnail) override;
  int GetAvatarCount() override { return CountOf(lasting_); }
  Avatar* GetAvatarAt(int index) override;
  Avatar* FindAvatar(const ItemKey& key) override { return FindByKey(avatars_, key); }
  bool IsCustomAvatarType(int type) override { return type == kCustomType; }
  Text SerializeComponent(const Component& component) override { return SerializeAvatarComponent(component); }
  Component ParseComponent(const Text& text) override { return ParseAvatarComponent(text); }

 private:
  static constexpr int kCustomType = 11;

  // Gives `avatar` its key and order.
  bool AddNewAvatar(Avatar avatar, ItemKey* key);
  void RemoveAllTempAvatars();
  // Also of an avatar that is not listed, as before the first LoadAvatars: nothing else would ever remove
  // its file. Nothing when the avatar is not stored either.
  std::optional<Text> StoredThumbnail(const ItemKey& key);
  // After every change of the list.
  void Arrange();

  std::vector<Avatar> avatars_;
  // Those of them that are not temporary.
  std::vector<Avatar*> lasting_;
  bool needReload_ = true;
};

}  // namespace qoro_data
