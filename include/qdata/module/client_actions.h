#pragma once

#include <list>

#include "qdata/types.h"

namespace qoro_data {

inline constexpr uint32_t kNoActionId = UINT32_MAX;

struct ClientActionItem {
  uint32_t type = 0;
  uint32_t id = kNoActionId;
  Text p1;
  Text p2;
  Text p3;
  Text p4;
  Text p5;
  int64_t timeStamp = 0;

  bool operator==(const ClientActionItem&) const = default;
};

// What the client still has to do, kept across restarts. One thread at a time; lists are appended to.
class IQoroClientActionData {
 public:
  // The id that the action got, or -1.
  virtual int AddAction(const ClientActionItem& action) = 0;
  virtual bool GetAction(uint32_t id, ClientActionItem& action) = 0;
  virtual bool DeleteAction(uint32_t id) = 0;
  virtual bool GetActionsByType(int type, std::list<ClientActionItem>& actions) = 0;
  virtual bool GetAllActions(std::list<ClientActionItem>& actions) = 0;
  virtual bool DeleteAllActions() = 0;

 protected:
  ~IQoroClientActionData() = default;
};

struct ActionLogItem {
  Text logTime;
  Text clientID;
  Text cmd;
  Text source;
  Text p1;
  Text p2;
  Text p3;
  Text p4;
  Text p5;
  Text p6;
  uint32_t repeat = 1;
  uint32_t valid = 0;
  uint32_t id = kNoActionId;
};

// The action log. Nothing reads it, so new records are not kept; what its table holds can only be cleared.
// One thread at a time.
class IQoroClientActionLogData {
 public:
  virtual ~IQoroClientActionLogData() = default;

  virtual void AddLog(const ActionLogItem& item) = 0;
  virtual bool ReservedLogOp() = 0;
  virtual bool ClearAllLogs() = 0;
  virtual void ClearLoadedLogs(bool clear) = 0;
};

}  // namespace qoro_data
