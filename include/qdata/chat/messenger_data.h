#pragma once

#include <list>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "qdata/chat/calls.h"
#include "qdata/chat/contacts.h"
#include "qdata/chat/drafts.h"
#include "qdata/chat/e2e.h"
#include "qdata/chat/files.h"
#include "qdata/chat/groups.h"
#include "qdata/chat/media.h"
#include "qdata/chat/message_extras.h"
#include "qdata/chat/messages.h"
#include "qdata/chat/search.h"
#include "qdata/chat/session_extras.h"
#include "qdata/chat/settings.h"
#include "qdata/chat/setup.h"
#include "qdata/chat/subscribe_requests.h"
#include "qdata/sql_exec_param.h"

namespace qoro_data {

class IQoroMessengerData {
 protected:
  ~IQoroMessengerData() = default;
};

// All local chat data of the account given to Init. One thread at a time may call it.
//
// An operation runs at once unless it is marked otherwise. While no account is open, operations give false
// and leave their out arguments alone.
//   Queued: true says that the write waits for the worker thread, which commits batches. A read that runs at
//   once
//     does not see it yet. "Flushed" says that the batch was sent to the worker, not that it has run.
//   Posted: a read that runs on the worker thread, behind all queued writes. Its callback comes once, on the
//   posting
//     thread, from ulk::run_pending_messages; the callback object must live until then. None comes when the
//     operation gave false, or when the file turns out to be damaged.
//
// The order of the operations is part of the contract.
class IQoroMobileMessengerData : public IQoroMessengerData {
 public:
  // --- Transactions, life cycle and the engine's objects ---

  // PENDING core 0-17

  // --- Contacts ---

  // PENDING contacts 18-28

  // --- Contact groups ---

  // PENDING contacts 29-50

  // --- Chat groups and their members ---

  // PENDING contacts 51-74

  // --- Files of messages ---

  // PENDING contacts 75-92

  // --- At-events ---

  // PENDING messages 93-98

  // --- Contact bits ---

  // PENDING contacts 99-100

  // --- Search history ---

  // PENDING messages 101-104

  // --- Messages ---

  // PENDING messages 105-119

  // --- Settings: network ---

  // PENDING contacts 120-121

  // --- Sessions and read marks ---

  // PENDING messages 122-128

  // --- Settings: groups ---

  // PENDING contacts 129-137

  // --- Call history ---

  // PENDING messages 138-144

  // --- Huddle backgrounds ---

  // PENDING contacts 145-149

  // --- Marked messages ---

  // PENDING messages 150-156

  // --- Private store and generic settings ---

  // PENDING contacts 157-170

  // --- Link previews ---

  // PENDING contacts 171-176

  // --- Settings: blocked users, muted sessions, the client and stickers ---

  // PENDING contacts 177-209

  // --- Custom emojis ---

  // PENDING contacts 210-213

  // --- Settings: notifications, window and presence ---

  // PENDING contacts 214-232

  // --- Subscribe requests ---

  // PENDING messages 233-240

  // --- End-to-end keys ---

  // PENDING core 241

  // --- Settings: options ---

  // PENDING contacts 242-263

  // --- Web files, shares and downloads ---

  // PENDING contacts 264-287

  // --- Settings: generic and of contact groups ---

  // PENDING contacts 288-295

  // --- GIFs ---

  // PENDING contacts 296-303

  // --- Settings: recent chats ---

  // PENDING contacts 304-305

  // --- Thread time blocks ---

  // PENDING messages 306-311

  // --- Expired messages ---

  // PENDING messages 312

  // --- Outdated files and GIFs ---

  // PENDING contacts 313-316

  // --- Posted message reads ---

  // PENDING messages 317-329

  // --- Settings: flags; trusted certificates ---

  // PENDING contacts 330-342

  // --- Threads ---

  // PENDING messages 343-344

  // --- Message and file search ---

  // PENDING messages 345-355

  // --- Settings: availability alerts ---

  // PENDING contacts 356-358

  // --- Send queue, reactions, meeting cards and reply drafts ---

  // PENDING messages 359-384

  // --- Encryption and migration ---

  // PENDING core 385-401

  // --- Settings: sort types ---

  // PENDING contacts 402-408

  // --- Contact and channel search ---

  // PENDING messages 409-425

  // --- Encryption of whole files ---

  // PENDING core 426-430

  // --- Settings: apps ---

  // PENDING contacts 431-432

  // --- Missed calls ---

  // PENDING messages 433-438

  // --- Folders, frequent sessions, mention groups and shared spaces ---

  // PENDING contacts 439-486

  // --- Database paths ---

  // PENDING core 487-490

  // --- Drafts ---

  // PENDING messages 491-501

  // --- Passphrase ---

  // PENDING core 502

  // --- Settings: compatibility and clean-up ---

  // PENDING contacts 503-511

  // --- Session tabs ---

  // PENDING contacts 512-515

 protected:
  ~IQoroMobileMessengerData() = default;
};

// PENDING messages IMMMessageDataSink
class IMMMessageDataSink {};

}  // namespace qoro_data
