#pragma once
// The content of an Excel 97-2003 workbook stream (BIFF8 records): its worksheets with their
// cells, and its defined names that stand for one cell area of one sheet.
//
// The stream comes from outside: every record is checked against the stream before it is read,
// strings continued over several records are put back together with their bounds checked, and a
// count or size the stream cannot hold is damage. Damage raises AutomationError 0x80004005 that
// says what is wrong; so does an encrypted (password-protected) workbook and one of an older
// format, which this reader does not decode.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx::connector::sources_detail {

class BiffWorkbook {
  public:
    enum class CellKind : uint8_t { Number, Date, Text, Boolean };
    // A cell with a value; empty cells, empty texts and error values are not kept.
    struct Cell {
        uint16_t row = 0;
        uint16_t col = 0;
        CellKind kind = CellKind::Number;
        double number = 0;  // Number; Date as an automation date; Boolean 1 or 0
        uint32_t text = 0;  // Text: index into texts()
    };
    // Rows and columns from 0, both ends included.
    struct Area {
        uint32_t firstRow = 0, lastRow = 0;
        uint32_t firstCol = 0, lastCol = 0;
    };
    struct Sheet {
        std::string name;
        std::vector<Cell> cells;   // ordered by row, then column; one per place
        std::optional<Area> used;  // the sheet's used area (its dimensions, and every cell)
    };
    struct Name {
        std::string name;             // built-in names spelled out (Print_Area, _FilterDatabase)
        std::optional<size_t> scope;  // the worksheet a local name belongs to
        size_t sheet = 0;             // the worksheet of the area
        Area area;
    };

    // Largest row and column number of the format (from 0).
    static constexpr uint32_t kLastRow = 65535;
    static constexpr uint32_t kLastCol = 255;

    explicit BiffWorkbook(std::string_view stream);

    const std::vector<Sheet>& sheets() const { return sheets_; }
    const std::vector<Name>& names() const { return names_; }
    const std::string& text(uint32_t index) const { return texts_[index]; }

  private:
    std::vector<Sheet> sheets_;
    std::vector<Name> names_;
    std::vector<std::string> texts_;
};

}  // namespace kx::connector::sources_detail
