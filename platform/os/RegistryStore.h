#pragma once
// A registry of keys and typed values, kept per hive in one file under a root folder (by default
// "kexaro/registry" in the user's configuration folder, or $KX_REGISTRY_DIR). The root is created
// with mode 0700, hive files with 0600.
//
// Key paths are names separated by backslashes ("Software\Kexaro\Client"); empty parts are ignored.
// Key and value names are matched without regard to case and keep the spelling they were created
// with. Names are data inside the hive file and never become file or folder names, so no key or
// value name can reach a file outside the root.
//
// Every call reads the hive file; changes are written back under a lock (see updateFile), so several
// processes can share a store.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kx::os {

enum class Hive : std::uint32_t {
    ClassesRoot = 0x80000000u,
    CurrentUser = 0x80000001u,
    LocalMachine = 0x80000002u,
    Users = 0x80000003u,
};

// The hive for a root-key value, or nothing for an unknown one (0 included).
std::optional<Hive> hiveFromValue(std::uint32_t value);

enum class RegistryType : std::uint32_t {
    String = 1,        // REG_SZ
    ExpandString = 2,  // REG_EXPAND_SZ (stored and returned unexpanded)
    Binary = 3,        // REG_BINARY
    DWord = 4,         // REG_DWORD
};

struct RegistryValue {
    RegistryType type = RegistryType::String;
    std::variant<std::string, std::uint32_t, std::vector<std::uint8_t>> data = std::string();

    static RegistryValue string(std::string s) { return {RegistryType::String, std::move(s)}; }
    static RegistryValue expandString(std::string s) { return {RegistryType::ExpandString, std::move(s)}; }
    static RegistryValue dword(std::uint32_t v) { return {RegistryType::DWord, v}; }
    static RegistryValue binary(std::vector<std::uint8_t> b) { return {RegistryType::Binary, std::move(b)}; }

    // The text of a String or ExpandString value; nothing for other types.
    std::optional<std::string> text() const;
    std::optional<std::uint32_t> number() const;
    std::optional<std::vector<std::uint8_t>> bytes() const;
    bool operator==(const RegistryValue&) const = default;
};

class RegistryStore {
  public:
    // A store whose hive files live in `root` (native path).
    explicit RegistryStore(std::string root);
    // The store of the user: $KX_REGISTRY_DIR, else <config>/kexaro/registry.
    static RegistryStore user();
    static std::string defaultRoot();

    const std::string& root() const { return root_; }

    bool keyExists(Hive hive, std::string_view key) const;
    // Creates the key and every missing parent.
    void createKey(Hive hive, std::string_view key);
    // Deletes the key with its subkeys and values; false when it did not exist. The hive's root key
    // itself cannot be deleted (error 5).
    bool deleteKey(Hive hive, std::string_view key);

    std::optional<RegistryValue> value(Hive hive, std::string_view key, std::string_view name) const;
    // Writes a value, creating the key when missing.
    void setValue(Hive hive, std::string_view key, std::string_view name, const RegistryValue& value);
    bool deleteValue(Hive hive, std::string_view key, std::string_view name);

    // Names as created, sorted without regard to case.
    std::vector<std::string> subKeys(Hive hive, std::string_view key) const;
    std::vector<std::string> valueNames(Hive hive, std::string_view key) const;

    // The hive file's path (for diagnostics and tests).
    std::string hiveFile(Hive hive) const;

  private:
    std::string root_;
};

}  // namespace kx::os
