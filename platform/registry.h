#pragma once

#include <map>
#include <string_view>

#include "platform/handover.h"
#include "platform/text.h"

// How the parts of the process find each other. Any thread may look up and register; nothing here owns what
// is registered, and a look-up that finds nothing gives null.
namespace Dvn {

enum eQoroClientDataType : int {
  kAppPropData = 0,
  kUserProfileData = 1,
  kMeetingHistoryData = 2,
  kFavoriteBuddyData = 3,
  kClientActionLogsData = 4,
  kClientActionData = 5,
  kAddressBookBuddyData = 6,
  kMeetingData = 7,
  kMeetingDataEx = 8,
  kSipCallData = 9,
  kPBXData = 10,
  kDBEncKeyGenerator = 11,
  kMeetingVideoBackgroundData = 12,
  kMeetingImageCacheData = 13,
  kMeetingFaceMakeupData = 14,
  kMeetingSceneBackgroundData = 15,
  kMeetingCustom3DAvatarElementData = 16,
  kMeetingCustom3DAvatarData = 17,
  kMeetingWaitingRoomVideoData = 18,
  kMeetingFileToBeDeletedData = 19,
  kLocalDBKeyData = 20,
  kPSData = 21,
};

// The data module for code that knows only a data type number.
class IDvnClientDataApi {
 public:
  // The data object as its public interface; null for an unknown type.
  virtual void* GetDataByType(int type) = 0;
  virtual bool BeginTransaction(bool immediate) = 0;
  virtual bool CommitTransaction() = 0;
  virtual bool BeginChatTransaction() = 0;
  virtual bool CommitChatTransaction() = 0;

 protected:
  ~IDvnClientDataApi() = default;
};

// What the web service knows about the url that the client was started with.
class IUrlLookup {
 public:
  struct Reply {
    CStringT<char> keepAccount;  // "true" when the stored accounts stay signed in
  };

  virtual void Lookup(const CStringT<char>& url, Reply& reply) = 0;

 protected:
  ~IUrlLookup() = default;
};

// "qorous.class.IHVWebServiceAPI" of the host's module "com.Hivolt.module.WebService".
class IHVWebServiceAPI {
 public:
  virtual int ReportEvent(int source, int category, int subject, int event,
                          const std::map<int, CStringT<char>>& fields) = 0;
  virtual IUrlLookup* GetUrlLookup() { return nullptr; }

 protected:
  ~IHVWebServiceAPI() = default;
};

// Plain texts, so that they go to the module's QueryInterface(const char*) as well as to the registry.
inline constexpr char kClientDataInterface[] = "qorous.class.IQoroClientData";
inline constexpr char kDvnClientDataInterface[] = "qorous.class.IQoroDvnClientData";

// Interfaces by name. `object` is a pointer to exactly the interface that the name stands for.
class InterfaceRegistry {
 public:
  // The latest registration of a name holds; when it is removed, the one before it holds again.
  virtual void Register(std::string_view name, void* object) = 0;
  virtual void Unregister(std::string_view name, void* object) = 0;
  virtual void* QueryInterface(std::string_view name) = 0;

 protected:
  ~InterfaceRegistry() = default;
};

// Never null.
InterfaceRegistry* GetQoroCommonInterface();

IDvnClientDataApi* GetQoroDvnClientData();
void* GetQoroAppPropDataApi(eQoroClientDataType type);

// Optional. Without a web service the module sends no statistics report, not even to the report sink. Not
// owned: a hand-over, null included, returns once no other thread is in a call of the former one, which the
// host may then free. The thread that hands over may itself be in such a call.
void SetWebService(IHVWebServiceAPI* service);
// Holds the web service, or null, until it goes; call the service only through it.
HandedOver<IHVWebServiceAPI>::Use UseWebService();
// A look only: it may be gone when this returns.
IHVWebServiceAPI* GetWebService();

}  // namespace Dvn
