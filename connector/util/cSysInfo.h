#pragma once
// cSysInfo: the version of the operating system the program runs on and the computer's name
// ("KXConnector.cSysInfo"). The version is read once, when the object is made.
//
// The version record keeps the layout callers know: major, minor and build number of the system
// (here the kernel release, "6.1.0" giving 6, 1 and 0), a platform id (2, the family of current
// systems) and a 128-character service-pack field (here the distribution's name, NUL-padded).
#include <cstdint>
#include <string>

#include "platform/automation/ClassInfo.h"
#include "platform/automation/Object.h"

namespace kx::connector {

class cSysInfo : public kx::automation::Object {
  public:
    cSysInfo();
    const kx::automation::ClassInfo& classInfo() const override;

    // The platform ids of the version record.
    static constexpr uint32_t kPlatformWin32s = 0;
    static constexpr uint32_t kPlatformWindows = 1;  // the Windows 95 family
    static constexpr uint32_t kPlatformNT = 2;
    static constexpr size_t kCSDVersionLength = 128;

    // --- the interface, in order ----------------------------------------------------------------
    int32_t MajorVersion();
    int32_t MinorVersion();
    // The low 16 bits of the build number as a signed 16-bit value (32768 and above are negative).
    int32_t BuildNumber();
    int32_t PlatformID();
    bool IsWinNT();
    bool IsWin95();
    // "Windows 95" on the Windows 95 family, else "Windows NT".
    std::string Platform();
    // Platform + " v" + major + "." + minor + ", Build " + build.
    std::string Version();
    // The whole 128-character service-pack field: its text followed by NUL characters.
    std::string CSDVersion();
    // The computer's name; "" when it cannot be read.
    std::string GetComputerName();

    // The record as it is filled (tests fill it to check the rules that read it).
    struct VersionRecord {
        uint32_t majorVersion = 0;
        uint32_t minorVersion = 0;
        uint32_t buildNumber = 0;
        uint32_t platformId = 0;
        std::string csdVersion;  // up to 127 characters; the field is NUL-padded to 128
    };
    void setRecord(const VersionRecord& record);

  private:
    // The low 16 bits of a 32-bit value as a signed 16-bit value.
    static int16_t lowWord(uint32_t value);

    VersionRecord record_;
    bool isWinNT_ = false;
    bool isWin95_ = false;
};

}  // namespace kx::connector
