#include "connector/util/cSysInfo.h"

#include "platform/os/SystemInfo.h"
#include "platform/text/Strings.h"

namespace kx::connector {

using namespace kx::automation;

const ClassInfo& cSysInfo::classInfo() const {
    static const ClassInfo info("cSysInfo", {
                                                propGet("MajorVersion", &cSysInfo::MajorVersion),
                                                propGet("MinorVersion", &cSysInfo::MinorVersion),
                                                propGet("BuildNumber", &cSysInfo::BuildNumber),
                                                propGet("PlatformID", &cSysInfo::PlatformID),
                                                propGet("IsWinNT", &cSysInfo::IsWinNT),
                                                propGet("IsWin95", &cSysInfo::IsWin95),
                                                propGet("Platform", &cSysInfo::Platform),
                                                propGet("Version", &cSysInfo::Version),
                                                propGet("CSDVersion", &cSysInfo::CSDVersion),
                                                method("GetComputerName", &cSysInfo::GetComputerName),
                                            });
    return info;
}

cSysInfo::cSysInfo() {
    // A version that cannot be read leaves the record at zero, as the system call would.
    VersionRecord r;
    try {
        const kx::os::OsVersion v = kx::os::osVersion();
        r.majorVersion = static_cast<uint32_t>(v.major);
        r.minorVersion = static_cast<uint32_t>(v.minor);
        r.buildNumber = static_cast<uint32_t>(v.build);
        r.platformId = kPlatformNT;
        r.csdVersion = v.description;
    } catch (...) {
        r = {};
    }
    setRecord(r);
}

void cSysInfo::setRecord(const VersionRecord& record) {
    record_ = record;
    record_.csdVersion =
        kx::text::left(record_.csdVersion.substr(0, record_.csdVersion.find('\0')), kCSDVersionLength - 1);
    isWin95_ = record_.platformId == kPlatformWindows;
    isWinNT_ = record_.platformId == kPlatformNT;
}

int16_t cSysInfo::lowWord(uint32_t value) {
    return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFFu));
}

int32_t cSysInfo::MajorVersion() {
    return static_cast<int32_t>(record_.majorVersion);
}

int32_t cSysInfo::MinorVersion() {
    return static_cast<int32_t>(record_.minorVersion);
}

int32_t cSysInfo::BuildNumber() {
    return lowWord(record_.buildNumber);
}

int32_t cSysInfo::PlatformID() {
    return static_cast<int32_t>(record_.platformId);
}

bool cSysInfo::IsWinNT() {
    return isWinNT_;
}

bool cSysInfo::IsWin95() {
    return isWin95_;
}

std::string cSysInfo::Platform() {
    return isWin95_ ? "Windows 95" : "Windows NT";
}

std::string cSysInfo::Version() {
    return Platform() + " v" + std::to_string(MajorVersion()) + "." + std::to_string(MinorVersion()) +
           ", Build " + std::to_string(BuildNumber());
}

std::string cSysInfo::CSDVersion() {
    // Counted in characters, as the field holds characters.
    const int64_t used = kx::text::len(record_.csdVersion);
    return record_.csdVersion + std::string(kCSDVersionLength - static_cast<size_t>(used), '\0');
}

std::string cSysInfo::GetComputerName() {
    try {
        return kx::os::computerName();
    } catch (...) {
        return {};
    }
}

}  // namespace kx::connector
