/*
 * Keeps one copy of the host's process information behind a mutex; SetProcessInfo replaces it
 * whole, and the getters return copies that later changes leave alone.
 */
#include "platform/process.h"

#include <mutex>

namespace Dvn {
namespace {

std::mutex infoMutex;
ProcessInfo processInfo;

template <class T>
T Get(T ProcessInfo::*field) {
  const std::lock_guard lock(infoMutex);
  return processInfo.*field;
}

}  // namespace

void SetProcessInfo(ProcessInfo info) {
  const std::lock_guard lock(infoMutex);
  processInfo = std::move(info);
}

int GetProcessType() { return Get(&ProcessInfo::type); }

bool IsPTProcess() { return Get(&ProcessInfo::isPTProcess); }

CStringT<char> GetJidDomain() { return Get(&ProcessInfo::jidDomain); }

std::optional<CommandLine> CommandLine::ForCurrentProcess() { return Get(&ProcessInfo::commandLine); }

CStringT<char> CommandLine::GetSwitchValue(std::string_view name) const {
  const std::string prefix = "--" + std::string(name) + "=";
  CStringT<char> value;
  // Runs to the end, since a later match overrides: the arguments "--a=1" and "--a=2" give "2" for
  // "a". A bare "--a" does not match.
  for (const auto& argument : arguments_) {
    if (argument.view().starts_with(prefix)) value = argument.Mid(prefix.size());
  }
  return value;
}

}  // namespace Dvn
