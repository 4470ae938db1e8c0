/*
 * Gives the host one object for its calendar storage: settings, past meetings, calendar files and
 * auto calls. Calls enter through IQXCalendarDBData, and those on past meetings go on to the
 * history table inside the table manager, which also owns the connections. The object is a
 * SQLStore as well, and its private hooks return what the public getters return, so both ways lead
 * to the same connections and the same runner. The root directory has to be set before the manager
 * opens its files, because without one it opens none.
 */
#pragma once

#include "calendar/calendar_table_mgr.h"
#include "qdata/calendar/calendar_data.h"
#include "storage/data_object.h"
#include "storage/runner/runner.h"
#include "storage/store_registry.h"

namespace qoro_data {

// Its databases follow the host's Init, so it has no use for the data events. The operations on past meetings
// are in history_operations.cpp.
class CalendarDBData final : public IQXCalendarDBData, public DataObject, private SQLStore {
 public:
  // The class is final, so this call reaches the Term declared here, while the members still
  // exist. A host that has called Term itself causes a second call, which Term must bear.
  ~CalendarDBData() override { Term(); }

  // Only stores the text. Files that are already open stay where they are until the manager's next
  // Init.
  void SetRootDir(const Text& dir) override { manager_.SetRootDir(dir); }
  bool Init(const Text& folder) override;
  void Term() override;
  // Points into this object, so it must not be deleted or kept longer than the object lives.
  SQLConnectionMgr* GetCalendarTableMgr() override { return &manager_; }
  bool GetOfflineCacheEnabled(bool* enabled) override;
  bool SetOfflineCacheEnabled(bool enabled) override;
  bool GetCacheTimeRange(int64_t* start, int64_t* end) override;
  bool SetCacheTimeRange(int64_t start, int64_t end) override;
  bool GetOneUserCacheTimeRange(int64_t* start, int64_t* end) override;
  bool SetOneUserCacheTimeRange(int64_t start, int64_t end) override;
  bool GetUseTime(int64_t* value) override;
  bool SetUseTime(int64_t value) override;
  // The getters that fill a vector of meetings append to it, so a caller that reuses one must
  // clear it first.
  bool GetRecentHistoryMeetings(int64_t limit, std::vector<CalendarHistoryMeeting_s>& out) override;
  bool GetHistoryMeetingsWithoutNumber(std::vector<CalendarHistoryMeeting_s>& out) override;
  bool SaveHistoryMeetings(const std::vector<CalendarHistoryMeeting_s>& meetings) override;
  bool GetHistoryMeetingById(const Text& meetingID, std::vector<CalendarHistoryMeeting_s>& out) override;
  bool GetHistoryMeetingByMeetingNumberAndOccurenceTime(int64_t meetingNo, const Text& occurrence,
                                                        std::vector<CalendarHistoryMeeting_s>& out) override;
  bool GetHistoryMeetingsInRange(int64_t from, int64_t to,
                                 std::vector<CalendarHistoryMeeting_s>& out) override;
  bool DeleteHistoryMeeting(const Text& meetingID) override;
  bool DeleteLocalRecording(int64_t recordID) override;
  bool SetHistoryMeetingHasDetail(const Text& meetingID, int32_t value) override;
  bool SaveMeetingSummary(const CalendarMeetingSummary_s& summary) override;
  bool DeleteMeetingSummary(const Text& meetingID) override;
  bool SaveHistoryFiles(const Text& meetingID, const CalendarHistoryFiles_s& files) override;
  bool GetHistoryFiles(const Text& meetingID, CalendarHistoryFiles_s* files) override;
  bool SaveThirdFiles(const Text& meetingID, const CalendarThirdFiles_s& files) override;
  bool GetThirdFiles(const Text& meetingID, CalendarThirdFiles_s* files) override;
  bool ClearHistoryMeetingDetails() override;
  bool ClearAllHistoryMeetings() override;
  bool SearchHistoryMeetings(Text& requestID, const SearchHistoryMeetingParam_s& search) override;
  bool GetCalendarFile(const Text& fileID, CalendarFile_s* file) override;
  bool SaveCalendarFile(const CalendarFile_s& file) override;
  bool GetAutoCall(const Text& eventID, AutoCall_s* entry) override;
  bool GetAllAutoCalls(std::vector<AutoCall_s>* entries) override;
  bool SaveAutoCall(const AutoCall_s& entry) override;
  bool DeleteAutoCall(const Text& eventID) override;
  void HeartBeat() override;
  void Reset() override;
  void NotifyAppInActive() override;
  SQLOperationRunner* GetSQLOperationRunner() override { return runner_.get(); }
  SQLOperationSink* GetSQLiteErrorHandler() override { return nullptr; }
  // Index work shares the one runner, so it has no queue of its own.
  SQLOperationRunner* GetIndexSQLOperationRunner() override { return runner_.get(); }

 private:
  SQLConnectionMgr* StoreConnections() override { return GetCalendarTableMgr(); }
  SQLOperationRunner* StoreRunner() override { return GetSQLOperationRunner(); }
  SQLOperationRunner* StoreIndexRunner() override { return GetIndexSQLOperationRunner(); }
  SQLOperationSink* StoreErrorSink() override { return GetSQLiteErrorHandler(); }

  CalendarHistoryMeetingTable& History() { return manager_.History(); }

  // Members are destroyed in reverse order: the registration goes first, then the runner, and the
  // manager with its connections last. Keep this order, so that the runner never outlives the
  // connections.
  CalendarTableMgr manager_;
  std::unique_ptr<SQLOperationRunner> runner_;
  StoreRegistration registration_{DBType::kCalendar, this};
};

}  // namespace qoro_data
