#include "chat/tables/contacts/buddy_tables.h"

#include "storage/protector.h"

namespace qoro_data {
namespace {

using Buddy = MMBuddyItem_s;

constexpr char kCreateKeyedByPhoneNo[] =
    "create table if not exists qoro_mm_buddy (phoneNo text primary key, jid text, "
    "firstName text, lastName text,email text, picPath text, avatarUrl text, "
    "buddyTag text default '',  reserved1 text default '', reserved2 text default '', "
    "reserve3 text default '', reserve4 text default '', userOption integer default 0, "
    "activePC text default '', activeMobile text default '',accList text default '',"
    "activePad text default '',buddyType integer64 default 0,cmdPrefix text default '',"
    "dl_curr_v text default '',dl_prev_sync_time integer64 default 0,"
    "meetingNumber integer64 default 0,vanityUrl text default '', countryCode text default '', "
    "phoneNumber text default '', signature text default '', sipPhoneNO text default '',"
    "pbxNO text default '',securityOption integer64 default 0,accountStatus integer64 default 0,"
    "introduction text default '',nickName text default '',companyName text default '',"
    "jobTitle text default '',location text default '',department text default '',"
    "vCard_t integer64 default 0);";

constexpr char kCreateKeyedByJid[] =
    "create table qoro_mm_buddy (phoneNo text, jid text primary key, firstName text, "
    "lastName text,email text, picPath text, avatarUrl text, buddyTag text default '',"
    "reserved1 text default '', reserved2 text default '', reserve3 text default '',"
    "reserve4 text default '', userOption integer default 0,activePC text default '', "
    "activeMobile text default '',accList text default '',activePad text default '',"
    "buddyType integer64 default 0,cmdPrefix text default '',dl_curr_v text default '',"
    "dl_prev_sync_time integer64 default 0,meetingNumber integer64 default 0,"
    "vanityUrl text default '', countryCode text default '', phoneNumber text default '', "
    "signature text default '', sipPhoneNO text default '',pbxNO text default '',"
    "securityOption integer64 default 0,accountStatus integer64 default 0,"
    "introduction text default '',nickName text default '',companyName text default '',"
    "jobTitle text default '',location text default '',department text default '',"
    "vCard_t integer64 default 0);";

constexpr char kInsert[] =
    "insert or replace into qoro_mm_buddy (phoneNo,jid,firstName,lastName,email,picPath,"
    "avatarUrl,buddyTag, reserved1,reserved2, reserve3,reserve4,userOption,activePC,activeMobile,"
    "accList,activePad,buddyType,cmdPrefix,dl_curr_v,dl_prev_sync_time,meetingNumber,vanityUrl,"
    "countryCode,phoneNumber,signature,sipPhoneNO,pbxNO,securityOption,accountStatus,"
    "introduction,nickName,companyName,jobTitle,location,department,vCard_t) "
    "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);";

constexpr int64_t kSecureOption = 17;
constexpr int64_t kEncryptedJidBits = 15;

bool IsSecure(const Buddy& buddy) {
  return buddy.securityOption != 0 && (buddy.buddyTag == 0 || buddy.buddyTag == 1);
}

// A jid ends at its first zero byte, as one stored in the clear does: the cipher would keep the bytes past
// it, the jid as it is stored would find no row, and the two forms of one jid would be two contacts.
Text StoredJid(const Text& jid, bool secure) { return SQLEncryptIfNeeded(Text(jid.c_str()), secure, 0); }

constexpr auto kJid = Computed<Text>([](const Buddy& buddy) { return StoredJid(buddy.jid, IsSecure(buddy)); },
                                     [](Buddy& buddy, Text jid) { buddy.jid = std::move(jid); });

// Says whether the jid that was read is encrypted; UnprotectJid decrypts it.
constexpr auto kSecurityOption =
    Computed<int64_t>([](const Buddy& buddy) { return IsSecure(buddy) ? kSecureOption : 0; },
                      [](Buddy& buddy, int64_t option) { buddy.securityOption = option; });

constexpr auto kTag = Computed<Text>([](const Buddy& buddy) { return Dvn::IntToString(buddy.buddyTag); },
                                     [](Buddy& buddy, const Text& tag) {
                                       if (!Dvn::StringToInt(tag, buddy.buddyTag)) buddy.buddyTag = 0;
                                     });

constexpr auto kReserved1 = Computed<Text>(
    [](const Buddy& buddy) { return Dvn::Int64ToString(buddy.vCard_t) + ";" + buddy.reserved1Text; },
    [](Buddy& buddy, std::string_view text) {
      const size_t cut = text.find(';');
      if (!Dvn::StringToInt64(text.substr(0, cut), buddy.vCard_t)) buddy.vCard_t = 0;
      buddy.reserved1Text.Assign(cut == text.npos ? "" : text.substr(cut + 1));
    });

constexpr auto kReserved2 =
    Computed<Text>([](const Buddy& buddy) { return buddy.reserved2Flag ? "1" : "0"; },
                   [](Buddy& buddy, std::string_view flag) { buddy.reserved2Flag = flag == "1"; });

// Only for sorting. Rows older than this column have the time in reserved1 alone, so it is read from there.
constexpr auto kVCardTime =
    Computed<int64_t>([](const Buddy& buddy) { return buddy.vCard_t; }, [](Buddy&, int64_t) {});

// By name, because an upgraded table can have its columns in another order.
constexpr auto kBuddyColumns =
    Columns(Col("phoneNo", &Buddy::phoneNo).Required(), Col("jid", kJid), Col("firstName", &Buddy::firstName),
            Col("lastName", &Buddy::lastName), Col("email", &Buddy::email), Col("picPath", &Buddy::picPath),
            Col("avatarUrl", &Buddy::avatarUrl), Col("buddyTag", kTag), Col("reserved1", kReserved1),
            Col("reserved2", kReserved2), Col("reserve3", &Buddy::reserve3),
            Col("reserve4", &Buddy::reserve4), Col("userOption", &Buddy::userOption),
            Col("activePC", &Buddy::activePC), Col("activeMobile", &Buddy::activeMobile),
            Col("accList", &Buddy::accList), Col("activePad", &Buddy::activePad),
            Col("buddyType", &Buddy::buddyType), Col("cmdPrefix", &Buddy::cmdPrefix),
            Col("dl_curr_v", &Buddy::dl_curr_v), Col("dl_prev_sync_time", &Buddy::dl_prev_sync_time),
            Col("meetingNumber", &Buddy::meetingNumber), Col("vanityUrl", &Buddy::vanityUrl),
            Col("countryCode", &Buddy::countryCode), Col("phoneNumber", &Buddy::phoneNumber),
            Col("signature", &Buddy::signature), Col("sipPhoneNO", &Buddy::sipPhoneNO),
            Col("pbxNO", &Buddy::pbxNO), Col("securityOption", kSecurityOption),
            Col("accountStatus", &Buddy::accountStatus), Col("introduction", &Buddy::introduction),
            Col("nickName", &Buddy::nickName), Col("companyName", &Buddy::companyName),
            Col("jobTitle", &Buddy::jobTitle), Col("location", &Buddy::location),
            Col("department", &Buddy::department), Col("vCard_t", kVCardTime))
        .AtLeast(32)
        .ByName();

}  // namespace

void VURBuddyTable::Attach(DBHandles handles) {
  SetHandles(handles);
  keyedByJid_ = false;
  if (!handles.sync) return;

  const bool startsAfresh = wantsJidKey_ && SetPhoneKeyedTableAside();
  if (!startsAfresh) {
    ApplySchema(MakeSchema());
    Run(Sql("create index if not exists qoro_mm_buddy_vCard_t_index on qoro_mm_buddy(vCard_t);"));
  }
  keyedByJid_ = StoredSchema().value_or("").Contains("jid text primary key");
}

// Fails, and changes nothing, when an earlier table was set aside before.
bool VURBuddyTable::SetPhoneKeyedTableAside() {
  if (!StoredSchema().value_or("").Contains("phoneNo text primary key")) return false;
  return RunAtomically({Sql("alter table qoro_mm_buddy rename to qoro_mm_buddy_v25;"),
                        Sql("drop index if exists qoro_mm_buddy_vCard_t_index;"), Sql(kCreateKeyedByJid)});
}

Schema VURBuddyTable::MakeSchema() {
  Schema schema{.create = wantsJidKey_ ? kCreateKeyedByJid : kCreateKeyedByPhoneNo};
  const auto add = [&](const char* definition, std::initializer_list<const char*> names) {
    for (const char* name : names) schema.addedColumns.push_back({name, definition});
  };
  const auto addMeetingColumns = [&] {
    add("integer64 default 0", {"meetingNumber"});
    add("text default ''", {"vanityUrl"});
  };
  // The oldest tables have always got the meeting columns ahead of "dl_curr_v".
  const bool meetingColumnsFirst = !StoredSchema().value_or("").Contains("cmdPrefix");

  add("text default ''", {"buddyTag", "reserved1", "reserved2", "reserve3", "reserve4"});
  add("integer default 0", {"userOption"});
  add("text default ''", {"activePC", "activeMobile", "accList", "activePad", "buddyType", "cmdPrefix"});
  if (meetingColumnsFirst) addMeetingColumns();
  add("text default ''", {"dl_curr_v"});
  add("integer64 default 0", {"dl_prev_sync_time"});
  if (!meetingColumnsFirst) addMeetingColumns();
  add("text default ''", {"countryCode", "phoneNumber", "signature", "sipPhoneNO", "pbxNO"});
  add("integer64 default 0", {"securityOption", "accountStatus"});
  add("text default ''", {"introduction", "nickName", "companyName", "jobTitle", "location", "department"});
  add("integer64 default 0", {"vCard_t"});
  return schema;
}

bool VURBuddyTable::AddOrReplaceBuddy(const Buddy& buddy) {
  if (buddy.jid.IsEmpty() && buddy.phoneNo.IsEmpty()) return false;
  SQLExecParam insert = Sql(kInsert, Fields(buddy, kBuddyColumns));
  // Without a protector a jid has only one form.
  if (!keyedByJid_ || !HasDataProtector()) return Run(std::move(insert));

  // Looking first spares the usual case a transaction of its own.
  const Text otherForm = StoredJid(buddy.jid, !IsSecure(buddy));
  bool hasOtherForm = false;
  if (!ForEachRow(Sql("select 1 from qoro_mm_buddy where jid=?;", otherForm),
                  [&](const Row&) { hasOtherForm = true; })) {
    return false;
  }
  if (!hasOtherForm) return Run(std::move(insert));
  return RunAtomically({Sql("delete from qoro_mm_buddy where jid=?;", otherForm), std::move(insert)});
}

bool VURBuddyTable::UpdateBuddy(const Buddy& buddy, bool byPhoneNo) {
  static constexpr auto kUpdated = kBuddyColumns.Pick<1, 0>() + kBuddyColumns.Slice<2>();
  static const Text assignments = kUpdated.Names(", ", "=?");

  if (!buddy.phoneNo.IsEmpty() && (byPhoneNo || buddy.jid.IsEmpty())) {
    return Run(Sql("update qoro_mm_buddy set " + assignments + " where phoneNo=?;", Fields(buddy, kUpdated),
                   buddy.phoneNo));
  }
  if (buddy.jid.IsEmpty()) return false;
  // An older file can hold the contact under both forms. Where the jid is the key, one row then remains.
  const Text update = keyedByJid_ ? "update or replace qoro_mm_buddy set " : "update qoro_mm_buddy set ";
  return Run(Sql(update + assignments + " where jid in (?,?);", Fields(buddy, kUpdated), buddy.jid,
                 StoredJid(buddy.jid, true)));
}

bool VURBuddyTable::DeleteBuddyByJid(const Text& jid) {
  if (jid.IsEmpty()) return false;
  return Run(Sql("delete from qoro_mm_buddy where jid in (?,?);", jid, StoredJid(jid, true)));
}

bool VURBuddyTable::MoveBuddy(const Text& oldJid, const Buddy& moved) {
  if (oldJid.IsEmpty() || moved.jid.IsEmpty()) return false;
  return RunAtomically({Sql("delete from qoro_mm_buddy where jid in (?,?);", oldJid, StoredJid(oldJid, true)),
                        Sql(kInsert, Fields(moved, kBuddyColumns))});
}

// The jids are decrypted once the rows are read: the protector may wait for a thread that waits for the
// handle's turn.
bool VURBuddyTable::QueryBuddyByPhoneNo(const Text& phoneNo, Buddy& out) {
  if (phoneNo.IsEmpty()) return false;
  if (!QueryOne(Sql("select * from qoro_mm_buddy where phoneNo=?;", phoneNo), out, kBuddyColumns))
    return false;
  UnprotectJid(out);
  return true;
}

bool VURBuddyTable::QueryBuddyByJid(const Text& jid, Buddy& out) {
  if (jid.IsEmpty()) return false;
  if (!QueryOne(Sql("select * from qoro_mm_buddy where jid in (?,?);", jid, StoredJid(jid, true)), out,
                kBuddyColumns))
    return false;
  UnprotectJid(out);
  return true;
}

bool VURBuddyTable::QueryBuddies(SQLExecParam statement, std::vector<Buddy*>& out) {
  const size_t before = out.size();
  const bool read = QueryAll(std::move(statement), out, kBuddyColumns);
  for (size_t index = before; index < out.size(); ++index) UnprotectJid(*out[index]);
  return read;
}

bool VURBuddyTable::ReadBuddyRow(const Row& row, Buddy& buddy) { return kBuddyColumns.Read(row, buddy); }

void VURBuddyTable::UnprotectJid(Buddy& buddy) {
  if (!(buddy.securityOption & kEncryptedJidBits)) return;
  if (Text plain = SQLDecrypt(buddy.jid, 0); !plain.IsEmpty()) buddy.jid = std::move(plain);
}

void VURBuddyAsyncTable::Attach(DBHandles handles) {
  const Schema schema{
      .create =
          "create table if not exists qoro_mm_async_buddy (jid text primary key, "
          "bitValues integer64 default 0, reserved1 text default '', reserved2 text default '', "
          "reserved3 text default '', reserved4 text default '');",
  };
  EnsureSchema(handles, schema);
}

}  // namespace qoro_data
