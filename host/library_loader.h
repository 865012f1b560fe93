// Loads librynsolve as a host does: dlopen with local binding, the four
// exports looked up by name.
#pragma once

#include "rynsolve.h"

namespace rshost {

struct LoadedLibrary {
  void* handle = nullptr;
  decltype(&zoextent) extent = nullptr;
  decltype(&zoextver) extver = nullptr;
  decltype(&rynsolve) make = nullptr;
  decltype(&zovercn1) stamp = nullptr;
};

// Opens the shared library at path (RTLD_NOW | RTLD_LOCAL) and looks up the
// four exports; prints the loader's message and returns false on failure.
bool load_library(const char* path, LoadedLibrary* lib);
// Closes a library opened by load_library.
void unload_library(LoadedLibrary* lib);

}  // namespace rshost
