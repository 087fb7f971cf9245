#pragma once
// A CRM database with a few helpers for document rows and local files.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "connector/documents/cKXBlob.h"
#include "platform/automation/Object.h"
#include "platform/os/FileSystem.h"
#include "support/CrmDatabase.h"

namespace kx::connector::test {

class DocumentsTest : public CrmDatabase {
  protected:
    static constexpr const char* kUserA = "{AAAAAAAA-0000-0000-0000-000000000001}";
    static constexpr const char* kUserB = "{BBBBBBBB-0000-0000-0000-000000000002}";
    static constexpr const char* kAkt = "{CCCCCCCC-0000-0000-0000-000000000003}";

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // Where a document's copy lies below a working folder: in a folder of its own, named by its key.
    static std::string copyIn(const std::string& folder, const std::string& key, const std::string& name) {
        std::string own;
        for (char c : key)
            if (c != '{' && c != '}' && c != '-')
                own += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return folder + "/" + own + "/" + name;
    }
    static void writeFile(const std::string& file, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }
    static std::string readFile(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static bool readOnly(const std::string& file) { return kx::os::attributes(file).readOnly; }
    // Content that differs at every position of a piece, a little over two pieces long.
    static std::string pattern(size_t n, int seed = 7) {
        std::string s(n, '\0');
        for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * seed + i / 251) & 0xFF);
        return s;
    }

    // Stores `content` as a new document and returns its key.
    std::string store(const std::string& content, const std::string& name, int32_t typ = BlobAttachment) {
        const std::string file = path("store-src.bin");
        writeFile(file, content);
        return blob->SaveDoc(file, name, typ, kx::automation::Variant("AKT"), kx::automation::Variant(kAkt),
                             kx::automation::Variant(""), connect(), "");
    }
    std::string column(const std::string& key, const std::string& col) const {
        kx::automation::Variant v = scalar("Select " + col + " From BLOB Where DSN = '" + key + "'");
        return v.isNull() ? "<Null>" : v.toString();
    }
    // Rows linked to `link` (the test activity by default).
    int64_t rows(const std::string& link = kAkt) const {
        return scalar("Select Count(*) From BLOB Where uidLINK_DSN = '" + link + "'").toLong();
    }

    kx::automation::Ptr<cKXBlob> blob = kx::automation::make<cKXBlob>();
};

}  // namespace kx::connector::test
