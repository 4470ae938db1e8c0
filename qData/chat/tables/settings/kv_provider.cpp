#include "chat/tables/settings/kv_provider.h"

#include "chat/tables/settings/setting.h"

namespace qoro_data {
namespace {

constexpr char kMutedSection[] = "mm_muted_sessions";

}  // namespace

bool CQoroKVDBProvider::GetMutedSessions(std::unordered_set<Text>& out) {
  std::vector<Text> muted;
  if (!ChatSettings(table_).ReadMarkedKeys({kMutedSection}, {}, muted)) return false;
  out.insert(muted.begin(), muted.end());
  return true;
}

bool CQoroKVDBProvider::AddMutedSession(const Text& sessionID) {
  return table_.SetValueCached(sessionID, "1", kMutedSection);
}

bool CQoroKVDBProvider::RemoveMutedSession(const Text& sessionID) {
  return table_.DeleteValue(sessionID, kMutedSection);
}

bool CQoroKVDBProvider::SetHasIndexContact(int64_t value) {
  return table_.SetValue(kHasIndexContactKey, Dvn::Int64ToString(value), kHasIndexContactSection);
}

bool CQoroKVDBProvider::SetDBEncState(int64_t state) {
  return table_.SetValue(kEncStateKey, Dvn::Int64ToString(state), kEncStateSection);
}

bool CQoroKVDBProvider::GetDBEncState(int64_t& state) {
  state = 0;
  return ChatSettings(table_).ReadLeniently({kEncStateSection, kEncStateKey}, state);
}

}  // namespace qoro_data
