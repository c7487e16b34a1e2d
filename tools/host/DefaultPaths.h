#pragma once

#include <string>

namespace kt9::host {

// The plug-in built beside this program: <bin>/../lib/libkt9_rs.so.
std::string DefaultPluginPath();
// The example settings and signal maps: the source tree's examples/ when
// it is there, else <bin>/../share/kt9-rs/examples (the installed layout).
std::string DefaultExamplesDir();

}  // namespace kt9::host
