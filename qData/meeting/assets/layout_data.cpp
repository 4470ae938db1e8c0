/*
 * Keeps video layouts in one table and mirrors them in a list in memory. Lookups are answered from
 * the list; writes go to the table first and touch the list only when the statement has succeeded.
 * FindLayout loads an empty list by itself, while the count and the access by index see only what
 * was loaded or added before. Added and updated values are stamped with the current time.
 */
#include "meeting/assets/layout_data.h"

#include "meeting/assets/field_mask.h"

namespace qoro_data {
namespace {

using Layout = MeetingLayoutItem_s;

// The order has to match the create statement: LoadLayouts reads `select *` and AddLayout inserts
// without naming columns, so both go by position.
constexpr auto kLayoutColumns =
    Columns(&Layout::layoutId, &Layout::sha256, &Layout::title, &Layout::description, &Layout::thumbnail,
            &Layout::layout, &Layout::xml, &Layout::type, &Layout::version, &Layout::userid,
            &Layout::timestamp)
        .AtLeast(11);

// Ties each bit of an update mask to a column and its member. layoutId has no bit, being the key
// that the where clause matches.
const FieldMask<Layout> kFields(" where layoutId = ? ",
                                {
                                    {Layout::kSha256, "sha256", &Layout::sha256},
                                    {Layout::kTitle, "title", &Layout::title},
                                    {Layout::kDescription, "description", &Layout::description},
                                    {Layout::kThumbnail, "thumbnail", &Layout::thumbnail},
                                    {Layout::kLayout, "layout", &Layout::layout},
                                    {Layout::kXml, "xml", &Layout::xml},
                                    {Layout::kType, "type", &Layout::type},
                                    {Layout::kVersion, "version", &Layout::version},
                                    {Layout::kUserId, "userid", &Layout::userid},
                                    {Layout::kTimestamp, "timestamp", &Layout::timestamp},
                                });

// Works on a copy, so the caller's item keeps its own timestamp.
Layout Stamped(Layout layout) {
  layout.timestamp = Dvn::Time::Now().ToInternalValue();
  return layout;
}

}  // namespace

CMeetingLayoutData::CMeetingLayoutData()
    : TableStore(
          "qoro_conf_video_layout",
          {.create =
               "create table qoro_conf_video_layout (layoutId primary key, sha256 text, title text, description text, thumbnail text, layout text, xml text, type integer, version integer, userid text, timestamp integer64)"}) {
}

bool CMeetingLayoutData::LoadLayouts() {
  layouts_.clear();
  table_.ReadRows(Sql("select * from qoro_conf_video_layout"), &layouts_, kLayoutColumns);
  return true;
}

Layout* CMeetingLayoutData::FindLayout(const Text& layoutId) {
  // An empty list counts as not loaded, so with an empty table each lookup reads it again.
  if (layouts_.empty()) LoadLayouts();
  return Listed(layoutId);
}

bool CMeetingLayoutData::AddLayout(const Layout& item) {
  Layout layout = Stamped(item);
  if (!table_.Run(Sql("insert into qoro_conf_video_layout values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                      Fields(layout, kLayoutColumns))))
    return false;
  layouts_.push_back(std::move(layout));
  return true;
}

bool CMeetingLayoutData::DeleteLayout(const Text& layoutId) {
  // Goes by the id and not by a listed item, so a row can be deleted before the list was ever
  // loaded.
  if (!table_.Run(Sql("delete from qoro_conf_video_layout where layoutId=?", layoutId))) return false;
  EraseItem(layouts_, Listed(layoutId));
  return true;
}

bool CMeetingLayoutData::DeleteLayoutAt(int index) {
  const Layout* layout = GetLayoutAt(index);
  // The id passed on lies inside the listed item, so DeleteLayout must not use it after the erase.
  return layout && DeleteLayout(layout->layoutId);
}

bool CMeetingLayoutData::UpdateLayout(const Text& layoutId, const Layout& values, uint32_t fields) {
  // One stamped copy feeds both the row and the listed item, so the two cannot differ in their
  // time.
  const Layout stamped = Stamped(values);
  if (!kFields.Update(table_, stamped, fields, layoutId)) return false;
  kFields.Copy(Listed(layoutId), stamped, fields);
  return true;
}

}  // namespace qoro_data
