#pragma once

#include "qdata/types.h"

// Files that meetings have downloaded. Each store is for one thread at a time, and loads nothing by itself.
namespace qoro_data {

struct ConfAppItem_s {
  Text appId;  // the key
  Text localPath;
  int64_t timeStamp = 0;  // seconds since 1970

  bool operator==(const ConfAppItem_s&) const = default;
};

// The local files of in-meeting apps. The list changes even when the rows cannot.
class IConfAppData {
 public:
  virtual ~IConfAppData() = default;

  // False when the id is stored already.
  virtual bool AddConfApp(const ConfAppItem_s& app) = 0;
  // Leaves the file.
  virtual bool RemoveConfApp(const Text& appId) = 0;
  // Good until the record leaves the list.
  virtual ConfAppItem_s* GetConfApp(const Text& appId) = 0;
  // Loads the list, and deletes the apps that are a day old with their files.
  virtual bool RemoveExpiredConfApps() = 0;
};

struct IndicatorIconItem_s {
  Text url;  // the key
  Text localFilePath;

  bool operator==(const IndicatorIconItem_s&) const = default;
};

// The local files of meeting indicator icons.
class IConfIndicatorIconData {
 public:
  virtual ~IConfIndicatorIconData() = default;

  // Good until the icon leaves the list.
  virtual IndicatorIconItem_s* FindIconByUrl(const Text& url) = 0;
  virtual int GetIconCount() = 0;
  // Lists the icons whose files have data; the others leave the list with their files, and their rows stay.
  virtual bool LoadData() = 0;
  // Deletes the file that a listed icon had before.
  virtual bool SetIcon(const IndicatorIconItem_s& icon) = 0;
  // For a url that is not listed it is true, and `out` stays as it is.
  virtual bool GetIconInfo(const Text& url, IndicatorIconItem_s& out) = 0;
  // Deletes the file and leaves the row.
  virtual bool RemoveIcon(const Text& url) = 0;
  virtual bool ReservedIconOp() = 0;
};

// Files to delete at the next Init of a process of type 1. They go in the background, and each is tried once.
// They are then forgotten in ulk::run_pending_messages of the thread that called Init, which commits a
// transaction that is open on the application database.
class IQXMeetingFileToBeDeletedData {
 public:
  virtual ~IQXMeetingFileToBeDeletedData() = default;

  virtual bool AddFileToBeDeleted(const Text& path) = 0;
};

}  // namespace qoro_data
