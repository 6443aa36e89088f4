// Loads a built MATLAB plug-in from the build's plug-in folder, as MATLAB does by file name.
#ifndef TENSORSTEP_TESTHOST_LOADER_H
#define TENSORSTEP_TESTHOST_LOADER_H

#include <string>

#include "testhost.h"

namespace testhost {

// The full path of plug-in `name` in the build's plug-in folder.
std::string plugin_path(const std::string& name);

// The mexFunction of plug-in `name`; aborts with a message when it cannot be loaded. The plug-in
// stays loaded for the life of the process.
MexFunction load_plugin(const std::string& name);

}  // namespace testhost

#endif
