#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/message_queue.h"
// The names that QueryInterface takes, Dvn::kClientDataInterface among them.
#include "platform/registry.h"

// What a host looks up in the shared library. A module's life, all on one thread:
//
//   InitModule, QueryInterface(Dvn::kClientDataInterface), IQoroClientData::Init, ...work...,
//   the notice CHVMBMessage_NotifyBeforeTerm, IQoroClientData::Uninit,
//   IQoroClientData::MigrateForMeetingTrustCertData(nullptr) unless the protector outlives the module,
//   TermModule
//
// The data protector is the process's, not the module's: TermModule does not clear it, and a module started
// again uses it until another is handed over.
extern "C" {

// A new module, which has opened no file yet.
[[gnu::visibility("default")]] Dvn::IDvnMessageQueueClient* InitModule();

// Closes what is still open, ends the worker threads and destroys the module. 0, or 0xFFFFFFFF for null.
// The data protector stays in use.
[[gnu::visibility("default")]] uint32_t TermModule(Dvn::IDvnMessageQueueClient* module);

// Fills at most `destinationSize` bytes. 0 when all went well or a size is 0; 400 for null, 403 for a
// destination of more than 100 MiB, 406 when `count` did not fit.
[[gnu::visibility("default")]] int memset_s(void* destination, size_t destinationSize, int value,
                                            size_t count);
}
