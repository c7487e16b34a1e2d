/*
 * Joins the parts of a problem into one line and only then applies ShownAsUtf8, so file name, key
 * path and message are all covered.
 */
#include "tools/host/check/ConfigProblem.h"

#include "tools/host/check/Utf8.h"

namespace kt9::host {

std::string ProblemText(const ConfigProblem& problem) {
    return ShownAsUtf8(problem.file + ": " + (problem.path.empty() ? "" : problem.path + ": ") +
                       problem.problem);
}

std::string KeyPath(const std::string& parent, const std::string& key) {
    if (parent.empty()) {
        return key;
    }
    std::string path = parent;
    path += '.';
    path += key;
    return path;
}

}  // namespace kt9::host
