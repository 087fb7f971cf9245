#include "platform/os/RegistryStore.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <utility>

#include "platform/base/AutomationError.h"
#include "platform/os/FileSystem.h"
#include "platform/os/OsError.h"
#include "platform/os/Path.h"
#include "platform/os/SpecialFolders.h"
#include "platform/text/Unicode.h"

namespace kx::os {

namespace {

// File format, one entry per line, fields separated by tabs, texts escaped (\\ \t \n \r \xHH):
//   KXREG 1
//   K <key path>
//   V <key path> <value name> <type number> <data>
// Data is the escaped text, the decimal number or the bytes in hexadecimal.
constexpr std::string_view kHeader = "KXREG 1";

struct Node {
    std::string name;
    std::map<std::string, std::pair<std::string, RegistryValue>> values;  // folded name -> (name, value)
    std::map<std::string, Node> children;                                 // folded name -> key
};

// How deep keys may nest, as deep as the registry allows: the tree is written and freed
// recursively, so a deeper key is refused (left out when a file holds one).
constexpr size_t kMaxKeyDepth = 512;

std::vector<std::string> splitKey(std::string_view key) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= key.size()) {
        size_t end = key.find('\\', i);
        if (end == std::string_view::npos) end = key.size();
        if (end > i) parts.emplace_back(key.substr(i, end - i));
        i = end + 1;
    }
    return parts;
}

std::string escape(std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (char c : s) {
        auto b = static_cast<unsigned char>(c);
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (b < 0x20 || b == 0x7F) {
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 15];
        } else
            out += c;
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string unescape(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out += s[i];
            continue;
        }
        char c = s[++i];
        if (c == 't')
            out += '\t';
        else if (c == 'n')
            out += '\n';
        else if (c == 'r')
            out += '\r';
        else if (c == 'x' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
            i += 2;
        } else
            out += c;
    }
    return out;
}

