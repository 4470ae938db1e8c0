#include "chat/tables/contacts/subscribe_request_table.h"

#include "storage/protector.h"

namespace qoro_data {
namespace {

using Request = SubscribeRequestItem_s;

// Values of securityOption. Any of the low bits says that requestid is encrypted.
constexpr int64_t kEncrypted = 17;
constexpr int64_t kEncryptedBits = 0xf;

bool NeedsEncryption(const Request& request) {
  return request.requestType == 1 && (request.requestStatus == 0 || request.requestStatus == 2);
}

// A text ends at its first zero byte, as one stored in the clear does: the cipher would keep the bytes past
// it.
std::optional<Text> StoredID(const Request& request) {
  return NeedsEncryption(request) ? TrySQLEncrypt(Text(request.requestid.c_str()), 0) : request.requestid;
}

// Where securityOption lies in a row of kRowColumns.
constexpr int kSecurityOptionColumn = 7;

void DecryptID(Request& request) {
  if (Text plain = SQLDecrypt(request.requestid, 0); !plain.IsEmpty()) request.requestid = std::move(plain);
}

// From requestTimestamp to securityOption.
constexpr auto kStateColumns =
    Columns(Computed<int64_t>([](const Request& r) { return r.requestTimestamp.ToTimeT(); },
                              [](Request& r, int64_t t) { r.requestTimestamp = Dvn::Time::FromTimeT(t); }),
            &Request::requestStatus, Col(&Request::requestMsg).Sensitive(), &Request::requestType,
            &Request::readedStatus,
            // Read by ReadRequests, which decrypts the id.
            Computed<int64_t>([](const Request& r) { return NeedsEncryption(r) ? kEncrypted : 0; },
                              [](Request&, int64_t) {}));

constexpr auto kRowColumns =
    (Columns(&Request::id, &Request::requestid) + kStateColumns + Columns(&Request::note)).AtLeast(7);

}  // namespace

void VURSubscribeReqTable::Attach(DBHandles handles) {
  EnsureSchema(handles,
               {.create = "create table if not exists qoro_mm_subscribe_request (id integer primary key, "
                          "requestid text, requestTimestamp integer64,requestStatus integer, "
                          "requestMsg text default ' ',requestType integer,readedStatus integer,"
                          "securityOption integer64 default 0,note text default '');",
                .addedColumns = {{"securityOption", "integer64 default 0"}, {"note", "text default ''"}}});
}

int VURSubscribeReqTable::Add(const Request& request) {
  const std::optional<Text> id = StoredID(request);
  const bool added =
      id &&
      Run(Sql("insert into qoro_mm_subscribe_request (id,requestid,requestTimestamp,requestStatus,requestMsg,"
              "requestType,readedStatus,securityOption,note) values (null,?,?,?,?,?,?,?,?);",
              Sensitive(*id), Fields(request, kStateColumns), Sensitive(request.note)));
  return added ? static_cast<int>(LastInsertRowId()) : Request::kNoID;
}

bool VURSubscribeReqTable::Update(const Request& request) {
  const std::optional<Text> id = StoredID(request);
  return id &&
         Run(Sql("update qoro_mm_subscribe_request set requestid=?, requestTimestamp=?, requestStatus=?, "
                 "requestMsg=?, requestType=?, readedStatus=?, securityOption=? where id=?;",
                 Sensitive(*id), Fields(request, kStateColumns), request.id));
}

bool VURSubscribeReqTable::QueryRequest(int id, Request& out) {
  std::vector<Request> found;
  const bool read = ReadRequests(Sql("select * from qoro_mm_subscribe_request where id=?;", id), found);
  if (!read || found.empty()) return false;
  out = std::move(found.back());
  return true;
}

bool VURSubscribeReqTable::QueryAllRequests(std::vector<Request*>& out) {
  std::vector<Request> found;
  const bool read = ReadRequests(Sql("select * from qoro_mm_subscribe_request;"), found);
  for (Request& request : found) out.push_back(new Request(std::move(request)));
  return read;
}

// The ids are decrypted once the rows are read: the protector may wait for a thread that waits for the
// handle's turn. A refused row ends the read with false; what was read before it stays.
bool VURSubscribeReqTable::ReadRequests(SQLExecParam statement, std::vector<Request>& out) {
  std::vector<bool> encrypted;
  const bool read = ForEachRow(std::move(statement), [&](const Row& row) {
    Request request;
    if (!kRowColumns.Read(row, request)) return false;
    encrypted.push_back((row.GetColumnInt64(kSecurityOptionColumn) & kEncryptedBits) != 0);
    out.push_back(std::move(request));
    return true;
  });
  for (size_t index = 0; index < out.size(); ++index) {
    if (encrypted[index]) DecryptID(out[index]);
  }
  return read;
}

}  // namespace qoro_data
