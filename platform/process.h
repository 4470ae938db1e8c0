#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/text.h"

// What the host says about its process and its deployment, before it initialises the module. Any thread may
// ask.
namespace Dvn {

class CommandLine {
 public:
  explicit CommandLine(std::vector<CStringT<char>> arguments) : arguments_(std::move(arguments)) {}

  // Nothing unless the host has set one.
  static std::optional<CommandLine> ForCurrentProcess();

  // The value of the last "--name=value"; empty when there is none.
  CStringT<char> GetSwitchValue(std::string_view name) const;

 private:
  std::vector<CStringT<char>> arguments_;
};

struct ProcessInfo {
  int type = 1;
  // Whether this is the client's main process, the only one that changes the active account.
  bool isPTProcess = true;
  std::optional<CommandLine> commandLine = {};
  // What follows the "@" in the addresses of the chat service.
  CStringT<char> jidDomain = {};
};

void SetProcessInfo(ProcessInfo info);

int GetProcessType();
bool IsPTProcess();
CStringT<char> GetJidDomain();

}  // namespace Dvn
