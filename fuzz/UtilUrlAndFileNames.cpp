// URLs and file names reach cUtil from documents and user input: canonical URLs, cleaned file names
// and the parts of a path must never crash or raise, whatever the bytes, and must keep their
// promises (no unsafe character in a URL, no forbidden one in a name, parts that fit together).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "connector/util/cUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kx::automation;
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto util = make<kx::connector::cUtil>();

    const std::string url = util->CanonicalizeUrl(text);
    for (unsigned char c : url)
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>') std::abort();
    if (util->CanonicalizeUrl(url) != url) std::abort();

    const std::string name = util->StripInvalidFSChars(text);
    for (unsigned char c : name)
        if (c < 32 || std::string_view("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos)
            std::abort();
    if (util->StripInvalidFSChars(name) != name) std::abort();

    const std::string ext = util->GetFileExtender(text);
    if (!ext.empty() && util->GetFileNameOhneExtender(text) + "." + ext != text) std::abort();
    const std::string folder = util->GetFolderName(text), file = util->GetFileName(text);
    if (!folder.empty() || file.size() != text.size())
        if (folder.size() + 1 + file.size() != text.size()) std::abort();
    return 0;
}
