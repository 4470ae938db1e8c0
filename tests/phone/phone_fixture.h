#pragma once

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <set>
#include <thread>

#include "platform/files.h"
#include "qdata/phone/pbx_data.h"
#include "qdata/phone/ringtone_config_data.h"
#include "qdata/phone/sip_call_data_storage.h"
#include "support/file_checks.h"
#include "support/module_fixture.h"

namespace qoro_data::test {

inline constexpr char kJid[] = "ann@example.com";
inline constexpr char kEncKey[] = "enc-secret";
inline constexpr char kEnc2Key[] = "enc2-secret";
inline constexpr char kEnc3Key[] = "enc3-secret";

// A running module whose phone databases are still closed.
class PhoneTest : public ModuleTest {
 protected:
  PhoneTest() { Dvn::CFileName::SetSpecialDirectory(Dvn::SpecialDirectory::kPhoneData, PhoneRoot()); }
  // The module stops first: its last calls of the key records' callbacks reach this object's members.
  ~PhoneTest() override {
    Stop();
    Dvn::CFileName::SetSpecialDirectory(Dvn::SpecialDirectory::kPhoneData, "");
  }

  ISipCallDataManager& Phone() { return *client().GetSipCallDataStorage(); }
  IQoroPBXData& Index() { return *client().GetPBXData(); }
  IQoroRingtoneConfigData& RingtoneData() { return *client().GetRingtoneConfigData(); }

  Text PhoneRoot() const { return folder.Path("phone"); }
  Text PhonePath(const Text& file) const { return PhoneRoot() + "/" + kJid + "_sip/" + file; }
  RawDB MainDB() const { return RawDB({PhonePath("qoro.sip.enc3.db"), kEnc3Key}); }

  std::shared_ptr<SipDBKeyInfoEx> Enc3Key(const Text& tag, const Text& key, uint32_t type = kSipMainDB,
                                          const Text& jid = kJid) {
    const auto record = [this](const Text& applied) {
      appliedTags.push_back(applied);
      return onKeyApplied();
    };
    return std::make_shared<SipDBKeyInfoEx>(SipDBKeyInfoEx{{jid, type, key}, tag, record, /*canApply=*/true});
  }

  // One key of each generation.
  SipDBInitInfo Keys(uint32_t type = kSipMainDB, const Text& jid = kJid) {
    return {.leadingText = "lead",
            .encKeyInfo = std::make_shared<SipDBKeyInfo>(SipDBKeyInfo{jid, type, kEncKey}),
            .enc2KeyInfo = std::make_shared<SipDBKeyInfo>(SipDBKeyInfo{jid, type, kEnc2Key}),
            .enc3KeyInfo = Enc3Key("current", kEnc3Key, type, jid)};
  }

  bool Open(const SipDBInitInfo& init) { return Phone().Initialize(init, keyInUse); }
  bool Open() { return Open(Keys()); }
  // As a host opens beside a file that looks damaged: Initialize gives false while the check of the file has
  // not told, which a busy machine may make it miss, and the next one asks again. A file whose damage a read
  // met may still be the one that it opens, until `replaced` says that it is not.
  bool OpenOnceTheCheckTells(
      const SipDBInitInfo& init, const std::function<bool()>& replaced = [] { return true; }) {
    for (int tries = 0; tries < 50; ++tries) {
      if (Open(init) && replaced()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  bool OpenOnceTheCheckTells() { return OpenOnceTheCheckTells(Keys()); }

  Text keyInUse;
  std::vector<Text> appliedTags;
  // The host's answer.
  std::function<bool()> onKeyApplied = [] { return true; };
};

class OpenPhoneTest : public PhoneTest {
 protected:
  void SetUp() override { ASSERT_TRUE(Open()); }

  // In a new module.
  void Reopen() {
    Restart();
    ASSERT_TRUE(Open());
  }
};

inline Ref<qSipMessageItemData> Message(const Text& id, const Text& session, const Text& text,
                                        int64_t time = 0) {
  auto message = ulk::make_ref<qSipMessageItemData>();
  message->message_id = id;
  message->session_id = session;
  message->msg_text = text;
  message->create_time = time;
  return message;
}

template <class Record>
std::vector<Text> Values(const RecordList<Record>& records, Text Record::*field) {
  std::vector<Text> values;
  for (const auto& record : records) values.push_back(*record.*field);
  return values;
}

}  // namespace qoro_data::test
