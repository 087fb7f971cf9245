#include "platform/db/ConnectionString.h"

#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/db/DbError.h"
#include "platform/text/Unicode.h"

namespace kx::db {
namespace {

std::string trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return std::string(s);
}

std::string lowerAscii(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

struct Pair {
    std::string key, value;
    // In the original text: where the value begins and where the attribute ends (its ";" or the
    // end of the text). Text after a closing quote belongs to the attribute, though not to the value.
    size_t valueBegin = 0, attributeEnd = 0;
};

std::vector<Pair> split(std::string_view text) {
    std::vector<Pair> out;
    size_t i = 0;
    while (i < text.size()) {
        size_t eq = text.find('=', i);
        size_t semi = text.find(';', i);
        if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
            if (semi == std::string_view::npos) break;
            i = semi + 1;  // a part without "=" is ignored
            continue;
        }
        Pair p;
        p.key = lowerAscii(trim(text.substr(i, eq - i)));
        size_t v = eq + 1;
        while (v < text.size() && text[v] == ' ') ++v;
        p.valueBegin = v;
        if (v < text.size() && (text[v] == '"' || text[v] == '\'')) {
            const char q = text[v];
            size_t k = v + 1;
            std::string value;
            while (k < text.size()) {
                if (text[k] == q) {
                    if (k + 1 < text.size() && text[k + 1] == q) {
                        value += q;
                        k += 2;
                        continue;
                    }
                    ++k;
                    break;
                }
                value += text[k++];
            }
            p.value = value;
            size_t next = text.find(';', k);
            p.attributeEnd = next == std::string_view::npos ? text.size() : next;
            i = next == std::string_view::npos ? text.size() : next + 1;
        } else {
            size_t end = semi == std::string_view::npos ? text.size() : semi;
            p.value = trim(text.substr(v, end - v));
            p.attributeEnd = end;
            i = end == text.size() ? end : end + 1;
        }
        if (!p.key.empty()) out.push_back(std::move(p));
    }
    return out;
}

bool isLocalPath(const std::string& s) {
    return s.starts_with("/") || s.starts_with("./") || s.starts_with("../");
}

bool isServerProvider(const std::string& lower) {
    return lower.empty() || lower.starts_with("sqloledb") || lower.starts_with("sqlncli") ||
           lower.starts_with("msoledbsql") || lower.starts_with("sql server");
}

}  // namespace

ConnectionInfo parseConnectionString(std::string_view text) {
    ConnectionInfo info;
    for (Pair& p : split(text)) info.options[p.key] = p.value;
    auto get = [&](std::initializer_list<const char*> keys) {
        for (const char* k : keys)
            if (auto it = info.options.find(k); it != info.options.end()) return it->second;
        return std::string();
    };
    info.provider = get({"provider"});
    info.dataSource = get({"data source", "server", "address", "addr", "network address"});
    info.initialCatalog = get({"initial catalog", "database"});
    info.userId = get({"user id", "uid", "user"});
    info.password = get({"password", "pwd"});
    return info;
}

DriverKind driverKind(const ConnectionInfo& info) {
    std::string provider = lowerAscii(info.provider);
    if (provider.starts_with("msdatashape")) {
        auto it = info.options.find("data provider");
        provider = it == info.options.end() ? std::string() : lowerAscii(it->second);
    }
    if (!isServerProvider(provider))
        throw DbError(hresult::kProviderNotFound,
                      "Provider cannot be found. It may not be properly installed.");
    return isLocalPath(info.dataSource) ? DriverKind::Embedded : DriverKind::Odbc;
}

DriverTarget resolveDriver(const ConnectionInfo& info) {
    DriverTarget t;
    if (driverKind(info) == DriverKind::Odbc) {
        t.kind = DriverKind::Odbc;
        t.catalog = info.initialCatalog;
        return t;
    }
    namespace fs = std::filesystem;
    t.kind = DriverKind::Embedded;
    std::error_code ec;
    fs::path source(info.dataSource);
    if (fs::is_regular_file(source, ec)) {
        t.databaseFile = source.string();
        t.folder = source.parent_path().string();
        return t;
    }
    t.folder = source.string();
    const std::string& cat = info.initialCatalog;
    if (cat.empty())
        throw DbError(hresult::kLoginFailed,
                      "Cannot open the database: the connection names no Initial Catalog.");
    // A catalog is a plain name, never a path.
    if (cat.find_first_of("/\\") != std::string::npos || cat == "." || cat == ".." ||
        cat.find('\0') != std::string::npos)
        throw DbError(hresult::kLoginFailed,
                      "Cannot open database \"" + cat + "\" requested by the login. The login failed.");
    t.catalog = cat;
    t.databaseFile = (source / (cat + ".db")).string();
    if (!fs::exists(t.databaseFile, ec)) {
        for (const auto& entry : fs::directory_iterator(source, ec)) {
            std::string name = entry.path().filename().string();
            if (name.size() > 3 && name.ends_with(".db") &&
                kx::text::equalsNoCase(name.substr(0, name.size() - 3), cat)) {
                t.databaseFile = entry.path().string();
                break;
            }
        }
    }
    return t;
}

std::string redactedConnectionString(std::string_view text) {
    std::string out(text);
    auto pairs = split(text);
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it)
        if (it->key == "password" || it->key == "pwd")
            out.replace(it->valueBegin, it->attributeEnd - it->valueBegin, "***");
    return out;
}

}  // namespace kx::db
