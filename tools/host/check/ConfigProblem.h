#pragma once

#include <string>
#include <vector>

namespace kt9::host {

// One problem of a configuration file: where it sits and what is wrong.
struct ConfigProblem {
    std::string file;     // the file as the user named it
    std::string path;     // dotted key path in the file; empty for the file as a whole
    std::string problem;  // what is wrong and what the device makes of it
};

// "<file>: <path>: <problem>", or "<file>: <problem>" without a path; bytes
// that are not UTF-8 are shown as \xNN.
std::string ProblemText(const ConfigProblem& problem);

// "<parent>.<key>", or the key alone at the top.
std::string KeyPath(const std::string& parent, const std::string& key);

}  // namespace kt9::host
