#pragma once
// The container of Excel 97-2003 workbooks: a compound file (a small file system of sectors, an
// allocation table, a directory and a mini stream for small streams), read from its bytes.
//
// The bytes come from outside: every sector number, chain and size is checked against the file
// before it is used, a chain that loops or leaves the file is damage, and nothing is allocated
// beyond what the file itself holds. Damage raises AutomationError 0x80004005 naming what is wrong.
#include <optional>
#include <string>
#include <string_view>

namespace kx::connector::sources_detail {

class CompoundFile {
  public:
    // Checks the header; raises for bytes that are no compound file.
    explicit CompoundFile(std::string_view bytes);

    // The content of the stream with this name (ASCII case ignored) directly under the root
    // storage, read through the allocation table or, below the cut-off size, the mini stream;
    // empty when there is no such stream. Raises for damage on the way.
    std::optional<std::string> stream(std::string_view name) const;

  private:
    std::string_view bytes_;
    unsigned sectorShift_ = 9;
};

}  // namespace kx::connector::sources_detail
