#pragma once

#include <array>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#include "storage/sql/row.h"

// A record's columns are listed once; binding, reading and generated SQL all follow that list:
//
//   template <>
//   inline constexpr auto kColumns<Note> = Columns(
//       Ignored(),                                  // a row id: neither bound nor read
//       Col(&Note::id).Required(),                  // NULL here refuses the row
//       &Note::size,
//       Col(&Note::body).Sensitive(),               // masked in log lines
//       Col(&Note::picture).AsBlob(),
//       Nested(&Note::author, &Person::name),
//       Computed<int64_t>([](const Note& n) { return n.time.ToTimeT(); },
//                         [](Note& n, int64_t t) { n.time = Dvn::Time::FromTimeT(t); })).AtLeast(4);
//
// Give the columns names, Col("id", &Note::id) or Col("id", "text primary key", &Note::id), to read ByName()
// or to generate SQL with Names() and Definitions().
namespace qoro_data {

template <class Access>
struct Column {
  Access access;
  const char* name = "";
  const char* type = "";
  bool sensitive = false;
  bool required = false;
  bool blob = false;

  constexpr Column Named(const char* columnName, const char* columnType = "") const {
    return {access, columnName, columnType, sensitive, required, blob};
  }
  constexpr Column Sensitive() const { return {access, name, type, true, required, blob}; }
  constexpr Column Required() const { return {access, name, type, sensitive, true, blob}; }
  constexpr Column AsBlob() const { return {access, name, type, sensitive, required, true}; }
};

namespace column_access {

template <class Pointer>
struct Member {
  Pointer member;

  const auto& Get(const auto& record) const { return record.*member; }
  void Read(const Row& row, int column, auto& record) const { row.Read(column, record.*member); }
};

template <class Outer, class Inner>
struct NestedMember {
  Outer outer;
  Inner inner;

  const auto& Get(const auto& record) const { return record.*outer.*inner; }
  void Read(const Row& row, int column, auto& record) const { row.Read(column, record.*outer.*inner); }
};

template <class Stored, class Getter, class Setter>
struct Functions {
  Getter get;
  Setter set;

  Stored Get(const auto& record) const { return get(record); }
  void Read(const Row& row, int column, auto& record) const {
    if (std::is_arithmetic_v<Stored> ? row.Has(column) : !row.IsNull(column))
      set(record, row.Get<Stored>(column));
  }
};

struct None {
  void Read(const Row&, int, auto&) const {}
};

}  // namespace column_access

template <class Access>
constexpr Column<Access> Col(Column<Access> column) {
  return column;
}
template <class Field, class Record>
constexpr auto Col(Field Record::*member) {
  return Column<column_access::Member<Field Record::*>>{{member}};
}
constexpr auto Col(const char* name, auto column) { return Col(column).Named(name); }
constexpr auto Col(const char* name, const char* type, auto column) { return Col(column).Named(name, type); }

template <class Outer, class Inner>
constexpr auto Nested(Outer outer, Inner inner) {
  return Column<column_access::NestedMember<Outer, Inner>>{{outer, inner}};
}

// A column whose stored value, of type Stored, is not simply a field. `set` is not called for a NULL text.
template <class Stored, class Getter, class Setter>
constexpr auto Computed(Getter get, Setter set) {
  return Column<column_access::Functions<Stored, Getter, Setter>>{{get, set}};
}

constexpr Column<column_access::None> Ignored() { return {}; }

template <class... Access>
struct ColumnList {
  static constexpr size_t kSize = sizeof...(Access);

  std::tuple<Column<Access>...> columns;
  std::array<const char*, kSize> names;
  int minimum;
  bool byName;

  constexpr ColumnList(const std::tuple<Column<Access>...>& all, int atLeast = 0, bool findByName = false)
      : columns(all),
        names(std::apply([](const auto&... column) { return decltype(names){column.name...}; }, all)),
        minimum(atLeast),
        byName(findByName) {}

  // A row of fewer columns is refused.
  constexpr ColumnList AtLeast(int count) const { return {columns, count, byName}; }
  // Finds the columns by name, ignoring case. Such a list must be a constant at namespace scope, or static.
  constexpr ColumnList ByName() const { return {columns, minimum, true}; }

  // Lists of some of the columns, by their positions in this one.
  template <size_t... kPosition>
  constexpr auto Pick() const {
    return ColumnList<std::tuple_element_t<kPosition, std::tuple<Access...>>...>(
        std::tuple(std::get<kPosition>(columns)...));
  }
  template <size_t kBegin, size_t kEnd = kSize>
  constexpr auto Slice() const {
    return PickFrom<kBegin>(std::make_index_sequence<kEnd - kBegin>());
  }

