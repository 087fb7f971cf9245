#pragma once
// cRegistry: reads and writes string values of one registry key ("KXConnector.cRegistry"). The
// caller sets the root (hKey) and the key path below it (Section), then reads with GetStrKey and
// writes through the indexed property strKey.
//
// The registry is the user's registry store (platform/os/RegistryStore.h): a file per root key,
// key and value names matched without regard to case and never used as file names.
//
// A root of 0 (the start value), a missing key or a missing value is no failure: reads give the
// caller's default and writes do nothing. Other failures go to the error-report kit (source
// "cRegistry"); a read that is left returns "".
#include <cstdint>
#include <string>

#include "platform/automation/ClassInfo.h"
#include "platform/automation/Object.h"

namespace kx::connector {

// The root keys.
enum kxHKey : int32_t {
    HKEY_CLASSES_ROOT = static_cast<int32_t>(0x80000000u),
    HKEY_CURRENT_USER = static_cast<int32_t>(0x80000001u),
    HKEY_LOCAL_MACHINE = static_cast<int32_t>(0x80000002u),
};

class cRegistry : public kx::automation::Object {
  public:
    const kx::automation::ClassInfo& classInfo() const override;

    // --- the interface, in order ----------------------------------------------------------------
    std::string Section();
    void setSection(const std::string& value);
    // The value strKey1 of the key as text, without surrounding blanks; strDefault when the value
    // cannot be read or is blank. A number gives its low 16 bits in decimal when they are below
    // 32768, else strDefault. Texts longer than 255 characters give strDefault.
    std::string GetStrKey(const std::string& strKey1, const std::string& strDefault);
    // Writes value as a string value named strKey1, creating the key when it is missing.
    void setStrKey(const std::string& strKey1, const std::string& value);
    kxHKey hKey();
    void sethKey(kxHKey value);

    // Room for a value's text, as the buffer of the read holds it: 255 characters and the end mark.
    static constexpr size_t kBufferLength = 256;

  private:
    kxHKey hKey_ = static_cast<kxHKey>(0);
    std::string section_;
};

}  // namespace kx::connector
