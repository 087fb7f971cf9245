#include "connector/sources/CompoundFile.h"

#include <cstdint>
#include <vector>

#include "platform/base/AutomationError.h"

namespace kx::connector::sources_detail {

namespace {

constexpr int32_t kFormatError = static_cast<int32_t>(0x80004005u);
constexpr uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr uint32_t kNoStream = 0xFFFFFFFFu;
constexpr size_t kHeaderSize = 512;
constexpr size_t kEntrySize = 128;
constexpr size_t kMiniSectorSize = 64;

[[noreturn]] void damaged(const std::string& what) {
    throw kx::automation::AutomationError(
        kFormatError, "cDAL.GetXLSRecordset",
        "External table is not in the expected format: the compound file is " + what + ".");
}

uint32_t u32(std::string_view b, size_t at) {
    if (at + 4 > b.size()) damaged("cut short");
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

uint16_t u16(std::string_view b, size_t at) {
    if (at + 2 > b.size()) damaged("cut short");
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// The file's sectors and allocation table, and the chains through them.
class Sectors {
  public:
    Sectors(std::string_view bytes, unsigned shift) : bytes_(bytes), size_(size_t{1} << shift) {
        // Sector n starts at (n + 1) * size: the header fills sector "-1".
        count_ = bytes.size() / size_ > 0 ? bytes.size() / size_ - 1 : 0;
        if (bytes.size() % size_ != 0 && bytes.size() > size_) ++count_;  // a short last sector
    }

    size_t sectorSize() const { return size_; }
    size_t count() const { return count_; }

    // The bytes of sector n that the file holds (the last one may be short).
    std::string_view sector(uint32_t n) const {
        if (n >= count_) damaged("pointing past its end");
        const size_t at = (size_t{n} + 1) * size_;
        return bytes_.substr(at, std::min(size_, bytes_.size() - at));
    }

    void setTable(std::vector<uint32_t> table) { table_ = std::move(table); }

    // The sectors of the chain that starts at `first`; a chain longer than the table is a loop.
    std::vector<uint32_t> chain(uint32_t first, const std::vector<uint32_t>& table) const {
        std::vector<uint32_t> out;
        for (uint32_t n = first; n != kEndOfChain;) {
            if (n >= table.size() || out.size() >= table.size()) damaged("holding a broken sector chain");
            out.push_back(n);
            n = table[n];
        }
        return out;
    }

    // The first `size` bytes of the chain from `first`; every one must be in the file.
    std::string read(uint32_t first, uint64_t size) const {
        std::string out;
        for (uint32_t n : chain(first, table_)) {
            if (out.size() >= size) break;
            std::string_view s = sector(n);
            const size_t want = static_cast<size_t>(std::min<uint64_t>(size - out.size(), size_));
            if (s.size() < want) damaged("cut short");
            out.append(s.substr(0, want));
        }
        if (out.size() < size) damaged("holding a stream longer than its sectors");
        return out;
    }
    // The whole chain, for the directory and the mini allocation table.
    std::string readAll(uint32_t first) const {
        std::string out;
        for (uint32_t n : chain(first, table_)) out.append(sector(n));
        return out;
    }

    const std::vector<uint32_t>& table() const { return table_; }

  private:
    std::string_view bytes_;
    size_t size_;
    size_t count_ = 0;
    std::vector<uint32_t> table_;
};

struct Entry {
    std::u16string name;
    uint8_t type = 0;
    uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
    uint32_t start = 0;
    uint64_t size = 0;
};

Entry entryAt(std::string_view dir, size_t index, bool version3) {
    const std::string_view e = dir.substr(index * kEntrySize, kEntrySize);
    Entry out;
    const size_t nameBytes = std::min<size_t>(u16(e, 64), 64);
    for (size_t i = 0; i + 1 < nameBytes; i += 2) {
        const char16_t c = u16(e, i);
        if (c == 0) break;
        out.name += c;
    }
    out.type = static_cast<uint8_t>(e[66]);
    out.left = u32(e, 68);
    out.right = u32(e, 72);
    out.child = u32(e, 76);
    out.start = u32(e, 116);
    // Version 3 files may leave garbage in the high half of the size.
    out.size = u32(e, 120) | (version3 ? 0 : uint64_t{u32(e, 124)} << 32);
    return out;
}

bool sameName(const std::u16string& a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<char16_t>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char16_t>(y - 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace

CompoundFile::CompoundFile(std::string_view bytes) : bytes_(bytes) {
    if (bytes.size() < kHeaderSize ||
        bytes.substr(0, 8) != std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        throw kx::automation::AutomationError(
            kFormatError, "cDAL.GetXLSRecordset",
            "External table is not in the expected format: the file is no Excel 97-2003 workbook.");
    const uint16_t major = u16(bytes, 26);
    sectorShift_ = u16(bytes, 30);
    if (!((major == 3 && sectorShift_ == 9) || (major == 4 && sectorShift_ == 12)) ||
        u16(bytes, 28) != 0xFFFE)
        damaged("of an unknown version");
}

std::optional<std::string> CompoundFile::stream(std::string_view name) const {
    const std::string_view b = bytes_;
    const bool version3 = sectorShift_ == 9;
    Sectors sectors(b, sectorShift_);
    const size_t perSector = sectors.sectorSize() / 4;

    // The allocation table: its sectors are listed in the header (109) and in a chain of further
    // list sectors, each ending with the number of the next.
    const uint32_t tableSectors = u32(b, 44);
    if (tableSectors > sectors.count()) damaged("claiming more table sectors than it holds");
    std::vector<uint32_t> tableList;
    for (size_t i = 0; i < 109 && tableList.size() < tableSectors; ++i)
        tableList.push_back(u32(b, 76 + 4 * i));
    uint32_t next = u32(b, 68);
    for (size_t hops = 0; tableList.size() < tableSectors; ++hops) {
        if (next == kEndOfChain || next == kNoStream || hops > sectors.count())
            damaged("missing table sectors");
        const std::string_view s = sectors.sector(next);
        if (s.size() < sectors.sectorSize()) damaged("cut short");
        for (size_t i = 0; i + 1 < perSector && tableList.size() < tableSectors; ++i)
            tableList.push_back(u32(s, 4 * i));
        next = u32(s, 4 * (perSector - 1));
    }
    std::vector<uint32_t> table;
    table.reserve(tableList.size() * perSector);
    for (uint32_t n : tableList) {
        const std::string_view s = sectors.sector(n);
        for (size_t i = 0; i + 4 <= s.size(); i += 4) table.push_back(u32(s, i));
    }
    // Entries past the file's sectors can only be damage; a chain through them stops there.
    if (table.size() > sectors.count()) table.resize(sectors.count());
    sectors.setTable(std::move(table));

    const std::string dir = sectors.readAll(u32(b, 48));
    const size_t entries = dir.size() / kEntrySize;
    if (entries == 0) damaged("without a directory");
    const Entry root = entryAt(dir, 0, version3);
    if (root.type != 5) damaged("without a root entry");

    // The root's children form a tree through their left and right links; walk it without
    // trusting it (an entry seen twice is a loop).
    std::optional<Entry> found;
    std::vector<bool> seen(entries, false);
    std::vector<uint32_t> pending{root.child};
    while (!pending.empty() && !found) {
        const uint32_t i = pending.back();
        pending.pop_back();
        if (i == kNoStream) continue;
        if (i >= entries || seen[i]) damaged("holding a broken directory");
        seen[i] = true;
        Entry e = entryAt(dir, i, version3);
        if (e.type == 2 && sameName(e.name, name)) found = std::move(e);
        pending.push_back(e.left);
        pending.push_back(e.right);
    }
    if (!found) return std::nullopt;

    const uint32_t cutoff = u32(b, 56);
    if (found->size >= cutoff) {
        if (found->size > b.size()) damaged("holding a stream longer than the file");
        return sectors.read(found->start, found->size);
    }

    // A small stream lives in the mini stream (the root entry's data), in 64-byte sectors listed
    // by the mini allocation table.
    if (root.size > b.size()) damaged("holding a mini stream longer than the file");
    const std::string mini = sectors.read(root.start, root.size);
    const std::string miniTableBytes = sectors.readAll(u32(b, 60));
    std::vector<uint32_t> miniTable;
    for (size_t i = 0; i + 4 <= miniTableBytes.size(); i += 4) miniTable.push_back(u32(miniTableBytes, i));
    std::string out;
    for (uint32_t n : sectors.chain(found->start, miniTable)) {
        if (out.size() >= found->size) break;
        const size_t at = size_t{n} * kMiniSectorSize;
        const size_t want =
            static_cast<size_t>(std::min<uint64_t>(found->size - out.size(), kMiniSectorSize));
        if (at + want > mini.size()) damaged("holding a small stream outside its mini stream");
        out.append(mini, at, want);
    }
    if (out.size() < found->size) damaged("holding a stream longer than its sectors");
    return out;
}

}  // namespace kx::connector::sources_detail