  template <class... Other>
  constexpr auto operator+(const ColumnList<Other...>& tail) const {
    return ColumnList<Access..., Other...>{std::tuple_cat(columns, tail.columns)};
  }

  // Calls visit(column) for each, in order.
  template <class Visit>
  constexpr void ForEach(Visit visit) const {
    std::apply([&](const auto&... column) { (visit(column), ...); }, columns);
  }

  // "a, b, c", or with the suffix "=?": "a=?, b=?, c=?".
  Text Names(const char* separator = ", ", const char* suffix = "") const {
    return Joined(separator, [suffix](const auto& column) { return Text(column.name) + suffix; });
  }
  // "a text primary key, b integer"
  Text Definitions(const char* separator = ", ") const {
    return Joined(separator, [](const auto& column) { return Text(column.name) + " " + column.type; });
  }

  // Fills `record` from the row's columns from `first` on. False, with the record untouched, for a refused
  // row.
  template <class Record>
  bool Read(const Row& row, Record& record, int first = 0) const {
    const int* positions = byName ? row.PositionsOf(names.data(), kSize).data() : nullptr;
    const auto eachPosition = [&](auto visit) {
      int index = 0;
      ForEach([&](const auto& column) {
        visit(column, positions ? positions[index] : first + index);
        ++index;
      });
    };
    bool accepted = row.ColumnCount() >= first + minimum;
    eachPosition(
        [&](const auto& column, int at) { accepted = accepted && !(column.required && row.IsNull(at)); });
    if (accepted) eachPosition([&](const auto& column, int at) { column.access.Read(row, at, record); });
    return accepted;
  }

 private:
  template <size_t kBegin, size_t... kOffset>
  constexpr auto PickFrom(std::index_sequence<kOffset...>) const {
    return Pick<kBegin + kOffset...>();
  }

  Text Joined(const char* separator, auto describe) const {
    Text text;
    ForEach([&](const auto& column) {
      if (!*column.name) return;
      if (!text.IsEmpty()) text += separator;
      text += describe(column);
    });
    return text;
  }
};

constexpr auto Columns(auto... column) {
  return ColumnList<decltype(Col(column).access)...>(std::tuple(Col(column)...));
}

// The stored columns of a record, in stored order. Specialise it beside the record's table.
template <class Record>
inline constexpr auto kColumns = nullptr;

template <class Record>
concept HasColumns = !std::is_null_pointer_v<decltype(kColumns<Record>)>;

// What QueryOne, QueryAll and RowsHandler read with unless they are given a list: a record by its kColumns, a
// number or a text from the first column.
struct DefaultColumns {
  template <class T>
  bool Read(const Row& row, T& value) const {
    if constexpr (HasColumns<T>) {
      return kColumns<T>.Read(row, value);
    } else {
      static_assert(std::is_arithmetic_v<T> || std::convertible_to<T, std::string_view>,
                    "kColumns is missing");
      row.Read(0, value);
      return true;
    }
  }
};

// The fields of a record that are the host's own: no table stores them, and a read leaves them as they were.
// Specialise it beside the record's table, as a tuple of member pointers.
template <class Record>
inline constexpr auto kHostFields = std::tuple();

// Reads the row into a new record, which then replaces `out` whole: a NULL of the row clears what `out` held.
// Only the record's kHostFields stay. False, with `out` untouched, for a refused row.
template <class T, class List = DefaultColumns>
bool ReplaceWithRow(const Row& row, T& out, const List& columns = {}) {
  T read{};
  if (!columns.Read(row, read)) return false;
  std::apply([&](auto... field) { ((read.*field = std::move(out.*field)), ...); }, kHostFields<T>);
  out = std::move(read);
  return true;
}

// Reads the row into a new element at the end of `out`: a vector, list or set of records, of Ref<Record>, or
// of Record* that the container's owner must delete. False for a refused row.
template <class Container, class List = DefaultColumns>
bool AppendRow(const Row& row, Container& out, const List& columns = {}) {
  using Element = typename Container::value_type;
  if constexpr (std::is_pointer_v<Element>) {
    auto record = std::make_unique<std::remove_pointer_t<Element>>();
    if (!columns.Read(row, *record)) return false;
    out.insert(out.end(), record.release());
  } else if constexpr (requires { typename Element::element_type; }) {
    auto record = ulk::make_ref<typename Element::element_type>();
    if (!columns.Read(row, *record)) return false;
    out.insert(out.end(), std::move(record));
  } else {
    Element record{};
    if (!columns.Read(row, record)) return false;
    out.insert(out.end(), std::move(record));
  }
  return true;
}

}  // namespace qoro_data
