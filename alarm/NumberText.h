#pragma once

#include <string>

namespace kt9 {

// A single-precision value as alarm reports write it: nine significant digits
// ("%.9g" of the value widened to double), so 25.3f reads 25.2999992.
std::string NumberText(float value);

}  // namespace kt9
