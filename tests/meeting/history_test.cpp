/*
 * Takes meeting history records through saving, listing, querying, deleting and a change of owner.
 * The data object creates a record, the caller fills it in, and the save gives it an id and puts a
 * separate copy in the list, so changing the caller's record does not touch the listed one until
 * the next save. The list shows the active user's records, newest first. Ids count from 1 in a new
 * file, which the checks by id rely on.
 */
#include "qdata/meeting/history.h"

#include "meeting_fixture.h"
#include "qdata/data_event_listener.h"

namespace qoro_data::test {
namespace {

using Participant = MeetingHistoryParticipant_s;
using Record = std::unique_ptr<IQXMeetingHistory>;

std::vector<Participant> ParticipantsOf(const IQXMeetingHistory& record) {
  std::vector<Participant> all;
  // The index asked for is the number read so far, so the loop ends at the first index for which
  // there is no participant.
  for (Participant next; record.GetParticipantAt(static_cast<uint32_t>(all.size()), next);)
    all.push_back(next);
  return all;
}

class HistoryTest : public MeetingTest {
 public:
  HistoryTest() { SignIn("ada"); }

  IQXMeetingHistoryData& history() { return *client().GetMeetingHistoryData(); }

  // The records share one meeting number, too wide for 32 bits. The participant takes the topic as
  // its name, so a row of the participants table shows which record it belongs to.
  Record Make(const Text& topic) {
    Record record(history().CreateHistoryItem());
    record->SetTopic(topic);
    record->SetMeetNo(1LL << 40);
    record->AddParticipant({.name = topic});
    return record;
  }
  Record Save(const Text& topic) {
    Record record = Make(topic);
    EXPECT_GT(history().SaveHistory(record.get()), 0);
    return record;
  }
  std::vector<Text> Topics() {
    std::vector<Text> topics;
    for (uint32_t i = 0; i < history().GetHistoryCount(); ++i)
      topics.push_back(history().GetHistoryAt(i)->GetTopic());
    return topics;
  }
  // Reads the table and not the list, so it also shows participants of other users and of records
  // that are no longer listed.
  std::vector<std::string> StoredNames() {
    return OpenAppDB().Rows("select name from qoro_meet_participants");
  }

