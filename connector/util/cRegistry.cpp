#include "connector/util/cRegistry.h"

#include <optional>

#include "platform/errorkit/ErrorKit.h"
#include "platform/os/RegistryStore.h"
#include "platform/text/Strings.h"
#include "platform/text/Unicode.h"
#include "platform/text/Windows1252.h"

namespace kx::connector {

using namespace kx::automation;

const ClassInfo& cRegistry::classInfo() const {
    static const ClassInfo info("cRegistry", {
                                                 propGet("Section", &cRegistry::Section),
                                                 propLet("Section", &cRegistry::setSection),
                                                 method("GetStrKey", &cRegistry::GetStrKey),
                                                 propLet("strKey", &cRegistry::setStrKey),
                                                 propGet("hKey", &cRegistry::hKey),
                                                 propLet("hKey", &cRegistry::sethKey),
                                             });
    return info;
}

namespace {

constexpr const char* kSource = "cRegistry";

// Only the text before a NUL is a value's text.
std::string beforeNul(std::string s) {
    s.resize(std::min(s.size(), s.find('\0')));
    return s;
}

// The text a stored value gives, as the read's buffer would hold it; nothing when it does not fit
// the buffer or, for a number, when its low 16 bits do not make a positive 16-bit number.
std::optional<std::string> textOf(const kx::os::RegistryValue& value) {
    switch (value.type) {
        case kx::os::RegistryType::DWord: {
            // Only the low 16 bits count; from 32768 on they overflow a 16-bit number.
            const uint32_t low = value.number().value_or(0) & 0xFFFFu;
            if (low >= 0x8000u) return std::nullopt;
            return std::to_string(low);
        }
        case kx::os::RegistryType::String:
        case kx::os::RegistryType::ExpandString: {
            std::string text = value.text().value_or("");
            if (kx::text::len(text) >= static_cast<int64_t>(cRegistry::kBufferLength)) return std::nullopt;
            return beforeNul(std::move(text));
        }
        case kx::os::RegistryType::Binary: {
            const auto bytes = value.bytes().value_or(std::vector<uint8_t>{});
            if (bytes.size() > cRegistry::kBufferLength) return std::nullopt;
            std::string raw = beforeNul(std::string(bytes.begin(), bytes.end()));
            return kx::text::isValidUtf8(raw) ? raw : kx::text::fromWindows1252(raw);
        }
    }
    return std::nullopt;
}

}  // namespace

std::string cRegistry::Section() {
    std::string s;
    errorkit::Guard guard("Property (Get) Section", kSource);
    guard([&] { s = section_; });
    return s;
}

void cRegistry::setSection(const std::string& value) {
    errorkit::Guard guard("Property (Let) Section", kSource);
    guard([&] { section_ = value; });
}

kxHKey cRegistry::hKey() {
    kxHKey h = static_cast<kxHKey>(0);
    errorkit::Guard guard("Property (Get) hKey", kSource);
    guard([&] { h = hKey_; });
    return h;
}

void cRegistry::sethKey(kxHKey value) {
    errorkit::Guard guard("Property (Let) hKey", kSource);
    guard([&] { hKey_ = value; });
}

std::string cRegistry::GetStrKey(const std::string& strKey1, const std::string& strDefault) {
    std::string result;
    errorkit::Guard guard("Function GetStrKey", kSource);
    std::optional<kx::os::RegistryValue> value;
    if (!guard([&] {
            if (auto hive = kx::os::hiveFromValue(static_cast<uint32_t>(hKey_)))
                value = kx::os::RegistryStore::user().value(*hive, section_, strKey1);
        }))
        return result;
    guard([&] {
        const std::optional<std::string> text = value ? textOf(*value) : std::optional<std::string>("");
        if (!text) {
            result = strDefault;
            return;
        }
        // Blanks only, as the trim of the read strips them.
        std::string trimmed = *text;
        const size_t first = trimmed.find_first_not_of(' ');
        trimmed = first == std::string::npos ? std::string() : trimmed.substr(first);
        trimmed.resize(trimmed.find_last_not_of(' ') + 1);
        result = trimmed.empty() ? strDefault : trimmed;
    });
    return result;
}

void cRegistry::setStrKey(const std::string& strKey1, const std::string& value) {
    errorkit::Guard guard("Property (Let) strKey", kSource);
    guard([&] {
        if (auto hive = kx::os::hiveFromValue(static_cast<uint32_t>(hKey_)))
            kx::os::RegistryStore::user().setValue(*hive, section_, strKey1,
                                                   kx::os::RegistryValue::string(value));
    });
}

}  // namespace kx::connector
