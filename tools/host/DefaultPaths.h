#pragma once

#include <string>

namespace kt9::host {

// Both are found from this program's own place, <prefix>/bin, so that the
// installed layout decides: <prefix>/lib/kt9-rs/libkt9_rs.so and
// <prefix>/share/kt9-rs/examples. The build tree has the same layout.
std::string DefaultPluginPath();
std::string DefaultExamplesDir();

}  // namespace kt9::host
