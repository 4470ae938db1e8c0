#include "chat/tables/settings/kv_provider.h"

namespace qoro_data {
namespace {

constexpr char kMutedSection[] = "mm_muted_sessions";

}  // namespace

bool CQoroKVDBProvider::GetMutedSessions(std::unordered_set<Text>& out) {
  KeyValues rows;
  if (!table_.GetSectionValues(rows, kMutedSection)) return false;
  for (const auto& [sessionID, value] : rows) {
    if (int muted = 0; Dvn::StringToInt(value, muted) && muted == 1) out.insert(sessionID);
  }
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
  Text value;
  if (!table_.GetValue(kEncStateKey, value, kEncStateSection) || value.IsEmpty()) return false;
  Dvn::StringToInt64(value, state);
  return true;
}

}  // namespace qoro_data
