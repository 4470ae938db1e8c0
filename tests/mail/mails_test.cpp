#include "mail_fixture.h"
#include "storage/sql/sql.h"

namespace qoro_data::test {
namespace {

using namespace ::testing;

MailItem_s FullMail() {
  return {"q1",          "tq1",
          "m1",          5'000'000'000,
          "t1",          {"INBOX", "UNREAD"},
          "snippet",     "history",
          "subject",     "references",
          "from",        "",
          "to",          "cc",
          "bcc",         "reply to",
          "plain",       "message id",
          "in reply to", 6'000'000'000,
          "draft",       1,
          "at list",     0xF000'0000,
          "calendar",    "manifest",
          "extra"};
}

MailAttachmentItem_s MakeAttachment(const Text& msgQid, const Text& id) {
  return {msgQid, id, "cid", "name", "path", "index", 11, 12, 13, 14, "encoding", "extra"};
}

class MailsTest : public MailTest {
 public:
  MailItem_s Stored(const Text& msgQid) {
    return Await(mail().AsyncGetMessages({msgQid}, true, 0, &sink, requestID)).mails.at(0);
  }
  std::vector<MailContactItem_s> Contacts(const Text& text) {
    return Await(mail().AsyncSearchRecentContacts("tag", text, &sink, requestID)).contacts;
  }
};

TEST_F(MailsTest, EveryReadGivesWhatWasStored) {
  MailItem_s first = FullMail();
  const MailItem_s second = MakeMail("2");
  const Contents bodies{{"q1", "<p>body</p>"}};
  const Attachments files{MakeAttachment("q1", "a"), MakeAttachment("q1", "b")};
  ASSERT_TRUE(mail().AddMails({first, second, MakeMail("3", "2")}, bodies, files));
  Reopen();

  EXPECT_EQ(RawDB(File()).Value(
                "select labels, mailfrom, historyId, calendarType from qoro_mail where msgQid='q1'"),
            "INBOX;UNREAD|from|history|4026531840");
  Mails mails(1);
  EXPECT_TRUE(mail().GetMailsByThreadQids({"", "tq1", "unknown"}, mails));
  EXPECT_THAT(mails, ElementsAre(first, second));
  EXPECT_TRUE(mail().GetMailsByThreadQid("tq2", mails));
  EXPECT_THAT(QidsOf(mails), ElementsAre("q1", "q2", "q3"));
  EXPECT_FALSE(mail().GetMailsByThreadQids({"unknown"}, mails));
  Contents contents;
  EXPECT_TRUE(mail().GetMailContents({"q1", "q2"}, contents) && contents == bodies);
  EXPECT_TRUE(mail().GetMailPlainTexts({"q1"}, contents) && contents == Contents({{"q1", "plain"}}));
  Attachments attachments;
  EXPECT_TRUE(mail().GetAttachments({"q1"}, attachments) && attachments == files);

  first.attachments = files;
  for (const bool byQid : {true, false}) {
    const Text thread = byQid ? "tq1" : "t1";
    Answers got = Await(mail().AsyncGetMailsByThreads({thread}, byQid, 7, &sink, requestID));
    EXPECT_THAT(got.mails, ElementsAre(first, second));
    EXPECT_THAT(got.echo, ElementsAre("threads", requestID, "7", thread));
    const Text message = byQid ? "q1" : "m1";
    got = Await(mail().AsyncGetMessages({message}, byQid, 8, &sink, requestID));
    EXPECT_THAT(got.mails, ElementsAre(first));
    EXPECT_THAT(got.echo, ElementsAre("messages", requestID, "8", message));
  }
  Answers got = Await(mail().AsyncGetThreadsByMsgIds({"m2"}, 9, &sink, requestID));
  EXPECT_THAT(got.mails, ElementsAre(first, second));
  EXPECT_THAT(got.echo, ElementsAre("threads", requestID, "9"));
  got = Await(mail().AsyncGetAttachments("tag", {"q1", "q2"}, &sink));
  EXPECT_TRUE(got.attachments == files && got.echo == Texts({"attachments", "tag"}));
  got = Await(mail().AsyncGetMailContents("tag", {"q1"}, &sink));
  EXPECT_TRUE(got.contents == bodies && got.echo == Texts({"contents", "tag"}));
  got = Await(mail().AsyncGetEncryptBody({"own"}, {"q1"}, &sink));
  EXPECT_TRUE(got.contents == bodies && got.echo == Texts({"bodies", "own"}));
  got = Await(mail().AsyncGetMailPlainTexts("tag", {"q1"}, &sink));
  EXPECT_TRUE(got.contents == Contents({{"q1", "plain"}}) && got.echo == Texts({"texts", "tag"}));
}

TEST_F(MailsTest, EachUpdateChangesOnlyItsFields) {
  MailItem_s expected = FullMail();
  mail().AddMails({expected, MakeMail("2")}, {{"q1", "old"}}, {MakeAttachment("q1", "old")});

  MailItem_s edited = MakeMail("1", "9", 77, "new text");
  edited.subject = "new subject";
  edited.mailfrom = "new from";
  ASSERT_TRUE(mail().UpdateMail(edited, "new", {MakeAttachment("q1", "new")}));
  for (const auto kept :
       {&MailItem_s::threadQid, &MailItem_s::mailReferences, &MailItem_s::replyto, &MailItem_s::inReplyTo,
        &MailItem_s::draftId, &MailItem_s::calendarId, &MailItem_s::manifest}) {
    edited.*kept = expected.*kept;
  }
  edited.labels = expected.labels;
  edited.calendarType = expected.calendarType;
  edited.attachments = {MakeAttachment("q1", "new")};
  EXPECT_EQ(Stored("q1"), expected = edited);
  EXPECT_EQ(Await(mail().AsyncGetMailContents("", {"q1"}, &sink)).contents, Contents({{"q1", "new"}}));

  mail().UpdateMailLabelsAndHistory(
      {{{"b", " a ", " "}, "q1", expected.lastUpdateT = 5, expected.historyId = "h2"}});
  mail().UpdateMailDraftIdAndDate("q1", expected.draftId = "d2", expected.internalDate = 6);
  mail().UpdateMailCalendarInfo("q1", expected.calendarType = 7, expected.calendarId = "c2");
  expected.labels = {"a", "b"};
  EXPECT_EQ(Stored("q1"), expected);

  mail().UpdateMailLabels({{"q1", {"c"}}});
  mail().UpdateMailDraftIds({{"q1", expected.draftId = "d3"}});
  mail().UpdateMailHistoryIds({{"q1", expected.historyId = "h3"}});
  mail().UpdateMailExtraData({{"q1", expected.extraDataJsonStr = "x3"}});
  expected.labels = {"c"};
  EXPECT_EQ(Stored("q1"), expected);
  EXPECT_EQ(Stored("q2"), MakeMail("2"));

  ASSERT_TRUE(mail().DeleteMails({"q1", ""}));
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(RawDB(File()).Value(
                "select (select count(*) from qoro_mail_content), count(*) from qoro_mail_attachment"),
            "0|0");
}

TEST_F(MailsTest, AttachmentsAreReplacedPerMailAndFollowTheirDownload) {
  mail().AddAttachments({MakeAttachment("q1", "old"), MakeAttachment("q2", "kept")});
  Attachments expected;
  for (int n = 100; n < 300; ++n) expected.push_back(MakeAttachment("q1", Dvn::IntToString(n)));
  ASSERT_TRUE(mail().AddAttachments(expected));

  WriteFile(folder.Path("download"), "12345");
  mail().UpdateAttachmentDownloadStatus("q1", "100", expected[0].filePath = folder.Path("download"), true);
  expected[0].attachmentSize = 5;
  expected[0].isDownloadComplete = 1;
  mail().UpdateAttachmentDownloadStatus("q1", "101", expected[1].filePath = "", false);
  expected[1].isDownloadComplete = 0;
  mail().UpdateAttachmentExtraJson("q1", "102", expected[2].extraJsonData = "{}");
  mail().ReplaceAttachmentId("q1", "103", expected[3].attachmentId = "new", expected[3].attIndex = "4");
  expected.push_back(MakeAttachment("q2", "kept"));
  EXPECT_THAT(Await(mail().AsyncGetAttachments("", {"q1", "q2"}, &sink)).attachments,
              UnorderedElementsAreArray(expected));
}

// Of one mail and id one attachment is kept: the one moved there, as an added one replaces the one there.
// The writes queued behind the move are stored as well.
TEST_F(MailsTest, AnAttachmentMovedToAnIdThatTheMailHasReplacesTheOneThere) {
  Attachments expected = {MakeAttachment("q1", "a"), MakeAttachment("q1", "b")};
  expected[0].fileName = "moved";
  mail().AddAttachments(expected);
  ASSERT_TRUE(
      mail().ReplaceAttachmentId("q1", "a", expected[0].attachmentId = "b", expected[0].attIndex = "4"));
  mail().AddAttachments({MakeAttachment("q2", "behind")});
  EXPECT_THAT(Await(mail().AsyncGetAttachments("", {"q1", "q2"}, &sink)).attachments,
              UnorderedElementsAre(expected[0], MakeAttachment("q2", "behind")));
}

TEST_F(MailsTest, TheRecipientsOfSentMailBecomeRecentContacts) {
  using Contact = MailContactItem_s;
  mail().AddRecentContacts({{"known@example.com", 1, "extra"}});
  MailItem_s sent = MakeMail("1");
  sent.labels = {"INBOX", "sent"};
  sent.lastUpdateT = 50;
  sent.mailTo = "Bob <BOB@Example.com>, known@example.com";
  sent.cc = "bob@example.com";
  sent.bcc = "eve@[10.0.0.1], nobody@localhost";
  MailItem_s received = MakeMail("2");
  received.mailTo = "ada@example.com";
  mail().AddMails({sent, received}, {}, {});
  EXPECT_THAT(Contacts(""),
              UnorderedElementsAre(Contact{"bob@example.com", 50}, Contact{"eve@[10.0.0.1]", 50},
                                   Contact{"known@example.com", 1}));

  mail().AddRecentContacts({{"known@example.com", 60}});
  EXPECT_THAT(Contacts("@EX_MPLE"),
              ElementsAre(Contact{"known@example.com", 60}, Contact{"bob@example.com", 50}));
}

TEST_F(MailsTest, AThreadExpiresWithItsNewestMail) {
  mail().AddMails(
      {MakeMail("1", "old", 1), MakeMail("2", "old", 9), MakeMail("3", "live", 1), MakeMail("4", "live", 10)},
      {}, {});
  const Answers got = Await(mail().AsyncGetExpiredMessages(10, &sink, requestID));
  EXPECT_THAT(got.ids, UnorderedElementsAre("q1", "q2"));
  EXPECT_THAT(got.echo, ElementsAre("expired", requestID));
}

TEST_F(MailsTest, SearchLooksInEachFieldAndScript) {
  MailItem_s full = FullMail();
  full.mailfrom = "Alice <alice@example.com>";
  full.mailTo = "bob@example.org";
  mail().AddMails({full, MakeMail("2", "2", 20, "Café Привет 会议记录 こんにちは 안녕하세요")}, {}, {});
  const std::pair<const char*, Texts> cases[] = {{"inbox", {"q1"}},     {"snip*", {"q1"}},
                                                 {"plain", {"q1"}},     {"subject:subject", {"q1"}},
                                                 {"subject:plain", {}}, {"mailfrom:alice", {"q1"}},
                                                 {"bob", {"q1"}},       {"hasAttachment:1", {"q1"}},
                                                 {"draft", {}},         {"bcc", {}},
                                                 {"CAFÉ", {"q2"}},      {"привет", {"q2"}},
                                                 {"会议", {"q2"}},      {"こんにちは", {"q2"}},
                                                 {"안녕하세요", {"q2"}}};
  for (const auto& [keyword, found] : cases) EXPECT_EQ(Find(keyword), found) << keyword;
}

TEST_F(MailsTest, SearchKeepsToItsTimesAndItsLimit) {
  Mails mails;
  for (int n = 1; n <= 5; ++n) mails.push_back(MakeMail(Dvn::IntToString(n), "1", n, "word"));
  mails[3].labels = {"b", "a", "b"};
  mails[0].threadQid = "";
  mail().AddMails(mails, {}, {});
  for (const char* keyword : {"word", ""}) {
    const auto search = [&](int limit, int64_t start, int64_t end) {
      return Await(mail().SearchMailIndex({limit, start, end, keyword, 42}, requestID, &sink));
    };
    EXPECT_THAT(QidsOf(search(9, 3, 4).hits), ElementsAre("q4", "q3"));
    EXPECT_THAT(QidsOf(search(9, -1, 3).hits), ElementsAre("q3", "q2"));
    const Answers got = search(1, -1, 4);
    EXPECT_THAT(got.hits, ElementsAre(MailSearchResultItem_s{"q4", "tq1", {"a", "b"}, 4}));
    EXPECT_THAT(got.echo, ElementsAre("hits", requestID, keyword, "42"));
    // The defaults are bounds as well, which no mail meets.
    EXPECT_THAT(Await(mail().SearchMailIndex({.keyword = keyword}, requestID, &sink)).hits, IsEmpty());
    EXPECT_THAT(QidsOf(search(9, -1, INT64_MAX).hits), ElementsAre("q5", "q4", "q3", "q2"));
  }
}

TEST_F(MailsTest, TheIndexForgetsWhatWasReplacedUpdatedOrDeleted) {
  mail().AddMails({MakeMail("1", "1", 1, "first"), MakeMail("1", "1", 1, "second")}, {}, {});
  mail().AddStickers({{.stickerId = "s", .note = "first"}});
  Reopen();
  mail().AddMails({MakeMail("1", "1", 1, "third")}, {}, {});
  mail().AddStickers({{.stickerId = "s", .note = "second"}});
  mail().DeleteMails({"q1"});
  // These take the row ids that the others had.
  mail().AddMails(
      {MakeMail("2", "1", 2, "fourth"), MakeMail("3", "1", 3, "fifth"), MakeMail("4", "1", 4, "sixth")}, {},
      {});
  mail().UpdateMail(MakeMail("2", "1", 2, "seventh"), "", {});
  EXPECT_THAT(Find("first OR second OR third OR fourth"), IsEmpty());
  EXPECT_THAT(Find("fifth OR seventh"), ElementsAre("q3", "q2"));

  RawDB file(File());
  file.Run(
      "insert into qoro_mail_index(qoro_mail_index) values('integrity-check');"
      "insert into qoro_mail_sticker_index(qoro_mail_sticker_index) values('integrity-check');");
}

TEST_F(MailsTest, AHostileMailIsStoredWithItsNeighbours) {
  Text longWord;
  for (int n = 0; n < 5000; ++n) longWord += "é한";
  MailItem_s hostile = MakeMail("2", "1", 2, longWord + " found \xff\xc3 \xed\xa0\x80");
  hostile.labels = {"SENT"};
  hostile.mailTo = std::string(100'000, 'a');
  mail().AddMails({MakeMail("1", "1", 1, "found"), hostile, MakeMail("3", "1", 3, "found")}, {}, {});
  EXPECT_THAT(Find("found"), ElementsAre("q3", "q2", "q1"));
  EXPECT_TRUE(Stored("q2") == hostile);
}

TEST_F(MailsTest, ListsBeyondTheLimitOfOneStatementStillWorkAndGiveEachRowOnce) {
  Mails mails;
  for (int n = 0; n < 40; ++n) mails.push_back(MakeMail(Dvn::IntToString(n), n < 2 ? "1" : "2"));
  mails[0].labels = {"SENT"};
  std::vector<MailSendItem_s> outgoing;
  std::vector<MailContactItem_s> contacts;
  Texts ids{"q0", "m0", "tq1"};
  for (size_t n = 0; n < kMaxBoundValues; ++n) {
    // These sort between "m0" and "m1".
    const Text& id = ids.emplace_back("m0-" + Dvn::Int64ToString(n));
    if (n >= 11'000) continue;
    outgoing.push_back({.msgQid = id});
    contacts.push_back({.emailAddr = id});
    mails[0].mailTo += id + "@example.com,";
  }
  ids.insert(ids.end(), {"q0", "m1", "tq1"});
  mail().AddMails(mails, {{"q0", "body"}}, {MakeAttachment("q0", "a")});
  mail().AddSendItems(outgoing);
  mail().AddRecentContacts(contacts);

  const Mails thread = Await(mail().AsyncGetThreadsByMsgIds(ids, 0, &sink, requestID)).mails;
  ASSERT_THAT(QidsOf(thread), ElementsAre("q0", "q1"));
  EXPECT_EQ(thread[0].attachments.size(), 1u);
  EXPECT_EQ(Await(mail().AsyncGetMailContents("", ids, &sink)).contents.size(), 1u);
  EXPECT_TRUE(mail().GetMailsByThreadQids(ids, mails) && mails.size() == 2);
  EXPECT_EQ(RawDB(File()).Value(
                "select (select count(*) from qoro_mail_send_items), count(*) from qoro_mail_contacts"),
            "11000|22000");
  EXPECT_EQ(Contacts("").size(), 10u);

  mail().DeleteMails(ids);
  mail().DeleteSendItems(ids);
  EXPECT_EQ(Count(), 39);
  EXPECT_EQ(RawDB(File()).Value("select count(*) from qoro_mail_send_items"), "0");
}

TEST_F(MailsTest, EmptyArgumentsGiveTheResultsThatCallersKnow) {
  EXPECT_FALSE(
      mail().AddMails({}, {{"q1", "body"}}, {}) || mail().DeleteMails({}) || mail().UpdateMailLabels({}) ||
      mail().UpdateMailDraftIds({}) || mail().UpdateMail({}, "", {}) ||
      mail().UpdateMailCalendarInfo("", 1, "c") || mail().AddAttachments({}) || mail().AddLabels({}) ||
      mail().DeleteLabels({}) || mail().AddSendItems({}) || mail().AddRecentContacts({}) ||
      mail().AddStickers({}) || mail().DeleteSticker("") || mail().AddCalendarEvent({}) ||
      mail().AsyncGetAttachments("", {}, &sink) || mail().AsyncGetMailPlainTexts("", {}, &sink) ||
      mail().AsyncGetMessages({}, true, 0, &sink, requestID) || mail().AsyncGetAllLabels(nullptr, ""));
  EXPECT_FALSE(requestID.IsEmpty());
  EXPECT_TRUE(mail().UpdateMailLabelsAndHistory({}) && mail().DeleteMails({""}) &&
              mail().DeleteSendItems({}) && mail().DeleteStickers({}) && mail().DeleteStickersByMsgIds({}) &&
              mail().AsyncGetMailCount(nullptr, requestID) &&
              mail().AsyncGetExpiredMessages(0, nullptr, requestID) &&
              mail().AsyncSearchRecentContacts("", "", nullptr, requestID));
  EXPECT_THAT(Await(mail().AsyncGetMailContents("", {}, &sink)).contents, IsEmpty());
}

}  // namespace
}  // namespace qoro_data::test
