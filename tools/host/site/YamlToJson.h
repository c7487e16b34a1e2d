#pragma once

#include <json/value.h>

namespace YAML {
class Node;
}

namespace kt9::host {

// The node as the JSON a settings file would hold, so that the framework's
// readers judge a site file's values by their own rules: a plain scalar that
// reads as a whole number, a number, true/false or null becomes one; a quoted
// scalar stays text ("9600" is text, as in JSON). Past the first 1000
// nodes everything is null.
Json::Value YamlToJson(const YAML::Node& node);

}  // namespace kt9::host
