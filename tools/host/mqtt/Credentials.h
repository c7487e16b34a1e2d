#pragma once

#include <string>

namespace kt9::host {

struct Credentials {
    std::string username;
    std::string password;
};

// Reads "username=NAME" and "password=SECRET" lines ('#' starts a comment
// line) from `file`. Refuses a file that others may read or write, or that
// lacks a user name; a file the group may read is taken with a warning on
// standard error. Throws std::runtime_error with a message that never holds
// the secret.
Credentials ReadCredentials(const std::string& file);

}  // namespace kt9::host
