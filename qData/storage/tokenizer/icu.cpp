/*
 * Finds the system's ICU at run time and keeps one table of its functions for the whole process.
 * LoadICU tries the major version of the build's headers first, then the others from the newest
 * down. One mutex guards the search and its result.
 */
#include "storage/tokenizer/icu.h"

#include <dlfcn.h>

#include <mutex>
#include <optional>
#include <string>

namespace qoro_data {
namespace {

constexpr int kOldestMajor = 50;
constexpr int kNewestMajor = 99;

// ICU's exported names end in its major version.
template <class Function>
bool icucompat_dlsym(void* library, const char* name, int major, Function& out) {
  // For major 70, "ubrk_open" is looked up as "ubrk_open_70".
  out = reinterpret_cast<Function>(dlsym(library, (name + ("_" + std::to_string(major))).c_str()));
  return out != nullptr;
}

std::optional<Icu> Load(int major) {
  void* library = dlopen(("libicuuc.so." + std::to_string(major)).c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!library) return std::nullopt;
  const auto resolve = [&](const char* name, auto& entry) {
    return icucompat_dlsym(library, name, major, entry);
  };
  Icu icu{};
  if (resolve("ubrk_open", icu.openBreaks) && resolve("ubrk_close", icu.closeBreaks) &&
      resolve("ubrk_setText", icu.setText) && resolve("ubrk_next", icu.nextBreak) &&
      resolve("ubrk_getRuleStatus", icu.ruleStatus) && resolve("u_isspace", icu.isSpace) &&
      resolve("u_ispunct", icu.isPunctuation) && resolve("unorm2_getNFKDInstance", icu.nfkd) &&
      resolve("unorm2_normalize", icu.normalize) && resolve("u_strFoldCase", icu.foldCase) &&
      resolve("u_strToUTF8", icu.toUTF8)) {
    // The library stays open, since the pointers lead into it.
    return icu;
  }
  // One missing entry gives up the whole library, so no caller meets a null function pointer.
  dlclose(library);
  return std::nullopt;
}

}  // namespace

const Icu* LoadICU() {
  static std::mutex mutex;
  static std::optional<Icu> icu;
  const std::lock_guard lock(mutex);
  if (!icu) icu = Load(U_ICU_VERSION_MAJOR_NUM);
  for (int major = kNewestMajor; !icu && major >= kOldestMajor; --major) icu = Load(major);
  return icu ? &*icu : nullptr;
}

}  // namespace qoro_data
