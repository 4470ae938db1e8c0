/*
 * Keeps the living stores by database type and answers the engine's requests for their runners,
 * connections and sinks. StoreRegistration changes the lists under a mutex, while the getters go
 * through Ask, which reads just the atomic `current` of a slot.
 */
#include "storage/store_registry.h"

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

namespace qoro_data {
namespace {

struct Slot {
  std::vector<SQLStore*> stores;
  // The last of them. Every submitted statement asks, so this is read without the mutex.
  std::atomic<SQLStore*> current = nullptr;
};

std::mutex registryMutex;
// Indexed by the value of DBType, so a type with a slot of its own must be below 5.
std::array<Slot, 5> slots;

// Types without a store of their own share the chat slot, for registration as well as for lookup.
Slot& SlotOf(DBType type) {
  const bool ownStore = type == DBType::kMail || type == DBType::kPhone || type == DBType::kCalendar;
  return slots[static_cast<size_t>(ownStore ? type : DBType::kChat)];
}

template <class Provider>
Provider* Ask(DBType type, Provider* (SQLStore::*getter)()) {
  // Loaded once, so that the null check and the call see the same store.
  SQLStore* store = SlotOf(type).current;
  return store ? (store->*getter)() : nullptr;
}

}  // namespace

StoreRegistration::StoreRegistration(DBType type, SQLStore* store) : type_(type), store_(store) {
  const std::lock_guard lock(registryMutex);
  Slot& slot = SlotOf(type_);
  slot.stores.push_back(store_);
  slot.current = store_;
}

StoreRegistration::~StoreRegistration() {
  const std::lock_guard lock(registryMutex);
  Slot& slot = SlotOf(type_);
  // The store may stand anywhere in the list. With A and then B registered, removing A leaves B
  // current, and removing B brings A back.
  std::erase(slot.stores, store_);
  slot.current = slot.stores.empty() ? nullptr : slot.stores.back();
}

SQLConnectionMgr* GetSQLConnectionMgrByDBType(DBType type) { return Ask(type, &SQLStore::StoreConnections); }

SQLOperationRunner* GetSQLOperationRunnerByDBType(DBType type) {
  // The phone type has its own slot, so without this the phone store itself would be asked.
  return Ask(type == DBType::kPhone ? DBType::kChat : type, &SQLStore::StoreRunner);
}

SQLOperationRunner* GetIndexSQLOperationRunnerByDBType(DBType type) {
  return Ask(type, &SQLStore::StoreIndexRunner);
}

SQLOperationRunner* GetEncSQLOperationRunnerByDBType(DBType type) {
  return Ask(type, &SQLStore::StoreEncryptionRunner);
}

SQLOperationSink* GetSQLiteErrorHandlerByDBType(DBType type) { return Ask(type, &SQLStore::StoreErrorSink); }

CancelScope* GetStoreCallbacksByDBType(DBType type) { return Ask(type, &SQLStore::StoreCallbacks); }

}  // namespace qoro_data
