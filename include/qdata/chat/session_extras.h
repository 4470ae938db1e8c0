#pragma once

#include <list>
#include <map>

#include "qdata/types.h"

// How the user arranges sessions: folders, tabs, and how often each session is used.
namespace qoro_data {

struct PersonalFolderItem_s {
  Text id;
  Text name;
  Text version;
  int32_t ind = 0;  // its position in the user's order
  Text members;     // in the host's encoding

  bool operator==(const PersonalFolderItem_s&) const = default;
};

struct PersonalFolderMembers_s {
  Text id;
  Text members;
  Text version;
};

class IPersonalFolderDataCallBack {
 public:
  virtual ~IPersonalFolderDataCallBack() = default;
  virtual void OnPersonalFoldersResult(const std::list<PersonalFolderItem_s>& folders) = 0;
};

// One use of a session. The host numbers the periods as it likes, from 1 up.
struct FrequentlyUsedSessionItem_s {
  Text sessionID;
  int64_t collectionDate = 0;
};

struct SessionFrequencyItem_s {
  Text sessionID;
  int32_t frequency = 0;

  bool operator==(const SessionFrequencyItem_s&) const = default;
};

class IFrequentlyUsedSessionDataCallBack {
 public:
  virtual ~IFrequentlyUsedSessionDataCallBack() = default;
  virtual void OnFrequentlyUsedSessionsResult(const std::map<Text, SessionFrequencyItem_s>& bySession) = 0;
};

struct SessionTabsItem_s {
  Text sessionId;
  Text session;
  Text tabs;
  Text version;
  Text reserved;

  bool operator==(const SessionTabsItem_s&) const = default;
};

class ISessionTabsDataCallBack {
 public:
  virtual ~ISessionTabsDataCallBack() = default;
  virtual void OnSessionTabsResult(const std::list<SessionTabsItem_s>& tabs) = 0;
};

}  // namespace qoro_data
