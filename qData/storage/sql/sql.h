#pragma once

#include <iterator>
#include <type_traits>

#include "qdata/sql_exec_param.h"
#include "storage/sql/columns.h"

// A statement with its values, bound in the order of the placeholders:
//
//   Sql("update note set body=? where id=?;", Sensitive(body), id)
//   Sql("insert into note values (?,?,?);", note)                   // a record binds all of its kColumns
//   Sql("update note set size=?, body=? where id=?;", Fields(note, kChangedColumns), note.id)
//   Sql("delete from note where id in (" + Placeholders(ids.size()) + ");", Each(ids))
//   SqlOn(name, "select * from " + QuoteIdentifier(name) + ";")     // runs on the table's partition
//
// Numbers keep their value (an unsigned one is not sign-extended), a text ends at its first zero byte, and a
// Blob has its full length.
namespace qoro_data {

template <class T>
struct SensitiveValue {
  const T& value;
};
template <class Range>
struct EachValue {
  const Range& values;
};
template <class Record, class List>
struct FieldValues {
  const Record& record;
  const List& columns;
};

// Masks the value in log lines. It also takes a record or an Each.
template <class T>
SensitiveValue<T> Sensitive(const T& value) {
  return {value};
}
template <class Range>
EachValue<Range> Each(const Range& values) {
  return {values};
}
template <class Record, class List>
FieldValues<Record, List> Fields(const Record& record, const List& columns) {
  return {record, columns};
}

// Binds `value` after those that `statement` already has.
template <class T>
void BindNext(SQLExecParam& statement, const T& value, bool sensitive = false);

template <class T>
void BindNext(SQLExecParam& statement, const SensitiveValue<T>& wrapped, bool /*sensitive*/ = false) {
  BindNext(statement, wrapped.value, true);
}

template <class Range>
void BindNext(SQLExecParam& statement, const EachValue<Range>& each, bool sensitive = false) {
  for (const auto& value : each.values) BindNext(statement, value, sensitive);
}

template <class Record, class List>
void BindNext(SQLExecParam& statement, const FieldValues<Record, List>& fields, bool sensitive = false) {
  if (statement.NextIndex() == 0) statement.ReserveItems(List::kSize + 1);
  fields.columns.ForEach([&](const auto& column) {
    if constexpr (requires { column.access.Get(fields.record); }) {
      const auto& value = column.access.Get(fields.record);
      if constexpr (std::convertible_to<decltype(value), std::string_view>) {
        if (column.blob) {
          return BindNext(statement, Blob{std::string(std::string_view(value))},
                          sensitive || column.sensitive);
        }
      }
      BindNext(statement, value, sensitive || column.sensitive);
    }
  });
}

template <class T>
void BindNext(SQLExecParam& statement, const T& value, bool sensitive) {
  const int index = statement.NextIndex();
  if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    statement.Bind(index, static_cast<int64_t>(value));
  } else if constexpr (std::floating_point<T>) {
    statement.Bind(index, static_cast<double>(value));
  } else if constexpr (std::same_as<T, Blob>) {
    statement.Bind(index, value, sensitive);
  } else if constexpr (std::convertible_to<const T&, std::string_view>) {
    statement.Bind(index, std::string_view(value), sensitive || std::same_as<T, SecretText>);
  } else if constexpr (requires { *value; }) {
    BindNext(statement, *value, sensitive);
  } else {
    static_assert(HasColumns<T>, "kColumns is missing");
    BindNext(statement, Fields(value, kColumns<T>), sensitive);
  }
}

template <class... Values>
SQLExecParam Sql(Text text, const Values&... values) {
  SQLExecParam statement(std::move(text));
  (BindNext(statement, values), ...);
  return statement;
}

template <class... Values>
SQLExecParam SqlOn(Text table, Text text, const Values&... values) {
  SQLExecParam statement = Sql(std::move(text), values...);
  statement.SetTableName(std::move(table));
  return statement;
}

// SQLite refuses a statement with more.
inline constexpr size_t kMaxBoundValues = 32766;

// "?,?,?"
Text Placeholders(size_t count);
// "(?,?),(?,?),(?,?)"
Text PlaceholderRows(size_t rows, size_t columns);

// In double quotes. A name with a zero byte gives text that SQLite refuses.
Text QuoteIdentifier(std::string_view name);
// In single quotes, for the few statements that cannot take a bound value.
Text QuoteLiteral(std::string_view text);
// Makes "%", "_" and "\" literal in a pattern for "like ? escape '\'".
Text EscapeLike(std::string_view text);

template <class Iterator>
struct Chunk {
  Iterator first;
  Iterator last;
  size_t count;

  Iterator begin() const { return first; }
  Iterator end() const { return last; }
  size_t size() const { return count; }
};

// Consecutive views of at most `size` elements each.
template <class Range>
auto Chunks(const Range& values, size_t size) {
  auto next = std::begin(values);
  std::vector<Chunk<decltype(next)>> chunks;
  for (size_t left = std::size(values); left > 0; left -= chunks.back().count) {
    const size_t count = std::min(size, left);
    const auto first = next;
    std::advance(next, count);
    chunks.push_back({first, next, count});
  }
  return chunks;
}

}  // namespace qoro_data
