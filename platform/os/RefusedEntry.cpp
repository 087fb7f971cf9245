#include "platform/os/RefusedEntry.h"

#include <utility>

namespace kx::os {

namespace {

std::string describe(const std::string& path, RefusedEntry::Kind kind) {
    switch (kind) {
        case RefusedEntry::Kind::Link:
            return "Path/File access error: " + path + " is a symbolic link, which is not followed here";
        case RefusedEntry::Kind::NotFile:
            return "Path/File access error: " + path + " is not a regular file";
        case RefusedEntry::Kind::NotFolder:
            return "Path/File access error: " + path + " is not a folder";
    }
    return "Path/File access error: " + path;
}

}  // namespace

RefusedEntry::RefusedEntry(std::string path, Kind kind)
    : AutomationError(75, "", describe(path, kind)), path_(std::move(path)), kind_(kind) {}

}  // namespace kx::os
