#pragma once
// A name of the engine's schema (table, column, index) as a quoted identifier: in double quotes,
// an inner double quote doubled, so any name stands for itself in a statement.
#include <string>

namespace kx::db::sqlite {

inline std::string quoted(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}

}  // namespace kx::db::sqlite
