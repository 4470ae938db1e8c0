/*
 * Attaches the shared space store by setting up three tables in a fixed order: the members, the
 * channels, and last the index of spaces, which is this object's own table. The two others go
 * through local Table objects that end with the call, while the results of the three attempts meet
 * in one error line.
 */
#include "chat/tables/groups/shared_spaces_table.h"

#include "platform/log.h"

namespace qoro_data {

void VURSharedSpacesTable::Attach(DBHandles handles) {
  // No table is set up unless both handles are there; otherwise they are stored as given, after an
  // error line when just one is set.
  if (!handles.worker || !handles.sync) {
    // With neither, it is only being detached.
    if (handles.worker || handles.sync) {
      QLOG(kError) << "[VURSharedSpacesTable::AttachDB] failed set db = " << handles.worker
                   << " sync_d = " << handles.sync;
    }
    return SetHandles(handles);
  }
  Table members("qoro_mm_shared_spaces_members");
  // A member may be in several spaces, so neither ID is unique alone; the constraint sits on
  // memberAndSharedSpace instead.
  const Schema membersSchema{
      .create =
          "create table if not exists qoro_mm_shared_spaces_members (memberID text default '',"
          "sharedspaceID text default '',addedTimeStamp integer64 default 0,version text default '',"
          "reserved text default '',memberAndSharedSpace text unique,"
          "idx integer primary key autoincrement);",
  };
  const bool hasMembers = members.EnsureSchema(handles, membersSchema);
  Table channels("qoro_mm_shared_spaces_channels");
  const Schema channelsSchema{
      .create =
          "create table if not exists qoro_mm_shared_spaces_channels (channelID text default '',"
          "sharedspaceID text default '',addedTimeStamp integer64 default 0,version text default '',"
          "property text default '',reserved text default '',channelAndSharedSpace text unique,"
          "idx integer primary key autoincrement);",
  };
  const bool hasChannels = channels.EnsureSchema(handles, channelsSchema);
  const Schema schema{
      .create =
          "create table if not exists qoro_mm_shared_spaces_index (sharedspaceID text unique,"
          "createdTimeStamp integer64 default 0,version text default '',property text default '',"
          "reserved text default '',idx integer primary key autoincrement);",
  };
  const bool hasSpaces = EnsureSchema(handles, schema);
  // Each attempt runs whatever became of the one before it, and the three flags show which table
  // failed.
  if (!hasMembers || !hasChannels || !hasSpaces) {
    QLOG(kError) << "[VURSharedSpacesTable::AttachDB] failed retCreateMember = " << hasMembers
                 << " retCreateChannel = " << hasChannels << " retCreateSharedSpaces = " << hasSpaces;
  }
}

}  // namespace qoro_data
