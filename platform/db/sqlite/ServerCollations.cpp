#include "platform/db/sqlite/ServerCollations.h"

#include <sqlite3.h>
#include <unicode/ucol.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>

#include <array>
#include <string>
#include <vector>

#include "platform/db/DbError.h"
#include "platform/db/sqlite/FunctionSupport.h"
#include "platform/db/sqlite/SqliteFunctions.h"
#include "platform/text/Windows1252.h"

namespace kx::db::sqlite {

using fn::codePoints;
using fn::expandSharpS;
using fn::foldChar;
using fn::trimTrailingBlanks;

namespace {

constexpr UChar32 kFirstMark = 0xFDD1;  // U+FDD1 .. U+FDD4: CS_AS, CI_AI, CS_AI, BIN

// The letter without its accents: the first character of its canonical decomposition.
UChar32 baseLetter(UChar32 c) {
    if (c < 0xC0) return c;
    UErrorCode err = U_ZERO_ERROR;
    const UNormalizer2* nfd = unorm2_getNFDInstance(&err);
    if (U_FAILURE(err)) return c;
    UChar buf[8];
    const int32_t n = unorm2_getDecomposition(nfd, c, buf, 8, &err);
    if (U_FAILURE(err) || n <= 0) return c;
    UChar32 first;
    int32_t i = 0;
    U16_NEXT(buf, i, n, first);
    return first;
}

// ICU's root collation at the strength that makes the distinctions the collation makes.
UCollator* collatorFor(TextCollation c) {
    struct Holder {
        std::array<UCollator*, 3> c{};  // CS_AS, CI_AI, CS_AI
        Holder() {
            for (size_t i = 0; i < c.size(); ++i) {
                UErrorCode err = U_ZERO_ERROR;
                UCollator* u = ucol_open("", &err);
                if (U_FAILURE(err)) continue;
                ucol_setStrength(u, i == 0 ? UCOL_TERTIARY : UCOL_PRIMARY);
                if (i == 2) ucol_setAttribute(u, UCOL_CASE_LEVEL, UCOL_ON, &err);
                c[i] = u;
            }
        }
        ~Holder() {
            for (UCollator* u : c)
                if (u) ucol_close(u);
        }
    };
    thread_local Holder h;
    switch (c) {
        case TextCollation::CsAs:
            return h.c[0];
        case TextCollation::CiAi:
            return h.c[1];
        case TextCollation::CsAi:
            return h.c[2];
        default:
            return nullptr;
    }
}

// Where the linguistic order finds two texts equal, they are ordered by their characters as the
// collation sees them, so that only texts that differ in what the collation ignores are equal.
int compareChars(TextCollation c, std::string_view a, std::string_view b) {
    const std::vector<UChar32> x = codePoints(a), y = codePoints(b);
    auto key = [c](UChar32 ch) -> int64_t {
        if (c == TextCollation::Binary) {
            const int code = kx::text::windows1252Code(static_cast<char32_t>(ch));
            return code >= 0 ? code : 0x100 + static_cast<int64_t>(ch);
        }
        return likeChar(c, ch);
    };
    for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
        const int64_t kx = key(x[i]), ky = key(y[i]);
        if (kx != ky) return kx < ky ? -1 : 1;
    }
    return x.size() == y.size() ? 0 : x.size() < y.size() ? -1 : 1;
}

int collateFn(void* which, int na, const void* a, int nb, const void* b) {
    return compareUnder(static_cast<TextCollation>(reinterpret_cast<intptr_t>(which)),
                        std::string_view(static_cast<const char*>(a), static_cast<size_t>(na)),
                        std::string_view(static_cast<const char*>(b), static_cast<size_t>(nb)));
}

}  // namespace

const char* engineCollationName(TextCollation c) {
    switch (c) {
        case TextCollation::CsAs:
            return "CS_AS";
        case TextCollation::CiAi:
            return "CI_AI";
        case TextCollation::CsAi:
            return "CS_AI";
        case TextCollation::Binary:
            return "BIN";
        default:
            return "CI_AS";
    }
}

std::optional<TextCollation> serverCollation(std::string_view name) {
    std::string u(name);
    for (char& ch : u)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if (u == "DATABASE_DEFAULT" || u == "CATALOG_DEFAULT") return TextCollation::CiAs;
    for (std::string_view family : {"LATIN1_GENERAL_100_", "LATIN1_GENERAL_"}) {
        if (!u.starts_with(family)) continue;
        const std::string_view rest = std::string_view(u).substr(family.size());
        if (rest == "BIN" || rest == "BIN2") return TextCollation::Binary;
        if (rest == "CI_AS") return TextCollation::CiAs;
        if (rest == "CS_AS") return TextCollation::CsAs;
        if (rest == "CI_AI") return TextCollation::CiAi;
        if (rest == "CS_AI") return TextCollation::CsAi;
        return std::nullopt;
    }
    return std::nullopt;
}

int compareUnder(TextCollation c, std::string_view a, std::string_view b) {
    if (c == TextCollation::CiAs) return compareCiAs(a, b);
    a = trimTrailingBlanks(a);
    b = trimTrailingBlanks(b);
    if (c == TextCollation::Binary) return compareChars(c, a, b);
    std::string ea, eb;
    if (expandSharpS(a, ea)) a = ea;
    if (expandSharpS(b, eb)) b = eb;
    if (UCollator* u = collatorFor(c)) {
        UErrorCode err = U_ZERO_ERROR;
        const UCollationResult r = ucol_strcollUTF8(u, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                                    static_cast<int32_t>(b.size()), &err);
        if (U_SUCCESS(err) && r != UCOL_EQUAL) return r == UCOL_LESS ? -1 : 1;
    }
    return compareChars(c, a, b);
}

UChar32 likeChar(TextCollation c, UChar32 ch) {
    switch (c) {
        case TextCollation::CiAs:
            return foldChar(ch);
        case TextCollation::CiAi:
            return foldChar(baseLetter(foldChar(ch)));
        case TextCollation::CsAi:
            return baseLetter(ch);
        default:
            return ch;
    }
}

UChar32 likeMark(TextCollation c) {
    return c == TextCollation::CiAs ? 0 : kFirstMark + static_cast<UChar32>(c) - 1;
}

std::optional<TextCollation> collationOfMark(UChar32 mark) {
    if (mark < kFirstMark || mark > likeMark(TextCollation::Binary)) return std::nullopt;
    return static_cast<TextCollation>(mark - kFirstMark + 1);
}

void registerCollations(sqlite3* db) {
    for (TextCollation c : {TextCollation::CsAs, TextCollation::CiAi, TextCollation::CsAi, TextCollation::Binary})
        if (sqlite3_create_collation_v2(db, engineCollationName(c), SQLITE_UTF8,
                                        reinterpret_cast<void*>(static_cast<intptr_t>(c)), collateFn,
                                        nullptr) != SQLITE_OK)
            throw DbError(hresult::kFail, std::string("Cannot register the collation ") + engineCollationName(c) + ".");
}

}  // namespace kx::db::sqlite
