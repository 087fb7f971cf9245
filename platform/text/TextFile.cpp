#include "platform/text/TextFile.h"

#include "platform/text/Unicode.h"
#include "platform/text/Windows1252.h"

namespace kx::text {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

}  // namespace

TextFile decodeText(std::string_view bytes) {
    if (bytes.substr(0, kBom.size()) == kBom && isValidUtf8(bytes))
        return {std::string(bytes.substr(kBom.size())), Encoding::Utf8Bom};
    if (isValidUtf8(bytes)) return {std::string(bytes), Encoding::Utf8};
    return {fromWindows1252(bytes), Encoding::Windows1252};
}

std::string encodeText(std::string_view content, Encoding encoding) {
    switch (encoding) {
        case Encoding::Utf8:
            return std::string(content);
        case Encoding::Utf8Bom:
            return std::string(kBom) + std::string(content);
        case Encoding::Windows1252:
            return toWindows1252(content);
    }
    return std::string(content);
}

}  // namespace kx::text
