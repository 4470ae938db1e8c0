#pragma once

#include "host.h"
#include "qdata/chat/messenger_data.h"

namespace example {

// Opens the user's encrypted chat files. A real host gets the key when the user signs in.
inline qoro_data::IQoroMobileMessageData& OpenChat(Host& host) {
  qoro_data::IQoroMobileMessageData& chat = *host.client().GetMobileMessengerData();
  qoro_data::IMTableMgrInitParam params{
      .secondaryId = "me@example.com", .idKind = 1, .encrypted = 1, .key = "the example's chat key"};
  // Init replaces a file that the key does not open, so a wrong key must stop here. True for files that do
  // not exist yet.
  Check(chat.IsDBPassPhraseCorrect(params, params.key), "checking the chat key");
  Check(chat.Init(params), "opening the chat files");
  return chat;
}

}  // namespace example
