#include "connector/sources/BiffWorkbook.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "platform/base/AutomationError.h"

namespace kx::connector::sources_detail {

namespace {

constexpr int32_t kFormatError = static_cast<int32_t>(0x80004005u);

// Record types.
constexpr uint16_t kBof = 0x0809, kEof = 0x000A, kContinue = 0x003C, kFilePass = 0x002F, kDateMode = 0x0022,
                   kFormat = 0x041E, kXf = 0x00E0, kBoundSheet = 0x0085, kSst = 0x00FC, kExternSheet = 0x0017,
                   kSupBook = 0x01AE, kName = 0x0018, kDimensions = 0x0200, kNumber = 0x0203, kRk = 0x027E,
                   kMulRk = 0x00BD, kLabelSst = 0x00FD, kLabel = 0x0204, kRString = 0x00D6, kBoolErr = 0x0205,
                   kFormula = 0x0006, kString = 0x0207;

[[noreturn]] void fail(const std::string& what) {
    throw kx::automation::AutomationError(kFormatError, "cDAL.GetXLSRecordset",
                                          "External table is not in the expected format: " + what + ".");
}
[[noreturn]] void damaged(const std::string& what) {
    fail("the workbook is damaged (" + what + ")");
}

uint16_t u16(std::string_view b, size_t at) {
    if (at + 2 > b.size() || at + 2 < at) damaged("a record is cut short");
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}
uint32_t u32(std::string_view b, size_t at) {
    return u16(b, at) | static_cast<uint32_t>(u16(b, at + 2)) << 16;
}
double f64(std::string_view b, size_t at) {
    const uint64_t bits = u32(b, at) | static_cast<uint64_t>(u32(b, at + 4)) << 32;
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-16 code units to UTF-8; a lone surrogate becomes U+FFFD.
std::string utf8(const std::u16string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

struct Record {
    uint16_t type = 0;
    std::string_view data;
    std::vector<std::string_view> continued;  // the data of the CONTINUE records that follow it
};

// The records of the stream from an offset on.
class Records {
  public:
    Records(std::string_view stream, size_t at) : s_(stream), at_(at) {
        if (at > stream.size()) damaged("a sheet lies outside the stream");
    }
    bool next(Record& r) {
        if (at_ + 4 > s_.size()) return false;
        r.type = u16(s_, at_);
        r.data = take();
        r.continued.clear();
        while (at_ + 4 <= s_.size() && u16(s_, at_) == kContinue) r.continued.push_back(take());
        return true;
    }

  private:
    std::string_view take() {
        const size_t size = u16(s_, at_ + 2);
        if (at_ + 4 + size > s_.size()) damaged("a record runs past the end of the stream");
        std::string_view d = s_.substr(at_ + 4, size);
        at_ += 4 + size;
        return d;
    }
    std::string_view s_;
    size_t at_;
};

// Reads a record and its continuations as one; texts whose characters go on in a continuation
// carry a new option byte there (the width of what follows).
class Reader {
  public:
    explicit Reader(const Record& r) {
        pieces_.push_back(r.data);
        pieces_.insert(pieces_.end(), r.continued.begin(), r.continued.end());
    }
    bool atEnd() {
        settle();
        return i_ >= pieces_.size();
    }
    uint8_t byte() {
        settle();
        if (i_ >= pieces_.size()) damaged("a record is cut short");
        return static_cast<uint8_t>(pieces_[i_][at_++]);
    }
    uint16_t u16() { return static_cast<uint16_t>(byte() | byte() << 8); }
    uint32_t u32() { return u16() | static_cast<uint32_t>(u16()) << 16; }
    void skip(uint64_t n) {
        while (n > 0) {
            settle();
            if (i_ >= pieces_.size()) damaged("a record is cut short");
            const size_t step = static_cast<size_t>(std::min<uint64_t>(n, pieces_[i_].size() - at_));
            at_ += step;
            n -= step;
        }
    }
    // `count` characters, one or two bytes wide as `wide` says.
    std::string chars(size_t count, bool wide) {
        std::u16string s;
        while (count > 0) {
            if (i_ < pieces_.size() && at_ >= pieces_[i_].size()) {
                ++i_;
                at_ = 0;
                if (i_ >= pieces_.size() || pieces_[i_].empty()) damaged("a text is cut short");
                wide = (static_cast<uint8_t>(pieces_[i_][at_++]) & 1) != 0;
            }
            if (i_ >= pieces_.size()) damaged("a text is cut short");
            const std::string_view p = pieces_[i_];
            const size_t width = wide ? 2 : 1;
            const size_t n = std::min(count, (p.size() - at_) / width);
            if (n == 0) damaged("a text is cut short");
            for (size_t k = 0; k < n; ++k, at_ += width)
                s += wide ? static_cast<char16_t>(static_cast<uint8_t>(p[at_]) |
                                                  static_cast<uint8_t>(p[at_ + 1]) << 8)
                          : static_cast<char16_t>(static_cast<uint8_t>(p[at_]));
            count -= n;
        }
        return utf8(s);
    }
    // A text with its length of `lengthBytes` bytes in front, its option byte, and the rich-text
    // runs and phonetic data after it (skipped).
    std::string string(int lengthBytes) {
        const size_t count = lengthBytes == 1 ? byte() : u16();
        return afterLength(count);
    }
    std::string afterLength(size_t count) {
        const uint8_t options = byte();
        const uint16_t runs = options & 0x08 ? u16() : 0;
        const uint32_t phonetic = options & 0x04 ? u32() : 0;
        std::string s = chars(count, options & 1);
        skip(uint64_t{runs} * 4 + phonetic);
        return s;
    }

  private:
    // Steps over the end of a piece (never into the next one's option byte: only chars does that).
    void settle() {
        while (i_ < pieces_.size() && at_ >= pieces_[i_].size()) {
            ++i_;
            at_ = 0;
        }
    }
    std::vector<std::string_view> pieces_;
    size_t i_ = 0;
    size_t at_ = 0;
};

double rkValue(uint32_t rk) {
    double d;
    if (rk & 2) {
        d = static_cast<double>(static_cast<int32_t>(rk) >> 2);
    } else {
        const uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&d, &bits, 8);
    }
    return rk & 1 ? d / 100 : d;
}

// Whether a number format shows a date or time: the built-in ones and any format with a day,
// month, year, hour or second code outside quoted text, escapes and [colour] sections.
bool isDateFormat(uint16_t id, const std::map<uint16_t, std::string>& formats) {
    if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47)) return true;
    const auto f = formats.find(id);
    if (f == formats.end()) return false;
    const std::string& s = f->second;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') {
            i = s.find('"', i + 1);
            if (i == std::string::npos) return false;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;
        } else if (c == '[') {
            const size_t end = s.find(']', i);
            if (end == std::string::npos) return false;
            const std::string inner = s.substr(i + 1, end - i - 1);
            // Elapsed-time codes ([h], [mm], [ss]) are times; colours and conditions are not.
            if (!inner.empty() && inner.find_first_not_of("hHmMsS") == std::string::npos) return true;
            i = end;
        } else if (std::strchr("dDmMyYhHsS", c) && c != '\0') {
            return true;
        }
    }
    return false;
}

