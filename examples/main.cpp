// A small host: it loads the module, writes to each store, restarts, reads it all back and lists the files.

#include <filesystem>
#include <map>

#include "host.h"

namespace example {
namespace {

namespace fs = std::filesystem;

struct TitledStep {
  const char* title;
  void (*store)(Host&);
  void (*readBack)(Host&);
};

// The map is built on the first call, so steps in other source files can register during static
// initialization in whatever order those files are initialized. Iteration goes by ascending order
// number, and steps with equal numbers are all kept.
std::multimap<int, TitledStep>& Steps() {
  static std::multimap<int, TitledStep> steps;
  return steps;
}

void RunSteps(const fs::path& folder) {
  std::cout << "Loading the module\n";
  // The host lives only as long as this function, so the module is stopped before main lists the
  // files.
  Host host(QDATA_MODULE_PATH, folder.string());
  std::cout << "\nStoring\n";
  for (const auto& [order, step] : Steps()) step.store(host);
  std::cout << "\nRestarting\n";
  host.Restart();
  for (const auto& [order, step] : Steps()) {
    std::cout << '\n' << step.title << '\n';
    step.readBack(host);
  }
}

void ListFiles(const fs::path& folder) {
  // Directory iteration has no fixed order; the map sorts the list by relative path.
  std::map<std::string, uintmax_t> sizes;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) sizes[entry.path().lexically_relative(folder)] = entry.file_size();
  }
  std::cout << "\nFiles in " << folder.string() << '\n';
  for (const auto& [name, size] : sizes) Say(name, " (", size, " bytes)");
}

}  // namespace

Step::Step(int order, const char* title, void (*store)(Host&), void (*readBack)(Host&)) {
  Steps().emplace(order, TitledStep{title, store, readBack});
}

}  // namespace example

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "Usage: " << argv[0] << " FOLDER\n";
    return 2;
  }
  // Check leaves through _Exit, which flushes no streams, so each output has to be written out at
  // once.
  std::cout << std::unitbuf;
  // The folder need not exist yet: weakly_canonical accepts missing parts of a path.
  const auto folder = std::filesystem::weakly_canonical(std::filesystem::absolute(argv[1]));
  example::RunSteps(folder);
  example::ListFiles(folder);
}
