#include "tools/host/check/ConfigProblem.h"

#include "tools/host/check/Utf8.h"

namespace kt9::host {

std::string ProblemText(const ConfigProblem& problem) {
    return ShownAsUtf8(problem.file + ": " + (problem.path.empty() ? "" : problem.path + ": ") +
                       problem.problem);
}

std::string KeyPath(const std::string& parent, const std::string& key) {
    return parent.empty() ? key : parent + "." + key;
}

}  // namespace kt9::host
