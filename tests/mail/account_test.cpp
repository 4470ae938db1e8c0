#include <filesystem>

#include "mail_fixture.h"
#include "platform/files.h"
#include "storage/runner/runner.h"
#include "support/failing_read.h"
#include "support/file_checks.h"

namespace qoro_data::test {
namespace {

using namespace std::chrono_literals;
using namespace ::testing;

class MailAccountTest : public MailTest {
 public:
  void Beat() {
    clock.Advance(6s);
    mail().HeartBeat();
  }
  Text LayFile(const Text& folderName, const Text& name) {
    EXPECT_TRUE(Dvn::CFileName(DataPath(folderName)).CreateFolders());
    WriteFile(DataPath(folderName + name), "old");
    return DataPath(folderName + name);
  }
};

TEST_F(MailAccountTest, QueuedMailSurvivesARestartAndLeavesNoTraceInTheClear) {
  MailItem_s secret = MakeMail("1", "1", 100, "confidential text");
  secret.subject = "confidential subject";
  secret.labels = {"SENT"};
  secret.mailTo = "confidential@example.com";
  ASSERT_TRUE(mail().AddMails({secret}, {{"q1", "confidential body"}},
                              {{.msgQid = "q1", .fileName = "confidential.pdf"}}));
  ASSERT_TRUE(mail().UpdateMail(secret, "confidential again", {}));
  Reopen();

  EXPECT_THAT(Find("confidential"), ElementsAre("q1"));
  EXPECT_THAT(Find("\"confidential AND ("), IsEmpty());
  EXPECT_THAT(folder.FilesContaining("confidential"), IsEmpty());
  EXPECT_FALSE(log.Contains("confidential") || log.Contains(kPassphrase) || log.Contains("ada@"));
  EXPECT_THAT(RawDB(File()).Rows("select name from sqlite_master where type='index' and sql not null"),
              ElementsAre("qoro_mailidx_msgQid", "qoro_mailidx_threadId", "qoro_mailidx_threadQid",
                          "qoro_mail_attachmentidx_msgQid"));
}

// As a first start leaves them when it could not load the tokenizer.
TEST_F(MailAccountTest, MailsStoredWithoutTheirIndexAreFoundOnceItIsMade) {
  ASSERT_TRUE(mail().AddMails({MakeMail("1", "1", 100, "unindexed")}, {}, {}));
  mail().Term();
  RawDB(File()).Run(
      "drop trigger qoro_mail_ai; drop trigger qoro_mail_bu; drop trigger qoro_mail_au; drop trigger qoro_mail_bd;"
      "drop table qoro_mail_index;");
  Open();
  ASSERT_TRUE(mail().AddMails({MakeMail("2", "2", 200, "unindexed later")}, {}, {}));
  EXPECT_THAT(Find("unindexed"), ElementsAre("q2", "q1"));
  Reopen();
  EXPECT_THAT(Find("unindexed"), ElementsAre("q2", "q1"));
}

// A bad page in an index fails every insert into its table, through the trigger.
// The mail that met the damage was answered true, so it runs again once the index is made again.
TEST_F(MailAccountTest, ADamagedIndexIsMadeAgainFromItsTableAndTheMailThatMetItIsStoredAndFound) {
  ASSERT_TRUE(mail().AddMails({MakeMail("1", "1", 100, "before")}, {{"q1", "body"}}, {}));
  ASSERT_TRUE(mail().AddStickers({{.stickerId = "s1", .msgId = "m1", .content = "pinned"}}));
  mail().Term();
  for (const char* table : {"qoro_mail_index_segdir", "qoro_mail_index_docsize",
                            "qoro_mail_sticker_index_segdir", "qoro_mail_sticker_index_docsize"}) {
    DamageTable(File(), table);
  }
  Open();
  // Meets the damage, which the heart beat then repairs: the first sends the repair of the indexes, which
  // reads them whole, to the worker, and the second opens the file again.
  mail().AddMails({MakeMail("2", "2", 200, "during")}, {}, {});
  WaitForWorkers();
  Beat();
  WaitForWorkers();
  EXPECT_FALSE(mail().AddMails({MakeMail("3", "3", 300, "after")}, {}, {}));
  Beat();
  WaitForWorkers();

  ASSERT_TRUE(mail().AddMails({MakeMail("3", "3", 300, "after")}, {}, {}));
  ASSERT_TRUE(mail().AddStickers({{.stickerId = "s3", .msgId = "m3", .content = "pinned"}}));
  for (const bool restarted : {false, true}) {
    SCOPED_TRACE(restarted);
    if (restarted) Reopen();
    EXPECT_THAT(Find("before OR during OR after"), ElementsAre("q3", "q2", "q1"));
    EXPECT_THAT(QidsOf(Await(mail().AsyncGetMessages({"q1", "q2", "q3"}, true, 0, &sink, requestID)).mails),
                UnorderedElementsAre("q1", "q2", "q3"));
    EXPECT_THAT(Await(mail().AsyncGetMailContents("tag", {"q1"}, &sink)).contents, SizeIs(1));
    const MailStickerSearchParam_s search{.limit = 10, .beforeTime = INT64_MAX, .keyword = "pinned"};
    EXPECT_THAT(Await(mail().SearchStickers("tag", search, &sink, requestID)).stickers, SizeIs(2));
  }
}

TEST_F(MailAccountTest, AProbeChangesNothingButInitReplacesAFileThatItCannotOpen) {
  mail().AddMails({MakeMail("1")}, {}, {});
  Restart();
  const std::string before = ReadFile(File().path);
  EXPECT_TRUE(mail().IsDbPassphraseCorrect("sub", "ADA@example.com", "U1", kPassphrase));
  log.Clear();
  EXPECT_FALSE(mail().IsDbPassphraseCorrect("sub", "ADA@example.com", "U1", "wrong"));
  // The lines that the guide for hosts lists.
  EXPECT_EQ(log.Count("[OpenDB] dbkey may lost "), 1u);
  EXPECT_EQ(log.Count("[CheckKeyCorrect] dbkey may lost "), 1u);
  EXPECT_FALSE(mail().IsDbPassphraseCorrect("sub", "ada@example.com", "U1", ""));
  EXPECT_TRUE(mail().IsDbPassphraseCorrect("sub", "bob@example.com", "U2", "any"));
  EXPECT_EQ(mail().GetMailFolder(true), DataPath("sub/mail/"));
  Open("ada@example.com", "");
  EXPECT_FALSE(mail().AddMails({MakeMail("2")}, {}, {}));
  EXPECT_TRUE(ReadFile(File().path) == before);

  Open("ada@example.com", "wrong");
  mail().AddMails({MakeMail("2", "1", 100, "fresh")}, {}, {});
  EXPECT_THAT(Find(""), ElementsAre("q2"));
  EXPECT_THAT(Find("fresh"), ElementsAre("q2"));
  EXPECT_FALSE(log.Contains("ada@"));
}

TEST_F(MailAccountTest, AccountsDoNotMix) {
  mail().AddMails({MakeMail("ada")}, {}, {});
  EXPECT_TRUE(mail().IsDbPassphraseCorrect("other", "bob@example.com", "U2", "any"));
  EXPECT_EQ(mail().GetMailFolder(true) + mail().GetMailDBFileName(), File().path);
  EXPECT_EQ(mail().GetMailFolder(false), DataPath("sub/mail/"));
  EXPECT_EQ(mail().GetAccountMailFolder("U2", "Bob@example.com"), DataPath("sub/mail/bob@example.com_U2/"));

  Open("bob@example.com", "bob's");
  mail().AddMails({MakeMail("bob")}, {}, {});
  EXPECT_THAT(Find(""), ElementsAre("qbob"));
  Open();
  EXPECT_THAT(Find(""), ElementsAre("qada"));
}

TEST_F(MailAccountTest, AnAccountNameCannotLeadOutOfTheMailFolder) {
  const Text outside = LayFile("x_U1/", "mail.asyn.db");
  for (const Text& email : {Text("../../x"), Text(std::string("a\0b", 3))}) {
    EXPECT_TRUE(mail().Init("new", email, "U1", kPassphrase));
    EXPECT_FALSE(mail().AddMails({MakeMail("1")}, {}, {}));
    EXPECT_EQ(mail().GetMailFolder(true), "");
  }
  EXPECT_EQ(mail().GetAccountMailFolder("/../..", "ada@example.com"), "");
  EXPECT_TRUE(FileExists(outside));
  EXPECT_FALSE(FileExists(DataPath("new")));
}

TEST_F(MailAccountTest, ASubFolderCannotLeadOutOfTheDataFolder) {
  for (const Text& subFolder : {Text("sub/../new"), Text(std::string("new\0x", 5))}) {
    for (const char* email : {"ada@example.com", ""}) {
      EXPECT_TRUE(mail().Init(subFolder, email, "U1", kPassphrase));
      mail().IsDbPassphraseCorrect(subFolder, email, "U1", kPassphrase);
      EXPECT_FALSE(mail().AddMails({MakeMail("1")}, {}, {}));
      EXPECT_EQ(
          mail().GetMailFolder(false) + mail().GetMailFolder(true) + mail().GetAccountMailFolder("U1", email),
          "");
    }
  }
  EXPECT_FALSE(FileExists(DataPath("new")));
}

TEST_F(MailAccountTest, NoFailureOfTheMomentCostsAMail) {
  const auto close = [&] {
    mail().Term();
    // Opening then reads the file once more after the key was found right.
    RawDB(File()).Rows("pragma journal_mode=delete");
  };
  mail().AddMails({MakeMail("1", "1", 1, "kept")}, {}, {});
  close();
  StrikeEachOfAll(
      [&] {
        Open();
        mail().AsyncGetMailCount(&sink, requestID);
        WaitForWorkers();
        Beat();
        mail().Term();
      },
      [&] {
        Open();
        ASSERT_THAT(Find("kept"), ElementsAre("q1"));
        close();
      });
}

// A write that meets a failure of the moment, or damage that the repair mends, runs again; what was queued
// behind it must not overtake it, and a close must not lose either, though each was answered true.
TEST_F(MailAccountTest, WritesThatMetAFailureRunAgainBeforeThoseBehindThemAlsoAcrossAClose) {
  int round = 0;
  std::map<Text, std::optional<std::set<Text>>> expected;
  const auto labelsOf = [&](const Text& name) -> std::optional<std::set<Text>> {
    std::vector<MailItem_s> found;
    if (!mail().GetMailsByThreadQid("tq" + name, found) || found.empty()) return std::nullopt;
    return std::set<Text>(found.back().labels.begin(), found.back().labels.end());
  };
  const auto labelled = [](const Text& name, const Text& label) {
    MailItem_s item = MakeMail(name, name);
    item.labels = {label};
    return item;
  };
  const auto writeAll = [&] {
    ++round;
    const Text kept = "k" + Dvn::IntToString(round);
    const Text gone = "g" + Dvn::IntToString(round);
    // Two batches: the second is on its way before the first one's failure is heard of.
    const bool added = mail().AddMails({labelled(kept, "old"), labelled(gone, "old")}, {}, {});
    mail().Flush();
    const bool relabelled = mail().UpdateMailLabels({{"q" + kept, {"new"}}});
    const bool deleted = mail().DeleteMails({"q" + gone});
    mail().Flush();
    expected[kept] = added ? std::optional(std::set<Text>{relabelled ? "new" : "old"}) : std::nullopt;
    if (deleted || !added) {
      expected[gone] = std::nullopt;
    } else {
      expected[gone] = std::set<Text>{"old"};
    }
  };
  const auto expectAll = [&] {
    for (const auto& [name, labels] : expected) EXPECT_EQ(labelsOf(name), labels) << name;
  };
  const auto close = [&] {
    mail().Term();
    RawDB(File()).Rows("pragma journal_mode=delete");
  };
  const std::pair<const char*, std::function<void()>> endings[] = {
      {"beat, then closed",
       [&] {
         WaitForWorkers();
         Beat();
         mail().Term();
       }},
      {"closed before the beat",
       [&] {
         WaitForWorkers();
         mail().Term();
       }},
      // No notice of the damage has reached the error sink.
      {"closed by a host that runs no messages", [&] { mail().Term(); }},
  };
  for (const auto& [name, end] : endings) {
    SCOPED_TRACE(name);
    close();
    StrikeEach(
        kCipherFailure,
        [&] {
          Open();
          writeAll();
          end();
        },
        [&] {
          Open();
          expectAll();
          close();
        });
  }

  // Damage in the index fails every insert into the mail table until the repair makes it again.
  for (const auto& [name, end] : endings) {
    SCOPED_TRACE(std::string("damaged index, ") + name);
    close();
    DamageTable(File(), "qoro_mail_index_segdir");
    Open();
    writeAll();
    end();
    // A close leaves the repair of the index, which reads it whole, to the worker after the next Init, and
    // a heart beat then opens the file and runs the writes again.
    Open();
    Beat();
    WaitForWorkers();
    expectAll();
    const auto found =
        Await(mail().SearchMailIndex({.limit = 1000, .endTime = INT64_MAX, .keyword = "old OR new"},
                                     requestID, &sink))
            .hits;
    EXPECT_THAT(found, SizeIs(std::ranges::count_if(
                           expected, [](const auto& entry) { return entry.second.has_value(); })));
  }

  // The close leaves them for the file's next Init, which may come after another account's Init, or the
  // module ends first: its Uninit opens the file once more for them. They are the file's, also where the
  // other account's Init replaces a file of its own that it cannot open.
  const Text other = DataPath("sub/mail/bob@example.com_U1/mail.asyn.encv3.db");
  struct Other {
    const char* name;
    bool opened;
    // What lies at the other account's path before.
    std::function<void()> lay;
  };
  const Other others[] = {
      {"no other account", false, [] {}},
      {"another account", true, [] {}},
      {"another account's file under another passphrase", true,
       [&] {
         Open("bob@example.com", "another passphrase");
         mail().Term();
       }},
      {"another account's file that is not a database", true,
       [&] {
         Open("bob@example.com");
         mail().Term();
         RemoveDatabase(other);
         WriteFile(other, std::string(8192, 'x'));
       }},
  };
  for (const Other& each : others) {
    for (const bool atUninit : {true, false}) {
      SCOPED_TRACE(std::string("damaged index, ") + each.name +
                   (atUninit ? ", then the end" : ", then its Init"));
      RemoveDatabase(other);
      each.lay();
      close();
      DamageTable(File(), "qoro_mail_index_segdir");
      Open();
      writeAll();
      WaitForWorkers();
      mail().Term();
      if (each.opened) Open("bob@example.com");
      if (atUninit) {
        Restart();
        Open();
      } else {
        Open();
        Beat();
        WaitForWorkers();
      }
      expectAll();
    }
  }

  // Another file, under another key, took its place after that close, as another client may put one there:
  // Uninit, which the host did not ask to open it, leaves it as it is.
  close();
  Open("bob@example.com", "another passphrase");
  mail().Term();
  const std::string otherBytes = ReadFile(other);
  DamageTable(File(), "qoro_mail_index_segdir");
  Open();
  writeAll();
  WaitForWorkers();
  mail().Term();
  RemoveDatabase(File().path);
  WriteFile(File().path, otherBytes);
  Restart();
  EXPECT_EQ(ReadFile(File().path), otherBytes);
}

TEST_F(MailAccountTest, WhatOlderVersionsLeftGoesButNeverWithTheCurrentFile) {
  const Text oldFolder = LayFile("mail/old/", "file");
  const Text oldFile = LayFile("sub/mail/ada@example.com_U1/", "mail.asyn.db");
  for (const char* subFolder : {"", "mail", ".", "/"}) {
    mail().Init(subFolder, "ada@example.com", "U1", kPassphrase);
    mail().IsDbPassphraseCorrect("sub", "bob@example.com", "U2", "any");
    EXPECT_TRUE(FileExists(mail().GetMailFolder(true) + mail().GetMailDBFileName())) << subFolder;
    EXPECT_TRUE(FileExists(oldFolder)) << subFolder;
  }
  Open();
  EXPECT_FALSE(FileExists(oldFolder) || FileExists(oldFile));
}

TEST_F(MailAccountTest, ClosingStoresWhatIsQueuedAndSilencesEverySink) {
  const std::function<void()> endings[] = {[&] { mail().Reset(); }, [&] { mail().Term(); }, [&] { Open(); }};
  int stored = 0;
  for (const auto& end : endings) {
    ASSERT_TRUE(mail().AsyncGetMailCount(&sink, requestID));
    ASSERT_TRUE(mail().AddMails({MakeMail(Dvn::IntToString(++stored))}, {}, {}));
    end();
    WaitForWorkers();
    EXPECT_THAT(sink.echo, IsEmpty());
    Open();
    EXPECT_EQ(Count(), stored);
  }

  mail().Init("sub", "ada@example.com", "U1", kPassphrase);
  EXPECT_FALSE(mail().SearchMailIndex({}, requestID, &sink) || mail().AddOrIncrementTooltip({"feature"}));
  mail().Reset();
  WaitForWorkers();
  Mails mails(1);
  EXPECT_FALSE(mail().IsIndexReady() || mail().UpdateMailLabelsAndHistory({}) ||
               mail().GetMailsByThreadQids({"tq1"}, mails) || mail().AsyncGetMailCount(&sink, requestID));
  EXPECT_EQ(mails.size(), 1u);
  EXPECT_EQ(mail().GetMailFolder(true), DataPath("sub/mail/"));

  // The module goes while the tokenizer's notice is on its way.
  mail().Init("sub", "ada@example.com", "U1", kPassphrase);
  Stop();
  WaitForWorkers();
}

TEST_F(MailAccountTest, DamageToOneTableReopensTheFileAndKeepsTheMails) {
  mail().AddMails({MakeMail("1", "1", 1, "before")}, {}, {});
  mail().Term();
  DamageTable(File(), "qoro_maillabel");
  Open();
  mail().IsDbPassphraseCorrect("other", "bob@example.com", "U2", "any");

  ASSERT_TRUE(mail().AsyncGetAllLabels(&sink, "tag"));
  WaitForWorkers();
  EXPECT_THAT(sink.echo, IsEmpty());
  EXPECT_FALSE(mail().AddMails({MakeMail("2")}, {}, {}));

  for (int beat = 0; beat < 2; ++beat) {
    Beat();
    EXPECT_FALSE(mail().IsIndexReady());
    WaitForWorkers();
  }
  EXPECT_TRUE(mail().AddMails({MakeMail("2", "1", 2, "after")}, {}, {}));
  EXPECT_THAT(Find("before OR after"), ElementsAre("q2", "q1"));
}

// A write that meets damage in a table is kept and runs again once the file is open again, where it meets the
// same damage, which no repair of the indexes mends: the file is then made anew, as for damage at its open,
// and the store works again.
TEST_F(MailAccountTest, AWriteThatMeetsTheSameDamageAgainGoesWithTheFileAndTheStoreWorksAgain) {
  mail().AddMails({MakeMail("1", "1", 1, "before")}, {}, {});
  mail().Term();
  DamageTable(File(), "qoro_maillabel");
  Open();
  ASSERT_TRUE(mail().AddLabels({{.labelId = "l1", .labelName = "kept"}}));
  mail().Flush();
  WaitForWorkers();
  for (int beat = 0; beat < 6; ++beat) {
    Beat();
    WaitForWorkers();
  }
  EXPECT_TRUE(mail().AddMails({MakeMail("2", "1", 2, "after")}, {}, {}));
  EXPECT_THAT(Find("before OR after"), ElementsAre("q2"));
  EXPECT_TRUE(mail().AddLabels({{.labelId = "l2", .labelName = "later"}}));
  ASSERT_TRUE(mail().AsyncGetAllLabels(&sink, "tag"));
  WaitForWorkers();
  ASSERT_FALSE(sink.echo.empty()) << "no answer";
  ASSERT_EQ(sink.labels.size(), 1u);
  EXPECT_EQ(sink.labels.front().labelId, "l2");
}

// The host removed the account's folder after the close that kept writes for the file's next Init: they go
// with it, the error is logged, and Uninit does not make the folder again for them.
TEST_F(MailAccountTest, WritesKeptForAFileWhoseFolderWentGoWithIt) {
  const Text folder = DataPath("sub/mail/ada@example.com_U1/");
  for (const bool atUninit : {true, false}) {
    SCOPED_TRACE(atUninit ? "then the end" : "then its Init");
    mail().Term();
    DamageTable(File(), "qoro_mail_index_segdir");
    Open();
    ASSERT_TRUE(mail().AddMails({MakeMail("1", "1", 1, "kept")}, {}, {}));
    mail().Flush();
    WaitForWorkers();
    mail().Term();
    ASSERT_TRUE(log.Contains("[sql_op_msg_t::Keep]")) << "nothing was kept";
    std::filesystem::remove_all(folder.str());
    log.Clear();
    if (atUninit) {
      Restart();
      EXPECT_FALSE(FileExists(folder));
      Open();
    } else {
      Open();
      Beat();
      WaitForWorkers();
    }
    EXPECT_EQ(Count(), 0);
    EXPECT_THAT(Find("kept"), IsEmpty());
    EXPECT_TRUE(mail().AddMails({MakeMail("2", "1", 2, "after")}, {}, {}));
    EXPECT_THAT(Find("kept OR after"), ElementsAre("q2"));
    EXPECT_EQ(log.Count("the file of writes kept after damage is gone"), 1u);
  }
}

TEST_F(MailAccountTest, AFileThatNoLongerOpensIsReplacedAtTheHeartBeat) {
  mail().AddMails({MakeMail("1")}, {}, {});
  mail().Term();
  DamageTable(File(), "qoro_maillabel");
  Open();
  mail().AsyncGetAllLabels(&sink, "tag");
  WaitForWorkers();
  WriteFile(File().path, std::string(8192, 'x'));

  // The first sends the repair of the indexes to the worker, the second opens the file again and leaves the
  // check of what the opening met to the worker, and the third replaces it.
  for (int beat = 0; beat < 3; ++beat) {
    Beat();
    WaitForWorkers();
  }
  EXPECT_TRUE(mail().AddMails({MakeMail("2", "1", 2, "after")}, {}, {}));
  EXPECT_THAT(Find("after"), ElementsAre("q2"));
  EXPECT_EQ(Count(), 1);
}

TEST_F(MailAccountTest, TheHeartBeatSendsWritesThatAreDue) {
  mail().AddMails({MakeMail("1")}, {}, {});
  Mails mails;
  for (const bool due : {false, false, true}) {
    Beat();
    mail().GetSQLOperationRunner()->WaitForPosted();
    EXPECT_EQ(mail().GetMailsByThreadQid("tq1", mails), due);
  }
}

}  // namespace
}  // namespace qoro_data::test
