#pragma once

#include <string>
#include <vector>

#include "chat/saved_messages.h"

namespace qoro_data::test {

// An account with partitions, not yet opened, and sessions with one message each.
class PartitionTest : public SavedMessagesTest {
 protected:
  PartitionTest() { params.enablePartitionDB = 1; }

  static Text Session(int number) { return "s" + Dvn::IntToString(number) + "@x"; }
  void SaveSessions(int begin, int end) {
    for (int i = begin; i < end; ++i) Save(Session(i), "m" + Dvn::IntToString(i));
  }
  std::vector<int> MissingSessions(int end) {
    std::vector<int> missing;
    for (int i = 0; i < end; ++i) {
      if (!Body(Session(i), "m" + Dvn::IntToString(i))) missing.push_back(i);
    }
    return missing;
  }
  std::vector<std::string> TablesPerFile() {
    return RawDB(ChatDBFile(".meta"))
        .Rows("select main_db_name, count(*) from meta_tb group by 1 order by 1");
  }
};

}  // namespace qoro_data::test
