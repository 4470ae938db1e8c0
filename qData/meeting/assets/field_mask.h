#pragma once

#include <functional>
#include <vector>

#include "meeting/meeting_table.h"

namespace qoro_data {

// Which bit of an update mask selects which field. The statement and the listed record both follow it.
template <class Item>
class FieldMask {
 public:
  struct Field {
    // `encode` gives the stored form of the member.
    template <class T, class Encode = std::identity>
    Field(uint32_t selectedBy, const char* name, T Item::*member, Encode encode = {})
        : bit(selectedBy),
          column(name),
          bind([=](SQLExecParam& statement, const Item& values) {
            BindNext(statement, std::invoke(encode, values.*member));
          }),
          copy([=](Item& item, const Item& values) { item.*member = values.*member; }) {}

    uint32_t bit;
    const char* column;
    std::function<void(SQLExecParam&, const Item&)> bind;
    std::function<void(Item&, const Item&)> copy;
  };

  // `where` picks the row by the keys that Update is given. The fields are in statement order.
  FieldMask(const char* where, std::vector<Field> fields) : where_(where), fields_(std::move(fields)) {}

  // False, with nothing run, when `mask` selects no field.
  template <class... Keys>
  bool Update(MeetingTable& table, const Item& values, uint32_t mask, const Keys&... keys) const {
    Text assignments;
    for (const Field& field : fields_) {
      if (mask & field.bit) assignments += Text(assignments.IsEmpty() ? "" : ",") + field.column + "=?";
    }
    if (assignments.IsEmpty()) return false;

    SQLExecParam statement = table.Statement("update '%s' set " + assignments + where_);
    for (const Field& field : fields_) {
      if (mask & field.bit) field.bind(statement, values);
    }
    (BindNext(statement, keys), ...);
    return table.Run(std::move(statement));
  }

  // A null `item` takes nothing.
  void Copy(Item* item, const Item& values, uint32_t mask) const {
    for (const Field& field : fields_) {
      if (item && (mask & field.bit)) field.copy(*item, values);
    }
  }

 private:
  const char* where_;
  std::vector<Field> fields_;
};

}  // namespace qoro_data
