#pragma once
// Excel 97-2003 workbooks written for tests: a compound file with one "Workbook" stream of BIFF8
// records, cell by cell.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

namespace kx::connector::test::xls {

inline std::string le(uint64_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
    return s;
}

inline std::string record(uint16_t type, const std::string& data) {
    return le(type, 2) + le(data.size(), 2) + data;
}

// A cell: a number (with the date format when `date` is set), a text (Latin-1 here) or a truth
// value; with
// `formula` set, the value is the cached result of a formula (a text one follows in its own record).
struct Cell {
    std::variant<std::monostate, double, std::string, bool> value;
    bool date = false;
    bool formula = false;
};
struct Sheet {
    std::string name;
    std::vector<std::vector<Cell>> rows;
};
// A defined name: `scope` 0 for the workbook, else the sheet's number from 1; `formula` its tokens.
struct DefinedName {
    std::string name;
    uint16_t scope = 0;
    std::string formula;
};
struct Book {
    std::vector<Sheet> sheets;
    std::vector<DefinedName> names;
    bool encrypted = false;
    bool date1904 = false;
};

// The tokens of a name for an area of one sheet, through the reference table entry `ref`: entry k
// (k < sheet count) is sheet k alone, the entry after them spans the first two sheets.
inline std::string area3d(uint16_t ref, uint16_t firstRow, uint16_t lastRow, uint16_t firstCol,
                          uint16_t lastCol) {
    return "\x3B" + le(ref, 2) + le(firstRow, 2) + le(lastRow, 2) + le(firstCol, 2) + le(lastCol, 2);
}

// The shared-string table, continued over further records where it outgrows one. A text whose
// characters go on in the next record gets a new option byte there; these are written two bytes
// wide, as writers may.
inline std::string sharedStrings(const std::vector<std::string>& strings) {
    constexpr size_t kMax = 8224;
    std::vector<std::string> pieces{le(strings.size(), 4) + le(strings.size(), 4)};
    for (const std::string& str : strings) {
        if (kMax - pieces.back().size() < 4) pieces.emplace_back();
        pieces.back() += le(str.size(), 2) + le(0, 1);
        bool wide = false;
        for (size_t i = 0; i < str.size();) {
            size_t room = (kMax - pieces.back().size()) / (wide ? 2 : 1);
            if (room == 0) {
                pieces.emplace_back(1, '\x01');
                wide = true;
                continue;
            }
            for (; room > 0 && i < str.size(); --room, ++i)
                pieces.back() += wide ? std::string(1, str[i]) + '\0' : std::string(1, str[i]);
        }
    }
    std::string out = record(0x00FC, pieces[0]);
    for (size_t i = 1; i < pieces.size(); ++i) out += record(0x003C, pieces[i]);
    return out;
}

inline std::string biffWorkbook(const Book& book) {
    const std::vector<Sheet>& sheets = book.sheets;
    // Shared strings first: every text cell refers to its entry.
    std::vector<std::string> strings;
    auto stringIndex = [&](const std::string& s) {
        for (size_t i = 0; i < strings.size(); ++i)
            if (strings[i] == s) return i;
        strings.push_back(s);
        return strings.size() - 1;
    };
    std::vector<std::string> sheetStreams;
    for (const Sheet& sheet : sheets) {
        size_t columns = 0;
        for (const auto& row : sheet.rows) columns = std::max(columns, row.size());
        std::string s =
            record(0x0809, le(0x0600, 2) + le(0x0010, 2) + le(0x0DBB, 2) + le(0x07CC, 2) + le(0, 8));
        s += record(0x0200, le(0, 4) + le(sheet.rows.size(), 4) + le(0, 2) + le(columns, 2) + le(0, 2));
        for (size_t r = 0; r < sheet.rows.size(); ++r) {
            for (size_t c = 0; c < sheet.rows[r].size(); ++c) {
                const Cell& cell = sheet.rows[r][c];
                const std::string where = le(r, 2) + le(c, 2) + le(cell.date ? 1 : 0, 2);
                const std::string formulaTail = le(0, 2) + le(0, 4) + le(3, 2) + "\x1E" + le(1, 2);
                if (const double* d = std::get_if<double>(&cell.value)) {
                    uint64_t bits;
                    std::memcpy(&bits, d, 8);
                    s += cell.formula ? record(0x0006, where + le(bits, 8) + formulaTail)
                                      : record(0x0203, where + le(bits, 8));
                } else if (const bool* b = std::get_if<bool>(&cell.value)) {
                    s += record(0x0205, where + le(*b ? 1 : 0, 1) + le(0, 1));
                } else if (const std::string* t = std::get_if<std::string>(&cell.value)) {
                    if (cell.formula)
                        s += record(0x0006, where + le(0, 6) + le(0xFFFF, 2) + formulaTail) +
                             record(0x0207, le(t->size(), 2) + le(0, 1) + *t);
                    else
                        s += record(0x00FD, where + le(stringIndex(*t), 4));
                }
            }
        }
        sheetStreams.push_back(s + record(0x000A, ""));
    }

    auto globals = [&](const std::vector<size_t>& offsets) {
        std::string g =
            record(0x0809, le(0x0600, 2) + le(0x0005, 2) + le(0x0DBB, 2) + le(0x07CC, 2) + le(0, 8));
        if (book.encrypted) g += record(0x002F, le(1, 2) + std::string(52, '\x5A'));
        g += record(0x0042, le(1200, 2));
        g += record(0x0022, le(book.date1904 ? 1 : 0, 2));
        // Format 14 is the built-in short date.
        g += record(0x00E0, le(0, 2) + le(0, 2) + std::string(16, '\0'));
        g += record(0x00E0, le(0, 2) + le(14, 2) + std::string(16, '\0'));
        for (size_t i = 0; i < sheets.size(); ++i)
            g += record(0x0085, le(offsets[i], 4) + le(0, 2) + le(sheets[i].name.size(), 1) + le(0, 1) +
                                    sheets[i].name);
        if (!book.names.empty()) {
            g += record(0x01AE, le(sheets.size(), 2) + le(0x0401, 2));
            std::string refs = le(sheets.size() + 1, 2);
            for (size_t i = 0; i < sheets.size(); ++i) refs += le(0, 2) + le(i, 2) + le(i, 2);
            refs += le(0, 2) + le(0, 2) + le(1, 2);
            g += record(0x0017, refs);
            for (const DefinedName& n : book.names)
                g += record(0x0018, le(0, 2) + le(0, 1) + le(n.name.size(), 1) + le(n.formula.size(), 2) +
                                        le(0, 2) + le(n.scope, 2) + le(0, 4) + le(0, 1) + n.name + n.formula);
        }
        g += sharedStrings(strings);
        return g + record(0x000A, "");
    };
    const size_t globalsSize = globals(std::vector<size_t>(sheets.size(), 0)).size();
    std::vector<size_t> offsets;
    size_t at = globalsSize;
    for (const auto& s : sheetStreams) {
        offsets.push_back(at);
        at += s.size();
    }
    std::string stream = globals(offsets);
    for (const auto& s : sheetStreams) stream += s;
    return stream;
}

inline std::string biffWorkbook(const std::vector<Sheet>& sheets) {
    return biffWorkbook(Book{sheets, {}, false});
}

// A compound file (version 3, 512-byte sectors) holding the stream `name` (Excel 97-2003 calls its
// stream "Workbook", Excel 5.0/95 "Book"): the allocation
// table first (as many sectors as it needs), the directory, then the stream, padded to the size
// below which streams would live in the mini stream. With `mini`, a stream under that size stays in
// the mini stream (64-byte sectors listed by a mini allocation table in the sector after the
// directory, kept in the sectors after it as the root entry's data), as some writers leave a small
// workbook.
inline std::string compoundFile(std::string stream, bool mini = false, const std::string& name = "Workbook") {
    mini = mini && stream.size() < 4096;
    if (!mini && stream.size() < 4096) stream.resize(4096, '\0');
    const size_t streamSize = stream.size();
    const size_t miniSectors = (stream.size() + 63) / 64;
    stream.resize((stream.size() + 511) / 512 * 512, '\0');
    const size_t sectors = stream.size() / 512;
    size_t tableSectors = 1;
    while (tableSectors * 128 < tableSectors + 2 + sectors) ++tableSectors;
    const size_t dirSector = tableSectors, firstData = tableSectors + (mini ? 2 : 1);
    std::string header = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(16, '\0') + le(0x3E, 2) + le(3, 2) +
                         le(0xFFFE, 2) + le(9, 2) + le(6, 2) + std::string(6, '\0') + le(0, 4) +
                         le(tableSectors, 4) + le(dirSector, 4) + le(0, 4) + le(4096, 4) +
                         le(mini ? dirSector + 1 : 0xFFFFFFFE, 4) + le(mini ? 1 : 0, 4) + le(0xFFFFFFFE, 4) +
                         le(0, 4);
    for (size_t i = 0; i < tableSectors; ++i) header += le(i, 4);
    while (header.size() < 512) header += le(0xFFFFFFFF, 4);
    std::string fat;
    for (size_t i = 0; i < tableSectors; ++i) fat += le(0xFFFFFFFD, 4);
    fat += le(0xFFFFFFFE, 4);
    if (mini) fat += le(0xFFFFFFFE, 4);
    for (size_t i = 0; i < sectors; ++i) fat += le(i + 1 < sectors ? firstData + i + 1 : 0xFFFFFFFE, 4);
    while (fat.size() < tableSectors * 512) fat += le(0xFFFFFFFF, 4);
    auto entry = [](const std::string& name, int type, uint32_t child, uint32_t start, uint64_t size) {
        std::string e;
        for (char c : name) e += std::string(1, c) + '\0';
        e.resize(64, '\0');
        e += le(name.empty() ? 0 : (name.size() + 1) * 2, 2) + le(type, 1) + le(1, 1);
        e += le(0xFFFFFFFF, 4) + le(0xFFFFFFFF, 4) + le(child, 4) + std::string(16, '\0') + le(0, 4) +
             std::string(16, '\0') + le(start, 4) + le(size, 8);
        return e;
    };
    std::string dir = entry("Root Entry", 5, 1, mini ? firstData : 0xFFFFFFFE, mini ? miniSectors * 64 : 0) +
                      entry(name, 2, 0xFFFFFFFF, mini ? 0 : firstData, streamSize) +
                      entry("", 0, 0xFFFFFFFF, 0, 0) + entry("", 0, 0xFFFFFFFF, 0, 0);
    std::string miniTable;
    if (mini) {
        for (size_t i = 0; i < miniSectors; ++i) miniTable += le(i + 1 < miniSectors ? i + 1 : 0xFFFFFFFE, 4);
        while (miniTable.size() < 512) miniTable += le(0xFFFFFFFF, 4);
    }
    return header + fat + dir + miniTable + stream;
}

}  // namespace kx::connector::test::xls
