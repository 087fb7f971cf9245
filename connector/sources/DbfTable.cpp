/*
 * Reads a dBASE or FoxPro table from its bytes, together with a memo file found beside it, and
 * hands out its rows one at a time. open loads both files. The constructor checks the header,
 * turns each field descriptor into a typed column, and keeps where each field sits in the record.
 * next walks the records in order, skips deleted ones, and fills row_ through decodeField, which
 * calls memoText for memo fields. All text passes through decodeText into UTF-8. Damage raises
 * AutomationError 0x80004005 under cDAL.GetDBF.
 */
#include "connector/sources/DbfTable.h"

#include <unicode/ucnv.h>

#include <charconv>
#include <cmath>
#include <cstdint>

#include "platform/ado/AdoConstants.h"
#include "platform/base/AutomationError.h"
#include "platform/base/DateSerial.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Path.h"
#include "platform/os/TextFileIo.h"
#include "platform/text/Unicode.h"
#include "platform/text/Windows1252.h"

namespace kx::connector::sources_detail {

using kx::automation::AutomationError;
using kx::db::Value;

namespace {

constexpr int32_t kFormatError = static_cast<int32_t>(0x80004005u);

[[noreturn]] void damaged(const std::string& reason) {
    throw AutomationError(kFormatError, "cDAL.GetDBF",
                          "External table is not in the expected format: " + reason + ".");
}

// Reads a little-endian 16-bit value with no bounds check, so every caller must already know the
// two bytes are there.
uint32_t le16(std::string_view b, size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
}
// Joins two little-endian halves: bytes 01 02 03 04 give 0x04030201.
uint32_t le32(std::string_view b, size_t at) {
    return le16(b, at) | le16(b, at + 2) << 16;
}
// Reads big-endian, as FoxPro memo files store their numbers: bytes 00 00 01 00 give 256.
uint32_t be32(std::string_view b, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
    return v;
}

// Fields are padded with spaces or NULs, so both are stripped from both ends.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\0')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
    return s;
}

// The ICU converter of a language driver mark (byte 29 of the header); "" for the ANSI code page
// and for tables that name none.
std::string codePageOf(uint8_t mark) {
    switch (mark) {
        case 0x01:
            return "ibm-437";
        case 0x02:
            return "ibm-850";
        case 0x64:
            return "ibm-852";
        case 0x65:
            return "ibm-866";
        case 0xC8:
            return "windows-1250";
        case 0xC9:
            return "windows-1251";
        case 0xCA:
            return "windows-1254";
        case 0xCB:
            return "windows-1253";
        // Any other mark, 0 included, makes decodeText keep valid UTF-8 and read anything else as
        // Windows-1252.
        default:
            return {};
    }
}

// Tables with these version bytes get their memo file read in the FoxPro layout.
bool isFoxPro(uint8_t version) {
    return version == 0x30 || version == 0x31 || version == 0x32 || version == 0xF5 || version == 0xFB;
}

}  // namespace

// The memo file is looked for .dbt first, then .fpt. When neither exists, memo stays empty and
// every memo field reads as null.
DbfTable DbfTable::open(const std::string& path) {
    std::string table = os::readFileBytes(os::resolvePath(path));
    // The memo file has the table's name with .dbt (dBASE) or .fpt (FoxPro), in any case.
    std::optional<std::string> memo;
    std::string_view name = os::fileNamePart(path);
    const size_t dot = name.rfind('.');
    // The stem keeps the directory part and drops the last extension. "data/t.dbf" gives "data/t",
    // then "data/t.dbt"; a name without a dot, such as "t", gives "t.dbt".
    const std::string stem = std::string(path.substr(0, path.size() - name.size())) +
                             std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
    for (const char* ext : {".dbt", ".fpt"}) {
        const std::string candidate = os::resolvePath(stem + ext);
        if (os::fileExists(candidate)) {
            memo = os::readFileBytes(candidate);
            break;
        }
    }
    return DbfTable(std::move(table), std::move(memo));
}