  const Participant flagged{"Bob", "avatar", "sns", 7, "device", 0x80000002};
};

TEST_F(HistoryTest, ARecordOutlastsARestart) {
  Save("first");
  const Record record = Save("second");
  record->SetJoinTime(1LL << 41);
  record->SetDuration(-1);
  record->SetRecordPath("a;b;c");
  record->SetCallType(2);
  record->SetSync2Web(3);
  record->SetRecordFilePrefix("prefix");
  record->SetRecordOption(2);
  record->SetMeetingId("id");
  record->AddParticipant(flagged);
  record->SetExtraText1("not stored");
  record->SetExtraInt64(5);
  ASSERT_EQ(history().SaveHistory(record.get()), 2);
  // The listed copy has all that is stored and nothing else, as a read after a restart would, so saving it
  // changes nothing.
  const IQXMeetingHistory& listed = *history().GetHistoryAt(0);
  EXPECT_TRUE(listed.GetRecordOption() == 2 && listed.GetExtraText1().IsEmpty() &&
              listed.GetExtraInt64() == 0);
  // The record saved here is the list's own copy, the one the save has to bring up to date.
  ASSERT_EQ(history().SaveHistory(history().GetHistoryAt(0)), 2);
  Restart();

  ASSERT_THAT(Topics(), ElementsAre("second", "first"));
  // Both records have this meeting number, so the join time must tell them apart.
  IQXMeetingHistory* read = history().FindHistory(1LL << 40, 1LL << 41);
  ASSERT_EQ(read, history().GetHistoryByID(2));
  EXPECT_THAT(ParticipantsOf(*read), ElementsAre(Participant{.name = "second"}, flagged));
  EXPECT_THAT(read->GetFlaggedParticipant(), Pointee(flagged));
  // Without a flagged participant the result points to an empty one and is not null.
  EXPECT_THAT(history().GetHistoryAt(1)->GetFlaggedParticipant(), Pointee(Participant()));
  EXPECT_EQ(read->GetLastRecordPath(), "c");
  // The option is 2, binary 10, so bit 0 is clear and bit 1 is set.
  EXPECT_TRUE(read->IsRecordOptionBit0Clear() && !read->IsRecordOptionBit1Clear());
  ASSERT_EQ(history().SaveHistory(read), 2);
  // The duration -1 is stored as 4294967295, the same 32 bits read as unsigned, and still reads
  // back as -1. The two wide numbers are 1 << 40 and 1 << 41.
  EXPECT_EQ(OpenAppDB().Value("select * from qoro_meet_history where id=2"),
            "2|ada|1099511627776|second|2199023255552|4294967295|a;b;c|2|3|prefix|2|id");

  // A clone is not a second handle on the stored record: it has the id -1 and lacks the call type
  // and the participants.
  const Record clone(history().CloneHistoryItem(read));
  EXPECT_TRUE(clone->GetID() == -1 && clone->GetCallType() == 0 && clone->GetParticipantCount() == 0);
  EXPECT_TRUE(clone->GetTopic() == "second" && clone->GetDuration() == -1);
}

TEST_F(HistoryTest, TheListFollowsTheActiveUser) {
  Save("of ada");
  SignIn("bob");
  EXPECT_THAT(Topics(), IsEmpty());
  // This looks beyond the active user: ada's record counts although bob's list is empty.
  EXPECT_TRUE(history().HasHistory());
  Save("of bob");
  // The delete must take bob's record alone, although both users' records share the tables.
  EXPECT_TRUE(history().DeleteAllHistory());
  EXPECT_THAT(StoredNames(), ElementsAre("of ada"));

  Text owner = "unchanged";
  EXPECT_FALSE(history().GetHistoryHostID(99, &owner));
  EXPECT_EQ(owner, "unchanged");
  // The first argument is the new owner and the list names the old ones. One without records does
  // not make the call fail. The reload then shows ada's record, id 1, as bob's.
  EXPECT_TRUE(history().ReassignHistoryHost("bob", {"nobody", "ada"}) && history().ReloadHistory("bob"));
  EXPECT_THAT(Topics(), ElementsAre("of ada"));
  EXPECT_TRUE(history().GetHistoryHostID(1, &owner));
  EXPECT_EQ(owner, "bob");
}

TEST_F(HistoryTest, ReadingAgainDoublesNothing) {
  Save("first");
  Save("second");
  // The user is signed in already, so this reads the same rows again. They must replace the listed
  // ones, and their participants must not be added twice.
  dynamic_cast<IQoroDataEventListner&>(history()).OnUserLogin("ada");
  EXPECT_THAT(Topics(), ElementsAre("second", "first"));
  EXPECT_EQ(history().GetHistoryAt(0)->GetParticipantCount(), 1u);

  // The vector starts with a record of the caller's own. A query for meeting number 0 is refused,
  // and the one that succeeds must keep that record, which comes last in the result.
  std::vector<IQXMeetingHistory*> found = {Make("mine").release()};
  EXPECT_FALSE(history().QueryHistoryByMeetNo(0, &found));
  EXPECT_TRUE(history().QueryHistoryByMeetNo(1LL << 40, &found));
  std::vector<Text> names;
  for (IQXMeetingHistory* record : found) {
    for (const Participant& participant : ParticipantsOf(*record)) names.push_back(participant.name);
    // What the query found is the caller's to release, and so is the record made above, since its
    // unique_ptr gave it up.
    history().ReleaseHistoryItem(record);
  }
  EXPECT_THAT(names, ElementsAre("second", "first", "mine"));
}

TEST_F(HistoryTest, WithoutAUserOnlyStoredRecordsAreSaved) {
  const Record record = Save("old");
  // From here on there is no active user. A new record has no owner to be stored under, while a
  // stored one keeps its own and can still be updated under its id.
  dynamic_cast<IQoroDataEventListner&>(history()).OnBeforeTerm();
  EXPECT_EQ(history().SaveHistory(Make("new").get()), -1);
  record->SetTopic("changed");
  EXPECT_EQ(history().SaveHistory(record.get()), 1);
  Restart();
  EXPECT_THAT(Topics(), ElementsAre("changed"));
}

TEST_F(HistoryTest, FailedWritesAreReported) {
  const Record record = Save("old");
  record->SetTopic("changed");
  record->AddParticipant(flagged);
  // The second event lets the participant "old" pass and stops at Bob, so the save can fail with
  // part of its work done. Either way the table and the list must be as before, and the record
  // must keep its id.
  for (const char* event :
       {"update on qoro_meet_history", "insert on qoro_meet_participants when new.name='Bob'"}) {
    const Refusal refusal(OpenAppDB(), event);
    EXPECT_EQ(history().SaveHistory(record.get()), -1);
    EXPECT_EQ(record->GetID(), 1);
    EXPECT_THAT(Topics(), ElementsAre("old"));
    EXPECT_THAT(StoredNames(), ElementsAre("old"));
  }
  {
    const Refusal refusal(OpenAppDB(), "insert on qoro_meet_history");
    // Unlike a failed update, a new record that could not be stored is listed all the same, ahead
    // of the older one.
    EXPECT_EQ(history().SaveHistory(Make("unstored").get()), -1);
    EXPECT_THAT(Topics(), ElementsAre("unstored", "old"));
  }
  const Refusal refusal(OpenAppDB(), "delete on qoro_meet_history");
  // The list is emptied although the delete failed; the participants stay stored.
  EXPECT_FALSE(history().DeleteAllHistory());
  EXPECT_THAT(Topics(), IsEmpty());
  EXPECT_THAT(StoredNames(), ElementsAre("old"));
}

TEST_F(HistoryTest, ARecordIsNotListedWhileItsParticipantsAreOutOfReach) {
  Save("old");
  // With the table renamed, the participants cannot be read although the record's own row can. The
  // record must then be left out, not listed as if it had none.
  OpenAppDB().Run("alter table qoro_meet_participants rename to away;");
  history().ReloadHistory("ada");
  EXPECT_THAT(Topics(), IsEmpty());
  OpenAppDB().Run("alter table away rename to qoro_meet_participants;");

  // Damage does not pass, and must not hide the history for good.
  Stop();
  DamageTable(KeyedFile("qorous.enc.db"), "qoro_meet_participants");
  Start();
  history().ReloadHistory("ada");
  // Only the topic is checked, since the damage may have cost the participants.
  EXPECT_THAT(Topics(), ElementsAre("old"));
}

TEST_F(HistoryTest, RequestIdsLeadBackToTheirRecords) {
  // The topic doubles as the request id, so records 1 and 2 share "synced". One result for that id
  // must mark both.
  for (const char* topic : {"synced", "synced", "failed", "deleted"}) {
    ASSERT_TRUE(history().SetHistoryRequestId(topic, Save(topic)->GetID()));
  }
  history().OnSync2WebResult(history().GetHistoryByID(2)->GetRequestId(), 0);
  history().OnSync2WebResult("failed", 5);
  // The result 5 left the record's mark at 0 but used up the request id, so there is nothing left
  // to clear.
  EXPECT_FALSE(history().ClearHistoryRequestId("failed"));
  EXPECT_TRUE(history().DeleteHistoryByRequestId("deleted"));
  EXPECT_EQ(history().GetHistoryByID(1)->GetSync2Web(), 1);
  EXPECT_THAT(OpenAppDB().Rows("select sync2Web from qoro_meet_history"), ElementsAre("1", "1", "0"));
  EXPECT_THAT(StoredNames(), ElementsAre("synced", "synced", "failed"));
}

TEST_F(HistoryTest, AnOlderTableKeepsItsRowsAndTheirWideIds) {
  // This table ends at callType, short of the columns from sync2Web on that the current one has.
  // The id exceeds 32 bits: cut down it would be 705032704, and the record would lose its
  // participant, which is tied to it by itemID.
  RestartWith(
      "drop table qoro_meet_history;"
      "create table qoro_meet_history (id integer primary key, hostID, meetNo, topic, joinTime, duration, recordPath, callType);"
      "insert into qoro_meet_history values (5000000000, 'ada', 1, 'old', 2, 3, '', 4);"
      "insert into qoro_meet_participants (itemID, name) values (5000000000, 'Bob');");
  IQXMeetingHistory* record = history().GetHistoryByID(5'000'000'000);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->GetParticipantCount(), 1u);
  EXPECT_EQ(history().SaveHistory(record), 5'000'000'000);
}

}  // namespace
}  // namespace qoro_data::test
