/*
 * Keeps the two record tables of the meta database, one row for each database and one for each
 * message table, and lists the per-session tables of a message file. Attaching a table ties it to
 * a connection and ensures its schema, which has to happen before rows are added or queried.
 * Damage met on the way is marked on that same connection, where the manager looks for it.
 */
#include "chat/partitions/meta_tables.h"

#include "platform/log.h"

namespace qoro_data {

// The order here is that of the create and insert statements, not of the struct: relative_path
// comes second. The insert fills its nine placeholders in this order, and select * returns the
// columns in table order, so a change has to be made in all three places.
template <>
inline constexpr auto kColumns<MetaDBInfo> = Columns(&MetaDBInfo::db_name, &MetaDBInfo::relative_path,
                                                     &MetaDBInfo::type, &MetaDBInfo::tag, &MetaDBInfo::state,
                                                     &MetaDBInfo::create_time,
                                                     Col(&MetaDBInfo::key).Sensitive(), &MetaDBInfo::reserve1,
                                                     &MetaDBInfo::reserve2)
                                                 .AtLeast(9);

// These ten columns follow the same rule as those of meta_db.
template <>
inline constexpr auto kColumns<MetaTBInfo> = Columns(&MetaTBInfo::table_name, &MetaTBInfo::type,
                                                     &MetaTBInfo::tag, &MetaTBInfo::state,
                                                     &MetaTBInfo::create_time, &MetaTBInfo::main_db_name,
                                                     &MetaTBInfo::backup_db_name,
                                                     &MetaTBInfo::migrate_db_name, &MetaTBInfo::reserve1,
                                                     &MetaTBInfo::reserve2)
                                                 .AtLeast(10);

// The connection is kept for OnCorruption, which marks it. A null connection gives a null handle,
// and the table is then detached.
void MetaTable::AttachTo(SQLConnection* connection, const char* create) {
  connection_ = connection;
  EnsureSchema({.sync = connection ? connection->Handle() : nullptr}, {.create = create});
}

void MetaDBInfoTable::Attach(SQLConnection* connection) {
  AttachTo(
      connection,
      "create table if not exists meta_db (db_name text,relative_path text default '',type integer32 default 0,"
      "tag integer32 default 0,state integer32 default 0,create_time integer64 default 0,key text default '',"
      "reserve1 text default '',reserve2 text default '',primary key (db_name));");
}

// The name is the primary key, so adding a database again replaces its row. Listing the message
// file can therefore be repeated after an interrupted start.
bool MetaDBInfoTable::AddDBInfo(const MetaDBInfo& database) {
  return Run(Sql(
      "insert or replace into meta_db (db_name,relative_path,type,tag,state,create_time,key,reserve1,reserve2) "
      "values (?,?,?,?,?,?,?,?,?);",
      database));
}

bool MetaDBInfoTable::QueryAllMetaDBInfos(std::vector<MetaDBInfo>& out) {
  return QueryAll(Sql("select * from meta_db order by create_time desc;"), out);
}

void MetaTableInfoTable::Attach(SQLConnection* connection) {
  AttachTo(
      connection,
      "create table if not exists meta_tb (table_name text,type integer32 default 0,tag integer32 default 0,"
      "state integer32 default 0,create_time integer64 default 0,main_db_name text default '',"
      "backup_db_name text default '',migrate_db_name text default '',reserve1 text default '',"
      "reserve2 text default '',primary key (table_name));");
}

// A plain insert, unlike the one for databases: a second row for the same table fails on the
// primary key, so a recorded placement is not overwritten.
bool MetaTableInfoTable::AddTBInfo(const MetaTBInfo& table) {
  return Run(Sql(
      "insert into meta_tb (table_name,type,tag,state,create_time,main_db_name,backup_db_name,migrate_db_name,"
      "reserve1,reserve2) values (?,?,?,?,?,?,?,?,?,?);",
      table));
}

// The comparison is exact, including the case of letters.
bool MetaTableInfoTable::HasTBInfo(const Text& name) {
  return QueryValue<int>(Sql("select 1 from meta_tb where table_name=?;", name)).has_value();
}

bool MetaTableInfoTable::QueryAllMetaTBInfos(std::vector<MetaTBInfo>& out) {
  return QueryAll(Sql("select * from meta_tb;"), out);
}

// In a LIKE pattern an underscore stands for any one character and the case of ASCII letters is
// ignored, so MSG_T_5 is listed as well as msg_t_5. The type condition leaves out indexes and
// views.
bool LoadOldDbInfos(sqlite3* handle, std::vector<Text>& names) {
  const bool read = Table(handle).QueryAll(
      Sql("select name from sqlite_master where type='table' and (name like 'msg_e2e_t_%' or name like 'msg_preview_t_%' "
          "or name like 'msg_ext_t_%'or name like 'msg_qapp_t_%'or name like 'msg_t_%');"),
      names);
  QLOG(kInfo) << "[OldPartDataProviderChatMsg::LoadOldDbInfos] query old msg table result:" << read
              << ", table_num:" << names.size();
  return read;
}

}  // namespace qoro_data
