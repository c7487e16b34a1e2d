#pragma once

#include <string>
#include <vector>

namespace YAML {
class Node;
}

namespace kt9::host {

// A key that repeats an earlier key of the same object or mapping. JSON
// readers keep the last; yaml-cpp keeps both and a lookup finds the first.
struct DuplicateKey {
    std::string path;  // dotted key path of the repeated key
    int line;          // 1-based line of the repetition
    int firstLine;     // 1-based line of the first occurrence
};

// Repeated keys of a JSON text that jsoncpp's default reader accepts
// (comments and trailing commas included), in text order. Scanning stops
// quietly at anything it does not understand.
std::vector<DuplicateKey> JsonDuplicateKeys(const std::string& text);

// Repeated keys of a loaded signal map document (its sections and their
// entries), in document order.
std::vector<DuplicateKey> YamlDuplicateKeys(const YAML::Node& document);

}  // namespace kt9::host