DbfTable::DbfTable(std::string table, std::optional<std::string> memo)
    : table_(std::move(table)), memo_(std::move(memo)) {
    const std::string_view b = table_;
    // The reads of bytes 4 to 29 below depend on the full 32-byte header being present.
    if (b.size() < 32) damaged("the file is shorter than a table header");
    const auto version = static_cast<uint8_t>(b[0]);
    if ((version & 0x07) == 0x04) damaged("dBASE 7 tables are not supported");
    recordCount_ = le32(b, 4);
    headerLength_ = le16(b, 8);
    recordLength_ = le16(b, 10);
    codePage_ = codePageOf(static_cast<uint8_t>(b[29]));
    // At least 33 leaves room for the header plus its terminator. Keeping the length within the
    // file makes every descriptor read below stay in bounds.
    if (headerLength_ < 33 || headerLength_ > b.size()) damaged("the header length is out of range");

    size_t offset = 1;  // after the deletion flag
    // Descriptors are 32 bytes each from offset 32. The list ends at a 0x0D byte, or where the
    // next descriptor would cross the header length.
    for (size_t at = 32; at + 32 <= headerLength_ && b[at] != '\x0D'; at += 32) {
        std::string_view desc = b.substr(at, 32);
        std::string_view name = desc.substr(0, 11);
        // A name has up to 11 bytes and ends at its first NUL.
        name = name.substr(0, std::min(name.find('\0'), name.size()));
        // Length and decimals are single bytes, so a field is 1 to 255 bytes long after the zero
        // check.
        FieldSpec f{desc[11], offset, static_cast<uint8_t>(desc[16]), static_cast<uint8_t>(desc[17])};
        if (f.length == 0) damaged("a field has no length");
        offset += f.length;
        // The hidden field still advances offset, so the fields after it keep their true place in
        // the record.
        if (f.type == '0') continue;  // FoxPro's hidden null-flags field
        kx::db::ColumnInfo c;
        c.name = decodeText(trimmed(name));
        c.nullable = true;
        switch (f.type) {
            case 'C':
                c.adoType = ado::adVarChar;
                c.definedSize = static_cast<int64_t>(f.length);
                break;
            case 'N':
            case 'F':
                // Up to nine digits always fit a 32-bit integer (999999999 < 2^31). decodeField
                // applies the same rule.
                if (f.decimals == 0 && f.length <= 9) {
                    c.adoType = ado::adInteger;
                    c.definedSize = 4;
                } else {
                    c.adoType = ado::adDouble;
                    c.definedSize = 8;
                }
                break;
            case 'D':
                // decodeField reads exactly eight digits (year, month, day), so any other length
                // is refused here.
                if (f.length != 8) damaged("date field " + c.name + " is not 8 characters long");
                c.adoType = ado::adDate;
                c.definedSize = 8;
                break;
            case 'L':
                c.adoType = ado::adBoolean;
                c.definedSize = 2;
                break;
            case 'M':
                c.adoType = ado::adLongVarChar;
                c.definedSize = 2147483647;
                c.isLong = true;
                break;
            default:
                throw AutomationError(kFormatError, "cDAL.GetDBF",
                                      "The dBASE field type '" + std::string(1, f.type) + "' of field " +
                                          c.name + " is not supported.");
        }
        columns_.push_back(std::move(c));
        fields_.push_back(f);
    }
    if (columns_.empty()) damaged("the table has no fields");
    // Since at least one field exists, offset is at least 2. That keeps recordLength_ above zero
    // for the division below, and it keeps every field's substring inside its record.
    if (recordLength_ < offset) damaged("the record length is shorter than its fields");
    // Example: a 297-byte file with a 97-byte header and 50-byte records holds 4 records, so a
    // count of 5 is damage. This bound lets next read records without further checks.
    const size_t available = (b.size() - headerLength_) / recordLength_;
    if (recordCount_ > available) damaged("the file is shorter than its rows");
    // row_, columns_ and fields_ run in parallel, one entry per kept field.
    row_.resize(columns_.size());

    if (memo_) {
        const std::string_view m = *memo_;
        if (isFoxPro(version)) {
            memoKind_ = MemoKind::FoxPro;
            if (m.size() < 8) damaged("the memo file is shorter than its header");
            // The FoxPro block size is big-endian in bytes 6 and 7.
            memoBlockSize_ =
                static_cast<size_t>(static_cast<uint8_t>(m[6])) << 8 | static_cast<uint8_t>(m[7]);
        } else if (version == 0x83) {
            memoKind_ = MemoKind::DBase3;
        } else {
            memoKind_ = MemoKind::DBase4;
            if (m.size() < 22) damaged("the memo file is shorter than its header");
            // The dBASE IV block size is little-endian in bytes 20 and 21.
            memoBlockSize_ = le16(m, 20);
        }
        if (memoBlockSize_ == 0) damaged("the memo file has no block size");
    }
}

// nextRecord_ advances before the deletion test, so each record is looked at once. After the last
// record this keeps returning false.
bool DbfTable::next() {
    const std::string_view b = table_;
    while (nextRecord_ < recordCount_) {
        const std::string_view record = b.substr(headerLength_ + nextRecord_ * recordLength_, recordLength_);
        ++nextRecord_;
        // Only '*' marks a deleted record; any other flag byte is a live one.
        if (record[0] == '*') continue;  // deleted
        for (size_t i = 0; i < fields_.size(); ++i)
            row_[i] = decodeField(fields_[i], record.substr(fields_[i].offset, fields_[i].length));
        return true;
    }
    return false;
}

