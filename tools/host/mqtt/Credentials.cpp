/*
 * Loads the broker's user name and password from a text file. ReadCredentials has CheckMode look
 * at the permission bits first, then takes the file line by line; the problems they find are
 * thrown as std::runtime_error with the file's name.
 */
#include "tools/host/mqtt/Credentials.h"

#include "tools/host/Log.h"

#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

namespace kt9::host {
namespace {

void CheckMode(const std::string& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        throw std::runtime_error(file + ": cannot read the MQTT credentials");
    }
    // Mode 0644 is refused here, 0640 passes with the warning below, 0600 passes silently.
    if ((info.st_mode & (S_IROTH | S_IWOTH)) != 0) {
        throw std::runtime_error(file +
                                 ": other users may read or change the MQTT credentials; "
                                 "make it readable by its owner only (chmod 600)");
    }
    if ((info.st_mode & (S_IRGRP | S_IWGRP)) != 0) {
        Log(LogLevel::Warn,
            file + ": its group may read the MQTT credentials (chmod 600 keeps them to the owner)");
    }
}

}  // namespace

Credentials ReadCredentials(const std::string& file) {
    CheckMode(file);
    std::ifstream in(file);
    if (!in) {
        throw std::runtime_error(file + ": cannot read the MQTT credentials");
    }
    Credentials credentials;
    std::string text;
    // Blank and comment lines count too, so the number in an error matches the file.
    for (int number = 1; std::getline(in, text); ++number) {
        // A file with CRLF line ends would otherwise leave the CR in the name or password.
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
        }
        if (text.empty() || text[0] == '#') {
            continue;
        }
        // The first '=' splits the line, so password=a=b gives a=b. Spaces are kept, and a later
        // line with the same key wins.
        const auto equals = text.find('=');
        const std::string key = text.substr(0, equals);
        if (equals != std::string::npos && key == "username") {
            credentials.username = text.substr(equals + 1);
        } else if (equals != std::string::npos && key == "password") {
            credentials.password = text.substr(equals + 1);
        } else {
            // The line is not shown: it may be the secret.
            throw std::runtime_error(file + ":" + std::to_string(number) +
                                     ": expected username=NAME or password=SECRET");
        }
    }
    if (credentials.username.empty()) {
        throw std::runtime_error(file + ": no username= line");
    }
    return credentials;
}

}  // namespace kt9::host
