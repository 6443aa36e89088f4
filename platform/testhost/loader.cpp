/*
 * Builds a plug-in's path from a folder, a name and the platform's suffix, then loads the library
 * and returns its mexFunction, aborting the process on failure.
 */
#include "loader.h"

#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace testhost {

std::string plugin_path(const std::string& name) {
#if defined(_WIN32)
    const char* suffix = ".mexw64";
#elif defined(__APPLE__)
    const char* suffix = ".mexmaci64";
#else
    const char* suffix = ".mexa64";
#endif
    // A non-empty environment variable overrides the folder compiled in; an empty one counts as
    // unset.
    const char* dir = std::getenv("TENSORSTEP_MEX_DIR");
    return std::string(dir && *dir ? dir : TENSORSTEP_MEX_DIR) + "/" + name + suffix;
}

MexFunction load_plugin(const std::string& name) {
    const std::string path = plugin_path(name);
#if defined(_WIN32)
    HMODULE lib = LoadLibraryA(path.c_str());
    void* fn = lib ? reinterpret_cast<void*>(GetProcAddress(lib, "mexFunction")) : nullptr;
    const char* why = "LoadLibrary failed";
#else
    // RTLD_NOW resolves undefined symbols here, so a missing one fails at load instead of inside a
    // call.
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* fn = lib ? dlsym(lib, "mexFunction") : nullptr;
    const char* why = lib ? "no mexFunction" : dlerror();
#endif
    if (!fn) {
        std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), why);
        std::abort();
    }
    return reinterpret_cast<MexFunction>(fn);
}

}  // namespace testhost
