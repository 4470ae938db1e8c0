#pragma once

#include "qdata/data_event_listener.h"

namespace qoro_data {

// Base of every member of the module client that listens to data events.
class DataObject : public IQoroDataEventListner {
 public:
  // The application database is about to close: forget its handles. Unlike the listener operations, this also
  // comes after the before-terminate notice.
  virtual void DetachDB() {}

 protected:
  ~DataObject() = default;
};

}  // namespace qoro_data
