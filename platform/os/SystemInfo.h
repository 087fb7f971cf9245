#pragma once
// Who and where: the user's name, the computer's name and domain, and the operating system's version.
#include <string>

namespace kx::os {

// The login name of the effective user (password database, else $USER, else the numeric id).
std::string userName();
// The host name up to its first dot.
std::string computerName();
// The domain: the NIS domain when one is set, else the host name's DNS domain, else "".
std::string domainName();

struct OsVersion {
    std::string system;       // "Linux"
    std::string release;      // "6.1.0-18-amd64"
    std::string machine;      // "x86_64"
    std::string description;  // PRETTY_NAME of os-release ("Debian GNU/Linux 12 (bookworm)"), or ""
    int major = 0;            // leading numbers of the release
    int minor = 0;
    int build = 0;
};

OsVersion osVersion();

}  // namespace kx::os
