// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/online_library_file.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <filesystem>
#include <string_view>
#include <vector>

#include "app/executable_folder.h"

namespace {

// The folders the library may be in, in order: the build's list relative to the executable's
// folder (TRAJEKTON_ONLINE_LIBRARY_DIRS, colon-separated), then that folder itself.
std::vector<std::string> Folders(const std::string& executableFolder) {
  std::vector<std::string> folders;
  std::string_view dirs = TRAJEKTON_ONLINE_LIBRARY_DIRS;
  while (!dirs.empty()) {
    const size_t colon = dirs.find(':');
    const std::filesystem::path dir(dirs.substr(0, colon));
    // With the executable in /usr/bin, an entry ../lib/x gives /usr/lib/x; an absolute entry
    // replaces the folder, and .. is folded as text, without following links.
    if (!dir.empty()) folders.push_back((executableFolder / dir).lexically_normal().string());
    // Without a further colon this was the last entry, and dropping the whole rest ends the loop.
    dirs.remove_prefix(colon == std::string_view::npos ? dirs.size() : colon + 1);
  }
  folders.push_back(executableFolder);
  return folders;
}

bool IsFile(const std::string& path) {
  // stat follows links, so a link to a regular file counts too.
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

const OnlineLibrary* Open(const std::string& path, std::string& error) {
  // RTLD_NOW resolves the library's functions here, so a missing one fails now and not at its
  // first call.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    error = "online play cannot load its library: " + std::string(why ? why : path);
    return nullptr;
  }
  const auto entry =
      reinterpret_cast<OnlineLibraryEntryFunction>(dlsym(handle, kOnlineLibraryEntry));
  // No entry function, or one that returns null for this version, ends the same way below.
  const OnlineLibrary* table = entry ? entry(kOnlineLibraryVersion) : nullptr;
  if (!table) {
    error = "online play cannot load its library: " + path + " is from another build";
    // Closed on failure alone: a returned table needs its library to stay mapped.
    dlclose(handle);
  }
  return table;
}

}  // namespace

const OnlineLibrary* LoadOnlineLibrary(std::string& error) {
  static const OnlineLibrary* loaded = nullptr;
  if (loaded) return loaded;
  const std::string folder = ExecutableFolder();
  if (folder.empty()) {
    error = "online play cannot find its library: the executable's folder is unknown";
    return nullptr;
  }
  std::string looked;
  for (const std::string& dir : Folders(folder)) {
    const std::string file = dir + "/" + kOnlineLibraryFile;
    // The first file found decides: if it does not load, its error is returned and later folders
    // are not tried. `loaded` then stays null, so another call searches again.
    if (IsFile(file)) return loaded = Open(file, error);
    looked += (looked.empty() ? "" : ", ") + dir;
  }
  error = "online play needs " + std::string(kOnlineLibraryFile) +
          ", which is not installed (looked in " + looked + ")";
  return nullptr;
}
