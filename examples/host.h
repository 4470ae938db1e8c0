#pragma once

#include <functional>
#include <iostream>
#include <memory>

#include "platform/data_protector.h"
#include "qdata/module/client_data.h"
#include "qdata/module/entry_points.h"

namespace example {

using qoro_data::Text;

inline constexpr char kUserID[] = "user-1001";

// All that a host does to run the module.
class Host {
 public:
  // Loads the shared library, starts the module in `folder` and signs kUserID in.
  Host(const Text& libraryPath, const Text& folder);
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  ~Host() { Stop(); }

  // A restart gives another client, and other data objects.
  qoro_data::IQoroClientData& client() { return *client_; }
  // Ends in "/".
  const Text& DataDir() const { return dataDir_; }

  void Restart();
  // Delivers the results of posted queries to this thread until `done` holds.
  void RunUntil(const std::function<bool()>& done);

 private:
  void Start();
  void SignIn();
  void Stop();

  const Text dataDir_;
  decltype(&InitModule) initModule_ = nullptr;
  decltype(&TermModule) termModule_ = nullptr;
  std::unique_ptr<Dvn::IDataProtector> protector_;
  Dvn::IDvnMessageQueueClient* module_ = nullptr;
  qoro_data::IQoroClientData* client_ = nullptr;
};

// Each file "<store>_step.cpp" shows one store through one of these. All steps store, by ascending `order`;
// then the module is restarted, and all read back.
struct Step {
  Step(int order, const char* title, void (*store)(Host&), void (*readBack)(Host&));
};

// Ends the program unless `succeeded`.
void Check(bool succeeded, std::string_view what);

// Prints one line of the story.
template <class... Parts>
void Say(const Parts&... parts) {
  ((std::cout << "  ") << ... << parts) << '\n';
}

}  // namespace example