Value DbfTable::decodeField(const FieldSpec& f, std::string_view raw) const {
    switch (f.type) {
        case 'C': {
            while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\0')) raw.remove_suffix(1);
            return Value::text(decodeText(raw));
        }
        case 'N':
        case 'F': {
            const std::string_view s = trimmed(raw);
            if (s.empty()) return Value::null();
            double d = 0;
            const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
            // Overflow markers ("*****") and other damage read as no value.
            if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(d)) return Value::null();
            // Magnitudes of 2147483647.5 and up read as null, so the rounded value stays within 32
            // bits. For example, "12.5" rounds away from zero to 13.
            if (f.decimals == 0 && f.length <= 9) {
                if (std::fabs(d) >= 2147483647.5) return Value::null();
                return Value(static_cast<int64_t>(std::llround(d)));
            }
            return Value(d);
        }
        case 'D': {
            // Digits 1 to 4 are the year, 5 and 6 the month, 7 and 8 the day. A blank date fails
            // the digit test and reads as null.
            int parts[3] = {0, 0, 0};
            const size_t widths[3] = {4, 2, 2};
            size_t at = 0;
            for (int p = 0; p < 3; ++p) {
                for (size_t k = 0; k < widths[p]; ++k, ++at) {
                    const char c = raw[at];
                    if (c < '0' || c > '9') return Value::null();
                    parts[p] = parts[p] * 10 + (c - '0');
                }
            }
            // An impossible day, such as 31 in a 30-day month, reads as null.
            if (parts[0] < 100 || parts[1] < 1 || parts[1] > 12 || parts[2] < 1 ||
                parts[2] > automation::daysInMonth(parts[0], parts[1]))
                return Value::null();
            return Value(automation::dateSerial(parts[0], parts[1], parts[2]));
        }
        case 'L':
            // T/t/Y/y give -1, the automation true, and F/f/N/n give 0. Anything else, such as '?'
            // or a space, is null.
            switch (raw[0]) {
                case 'T':
                case 't':
                case 'Y':
                case 'y':
                    return Value(int64_t{-1});
                case 'F':
                case 'f':
                case 'N':
                case 'n':
                    return Value(int64_t{0});
                default:
                    return Value::null();
            }
        case 'M': {
            std::optional<std::string> text = memoText(raw);
            return text ? Value::text(std::move(*text)) : Value::null();
        }
        default:
            return Value::null();
    }
}

// The pointer is either four binary little-endian bytes, or ASCII digits padded with spaces.
std::optional<std::string> DbfTable::memoText(std::string_view pointer) const {
    if (!memo_) return std::nullopt;
    uint64_t block = 0;
    if (pointer.size() == 4) {
        block = le32(pointer, 0);
    } else {
        const std::string_view s = trimmed(pointer);
        if (s.empty()) return std::nullopt;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), block);
        if (ec != std::errc() || end != s.data() + s.size()) damaged("a memo pointer is not a number");
    }
    if (block == 0) return std::nullopt;  // block 0 is the memo file's header
    const std::string_view m = *memo_;
    // Both factors are bounded (about ten digits times a 16-bit block size), so the product fits
    // uint64_t. Example: block 3 with 512-byte blocks starts at byte 1536.
    const uint64_t start = block * memoBlockSize_;
    if (start >= m.size()) damaged("a memo pointer lies beyond the memo file");
    std::string_view rest = m.substr(static_cast<size_t>(start));
    std::string_view content;
    switch (memoKind_) {
        case MemoKind::FoxPro: {
            if (rest.size() < 8) damaged("a memo block is cut off");
            // A FoxPro block holds a 4-byte type, then a big-endian text length, then the text.
            const uint32_t length = be32(rest, 4);
            if (length > rest.size() - 8) damaged("a memo is longer than the memo file");
            content = rest.substr(8, length);
            break;
        }
        case MemoKind::DBase4:
            // A marked dBASE IV block stores a little-endian length that counts its own 8 header
            // bytes, so a length of 20 gives 12 bytes of text.
            if (rest.size() >= 8 && rest.substr(0, 4) == std::string_view("\xFF\xFF\x08\x00", 4)) {
                const uint32_t length = le32(rest, 4);
                // Testing length - 8 only after length >= 8 keeps the subtraction from wrapping.
                if (length < 8 || length - 8 > rest.size() - 8)
                    damaged("a memo is longer than the memo file");
                content = rest.substr(8, length - 8);
                break;
            }
            // A block without the mark is read as dBASE III text, up to the first 0x1A byte or the
            // end of the file.
            [[fallthrough]];
        case MemoKind::DBase3:
            content = rest.substr(0, std::min(rest.find('\x1A'), rest.size()));
            break;
    }
    return decodeText(content);
}

std::string DbfTable::decodeText(std::string_view raw) const {
    if (codePage_.empty()) {
        if (text::isValidUtf8(raw)) return std::string(raw);
        return text::fromWindows1252(raw);
    }
    // The limit keeps raw.size() * 3 + 1 within int32, which is what ICU takes for both buffer
    // sizes.
    if (raw.size() > 0x20000000) return text::fromWindows1252(raw);
    // At most three UTF-8 bytes per byte of a single-byte code page.
    std::string out(raw.size() * 3 + 1, '\0');
    UErrorCode status = U_ZERO_ERROR;
    // ucnv_convert returns the number of bytes written. Any failure, including a full buffer,
    // falls back to Windows-1252.
    const int32_t n = ucnv_convert("UTF-8", codePage_.c_str(), out.data(), static_cast<int32_t>(out.size()),
                                   raw.data(), static_cast<int32_t>(raw.size()), &status);
    if (U_FAILURE(status)) return text::fromWindows1252(raw);
    out.resize(static_cast<size_t>(n));
    return out;
}

}  // namespace kx::connector::sources_detail
