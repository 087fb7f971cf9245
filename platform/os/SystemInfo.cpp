#include "platform/os/SystemInfo.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string_view>

#include "platform/os/FileSystem.h"

namespace kx::os {

namespace {

std::string hostName() {
    char buf[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0) return {};
    return buf;
}

std::string osReleaseName() {
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::string content;
        try {
            content = readFile(file);
        } catch (...) {
            continue;
        }
        size_t pos = content.find("PRETTY_NAME=");
        if (pos != 0 && pos != std::string::npos && content[pos - 1] != '\n')
            pos = content.find("\nPRETTY_NAME=");
        if (pos == std::string::npos) continue;
        pos = content.find('=', pos) + 1;
        size_t end = content.find('\n', pos);
        std::string v = content.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        return v;
    }
    return {};
}

}  // namespace

std::string userName() {
    if (passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
    if (const char* u = std::getenv("USER"); u && *u) return u;
    return std::to_string(::geteuid());
}

std::string computerName() {
    std::string h = hostName();
    return h.substr(0, h.find('.'));
}

std::string domainName() {
    char buf[256] = {};
    if (::getdomainname(buf, sizeof buf - 1) == 0) {
        std::string_view nis(buf);
        if (!nis.empty() && nis != "(none)") return std::string(nis);
    }
    std::string h = hostName();
    size_t dot = h.find('.');
    return dot == std::string::npos ? std::string() : h.substr(dot + 1);
}

OsVersion osVersion() {
    OsVersion v;
    utsname u{};
    if (::uname(&u) == 0) {
        v.system = u.sysname;
        v.release = u.release;
        v.machine = u.machine;
        int* parts[] = {&v.major, &v.minor, &v.build};
        const char* p = u.release;
        for (int* part : parts) {
            char* end = nullptr;
            long n = std::strtol(p, &end, 10);
            if (end == p) break;
            *part = static_cast<int>(n);
            if (*end != '.') break;
            p = end + 1;
        }
    }
    v.description = osReleaseName();
    return v;
}

}  // namespace kx::os
