#pragma once
// Translations of command texts kept per database, so that a program that runs the same text
// again and again (a keyed read in a loop, a list read on every screen) translates it once.
//
// A translation depends on the text and on the answers of the look-ups it made: the declared type
// of each column it typed a literal by. An entry keeps those answers, and is used only while the
// connection asking gives the same answer to each of them, so a table made anew with other types
// is translated anew. Translations that named another database (db..table) depend on which files
// the connection has attached under which names, and are never kept. Failed translations are not
// kept either: their error is raised again by translating anew.
//
// Bounded: at most kMaxEntries entries and kMaxBytes of text over all databases, the least recently
// used going first; a text longer than kMaxTextBytes is never kept. Safe to use from any thread.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/sqlite/TsqlRewriter.h"

namespace kx::db::sqlite {

class RewriteCache {
  public:
    static constexpr size_t kMaxEntries = 512;
    static constexpr size_t kMaxBytes = 8u << 20;
    static constexpr size_t kMaxTextBytes = 16u << 10;

    // One column type the translation asked for, with the answer it got.
    struct ColumnLookup {
        std::string table;
        std::string column;
        std::string type;
    };
    struct Entry {
        std::vector<BatchStatement> batch;
        std::vector<ColumnLookup> lookups;
    };

    // The entry of `text` on the database `database` (its file), or none.
    static std::shared_ptr<const Entry> find(std::string_view database, std::string_view text);
    // Keeps the translation of `text`; an entry of the same text is replaced.
    static void keep(std::string_view database, std::string_view text, std::shared_ptr<const Entry> entry);
    // The number of entries kept.
    static size_t size();
};

}  // namespace kx::db::sqlite
