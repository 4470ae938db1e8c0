#pragma once

#include <optional>

#include "chat/chat_fixture.h"
#include "qdata/phone/keys.h"

namespace qoro_data::test {

inline constexpr char kIncomplete[] = " (incomplete)";

// Every store in the same terms: a place that keeps a text under an ID, through the host's interfaces.
struct StoreProbe {
  const char* name;
  // Whether `write` has stored the text when it gives true, rather than queued it.
  bool writesAtOnce;
  std::function<void()> open;
  std::function<bool(const Text& id, const Text& text)> write;
  // At once: it does not wait for queued writes. The text of a record that lacks a companion row ends in
  // kIncomplete.
  std::function<std::optional<Text>(const Text& id)> read;
  // Posts a search; what it finds is added to `hits` when the calling thread runs its messages.
  std::function<void(const Text& keyword)> search = [](const Text&) {};
  std::function<void()> heartBeat = [] {};

  // The first holds the texts.
  std::vector<DBFile> files;
};

// A module, not yet started, with encrypted stores whose keys hold kKeyMarker.
class AllStoresTest : public ChatTest {
 public:
  static constexpr char kKeyMarker[] = "KEY-MARKER";

  AllStoresTest();
  ~AllStoresTest() override;

  // Starts the module and opens every store. It also works when the disk does not.
  void StartAll();
  // The same for the module alone; false when its database did not open.
  bool StartModule();
  void ExpectSoundFiles();
  // No store has taken a file for unreadable and set it aside.
  void ExpectNothingSetAside();
  // Far enough after the last that every store heeds it.
  void HeartBeatAll();

  SipDBInitInfo PhoneKeys(SipDBType type) const;
  Text PhoneFile(const Text& name) const { return DataDir() + kJid + "_sip/" + name; }
  // With spans, an end-to-end part and a preview, in one of a few sessions.
  static MMMessageItem_s RichMessage(const Text& id, const Text& text);

  StoreProbe& Store(std::string_view name);

  std::vector<StoreProbe> stores;
  std::atomic<size_t> hits = 0;

 private:
  struct SearchSink;

  StoreProbe PropertiesProbe();
  StoreProbe ChatProbe();
  StoreProbe ContactsProbe();
  StoreProbe PhoneProbe();
  StoreProbe MeetingProbe();
  StoreProbe MailProbe();
  StoreProbe CalendarProbe();

  const std::unique_ptr<SearchSink> sink_;
};

}  // namespace qoro_data::test
