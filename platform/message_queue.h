#pragma once

#include <cstdint>
#include <map>

#include "platform/text.h"

namespace Dvn {

// A notice from the host to its modules.
struct Message {
  uint32_t id = 0;
  std::map<CStringT<char>, CStringT<char>> fields;
};

// The notices about the host's own start and end, which carry only its name.
template <uint32_t kId>
struct AppMessage {
  static Message Build(const CStringT<char>& appName) { return {kId, {{"AppName", appName}}}; }
  static bool Parse(const Message* message) { return message && message->fields.contains("AppName"); }
};

struct CHVMBMessage_NotifyAfterInit : AppMessage<20005> {
  static constexpr char kName[] = "com.Qoro.app.mainboard.notifyAfterInit";
};

struct CHVMBMessage_NotifyBeforeTerm : AppMessage<20006> {
  static constexpr char kName[] = "com.Qoro.app.mainboard.notifyBeforeTerm";
};

// A plug-in module as its host sees it. The host calls it from one thread.
class IDvnMessageQueueClient {
 public:
  static constexpr int kHandled = 0;
  static constexpr int kNoMessageName = 4;
  static constexpr int kUnreadableMessage = 7;

  virtual ~IDvnMessageQueueClient() = default;

  virtual void Reserved1() {}
  // A message that the module has no use for counts as handled.
  virtual int SyncMessageReceived(const char* name, void* context, const Message* message) = 0;
  virtual const char* GetModuleName() = 0;
  virtual int Reserved2() { return 0; }
  virtual int Reserved3() { return 0; }
  // A pointer to exactly the interface that `name` stands for, or null.
  virtual void* QueryInterface(const char* name) = 0;
  virtual int Reserved4() { return 0; }
};

}  // namespace Dvn
