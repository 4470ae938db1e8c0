#pragma once

#include <memory>

#include "chat/tables/chat_tables.h"
#include "qdata/chat/messenger_data.h"
#include "storage/data_object.h"
#include "storage/runner/runner.h"

namespace qoro_data {

class IMTableMgr;

// The chat data object. Its operations are described at the interface and defined by topic under operations/.
class CQoroMobileMessageData final : public IQoroMobileMessengerData,
                                     public DataObject,
                                     public IMMMessageDataSink,
                                     private SQLStore {
 public:
  CQoroMobileMessageData();
  ~CQoroMobileMessageData();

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

  // --- The listener, and what the module client calls ---

  // PENDING core

  // --- Presence text ---

  // PENDING contacts 524

  // --- Names of the per-session tables; rows of the message and file indexes ---

  // PENDING messages 525-535

 private:
  ChatTables& Tables() { return tables_; }
  // Whether an account's files are open.
  bool IsOpen() const;

  SQLConnectionMgr* StoreConnections() override;
  SQLOperationRunner* StoreRunner() override { return &runner_; }
  SQLOperationRunner* StoreIndexRunner() override { return &indexRunner_; }
  SQLOperationSink* StoreErrorSink() override { return errorSink_.get(); }
  SQLOperationRunner* StoreEncryptionRunner() override { return encryptionRunner_.get(); }

  std::unique_ptr<IMTableMgr> manager_;
  ChatTables& tables_;
  SQLOperationRunnerImp runner_{RunnerKind::kChat};
  SQLOperationRunnerImp indexRunner_{RunnerKind::kChatIndex};
  std::unique_ptr<SQLOperationRunnerImp> encryptionRunner_;
  Ref<SQLOperationSink> errorSink_;
  StoreRegistration registration_{DBType::kChat, this};
};

}  // namespace qoro_data
