/*
 * Turns a library path into a LoadedLibrary that is either complete or all null. A library with a
 * missing export is closed again through unload_library, which also accepts an empty record.
 */
#include "library_loader.h"

#include <dlfcn.h>

#include <cstdio>

namespace rshost {

bool load_library(const char* path, LoadedLibrary* lib) {
  *lib = LoadedLibrary{};
  // RTLD_NOW makes an undefined symbol fail here, where it is reported, instead of at a first call
  // later.
  lib->handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (lib->handle == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
    return false;
  }
  lib->extent = reinterpret_cast<decltype(&zoextent)>(dlsym(lib->handle, "zoextent"));
  lib->extver = reinterpret_cast<decltype(&zoextver)>(dlsym(lib->handle, "zoextver"));
  lib->make = reinterpret_cast<decltype(&rynsolve)>(dlsym(lib->handle, "rynsolve"));
  lib->stamp = reinterpret_cast<decltype(&zovercn1)>(dlsym(lib->handle, "zovercn1"));
  if (lib->extent && lib->extver && lib->make && lib->stamp) return true;
  std::fprintf(stderr, "%s lacks an export of librynsolve\n", path);
  unload_library(lib);
  return false;
}

void unload_library(LoadedLibrary* lib) {
  if (lib->handle != nullptr) dlclose(lib->handle);
  *lib = LoadedLibrary{};
}

}  // namespace rshost
