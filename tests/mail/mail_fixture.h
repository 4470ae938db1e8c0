#pragma once

#include <optional>

#include "qdata/mail/mail_data.h"
#include "support/module_fixture.h"

namespace qoro_data::test {

using Texts = std::vector<Text>;
using Mails = std::vector<MailItem_s>;
using Contents = std::vector<MailContentItem_s>;
using Attachments = std::vector<MailAttachmentItem_s>;
using Stickers = std::vector<MailStickerItem_s>;
using Tooltips = std::vector<MailTooltipItem_s>;

inline constexpr char kPassphrase[] = "ada's passphrase";

// The ids are "q", "m" and "tq", "t" followed by the given names.
inline MailItem_s MakeMail(const Text& name, const Text& thread = "1", int64_t date = 100,
                           const Text& text = {}) {
  return {.msgQid = "q" + name,
          .threadQid = "tq" + thread,
          .msgId = "m" + name,
          .internalDate = date,
          .threadId = "t" + thread,
          .plainTextData = text};
}

template <class Record>
Texts QidsOf(const std::vector<Record>& records) {
  Texts qids;
  for (const Record& record : records) qids.push_back(record.msgQid);
  return qids;
}

// Keeps the last result. What came back beside it is in `echo`, after the operation's name.
struct Answers : IMailDataSink {
  void OnGetAllLabels(const std::vector<MailLabelItem_s>& found, const Text& tag) override {
    Keep(labels, found, {"labels", tag});
  }
  void OnGetAttachments(const Text& tag, const Attachments& found) override {
    Keep(attachments, found, {"attachments", tag});
  }
  void OnSearchMailIndex(const Text& id, const std::vector<MailSearchResultItem_s>& found,
                         const Text& keyword, int32_t value) override {
    Keep(hits, found, {"hits", id, keyword, Dvn::IntToString(value)});
  }
  void OnGetMailsByThreads(const Mails& found, const std::list<Text>& ids, int32_t value,
                           const Text& id) override {
    Keep(mails, found, {"threads", id, Dvn::IntToString(value)});
    echo.insert(echo.end(), ids.begin(), ids.end());
  }
  void OnGetMessages(const Mails& found, const std::list<Text>& ids, int32_t value, const Text& id) override {
    OnGetMailsByThreads(found, ids, value, id);
    echo[0] = "messages";
  }
  void OnGetMailContents(const Text& tag, const Contents& found) override {
    Keep(contents, found, {"contents", tag});
  }
  void OnGetEncryptBody(const Texts& tags, const Contents& found) override {
    Keep(contents, found, {"bodies", tags.at(0)});
  }
  void OnGetMailPlainTexts(const Text& tag, const Contents& found) override {
    Keep(contents, found, {"texts", tag});
  }
  void OnGetCalendarEvent(const Text& id, const MailCalendarEventItem_s& found) override {
    Keep(event, found, {"event", id});
  }
  void OnSearchRecentContacts(const Text& tag, const Text& id,
                              const std::vector<MailContactItem_s>& found) override {
    Keep(contacts, found, {"contacts", tag, id});
  }
  void OnSearchStickers(const Text& tag, const Text& id, const Stickers& found,
                        const MailStickerSearchParam_s& search) override {
    Keep(stickers, found, {"stickers", tag, id, search.keyword});
  }
  void OnGetStickerIdsByMsgIds(const Text& tag, const Text& id, const Texts& found) override {
    Keep(ids, found, {"sticker ids", tag, id});
  }
  void OnGetMailCount(const Text& id, int64_t found) override { Keep(count, found, {"count", id}); }
  void OnGetExpiredMessages(const Text& id, const Texts& found) override {
    Keep(ids, found, {"expired", id});
  }
  void OnListAllTooltips(const Text& tag, const Text& id, const Tooltips& found) override {
    Keep(tooltips, found, {"tooltips", tag, id});
  }
  void OnQueryTooltipByFeatureName(const Text& tag, const Text& id, const MailTooltipItem_s& tooltip,
                                   bool found) override {
    Keep(tooltips, {tooltip}, {found ? "tooltip" : "no tooltip", tag, id});
  }

  template <class T>
  void Keep(T& slot, const T& found, Texts beside) {
    slot = found;
    echo = std::move(beside);
  }

  Texts echo;
  Mails mails;
  Contents contents;
  Attachments attachments;
  std::vector<MailLabelItem_s> labels;
  std::vector<MailSearchResultItem_s> hits;
  std::vector<MailContactItem_s> contacts;
  MailCalendarEventItem_s event;
  Stickers stickers;
  Tooltips tooltips;
  Texts ids;
  int64_t count = -1;
};

// A module with Ada's mail account open.
class MailTest : public ModuleTest {
 public:
  MailTest() { Open(); }

  IMailData& mail() { return *client().GetMailData(); }

  void Open(const Text& email = "Ada@Example.com", const SecretText& passphrase = kPassphrase) {
    EXPECT_TRUE(mail().Init("sub", email, "U1", passphrase));
    WaitForWorkers();
  }
  void Reopen() {
    Restart();
    Open();
  }
  DBFile File() const { return {DataPath("sub/mail/ada@example.com_U1/mail.asyn.encv3.db"), kPassphrase}; }

  // The answer to the read that was just posted.
  Answers Await(bool posted) {
    EXPECT_TRUE(posted);
    WaitForWorkers();
    EXPECT_FALSE(sink.echo.empty()) << "no answer";
    return std::exchange(sink, {});
  }

  int64_t Count() { return Await(mail().AsyncGetMailCount(&sink, requestID)).count; }
  Texts Find(const Text& keyword) {
    return QidsOf(Await(mail().SearchMailIndex({.limit = 100, .endTime = INT64_MAX, .keyword = keyword},
                                               requestID, &sink))
                      .hits);
  }

  Answers sink;
  Text requestID;
};

}  // namespace qoro_data::test