std::vector<std::string_view> splitTabs(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    for (;;) {
        size_t end = line.find('\t', i);
        out.push_back(line.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
        if (end == std::string_view::npos) break;
        i = end + 1;
    }
    return out;
}

Node* find(Node& root, const std::vector<std::string>& path) {
    Node* n = &root;
    for (const auto& part : path) {
        auto it = n->children.find(text::fold(part));
        if (it == n->children.end()) return nullptr;
        n = &it->second;
    }
    return n;
}

// The parts of a key a caller creates; one deeper than the registry allows is refused.
std::vector<std::string> keyToCreate(std::string_view key) {
    auto path = splitKey(key);
    if (path.size() > kMaxKeyDepth) throw automation::AutomationError::runtime(5);
    return path;
}

Node& ensure(Node& root, const std::vector<std::string>& path) {
    Node* n = &root;
    for (const auto& part : path) {
        auto [it, inserted] = n->children.try_emplace(text::fold(part));
        if (inserted) it->second.name = part;
        n = &it->second;
    }
    return *n;
}

std::optional<RegistryValue> decodeValue(std::string_view type, std::string_view data) {
    char* end = nullptr;
    std::string t(type);
    unsigned long kind = std::strtoul(t.c_str(), &end, 10);
    switch (static_cast<RegistryType>(kind)) {
        case RegistryType::String:
            return RegistryValue::string(unescape(data));
        case RegistryType::ExpandString:
            return RegistryValue::expandString(unescape(data));
        case RegistryType::DWord: {
            std::string d(data);
            return RegistryValue::dword(static_cast<std::uint32_t>(std::strtoul(d.c_str(), nullptr, 10)));
        }
        case RegistryType::Binary: {
            std::vector<std::uint8_t> bytes;
            for (size_t i = 0; i + 1 < data.size(); i += 2) {
                int hi = hexDigit(data[i]), lo = hexDigit(data[i + 1]);
                if (hi < 0 || lo < 0) return std::nullopt;
                bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
            }
            return RegistryValue::binary(std::move(bytes));
        }
    }
    return std::nullopt;
}

std::string encodeData(const RegistryValue& v) {
    switch (v.type) {
        case RegistryType::String:
        case RegistryType::ExpandString:
            return escape(std::get<std::string>(v.data));
        case RegistryType::DWord:
            return std::to_string(std::get<std::uint32_t>(v.data));
        case RegistryType::Binary: {
            static const char* hex = "0123456789ABCDEF";
            std::string out;
            for (std::uint8_t b : std::get<std::vector<std::uint8_t>>(v.data)) {
                out += hex[b >> 4];
                out += hex[b & 15];
            }
            return out;
        }
    }
    return {};
}

Node parse(std::string_view content) {
    Node root;
    size_t pos = 0;
    while (pos < content.size()) {
        size_t end = content.find('\n', pos);
        if (end == std::string_view::npos) end = content.size();
        std::string_view line = content.substr(pos, end - pos);
        pos = end + 1;
        auto fields = splitTabs(line);
        if (fields.size() < 2) continue;
        const auto path = splitKey(unescape(fields[1]));
        if (path.size() > kMaxKeyDepth) continue;
        if (fields[0] == "K" && fields.size() == 2) {
            ensure(root, path);
        } else if (fields[0] == "V" && fields.size() == 5) {
            auto value = decodeValue(fields[3], fields[4]);
            if (!value) continue;  // a line this version does not understand stays out
            Node& key = ensure(root, path);
            std::string name = unescape(fields[2]);
            key.values[text::fold(name)] = {name, std::move(*value)};
        }
    }
    return root;
}

void serialise(const Node& node, const std::string& path, std::string& out) {
    if (!path.empty()) out += "K\t" + escape(path) + "\n";
    for (const auto& [folded, entry] : node.values) {
        out += "V\t" + escape(path) + "\t" + escape(entry.first) + "\t" +
               std::to_string(static_cast<std::uint32_t>(entry.second.type)) + "\t" +
               encodeData(entry.second) + "\n";
    }
    for (const auto& [folded, child] : node.children)
        serialise(child, path.empty() ? child.name : path + "\\" + child.name, out);
}

std::string serialise(const Node& root) {
    std::string out(kHeader);
    out += "\n";
    serialise(root, {}, out);
    return out;
}

const char* hiveName(Hive hive) {
    switch (hive) {
        case Hive::ClassesRoot:
            return "HKEY_CLASSES_ROOT";
        case Hive::CurrentUser:
            return "HKEY_CURRENT_USER";
        case Hive::LocalMachine:
            return "HKEY_LOCAL_MACHINE";
        case Hive::Users:
            return "HKEY_USERS";
    }
    throw automation::AutomationError::runtime(5);
}

std::vector<std::string> sortedNames(std::vector<std::string> names) {
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return text::compareNoCase(a, b) < 0; });
    return names;
}

}  // namespace

std::optional<Hive> hiveFromValue(std::uint32_t value) {
    switch (value) {
        case 0x80000000u:
            return Hive::ClassesRoot;
        case 0x80000001u:
            return Hive::CurrentUser;
        case 0x80000002u:
            return Hive::LocalMachine;
        case 0x80000003u:
            return Hive::Users;
        default:
            return std::nullopt;
    }
}

std::optional<std::string> RegistryValue::text() const {
    if (type != RegistryType::String && type != RegistryType::ExpandString) return std::nullopt;
    return std::get<std::string>(data);
}

std::optional<std::uint32_t> RegistryValue::number() const {
    if (type != RegistryType::DWord) return std::nullopt;
    return std::get<std::uint32_t>(data);
}

std::optional<std::vector<std::uint8_t>> RegistryValue::bytes() const {
    if (type != RegistryType::Binary) return std::nullopt;
    return std::get<std::vector<std::uint8_t>>(data);
}

RegistryStore::RegistryStore(std::string root) : root_(std::move(root)) {}

