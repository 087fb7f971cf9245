#pragma once
// The server collations a query may name with COLLATE, as collations of the embedded engine.
//
// The database's own collation is Latin1_General_CI_AS (the engine's CI_AS, PatternFunctions.cpp).
// A query may name another of the Latin1_General family (also its version 100): case-sensitive or
// not (CS, CI), accent-sensitive or not (AS, AI), or binary (BIN, BIN2). Each maps to one engine
// collation registered on every connection; every other name is refused by the rewrite, naming it.
//
// What each one compares (trailing blanks never count, as on the server for every collation):
//   CI_AS  case ignored, accents count, ß is ss                       (the database's collation)
//   CS_AS  case and accents count (lower case sorts first), ß is ss
//   CI_AI  neither case nor accents count ('Müller' = 'MULLER'), ß is ss
//   CS_AI  case counts, accents do not, ß is ss
//   BIN    character by character in the order of the varchar columns' code page, Windows-1252
//          (BIN and BIN2 give the same answers on varchar); characters the code page lacks come
//          after all of its own, by code point. ß is only ß.
#include <unicode/umachine.h>

#include <optional>
#include <string_view>

struct sqlite3;

namespace kx::db::sqlite {

enum class TextCollation { CiAs, CsAs, CiAi, CsAi, Binary };

// The engine's name of the collation ("CI_AS", "CS_AS", "CI_AI", "CS_AI", "BIN").
const char* engineCollationName(TextCollation c);

// The collation the server means by `name` (any case), nothing when the embedded database cannot
// honour it: a name of another family (SQL_Latin1_General_CP1_CI_AS orders varchar by other rules,
// German_PhoneBook reads ä as ae), with options it cannot keep (_KS, _WS, _SC, _UTF8), or no
// collation at all. DATABASE_DEFAULT and CATALOG_DEFAULT are the database's collation.
std::optional<TextCollation> serverCollation(std::string_view name);

// <0, 0, >0 comparing two texts under the collation.
int compareUnder(TextCollation c, std::string_view a, std::string_view b);

// A character as LIKE compares it under the collation: case folded where case does not count,
// its base letter where accents do not.
UChar32 likeChar(TextCollation c, UChar32 ch);

// The noncharacter that leads a LIKE pattern to be matched under the collation (see likeFn), 0 for
// the database's own. Another mark (U+FDD0) tells that the pattern follows the rules of nvarchar.
UChar32 likeMark(TextCollation c);
std::optional<TextCollation> collationOfMark(UChar32 mark);

// Registers the collations other than CI_AS. Raises DbError when the engine refuses.
void registerCollations(sqlite3* db);

}  // namespace kx::db::sqlite
