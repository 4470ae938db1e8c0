#include "phone/tables/phone_table.h"

namespace qoro_data {

bool PhoneTable::CheckDB() {
  SetHandles({.sync = ConnectionHandle()});
  return ApplySchema(Layout());
}

bool PhoneTable::Drop() {
  const bool dropped = Run(Named("drop table %1;"));
  Detach();
  return dropped;
}

Text PhoneTable::WithName(std::string_view sql) const {
  std::string text(sql);
  if (const size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, sqlName_.view());
  return text;
}

bool PhoneTable::DeleteWhere(const Text& column, const Text& value) {
  return !value.IsEmpty() && Run(Named("delete from %1 where " + column + "=?;", value));
}

}  // namespace qoro_data