// Names of the built-in defined names, by their one-character code.
constexpr const char* kBuiltInNames[] = {
    "Consolidate_Area", "Auto_Open",       "Auto_Close",   "Extract",         "Database",
    "Criteria",         "Print_Area",      "Print_Titles", "Recorder",        "Data_Form",
    "Auto_Activate",    "Auto_Deactivate", "Sheet_Title",  "_FilterDatabase",
};

struct RawName {
    std::string name;
    uint16_t scope = 0;  // 1-based sheet number, 0 for the workbook
    std::string formula;
};

struct Xti {
    uint16_t book = 0, firstSheet = 0, lastSheet = 0;
};

}  // namespace

BiffWorkbook::BiffWorkbook(std::string_view stream) {
    Records records(stream, 0);
    Record r;
    if (!records.next(r) || r.type != kBof) {
        // Older formats begin with other start records (or with this one and an older version).
        fail("the workbook is of a format older than Excel 97-2003, or damaged");
    }
    if (u16(r.data, 0) != 0x0600) fail("the workbook is of a format older than Excel 97-2003");

    bool date1904 = false;
    std::map<uint16_t, std::string> formats;
    std::vector<uint16_t> xfFormat;
    struct BoundSheet {
        uint32_t offset;
        bool worksheet;
        std::string name;
    };
    std::vector<BoundSheet> bound;
    std::vector<RawName> rawNames;
    std::vector<Xti> xtis;
    std::optional<uint16_t> internalBook;
    uint16_t books = 0;

    while (records.next(r) && r.type != kEof) {
        Reader in(r);
        switch (r.type) {
            case kFilePass:
                fail(
                    "the workbook is protected by a password (encrypted), which this reader does not decode");
            case kDateMode:
                date1904 = u16(r.data, 0) == 1;
                break;
            case kFormat: {
                const uint16_t id = in.u16();
                formats[id] = in.string(2);
                break;
            }
            case kXf:
                xfFormat.push_back(u16(r.data, 2));
                break;
            case kBoundSheet: {
                BoundSheet b{in.u32(), false, {}};
                in.byte();  // visibility
                b.worksheet = in.byte() == 0;
                b.name = in.string(1);
                bound.push_back(std::move(b));
                break;
            }
            case kSst: {
                in.u32();
                const uint32_t unique = in.u32();
                for (uint32_t i = 0; i < unique && !in.atEnd(); ++i) texts_.push_back(in.string(2));
                break;
            }
            case kSupBook:
                // The workbook's own entry: its sheet count, then 0x0401.
                if (r.data.size() == 4 && u16(r.data, 2) == 0x0401) internalBook = books;
                ++books;
                break;
            case kExternSheet: {
                const uint16_t count = in.u16();
                for (uint16_t i = 0; i < count; ++i) xtis.push_back({in.u16(), in.u16(), in.u16()});
                break;
            }
            case kName: {
                RawName n;
                const uint16_t options = in.u16();
                in.byte();  // keyboard shortcut
                const uint8_t length = in.byte();
                const uint16_t formulaSize = in.u16();
                in.u16();
                n.scope = in.u16();
                in.skip(4);
                const bool builtIn = options & 0x0020;
                const uint8_t wide = in.byte() & 1;
                n.name = in.chars(length, wide);
                if (builtIn) {
                    const auto code = static_cast<unsigned char>(n.name.empty() ? 0xFF : n.name[0]);
                    n.name = code < std::size(kBuiltInNames) && n.name.size() == 1 ? kBuiltInNames[code] : "";
                }
                for (uint16_t i = 0; i < formulaSize; ++i) n.formula += static_cast<char>(in.byte());
                // Names of functions and macros stand for no cells.
                if (!(options & 0x000E) && !n.name.empty()) rawNames.push_back(std::move(n));
                break;
            }
            default:
                break;
        }
    }

    // The worksheets, each in its own run of records from its start record on.
    std::vector<std::optional<size_t>> worksheetOf(bound.size());
    for (size_t b = 0; b < bound.size(); ++b) {
        if (!bound[b].worksheet) continue;
        Records sheetRecords(stream, bound[b].offset);
        if (!sheetRecords.next(r) || r.type != kBof)
            damaged("a sheet does not begin where the workbook says");
        // Charts and dialog sheets listed as worksheets show by their start record.
        if (u16(r.data, 2) != 0x0010) continue;
        worksheetOf[b] = sheets_.size();
        Sheet sheet;
        sheet.name = bound[b].name;

        auto kindOf = [&](uint16_t xf) {
            return xf < xfFormat.size() && isDateFormat(xfFormat[xf], formats) ? CellKind::Date
                                                                               : CellKind::Number;
        };
        auto addNumber = [&](uint16_t row, uint16_t col, uint16_t xf, double value) {
            Cell c{row, col, kindOf(xf), value, 0};
            if (c.kind == CellKind::Date) {
                // A time alone (a value below one day) is a time on day zero in both systems.
                if (date1904 && !(c.number >= 0 && c.number < 1)) c.number += 1462;
                // The format's day 60 is a 29 February 1900 that never was; days before it are
                // one lower than automation dates count them.
                else if (c.number >= 1 && c.number < 60)
                    c.number += 1;
            }
            if (std::isfinite(c.number)) sheet.cells.push_back(c);
        };
        auto addText = [&](uint16_t row, uint16_t col, std::string text) {
            if (text.empty()) return;
            texts_.push_back(std::move(text));
            sheet.cells.push_back({row, col, CellKind::Text, 0, static_cast<uint32_t>(texts_.size() - 1)});
        };
        // The cell of a formula whose text follows in the next record (row -1: none).
        int32_t pendingRow = -1;
        uint16_t pendingCol = 0;
        int depth = 1;
        while (depth > 0 && sheetRecords.next(r)) {
            Reader in(r);
            const std::string_view d = r.data;
            if (r.type == kBof) {
                ++depth;
                continue;
            }
            if (r.type == kEof) {
                --depth;
                continue;
            }
            if (depth > 1) continue;  // an embedded chart's records
            switch (r.type) {
                case kDimensions: {
                    const uint32_t rowEnd = u32(d, 4);
                    const uint16_t colEnd = u16(d, 10);
                    if (rowEnd > 0 && colEnd > 0)
                        sheet.used =
                            Area{std::min(u32(d, 0), kLastRow), std::min<uint32_t>(rowEnd - 1, kLastRow),
                                 std::min<uint32_t>(u16(d, 8), kLastCol),
                                 std::min<uint32_t>(colEnd - 1u, kLastCol)};
                    break;
                }
                case kNumber:
                    addNumber(u16(d, 0), u16(d, 2), u16(d, 4), f64(d, 6));
                    break;
                case kRk:
                    addNumber(u16(d, 0), u16(d, 2), u16(d, 4), rkValue(u32(d, 6)));
                    break;
                case kMulRk: {
                    if (d.size() < 6) damaged("a record is cut short");
                    const uint16_t row = u16(d, 0), first = u16(d, 2);
                    const size_t count = (d.size() - 6) / 6;
                    for (size_t i = 0; i < count; ++i)
                        addNumber(row, static_cast<uint16_t>(first + i), u16(d, 4 + 6 * i),
                                  rkValue(u32(d, 6 + 6 * i)));
                    break;
                }
                case kLabelSst: {
                    const uint32_t index = u32(d, 6);
                    if (index >= texts_.size()) damaged("a cell refers to a text that is not there");
                    if (!texts_[index].empty())
                        sheet.cells.push_back({u16(d, 0), u16(d, 2), CellKind::Text, 0, index});
                    break;
                }
                case kLabel:
                case kRString: {
                    const uint16_t row = in.u16(), col = in.u16();
                    in.u16();
                    const size_t count = in.u16();
                    const uint8_t options = in.byte();
                    addText(row, col, in.chars(count, options & 1));
                    break;
                }
                case kBoolErr:
                    if (u16(d, 6) >> 8 == 0)
                        sheet.cells.push_back(
                            {u16(d, 0), u16(d, 2), CellKind::Boolean, (u16(d, 6) & 0xFF) ? 1.0 : 0.0, 0});
                    break;
                case kFormula: {
                    const uint16_t row = u16(d, 0), col = u16(d, 2);
                    if (u16(d, 12) != 0xFFFF) {
                        addNumber(row, col, u16(d, 4), f64(d, 6));
                    } else if (static_cast<uint8_t>(d[6]) == 0) {
                        pendingRow = row;
                        pendingCol = col;
                    } else if (static_cast<uint8_t>(d[6]) == 1) {
                        sheet.cells.push_back({row, col, CellKind::Boolean, d[8] ? 1.0 : 0.0, 0});
                    }
                    break;
                }
                case kString:
                    if (pendingRow >= 0) addText(static_cast<uint16_t>(pendingRow), pendingCol, in.string(2));
                    pendingRow = -1;
                    break;
                default:
                    break;
            }
        }

        // One cell per place (the last one written wins), in row order; columns past the format's
        // last one are no part of any table.
        std::stable_sort(sheet.cells.begin(), sheet.cells.end(), [](const Cell& a, const Cell& b) {
            return a.row != b.row ? a.row < b.row : a.col < b.col;
        });
        std::vector<Cell> unique;
        unique.reserve(sheet.cells.size());
        for (const Cell& c : sheet.cells) {
            if (c.col > kLastCol) continue;
            if (!unique.empty() && unique.back().row == c.row && unique.back().col == c.col)
                unique.back() = c;
            else
                unique.push_back(c);
        }
        sheet.cells = std::move(unique);
        for (const Cell& c : sheet.cells) {
            if (!sheet.used) sheet.used = Area{c.row, c.row, c.col, c.col};
            Area& u = *sheet.used;
            u.firstRow = std::min<uint32_t>(u.firstRow, c.row);
            u.lastRow = std::max<uint32_t>(u.lastRow, c.row);
            u.firstCol = std::min<uint32_t>(u.firstCol, c.col);
            u.lastCol = std::max<uint32_t>(u.lastCol, c.col);
        }
        sheets_.push_back(std::move(sheet));
    }

    // Defined names that stand for exactly one area (or cell) of one worksheet of this workbook.
    for (const RawName& raw : rawNames) {
        const std::string_view f = raw.formula;
        if (f.empty()) continue;
        const uint8_t token = static_cast<uint8_t>(f[0]);
        const uint8_t base = token & 0x9F;  // without the class bits (reference, value, array)
        std::optional<size_t> boundIndex;
        Area a;
        size_t size = 0;
        if (base == 0x1A || base == 0x1B) {  // 3-D reference to a cell or an area
            size = base == 0x1A ? 7 : 11;
            if (f.size() != size) continue;
            const uint16_t ixti = u16(f, 1);
            if (ixti >= xtis.size() || !internalBook || xtis[ixti].book != *internalBook ||
                xtis[ixti].firstSheet != xtis[ixti].lastSheet)
                continue;
            boundIndex = xtis[ixti].firstSheet;
            if (base == 0x1A)
                a = {u16(f, 3), u16(f, 3), u16(f, 5) & 0x3FFFu, u16(f, 5) & 0x3FFFu};
            else
                a = {u16(f, 3), u16(f, 5), u16(f, 7) & 0x3FFFu, u16(f, 9) & 0x3FFFu};
        } else if (base == 0x04 || base == 0x05) {  // a reference on the name's own sheet
            size = base == 0x04 ? 5 : 9;
            if (f.size() != size || raw.scope == 0) continue;
            boundIndex = raw.scope - 1u;
            if (base == 0x04)
                a = {u16(f, 1), u16(f, 1), u16(f, 3) & 0x3FFFu, u16(f, 3) & 0x3FFFu};
            else
                a = {u16(f, 1), u16(f, 3), u16(f, 5) & 0x3FFFu, u16(f, 7) & 0x3FFFu};
        } else {
            continue;
        }
        if (*boundIndex >= bound.size() || !worksheetOf[*boundIndex]) continue;
        if (a.firstRow > a.lastRow || a.firstCol > a.lastCol || a.lastCol > kLastCol) continue;
        Name n{raw.name, std::nullopt, *worksheetOf[*boundIndex], a};
        if (raw.scope != 0) {
            if (raw.scope > bound.size() || !worksheetOf[raw.scope - 1u]) continue;
            n.scope = worksheetOf[raw.scope - 1u];
        }
        names_.push_back(std::move(n));
    }
}

}  // namespace kx::connector::sources_detail
