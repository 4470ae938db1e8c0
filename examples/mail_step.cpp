/*
 * Stores two mails in threads of their own, then finds one by a word of its subject and reads its
 * thread. OpenMail has to come first in both halves, since the restart gives new data objects. The
 * search answers through MailFinder, which passes on the thread id for the final query.
 */
#include "host.h"
#include "qdata/mail/mail_data.h"

namespace example {
namespace {

using namespace qoro_data;

struct MailFinder : IMailDataSink {
  void OnSearchMailIndex(const Text& /*requestID*/, const std::vector<MailSearchResultItem_s>& results,
                         const Text& /*keyword*/, int32_t /*value*/) override {
    // Only "Your invoice for March" has the keyword. The check also makes results[0] valid.
    Check(results.size() == 1, "finding one mail");
    threadQid = results[0].threadQid;
  }

  Text threadQid;
};

IMailData& OpenMail(Host& host) {
  IMailData& mail = *host.client().GetMailData();
  // A real host has a passphrase of its own for each account; the module's random key serves here.
  const SecretText passphrase = host.client().GetMeetingDBKey();
  // The passphrase is tested first, and Init runs only if it is correct.
  Check(mail.IsDbPassphraseCorrect(kUserID, "ada@example.com", kUserID, passphrase) &&
            mail.Init(kUserID, "ada@example.com", kUserID, passphrase),
        "opening the mail database");
  return mail;
}

void Store(Host& host) {
  Check(OpenMail(host).AddMails(
            {{.msgQid = "1", .threadQid = "a", .msgId = "1", .subject = "Lunch on Friday?"},
             {.msgQid = "2", .threadQid = "b", .msgId = "2", .subject = "Your invoice for March"}},
            {}, {}),
        "storing two mails");
  Say("Two mails.");
}

void ReadBack(Host& host) {
  IMailData& mail = OpenMail(host);

  // The search reads the index, so it is posted only once the index is ready.
  host.RunUntil([&mail] { return mail.IsIndexReady(); });

  MailFinder finder;
  Text requestID;
  Check(mail.SearchMailIndex({.limit = 10, .endTime = INT64_MAX, .keyword = "invoice"}, requestID, &finder),
        "searching");
  // The thread id doubles as the sign that the answer came, which works because both stored mails
  // have a thread id; here it becomes "b".
  host.RunUntil([&finder] { return !finder.threadQid.IsEmpty(); });
  std::vector<MailItem_s> thread;
  Check(mail.GetMailsByThreadQid(finder.threadQid, thread), "reading the thread");
  Say("Of two mails, a search for \"invoice\" finds: ", thread[0].subject);
}

const Step kStep(70, "Mail", Store, ReadBack);

}  // namespace
}  // namespace example
