// The search for contacts and channels, and the upkeep of their indexes.
#include "chat/mobile_message_data.h"
#include "storage/sql/statement_lists.h"

namespace qoro_data {
namespace {

// Searches the contact and channel indexes by keyword or member, and maintains the caches and
// pending changes behind them. A search pairs a statement with the function that turns its rows
// into hits. PostSearches posts one or more searches as a single read, gathers their rows in one
// Hits and gives both lists to the host in one callback. Batches of cache writes go through
// WriteAndReport, while single ones just join the table's queue.
struct Hits {
  std::vector<BuddyIndexHitItem_s> contacts;
  std::vector<ChannelIndexHitItem_s> channels;
};

using SearchChannelMemberDataHandler = ReadHandler<Hits>;
using ChannelIndexCacheDataHandler = RowsHandler<std::vector<ChannelIndexCacheItem_s>>;

// A statement, and what adds one of its rows to the hits.
struct Search {
  SQLExecParam statement;
  // A plain function pointer, so the lambdas given for it can capture nothing. That is why each
  // builder keeps its kHitColumns static.
  void (*addHit)(Hits&, const Row&);
};

Search ContactSearch(const IndexSearchParam_s& search) {
  // Follows the order of the selected columns, so the two must change together. The email is
  // selected in either case and skipped by Ignored(); without that entry it would land in number.
  static constexpr auto kHitColumns = Columns(
      &BuddyIndexHitItem_s::jid, &BuddyIndexHitItem_s::firstNameAndLastName, &BuddyIndexHitItem_s::nickName,
      Ignored(), &BuddyIndexHitItem_s::number, &BuddyIndexHitItem_s::offsets);
  // One copy for each match placeholder, with the limit bound after the last. For the keyword
  // "ann", matchEmail and a limit of 20, the values are ann four times, then 20. One copy too few
  // would put the limit in a keyword's place.
  const std::vector<Text> keywords(search.matchEmail ? 4 : 3, search.keyword);
  return {Sql(Text("select jid,firstNameAndLastName,nickName,email,number,offsets(mm_buddy_idx_table) from "
                   "mm_buddy_idx_table where nickName match ? or firstNameAndLastName match ?") +
                  (search.matchEmail ? " or email match ?" : "") + " or number match ? limit ?;",
              Sensitive(Each(keywords)), search.limit),
          [](Hits& hits, const Row& row) { AppendRow(row, hits.contacts, kHitColumns); }};
}

Search ChannelSearch(const IndexSearchParam_s& search) {
  static constexpr auto kHitColumns =
      Columns(&ChannelIndexHitItem_s::jid, &ChannelIndexHitItem_s::name, &ChannelIndexHitItem_s::memberIDs,
              &ChannelIndexHitItem_s::offsets);
  // With matchMembers the placeholders are memberByNickName, member and name, otherwise name
  // alone. Another match term needs another copy here.
  const std::vector<Text> keywords(search.matchMembers ? 3 : 1, search.keyword);
  return {Sql(Text("select jid,name,memberIDs,offsets(mm_channel_index_table) from mm_channel_index_table") +
                  (search.matchMembers ? " where (memberByNickName match ? or member match ?) or name match ?"
                                       : " where name match ?") +
                  " limit ?;",
              Sensitive(Each(keywords)), search.limit),
          [](Hits& hits, const Row& row) { AppendRow(row, hits.channels, kHitColumns); }};
}

Search MemberSearch(const Text& memberKey) {
  // Hits of this search carry jid and memberIDs only: name and offsets are not selected. The
  // statement has no limit either, so every matching channel comes back.
  static constexpr auto kHitColumns = Columns(&ChannelIndexHitItem_s::jid, &ChannelIndexHitItem_s::memberIDs);
  return {
      Sql("select jid,memberIDs from mm_channel_index_table where memberIDs match ?;", Sensitive(memberKey)),
      [](Hits& hits, const Row& row) { AppendRow(row, hits.channels, kHitColumns); }};
}

// Answers false and posts nothing without a callback or a search. The callback is kept as a bare
// pointer, so the host must keep it alive until the result arrives.
bool PostSearches(Table& index, const std::vector<Search>& searches, Text& requestID,
                  ISearchChannelMemberDataCallBack* callback) {
  if (!callback || searches.empty()) return false;
  // The statement number that comes with a row picks the addHit for it, so statements and searches
  // must pair up by position: with both kinds posted, contacts are 0 and channels 1. The lambda
  // copies searches, as the caller's vector may be gone when the rows come.
  return index.PostRead<SearchChannelMemberDataHandler>(
      ValidStatements(searches, [](const Search& search) { return search.statement; }),
      [searches](Hits& hits, const Row& row, size_t statement) { searches[statement].addHit(hits, row); },
      [callback](const Hits& hits, const ReadOutcome& outcome) {
        callback->OnSearchChannelMemberResult(outcome.requestID, hits.contacts, hits.channels);
      },
      {.requestIDOut = &requestID});
}

bool WriteAndReport(Table& table, SQLExecParams writes, Text& requestID,
                    ISQLOperationErrorCallBack* callback) {
  // An empty batch still flushes, which sends on what AddChannelIndexCache or
  // UpdateChannelIndexCache left in the queue. No handler is made then: the callback hears
  // nothing, requestID stays as it was, and the answer says just whether the table is attached.
  if (writes.empty()) {
    table.Flush();
    return table.IsAttached();
  }
  return table.QueueAndFlush(std::move(writes), {.sink = ulk::make_ref<SQLOpreationErrorHandler>(callback),
                                                 .requestIDOut = &requestID});
}

}  // namespace

bool CQoroMobileMessageData::AddBuddyIndexCaches(const std::map<Text, BuddyIndexItem_s>& buddies,
                                                 Text& requestID, ISQLOperationErrorCallBack* callback) {
  const auto insert = [](const auto& entry) {
    return BuddyIndexCacheTable::MakeInsertSQLParam(entry.second);
  };
  return WriteAndReport(Tables().index.buddyCache, ValidStatements(buddies, insert), requestID, callback);
}

bool CQoroMobileMessageData::AddChannelIndexCache(const ChannelIndexItem_s& channel) {
  return Tables().index.channelCache.Queue(ChannelIndexCacheTable::MakeInsertSQLParam(channel));
}

bool CQoroMobileMessageData::UpdateChannelIndexCache(const ChannelIndexItem_s& channel) {
  return Tables().index.channelCache.Queue(ChannelIndexCacheTable::MakeUpdateSQLParam(channel));
}

bool CQoroMobileMessageData::UpdateChannelIndexCaches(const std::vector<ChannelIndexItem_s>& channels,
                                                      Text& requestID, ISQLOperationErrorCallBack* callback) {
  return WriteAndReport(Tables().index.channelCache,
                        ValidStatements(channels, ChannelIndexCacheTable::MakeUpdateSQLParam), requestID,
                        callback);
}

bool CQoroMobileMessageData::AddChannelIndexCaches(const std::vector<ChannelIndexItem_s>& channels,
                                                   Text& requestID, ISQLOperationErrorCallBack* callback) {
  return WriteAndReport(Tables().index.channelCache,
                        ValidStatements(channels, ChannelIndexCacheTable::MakeInsertSQLParam), requestID,
                        callback);
}

bool CQoroMobileMessageData::AsynQueryChannelIndexCache(const Text& jid, Text& requestID,
                                                        IChannelIndexCacheDataCallBack* callback) {
  if (!callback || jid.IsEmpty()) return false;
  return Tables().index.channelCache.PostRead<ChannelIndexCacheDataHandler>(
      Sql("select * from mm_channel_idx_cache_table where jid=?;", jid),
      [](std::vector<ChannelIndexCacheItem_s>& rows, const Row& row) {
        // The statement selects *, so position 1 depends on the table's column order. A column put
        // in before it would change what the host gets.
        rows.push_back({row.GetColumnText(1)});
      },
      [callback](const auto& rows, const ReadOutcome& outcome) {
        callback->OnChannelIndexCacheResult(outcome.requestID, rows);
      },
      {.requestIDOut = &requestID});
}

bool CQoroMobileMessageData::AsynSearchChannelIndex(const IndexSearchParam_s& search, Text& requestID,
                                                    ISearchChannelMemberDataCallBack* callback) {
  if (search.keyword.IsEmpty()) return false;
  return PostSearches(Tables().index.channelIndex, {ChannelSearch(search)}, requestID, callback);
}

bool CQoroMobileMessageData::AsynSearchContactIndex(const IndexSearchParam_s& search, Text& requestID,
                                                    ISearchChannelMemberDataCallBack* callback) {
  if (search.keyword.IsEmpty()) return false;
  // With neither flag set this stays empty, and PostSearches answers false. With both set, the
  // limit counts for each statement by itself: a limit of 20 can bring 20 contacts and 20
  // channels.
  std::vector<Search> searches;
  if (search.searchContacts) searches.push_back(ContactSearch(search));
  if (search.searchChannels) searches.push_back(ChannelSearch(search));
  return PostSearches(Tables().index.buddyIndex, searches, requestID, callback);
}

bool CQoroMobileMessageData::AsynSearchChannelsByMember(const Text& memberKey, Text& requestID,
                                                        ISearchChannelMemberDataCallBack* callback) {
  if (memberKey.IsEmpty()) return false;
  return PostSearches(Tables().index.channelIndex, {MemberSearch(memberKey)}, requestID, callback);
}

bool CQoroMobileMessageData::AddContactIndexPending(const ContactIndexPendingItem_s& change) {
  if (change.buddyID.IsEmpty()) return false;
  return Tables().contactIndexPending.Run(
      Sql("insert into qoro_mm_contact_idx_Pending (buddyID,changeData) values (?,?);", change));
}

bool CQoroMobileMessageData::UpdateContactIndexPending(const ContactIndexPendingItem_s& change) {
  if (change.buddyID.IsEmpty()) return false;
  // The values follow the placeholders, new data before the ID. To SQLite an update that matches
  // no row is no error, so the change must have been added by AddContactIndexPending first.
  return Tables().contactIndexPending.Run(
      Sql("update qoro_mm_contact_idx_Pending set changeData=? where buddyID=?;",
          Sensitive(change.changeData), Sensitive(change.buddyID)));
}

bool CQoroMobileMessageData::DeleteContactIndexPending(const Text& buddyID) {
  if (buddyID.IsEmpty()) return false;
  return Tables().contactIndexPending.Run(
      Sql("delete from qoro_mm_contact_idx_Pending where buddyID=?;", Sensitive(buddyID)));
}

bool CQoroMobileMessageData::QueryContactIndexPending(const Text& buddyID,
                                                      ContactIndexPendingItem_s& change) {
  if (buddyID.IsEmpty()) return false;
  return Tables().contactIndexPending.QueryOne(
      Sql("select * from qoro_mm_contact_idx_Pending where buddyID=?;", Sensitive(buddyID)), change);
}

bool CQoroMobileMessageData::QueryAllContactIndexPendings(std::vector<ContactIndexPendingItem_s*>& changes) {
  return Tables().contactIndexPending.QueryAll(Sql("select * from qoro_mm_contact_idx_Pending;"), changes);
}

bool CQoroMobileMessageData::SetHasIndexContact(int64_t value) {
  if (!Tables().settings.SetHasIndexContact(value)) return false;
  runner_.Flush();
  return true;
}

bool CQoroMobileMessageData::GetHasIndexContact(int64_t& value) {
  return Settings().ReadOrZero(
      {CQoroKVDBProvider::kHasIndexContactSection, CQoroKVDBProvider::kHasIndexContactKey}, value);
}

}  // namespace qoro_data
