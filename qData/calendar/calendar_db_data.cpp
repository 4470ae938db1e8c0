#include "calendar/calendar_db_data.h"

namespace qoro_data {

bool CalendarDBData::Init(const Text& folder) {
  Term();
  runner_ = std::make_unique<SQLOperationRunnerImp>(RunnerKind::kCalendar);
  runner_->Init();
  manager_.Init(folder);
  return true;
}

void CalendarDBData::Term() {
  if (runner_) runner_->Term();
  runner_.reset();
  manager_.Reset();
}

void CalendarDBData::Reset() {
  if (runner_) runner_->Reset();
  manager_.Reset();
}

void CalendarDBData::HeartBeat() {
  if (runner_) runner_->HeartBeat(DBType::kCalendar);
}

void CalendarDBData::NotifyAppInActive() {
  if (runner_) runner_->NotifyAppInActive();
}

bool CalendarDBData::GetCalendarFile(const Text& fileID, CalendarFile_s* file) {
  return file && manager_.Files().ReadInto(
                     Sql("SELECT * FROM qoro_calendar_file_table WHERE file_id = ?;", fileID), *file);
}

bool CalendarDBData::SaveCalendarFile(const CalendarFile_s& file) { return manager_.Files().Save(file); }

bool CalendarDBData::GetAutoCall(const Text& eventID, AutoCall_s* entry) {
  return entry &&
         manager_.AutoCalls().ReadInto(
             Sql("SELECT * FROM qoro_calendar_auto_call_table WHERE event_id = ?;", eventID), *entry);
}

bool CalendarDBData::GetAllAutoCalls(std::vector<AutoCall_s>* entries) {
  return entries &&
         manager_.AutoCalls().QueryAll(Sql("SELECT * FROM qoro_calendar_auto_call_table;"), *entries);
}

bool CalendarDBData::SaveAutoCall(const AutoCall_s& entry) { return manager_.AutoCalls().Save(entry); }

bool CalendarDBData::DeleteAutoCall(const Text& eventID) {
  return manager_.AutoCalls().Run(
      Sql("Delete FROM qoro_calendar_auto_call_table WHERE event_id = ?;", eventID));
}

}  // namespace qoro_data