std::string RegistryStore::defaultRoot() {
    if (const char* env = std::getenv("KX_REGISTRY_DIR"); env && env[0] == '/') return env;
    return joinPath(joinPath(specialFolder(SpecialFolder::Config), "kexaro"), "registry");
}

RegistryStore RegistryStore::user() {
    return RegistryStore(defaultRoot());
}

std::string RegistryStore::hiveFile(Hive hive) const {
    return joinPath(root_, std::string(hiveName(hive)) + ".reg");
}

namespace {

Node load(const RegistryStore& store, Hive hive) {
    std::string file = store.hiveFile(hive);
    if (!fileExists(file)) return Node{};
    return parse(readFile(file));
}

template <class F>
auto change(const RegistryStore& store, Hive hive, F&& f) {
    std::string root = store.root();
    createFolders(root);
    ::chmod(toNative(root).c_str(), 0700);
    decltype(f(std::declval<Node&>())) result{};
    updateFile(
        store.hiveFile(hive), true,
        [&](std::string& bytes) {
            Node tree = parse(bytes);
            result = f(tree);
            std::string updated = serialise(tree);
            if (updated == bytes) return false;
            bytes = std::move(updated);
            return true;
        },
        0600);
    return result;
}

}  // namespace

bool RegistryStore::keyExists(Hive hive, std::string_view key) const {
    Node root = load(*this, hive);
    return find(root, splitKey(key)) != nullptr;
}

void RegistryStore::createKey(Hive hive, std::string_view key) {
    hiveName(hive);
    const auto path = keyToCreate(key);
    change(*this, hive, [&](Node& root) {
        ensure(root, path);
        return true;
    });
}

bool RegistryStore::deleteKey(Hive hive, std::string_view key) {
    auto path = splitKey(key);
    if (path.empty()) throw automation::AutomationError::runtime(5);
    return change(*this, hive, [&](Node& root) {
        std::vector<std::string> parent(path.begin(), path.end() - 1);
        Node* p = find(root, parent);
        return p && p->children.erase(text::fold(path.back())) > 0;
    });
}

std::optional<RegistryValue> RegistryStore::value(Hive hive, std::string_view key,
                                                  std::string_view name) const {
    Node root = load(*this, hive);
    Node* n = find(root, splitKey(key));
    if (!n) return std::nullopt;
    auto it = n->values.find(text::fold(name));
    if (it == n->values.end()) return std::nullopt;
    return it->second.second;
}

void RegistryStore::setValue(Hive hive, std::string_view key, std::string_view name,
                             const RegistryValue& value) {
    hiveName(hive);
    const auto path = keyToCreate(key);
    change(*this, hive, [&](Node& root) {
        Node& n = ensure(root, path);
        auto folded = text::fold(name);
        auto it = n.values.find(folded);
        if (it == n.values.end())
            n.values.emplace(folded, std::make_pair(std::string(name), value));
        else
            it->second.second = value;  // the name keeps its first spelling
        return true;
    });
}

bool RegistryStore::deleteValue(Hive hive, std::string_view key, std::string_view name) {
    return change(*this, hive, [&](Node& root) {
        Node* n = find(root, splitKey(key));
        return n && n->values.erase(text::fold(name)) > 0;
    });
}

std::vector<std::string> RegistryStore::subKeys(Hive hive, std::string_view key) const {
    Node root = load(*this, hive);
    std::vector<std::string> out;
    if (Node* n = find(root, splitKey(key)))
        for (const auto& [folded, child] : n->children) out.push_back(child.name);
    return sortedNames(std::move(out));
}

std::vector<std::string> RegistryStore::valueNames(Hive hive, std::string_view key) const {
    Node root = load(*this, hive);
    std::vector<std::string> out;
    if (Node* n = find(root, splitKey(key)))
        for (const auto& [folded, entry] : n->values) out.push_back(entry.first);
    return sortedNames(std::move(out));
}

}  // namespace kx::os
