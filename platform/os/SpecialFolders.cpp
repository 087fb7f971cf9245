#include "platform/os/SpecialFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/os/FileSystem.h"
#include "platform/os/Path.h"
#include "platform/os/TempFolder.h"

namespace kx::os {

namespace {

struct UserDir {
    const char* name;      // XDG_<name>_DIR
    const char* fallback;  // below the home folder
};

std::string trimSlash(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

std::string envPath(const char* name) {
    const char* v = std::getenv(name);
    return (v && v[0] == '/') ? trimSlash(v) : std::string();
}

std::string baseDir(const char* env, const char* fallback) {
    std::string v = envPath(env);
    if (!v.empty()) return v;
    std::string home = homeFolder();
    return home.empty() ? std::string() : joinPath(home, fallback);
}

// The value of XDG_<name>_DIR in user-dirs.dirs: "$HOME/..." or an absolute path, in double quotes.
std::string fromUserDirsFile(const std::string& name) {
    std::string config = baseDir("XDG_CONFIG_HOME", ".config");
    if (config.empty()) return {};
    std::string content;
    try {
        content = readFile(joinPath(config, "user-dirs.dirs"));
    } catch (...) {
        return {};
    }
    std::string key = "XDG_" + name + "_DIR=";
    size_t pos = 0;
    while (pos < content.size()) {
        size_t end = content.find('\n', pos);
        if (end == std::string::npos) end = content.size();
        std::string_view line(content.data() + pos, end - pos);
        pos = end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.substr(0, key.size()) != key) continue;
        line.remove_prefix(key.size());
        if (line.size() < 2 || line.front() != '"') return {};
        line = line.substr(
            1, line.find('"', 1) == std::string_view::npos ? line.size() - 1 : line.find('"', 1) - 1);
        std::string value;
        if (line.substr(0, 5) == "$HOME") {
            value = homeFolder() + std::string(line.substr(5));
        } else if (!line.empty() && line.front() == '/') {
            value = std::string(line);
        } else {
            return {};
        }
        return trimSlash(value);
    }
    return {};
}

std::string userDir(const UserDir& d) {
    std::string name = d.name;
    std::string v = envPath(("XDG_" + name + "_DIR").c_str());
    if (v.empty()) v = fromUserDirsFile(name);
    if (!v.empty()) return v;
    std::string home = homeFolder();
    return home.empty() ? std::string() : joinPath(home, d.fallback);
}

}  // namespace

std::string homeFolder() {
    std::string home = envPath("HOME");
    if (!home.empty()) return home;
    if (passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return trimSlash(pw->pw_dir);
    return {};
}

std::string specialFolder(SpecialFolder folder) {
    switch (folder) {
        case SpecialFolder::Home:
            return homeFolder();
        case SpecialFolder::Desktop:
            return userDir({"DESKTOP", "Desktop"});
        case SpecialFolder::Documents:
            return documentsFolder();
        case SpecialFolder::Downloads:
            return userDir({"DOWNLOAD", "Downloads"});
        case SpecialFolder::Music:
            return userDir({"MUSIC", "Music"});
        case SpecialFolder::Pictures:
            return userDir({"PICTURES", "Pictures"});
        case SpecialFolder::Videos:
            return userDir({"VIDEOS", "Videos"});
        case SpecialFolder::Templates:
            return userDir({"TEMPLATES", "Templates"});
        case SpecialFolder::PublicShare:
            return userDir({"PUBLICSHARE", "Public"});
        case SpecialFolder::Config:
            return baseDir("XDG_CONFIG_HOME", ".config");
        case SpecialFolder::Data:
            return baseDir("XDG_DATA_HOME", ".local/share");
        case SpecialFolder::Cache:
            return baseDir("XDG_CACHE_HOME", ".cache");
    }
    return {};
}

std::string documentsFolder() {
    std::string d = userDir({"DOCUMENTS", "Documents"});
    if (!d.empty()) return d;
    return trimSlash(tempFolder());
}

}  // namespace kx::os
