/*
 * Lets parts of the process find interfaces by name, and holds the host's web service. Names and
 * untyped pointers are kept in registration order under a mutex; the client-data getters build on
 * that look-up, while the web service sits in its own HandedOver slot.
 */
#include "platform/registry.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace Dvn {
namespace {

class Registry final : public InterfaceRegistry {
 public:
  void Register(std::string_view name, void* object) override {
    const std::lock_guard lock(mutex_);
    entries_.push_back({std::string(name), object});
  }

  void Unregister(std::string_view name, void* object) override {
    const std::lock_guard lock(mutex_);
    // Removes every entry with this name and pointer, also one that a later registration hides.
    std::erase_if(entries_, [&](const Entry& entry) { return entry.name == name && entry.object == object; });
  }

  void* QueryInterface(std::string_view name) override {
    const std::lock_guard lock(mutex_);
    const auto latest = std::find_if(entries_.rbegin(), entries_.rend(),
                                     [&](const Entry& entry) { return entry.name == name; });
    return latest == entries_.rend() ? nullptr : latest->object;
  }

 private:
  struct Entry {
    std::string name;
    void* object;
  };

  std::mutex mutex_;
  std::vector<Entry> entries_;
};

HandedOver<IHVWebServiceAPI> webService;

}  // namespace

InterfaceRegistry* GetQoroCommonInterface() {
  static Registry registry;
  return &registry;
}

IDvnClientDataApi* GetQoroDvnClientData() {
  // The cast holds only if exactly an IDvnClientDataApi pointer was registered, since void*
  // carries no type to adjust from.
  return static_cast<IDvnClientDataApi*>(GetQoroCommonInterface()->QueryInterface(kDvnClientDataInterface));
}

void* GetQoroAppPropDataApi(eQoroClientDataType type) {
  IDvnClientDataApi* clientData = GetQoroDvnClientData();
  return clientData ? clientData->GetDataByType(type) : nullptr;
}

void SetWebService(IHVWebServiceAPI* service) { webService.Exchange(service); }

HandedOver<IHVWebServiceAPI>::Use UseWebService() { return webService.Enter(); }

IHVWebServiceAPI* GetWebService() { return webService.Peek(); }

}  // namespace Dvn
