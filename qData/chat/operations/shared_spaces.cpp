#include "chat/mobile_message_data.h"
#include "chat/operations/statements.h"
#include "platform/log.h"

namespace qoro_data {
namespace {

template <class Record>
using AsyncReadSharedSpacesDataHandler = RowsHandler<std::list<Record>>;

template <class Record>
bool PostReadAll(Table& spaces, const char* select, ISharedSpacesDataCallBack* callback,
                 void (ISharedSpacesDataCallBack::*onResult)(const std::list<Record>&)) {
  if (!callback) return false;
  return spaces.PostRead<AsyncReadSharedSpacesDataHandler<Record>>(
      Sql(select), [callback, onResult](const auto& rows) { (callback->*onResult)(rows); });
}

bool HasID(const char* operation, const char* name, const Text& id) {
  if (id.IsEmpty()) QLOG(kError) << "[" << operation << "] got empty " << name << " ";
  return !id.IsEmpty();
}

bool HasSpaceID(const char* operation, const Text& id) { return HasID(operation, "_sharedSpaceID", id); }

// These give an empty statement for an item that lacks an id.

SQLExecParam InsertSpace(const SharedSpaceIndexItem_s& space) {
  if (!HasSpaceID("CreateSharedSpaceIndexData", space.sharedspaceID)) return {};
  return Sql(
      "insert or replace into qoro_mm_shared_spaces_index"
      " (sharedspaceID, createdTimeStamp, version, property, reserved) values (?,?,?,?,?);",
      space);
}

// The unique text of a member or a channel in its space. The length of the own id keeps apart two pairs
// whose ids run together into one text ("u" in "0s0", "u0" in "s0"). A row written before holds the plain
// concatenation: the delete of the pair that comes before each insert clears it, so that a pair is never
// stored twice.
// Each id counts up to its first zero byte, as it is stored.
Text PairKey(const Text& id, const Text& spaceID) {
  const std::string own = id.c_str();
  return Text(std::to_string(own.size()) + ":" + own + spaceID.c_str());
}

// These add nothing for an item that lacks an id.

void InsertMember(SQLExecParams& statements, const char* operation, const SharedSpaceMemberItem_s& member) {
  if (member.sharedspaceID.IsEmpty() || member.memberID.IsEmpty()) {
    QLOG(kError) << "[" << operation << "] got empty value _sharedSpaceID = " << member.sharedspaceID
                 << "_memberID = " << member.memberID << " ";
    return;
  }
  statements.push_back(Sql("delete from qoro_mm_shared_spaces_members where memberID=? and sharedspaceID=?;",
                           member.memberID, member.sharedspaceID));
  statements.push_back(
      Sql("insert or replace into qoro_mm_shared_spaces_members (memberID, sharedspaceID, addedTimeStamp,"
          " version, reserved, memberAndSharedSpace) values (?,?,?,?,?,?);",
          member, PairKey(member.memberID, member.sharedspaceID)));
}

void InsertChannel(SQLExecParams& statements, const SharedSpaceChannelItem_s& channel) {
  constexpr char kOperation[] = "CreateSharedSpaceChannelData";
  if (!HasSpaceID(kOperation, channel.sharedspaceID) || !HasID(kOperation, "_channelID", channel.channelID))
    return;
  statements.push_back(
      Sql("delete from qoro_mm_shared_spaces_channels where channelID=? and sharedspaceID=?;",
          channel.channelID, channel.sharedspaceID));
  statements.push_back(
      Sql("insert or replace into qoro_mm_shared_spaces_channels (channelID, sharedspaceID, addedTimeStamp,"
          " version, property, reserved, channelAndSharedSpace) values (?,?,?,?,?,?,?);",
          channel, PairKey(channel.channelID, channel.sharedspaceID)));
}

SQLExecParam UpdateSpace(const SharedSpaceIndexItem_s& space) {
  if (!HasSpaceID("UpdateSharedSpaceIndexData", space.sharedspaceID)) return {};
  return Sql(
      "update qoro_mm_shared_spaces_index set createdTimeStamp=?, version=?, property=?, reserved=?"
      " where sharedspaceID=?;",
      space.createdTimeStamp, space.version, space.property, space.reserved, space.sharedspaceID);
}

SQLExecParam UpdateMember(const SharedSpaceMemberItem_s& member) {
  constexpr char kOperation[] = "UpdateSharedSpaceMemberData";
  if (!HasSpaceID(kOperation, member.sharedspaceID) || !HasID(kOperation, "_memberID", member.memberID))
    return {};
  return Sql(
      "update qoro_mm_shared_spaces_members set addedTimeStamp=?, version=?, reserved=?"
      " where memberID=? and sharedspaceID=?;",
      member.addedTimeStamp, member.version, member.reserved, member.memberID, member.sharedspaceID);
}

SQLExecParam UpdateChannel(const SharedSpaceChannelItem_s& channel) {
  constexpr char kOperation[] = "UpdateShatedSpaceChannelData";
  if (!HasSpaceID(kOperation, channel.sharedspaceID) || !HasID(kOperation, "_channelID", channel.channelID))
    return {};
  return Sql(
      "update qoro_mm_shared_spaces_channels set addedTimeStamp=?, version=?, property=?, reserved=?"
      " where channelID=? and sharedspaceID=?;",
      channel.addedTimeStamp, channel.version, channel.property, channel.reserved, channel.channelID,
      channel.sharedspaceID);
}

SQLExecParam DeleteSpace(const Text& spaceID) {
  return Sql("delete from qoro_mm_shared_spaces_index where sharedspaceID=?;", spaceID);
}

}  // namespace

bool CQoroMobileMessageData::QueryAllSharedSpacesIndexData(ISharedSpacesDataCallBack* callback) {
  return PostReadAll(Tables().sharedSpaces, "select * from qoro_mm_shared_spaces_index;", callback,
                     &ISharedSpacesDataCallBack::OnSharedSpaceIndexResult);
}

bool CQoroMobileMessageData::QueryAllSharedSpacesMemberData(ISharedSpacesDataCallBack* callback) {
  return PostReadAll(Tables().sharedSpaces, "select * from qoro_mm_shared_spaces_members;", callback,
                     &ISharedSpacesDataCallBack::OnSharedSpaceMembersResult);
}

bool CQoroMobileMessageData::QueryAllSharedSpacesChannelData(ISharedSpacesDataCallBack* callback) {
  return PostReadAll(Tables().sharedSpaces, "select * from qoro_mm_shared_spaces_channels;", callback,
                     &ISharedSpacesDataCallBack::OnSharedSpaceChannelsResult);
}

bool CQoroMobileMessageData::CreateSharedSpaceIndexData(const SharedSpaceIndexItem_s& space) {
  return Tables().sharedSpaces.Queue(InsertSpace(space));
}

bool CQoroMobileMessageData::CreateSharedSpaceMemberData(const SharedSpaceMemberItem_s& member) {
  SQLExecParams statements;
  InsertMember(statements, "CreateSharedSpaceMemberData", member);
  return Tables().sharedSpaces.Queue(std::move(statements));
}

bool CQoroMobileMessageData::CreateSharedSpaceChannelData(const SharedSpaceChannelItem_s& channel) {
  if (channel.sharedspaceID.IsEmpty() || channel.channelID.IsEmpty()) {
    QLOG(kError) << "[CreateSharedSpaceChannelData] got empty value  _sharedSpaceID = "
                 << channel.sharedspaceID << " _channelID = " << channel.channelID << " ";
    return false;
  }
  SQLExecParams statements;
  InsertChannel(statements, channel);
  return Tables().sharedSpaces.Queue(std::move(statements));
}

bool CQoroMobileMessageData::UpdateSharedSpaceIndexData(const std::list<SharedSpaceIndexItem_s>& spaces) {
  return Tables().sharedSpaces.Queue(ValidStatements(spaces, UpdateSpace));
}

bool CQoroMobileMessageData::UpdateSharedSpaceMemberData(const std::list<SharedSpaceMemberItem_s>& members) {
  return Tables().sharedSpaces.Queue(ValidStatements(members, UpdateMember));
}

bool CQoroMobileMessageData::UpdateShatedSpaceChannelData(
    const std::list<SharedSpaceChannelItem_s>& channels) {
  return Tables().sharedSpaces.Queue(ValidStatements(channels, UpdateChannel));
}

bool CQoroMobileMessageData::CreateShareSpaceMemberData(const std::list<SharedSpaceMemberItem_s>& members) {
  SQLExecParams statements;
  for (const SharedSpaceMemberItem_s& member : members)
    InsertMember(statements, "CreateShareSpaceMemberData", member);
  return Tables().sharedSpaces.Queue(std::move(statements));
}

bool CQoroMobileMessageData::CreateSharedSpaceIndexDataList(const std::list<SharedSpaceIndexItem_s>& spaces) {
  return Tables().sharedSpaces.Queue(ValidStatements(spaces, InsertSpace));
}

bool CQoroMobileMessageData::CreateSharedSpaceChannelDataList(
    const std::list<SharedSpaceChannelItem_s>& channels) {
  SQLExecParams statements;
  for (const SharedSpaceChannelItem_s& channel : channels) InsertChannel(statements, channel);
  return Tables().sharedSpaces.Queue(std::move(statements));
}

bool CQoroMobileMessageData::deleteSharedSpaceIndexData(const Text& spaceID) {
  return Tables().sharedSpaces.Queue(DeleteSpace(spaceID));
}

bool CQoroMobileMessageData::deleteSharedSpaceMemberData(const Text& memberID, const Text& spaceID) {
  return Tables().sharedSpaces.Queue(Sql(
      "delete from qoro_mm_shared_spaces_members where memberID=? and sharedspaceID=?;", memberID, spaceID));
}

bool CQoroMobileMessageData::deleteSharedSpacChannelData(const Text& channelID, const Text& spaceID) {
  return Tables().sharedSpaces.Queue(
      Sql("delete from qoro_mm_shared_spaces_channels where channelID=? and sharedspaceID=?;", channelID,
          spaceID));
}

bool CQoroMobileMessageData::DeleteSharedSpaceIndexData(const std::vector<Text>& spaceIDs) {
  return Tables().sharedSpaces.Queue(ValidStatements(spaceIDs, [](const Text& spaceID) {
    return HasSpaceID("DeleteSharedSpaceIndexData", spaceID) ? DeleteSpace(spaceID) : SQLExecParam();
  }));
}

bool CQoroMobileMessageData::DeleteSharedSpaceMembers(const Text& spaceID) {
  return Tables().sharedSpaces.Queue(
      Sql("delete from qoro_mm_shared_spaces_members where sharedspaceID=?;", spaceID));
}

bool CQoroMobileMessageData::DeleteSharedSpaceChannels(const Text& spaceID) {
  return Tables().sharedSpaces.Queue(
      Sql("delete from qoro_mm_shared_spaces_channels where sharedspaceID=?;", spaceID));
}

}  // namespace qoro_data
