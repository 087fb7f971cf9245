#include "platform/ado/ShapeProvider.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ado/AdoConstants.h"
#include "platform/ado/AdoError.h"
#include "platform/ado/Connection.h"
#include "platform/ado/FieldValue.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/RecordsetData.h"
#include "platform/ado/ShapeCommand.h"
#include "platform/automation/Conversions.h"
#include "platform/db/Connection.h"
#include "platform/db/Cursor.h"
#include "platform/db/DbError.h"
#include "platform/text/Unicode.h"

namespace kx::ado {

using automation::AutomationError;
using automation::make;
using automation::Ptr;
using automation::Variant;
using detail::FieldInfo;
using detail::RecordsetData;

namespace {

constexpr const char* kSource = "MSDataShape";

[[noreturn]] void commandError(size_t position, const std::string& what) {
    throw AutomationError(err::DB_E_ERRORSINCOMMAND, kSource,
                          "Shape command: " + what + " (at character " + std::to_string(position) + ").");
}

// --- keys ----------------------------------------------------------------------------------------

// Appends the key form of a text: trailing blanks left out, case folded (ASCII without a look-up;
// folding keeps the length).
void addTextKey(std::string& key, std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    key += 't';
    const auto len = static_cast<uint32_t>(s.size());
    key.append(reinterpret_cast<const char*>(&len), sizeof len);
    bool ascii = true;
    for (char c : s) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (!ascii) {
        key += text::fold(s);
        return;
    }
    const size_t at = key.size();
    key.append(s);
    for (size_t i = at; i < key.size(); ++i)
        if (key[i] >= 'A' && key[i] <= 'Z') key[i] = static_cast<char>(key[i] + ('a' - 'A'));
}

// Appends the key form of a value: equal keys for values the database takes as equal (numbers by
// value, texts without regard to case and trailing blanks). Null has no key unless `nullIsValue`
// (grouping, where Null is a group of its own).
bool addKey(std::string& key, const Variant& v, bool nullIsValue) {
    auto put = [&](char kind, const void* p, size_t n) {
        key += kind;
        const auto len = static_cast<uint32_t>(n);
        key.append(reinterpret_cast<const char*>(&len), sizeof len);
        key.append(static_cast<const char*>(p), n);
    };
    switch (v.type()) {
        case automation::vbEmpty:
        case automation::vbNull:
            if (!nullIsValue) return false;
            key += 'z';
            return true;
        case automation::vbString:
            addTextKey(key, v.stringRef());
            return true;
        case automation::vbDate: {
            const double d = v.rawDouble();
            put('d', &d, sizeof d);
            return true;
        }
        case automation::vbBoolean:
        case automation::vbByte:
        case automation::vbInteger:
        case automation::vbLong: {
            const int64_t i = v.toLong();
            put('i', &i, sizeof i);
            return true;
        }
        case automation::vbSingle:
        case automation::vbDouble:
        case automation::vbCurrency: {
            double d = v.toDouble();
            if (d == std::floor(d) && std::fabs(d) < 9.2e18) {
                const auto i = static_cast<int64_t>(d);
                put('i', &i, sizeof i);
            } else {
                put('n', &d, sizeof d);
            }
            return true;
        }
        default:
            break;
    }
    if (v.isArray()) {
        const std::vector<uint8_t> b = v.toBytes();
        put('b', b.data(), b.size());
        return true;
    }
    const std::string s = v.toString();
    put('t', s.data(), s.size());
    return true;
}

// The key form of a stored value (a text read in place).
bool addKey(std::string& key, const RecordsetData& d, uint32_t row, size_t col, bool nullIsValue) {
    if (auto text = d.storedText(row, col)) {
        addTextKey(key, *text);
        return true;
    }
    return addKey(key, d.value(row, col), nullIsValue);
}

// The rows of a child grouped by their key: found without scanning.
class ChildIndex {
  public:
    // Groups the stored rows of `d` by the values of `cols`; groups are numbered in the order of
    // their first row.
    void build(const RecordsetData& d, const std::vector<size_t>& cols, bool nullIsValue) {
        const uint32_t n = d.storedRows();
        std::vector<uint32_t> groupOf(n, UINT32_MAX);
        std::vector<uint32_t> counts;
        groups_.clear();
        groups_.reserve(n);
        std::string key;
        for (uint32_t r = 0; r < n; ++r) {
            key.clear();
            bool ok = true;
            for (size_t c : cols) ok = ok && addKey(key, d, r, c, nullIsValue);
            if (!ok) continue;
            auto [it, fresh] = groups_.try_emplace(key, static_cast<uint32_t>(counts.size()));
            if (fresh) {
                counts.push_back(0);
                firstRows_.push_back(r);
            }
            groupOf[r] = it->second;
            ++counts[it->second];
        }
        start_.assign(counts.size() + 1, 0);
        for (size_t g = 0; g < counts.size(); ++g) start_[g + 1] = start_[g] + counts[g];
        rows_.assign(start_.back(), 0);
        std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
        for (uint32_t r = 0; r < n; ++r)
            if (groupOf[r] != UINT32_MAX) rows_[fill[groupOf[r]]++] = r;
    }
    std::span<const uint32_t> find(const std::string& key) const {
        auto it = groups_.find(key);
        if (it == groups_.end()) return {};
        return group(it->second);
    }
    size_t groupCount() const noexcept { return firstRows_.size(); }
    std::span<const uint32_t> group(uint32_t g) const {
        return std::span<const uint32_t>(rows_).subspan(start_[g], start_[g + 1] - start_[g]);
    }
    uint32_t firstRow(size_t g) const { return firstRows_[g]; }

  private:
    std::unordered_map<std::string, uint32_t> groups_;
    std::vector<uint32_t> start_;
    std::vector<uint32_t> rows_;
    std::vector<uint32_t> firstRows_;
};

// --- values between cells, Variants and keys -----------------------------------------------------

FieldInfo fieldOf(const db::ColumnInfo& c) {
    FieldInfo f;
    f.name = c.name;
    f.type = c.adoType;
    f.definedSize = c.definedSize;
    f.precision = static_cast<uint8_t>(std::clamp(c.precision, 0, 255));
    f.scale = static_cast<uint8_t>(std::clamp(c.scale, 0, 255));
    return f;
}

db::ColumnInfo columnOf(const FieldInfo& f) {
    db::ColumnInfo c;
    c.name = f.name;
    c.adoType = f.type;
    c.definedSize = f.definedSize;
    c.precision = f.precision;
    c.scale = f.scale;
    c.isLong = (f.attributes & adFldLong) != 0;
    return c;
}

// The Variant a recordset would show for a driver's cell.
Variant cellVariant(const FieldInfo& f, const db::CellView& c) {
    switch (c.type) {
        case db::Value::Type::Null:
            return Variant::null();
        case db::Value::Type::Integer:
            return detail::integerCellToVariant(f.type, c.integer);
        case db::Value::Type::Real:
            return detail::realCellToVariant(f.type, c.real);
        case db::Value::Type::Text:
            return detail::textCellToVariant(f, c.bytes);
        case db::Value::Type::Blob:
            return detail::blobCellToVariant(f.type, c.bytes);
    }
    return Variant::null();
}

int columnIndex(const std::vector<db::ColumnInfo>& cols, std::string_view name) {
    for (size_t i = 0; i < cols.size(); ++i)
        if (text::equalsNoCase(cols[i].name, name)) return static_cast<int>(i);
    return -1;
}

// A cursor that reads a base cursor's rows and adds columns to each (before or after the base's),
// whose values `fill` makes from the base row.
class ExtendedCursor : public db::Cursor {
  public:
    using Fill = std::function<void(const db::CellView* base, db::CellView* extra)>;
    ExtendedCursor(db::Cursor& base, std::vector<db::ColumnInfo> extra, bool extraFirst, Fill fill)
        : base_(base), extraFirst_(extraFirst), fill_(std::move(fill)) {
        const auto& b = base.columns();
        baseCount_ = b.size();
        extraCount_ = extra.size();
        if (extraFirst) {
            columns_ = std::move(extra);
            columns_.insert(columns_.end(), b.begin(), b.end());
        } else {
            columns_ = b;
            columns_.insert(columns_.end(), extra.begin(), extra.end());
        }
        cells_.resize(columns_.size());
    }
    const std::vector<db::ColumnInfo>& columns() const override { return columns_; }
    bool next() override {
        if (!base_.next()) return false;
        db::CellView* base = cells_.data() + (extraFirst_ ? extraCount_ : 0);
        db::CellView* extra = cells_.data() + (extraFirst_ ? 0 : baseCount_);
        base_.row(base);
        fill_(base, extra);
        return true;
    }
    db::Value::Type type(int i) const override { return cells_[static_cast<size_t>(i)].type; }
    int64_t integer(int i) const override {
        const auto& c = cells_[static_cast<size_t>(i)];
        return c.type == db::Value::Type::Real ? static_cast<int64_t>(c.real) : c.integer;
    }
    double real(int i) const override {
        const auto& c = cells_[static_cast<size_t>(i)];
        return c.type == db::Value::Type::Integer ? static_cast<double>(c.integer) : c.real;
    }
    std::string_view text(int i) const override { return cells_[static_cast<size_t>(i)].bytes; }
    void row(db::CellView* out) const override { std::copy(cells_.begin(), cells_.end(), out); }

  private:
    db::Cursor& base_;
    bool extraFirst_;
    Fill fill_;
    size_t baseCount_ = 0, extraCount_ = 0;
    std::vector<db::ColumnInfo> columns_;
    std::vector<db::CellView> cells_;
};

// Rows of Variants (the groups of COMPUTE, a parent read ahead) as a cursor.
class VariantCursor : public db::Cursor {
  public:
    VariantCursor(std::vector<FieldInfo> fields, std::vector<std::vector<Variant>> rows)
        : fields_(std::move(fields)), rows_(std::move(rows)), rooms_(fields_.size()), cells_(fields_.size()) {
        for (const FieldInfo& f : fields_) columns_.push_back(columnOf(f));
    }
    const std::vector<db::ColumnInfo>& columns() const override { return columns_; }
    bool next() override {
        if (next_ >= rows_.size()) return false;
        const auto& r = rows_[next_++];
        for (size_t i = 0; i < fields_.size(); ++i)
            cells_[i] = detail::toCellView(fields_[i], r[i], rooms_[i]);
        return true;
    }
    db::Value::Type type(int i) const override { return cells_[static_cast<size_t>(i)].type; }
    int64_t integer(int i) const override { return cells_[static_cast<size_t>(i)].integer; }
    double real(int i) const override { return cells_[static_cast<size_t>(i)].real; }
    std::string_view text(int i) const override { return cells_[static_cast<size_t>(i)].bytes; }
    void row(db::CellView* out) const override { std::copy(cells_.begin(), cells_.end(), out); }

  private:
    std::vector<FieldInfo> fields_;
    std::vector<std::vector<Variant>> rows_;
    std::vector<detail::BindRoom> rooms_;
    std::vector<db::ColumnInfo> columns_;
    std::vector<db::CellView> cells_;
    size_t next_ = 0;
};

// --- aggregates ------------------------------------------------------------------------------------

// The value of an aggregate over the rows of a child (col < 0: COUNT of the rows). Nulls are left
// out; SUM, AVG, MIN, MAX, STDEV and ANY of no values are Null.
Variant aggregate(const std::string& fn, const RecordsetData& d, std::span<const uint32_t> rows, int col) {
    if (col < 0) return Variant(static_cast<int32_t>(rows.size()));
    const auto c = static_cast<size_t>(col);
    if (fn == "ANY") return rows.empty() ? Variant::null() : d.value(rows[0], c);
    int32_t count = 0;
    double sum = 0, mean = 0, m2 = 0;
    Variant best;
    for (uint32_t r : rows) {
        Variant v = d.value(r, c);
        if (v.isNull() || v.isEmpty()) continue;
        ++count;
        if (fn == "MIN" || fn == "MAX") {
            if (count == 1) {
                best = std::move(v);
            } else {
                auto cmp = automation::compare(v, best, automation::CompareMethod::Text);
                if (cmp && (fn == "MIN" ? *cmp < 0 : *cmp > 0)) best = std::move(v);
            }
        } else if (fn != "COUNT") {
            const double x = v.toDouble();
            sum += x;
            const double delta = x - mean;
            mean += delta / count;
            m2 += delta * (x - mean);
        }
    }
    if (fn == "COUNT") return Variant(count);
    if (count == 0) return Variant::null();
    if (fn == "MIN" || fn == "MAX") return best;
    if (fn == "SUM") return Variant(sum);
    if (fn == "AVG") return Variant(sum / count);
    // STDEV: the sample standard deviation.
    if (count < 2) return Variant::null();
    return Variant(std::sqrt(m2 / (count - 1)));
}

// --- where commands run ------------------------------------------------------------------------------

struct ShapeContext {
    Ptr<Connection> opened;
    std::string connectionString;
    int32_t commandTimeout = 30;
    Ptr<Connection> own;

    Connection& connection() {
        if (opened && opened->isOpen()) return *opened;
        if (!own || !own->isOpen()) {
            own = make<Connection>();
            own->setCommandTimeout(commandTimeout);
            own->Open(connectionString);
        }
        return *own;
    }

    // Runs a command of the shape and gives its rows to `use`; a failure of the command names its
    // place in the shape (errors that `use` raises pass as they are).
    template <class Fn>
    void run(size_t position, const std::string& command, std::span<const db::Value> params, Fn&& use) {
        std::unique_ptr<db::Cursor> cursor;
        try {
            cursor = connection().guarded([&](db::Connection& d) { return d.query(command, params); });
        } catch (const db::DbError& e) {
            if (e.transient()) throw;
            rethrow(position, e);
        } catch (const AutomationError& e) {
            rethrow(position, e);
        }
        use(*cursor);
    }
    [[noreturn]] static void rethrow(size_t position, const AutomationError& e) {
        throw AutomationError(e.number(), e.source().empty() ? kSource : e.source(),
                              "Shape command: the command at character " + std::to_string(position) +
                                  " failed: " + e.description());
    }
};

// --- a shape command built ------------------------------------------------------------------------

// One shape command made ready on a context: the children that run once are read and indexed. It
// fills the recordset its parent rows go to (again, for a child that runs per parent row), and is
// that recordset's chapter source.
class ShapeLevel : public detail::ChapterSource, public std::enable_shared_from_this<ShapeLevel> {
  public:
    ShapeLevel(std::shared_ptr<const ShapeNode> node, std::shared_ptr<ShapeContext> ctx)
        : node_(std::move(node)), ctx_(std::move(ctx)) {}

    // Reads the children that do not depend on a parent row.
    void prepare() {
        if (node_->compute) return;
        for (size_t i = 0; i < node_->columns.size(); ++i) {
            const ShapeColumn& c = node_->columns[i];
            if (c.kind != ShapeColumn::Kind::Chapter) continue;
            Chapter ch;
            ch.def = &c;
            ch.source = &c.child;
            ch.item = i;
            int params = 0;
            for (const ShapeRelation& r : c.relations) params += r.parameter >= 0;
            if (params != 0 && params != static_cast<int>(c.relations.size()))
                commandError(c.position, "a relation may not mix PARAMETER with child columns");
            ch.parameterized = params != 0;
            ch.rs = make<Recordset>();
            if (c.child.shape) {
                ch.level = std::make_shared<ShapeLevel>(c.child.shape, ctx_);
                ch.level->prepare();
            }
            if (!ch.parameterized) {
                loadOnce(ch, {});
                for (const ShapeRelation& r : c.relations) {
                    const int k = ch.rs->data().fieldIndex(r.childColumn);
                    if (k < 0)
                        commandError(c.position,
                                     "the child has no column '" + r.childColumn + "' to relate to");
                    ch.childCols.push_back(static_cast<size_t>(k));
                }
                ch.index.build(ch.rs->data(), ch.childCols, false);
            }
            chapters_.push_back(std::move(ch));
        }
    }

    // Reads the parent rows (with `params` for its command's markers) into `data`: the first
    // time it opens `data`, later it replaces its rows.
    void fill(RecordsetData& data, std::span<const db::Value> params, bool first) {
        // While the rows are replaced the chapters are not told: their relations are being set up.
        data.chapters.reset();
        if (node_->compute)
            fillGroups(data, params, first);
        else
            fillAppend(data, params, first);
        data.setLockType(adLockReadOnly);
        data.chapters = shared_from_this();
        currentRowChanged(data);
    }

    // --- ChapterSource ---
    Variant chapter(const RecordsetData& parent, uint32_t row, size_t col) override {
        Chapter* ch = chapterAt(col);
        if (!ch) return Variant::null();
        if (!parent.hasCurrentRow() || parent.currentRow() != row)
            throw AutomationError(err::adErrFeatureNotAvailable, "ADODB.Field",
                                  "A chapter can be read only for the current row of its recordset.");
        if (closedByCaller(*ch)) reopen(*ch);
        if (ch->shownRow != static_cast<int64_t>(row)) point(*ch, parent, row);
        ch->handedOut = true;
        RecordsetData& d = ch->rs->data();
        if (d.isOpen()) d.moveFirst();
        return Variant(ch->rs);
    }

    void currentRowChanged(const RecordsetData& parent) override {
        for (Chapter& ch : chapters_) {
            // A chapter its holder closed shows nothing more; it is made anew when read again.
            if (closedByCaller(ch)) {
                ch.shownRow = -1;
                continue;
            }
            if (!parent.hasCurrentRow()) {
                if (ch.rs->data().isOpen()) ch.rs->data().showOnly({});
                ch.shownRow = -1;
                continue;
            }
            const uint32_t row = parent.currentRow();
            if (ch.shownRow == static_cast<int64_t>(row)) continue;
            // A child that runs per parent row runs again only while a caller may hold it.
            if (ch.parameterized && !ch.handedOut) {
                ch.shownRow = -1;
                continue;
            }
            point(ch, parent, row);
        }
    }

  private:
    struct Chapter {
        const ShapeColumn* def = nullptr;
        const ShapeSource* source = nullptr;  // where its rows come from
        size_t item = 0;   // in the node's columns
        size_t field = 0;  // in the parent recordset
        bool parameterized = false;
        std::vector<size_t> parentCols;  // fields of the parent recordset
        std::vector<size_t> childCols;
        Ptr<Recordset> rs;
        std::shared_ptr<ShapeLevel> level;  // when the child is a shape command itself
        ChildIndex index;
        int64_t shownRow = -1;
        bool handedOut = false;
        bool filled = false;
    };

    Chapter* chapterAt(size_t field) {
        for (Chapter& ch : chapters_)
            if (ch.field == field) return &ch;
        return nullptr;
    }
    Chapter* chapterNamed(std::string_view name) {
        for (Chapter& ch : chapters_)
            if (text::equalsNoCase(ch.def->name, name)) return &ch;
        return nullptr;
    }

    // Runs a chapter's child command (or shape) into its recordset.
    void runChild(Chapter& ch, std::span<const db::Value> params) {
        RecordsetData& d = ch.rs->data();
        if (ch.level) {
            ch.level->fill(d, params, !ch.filled);
        } else {
            ctx_->run(ch.source->position, ch.source->command, params, [&](db::Cursor& cursor) {
                if (ch.filled)
                    d.replaceRows(cursor);
                else
                    d.load(cursor, 0);
            });
            d.setLockType(adLockReadOnly);
        }
        ch.filled = true;
    }

    static bool closedByCaller(const Chapter& ch) { return ch.filled && !ch.rs->data().isOpen(); }

    // Runs a child that does not depend on a parent row into the chapter's recordset.
    void loadOnce(Chapter& ch, std::span<const db::Value> params) {
        runChild(ch, params);
        if (!ch.childCols.empty()) {
            ch.index = ChildIndex();
            ch.index.build(ch.rs->data(), ch.childCols, node_->compute);
        }
    }

    // A new recordset for a chapter whose holder closed it.
    void reopen(Chapter& ch) {
        ch.rs = make<Recordset>();
        ch.filled = false;
        ch.shownRow = -1;
        if (!ch.parameterized) loadOnce(ch, node_->compute ? std::span<const db::Value>(lastParams_) : std::span<const db::Value>());
    }

    std::vector<db::Value> paramsOf(const Chapter& ch, const RecordsetData& parent, uint32_t row) const {
        std::vector<db::Value> params;
        for (size_t k = 0; k < ch.def->relations.size(); ++k) {
            const auto p = static_cast<size_t>(ch.def->relations[k].parameter);
            if (params.size() <= p) params.resize(p + 1);
            const size_t f = ch.parentCols[k];
            params[p] = detail::toDbValue(parent.fields()[f], parent.value(row, f));
        }
        return params;
    }

    // Shows the children of parent row `row` in the chapter.
    void point(Chapter& ch, const RecordsetData& parent, uint32_t row) {
        if (ch.parameterized) {
            runChild(ch, paramsOf(ch, parent, row));
        } else {
            std::string& key = keyBuffer_;
            key.clear();
            bool ok = true;
            for (size_t f : ch.parentCols) ok = ok && addKey(key, parent, row, f, node_->compute);
            ch.rs->data().showOnly(ok ? ch.index.find(key) : std::span<const uint32_t>());
        }
        ch.shownRow = row;
    }

    // The fields the items add, and the aggregates' sources; checks names against the parent's.
    struct Extra {
        const ShapeColumn* def = nullptr;
        Chapter* chapter = nullptr;  // of an aggregate
        int childCol = -1;           // of an aggregate (-1: COUNT of the rows)
        FieldInfo info;
    };
    std::vector<Extra> extras(const std::vector<db::ColumnInfo>& parentCols) {
        std::vector<Extra> out;
        for (const ShapeColumn& c : node_->columns) {
            if (columnIndex(parentCols, c.name) >= 0)
                commandError(c.position, "the name '" + c.name + "' is already a column of the parent");
            Extra e;
            e.def = &c;
            e.info.name = c.name;
            switch (c.kind) {
                case ShapeColumn::Kind::Chapter:
                    e.info.type = adChapter;
                    e.info.definedSize = 4;
                    e.info.attributes = adFldIsChapter;
                    break;
                case ShapeColumn::Kind::New:
                    e.info.type = c.type;
                    e.info.definedSize = c.size;
                    e.info.precision = static_cast<uint8_t>(c.precision);
                    e.info.scale = static_cast<uint8_t>(c.scale);
                    e.info.attributes = adFldIsNullable | adFldMayBeNull;
                    break;
                case ShapeColumn::Kind::Aggregate: {
                    e.chapter = chapterNamed(c.chapter);
                    if (!e.chapter || e.chapter->def->kind != ShapeColumn::Kind::Chapter)
                        commandError(c.position,
                                     c.function + " names no chapter of this shape ('" + c.chapter + "')");
                    if (!c.column.empty()) {
                        const std::vector<FieldInfo>& childFields = childFieldsOf(*e.chapter);
                        for (size_t k = 0; k < childFields.size() && e.childCol < 0; ++k)
                            if (text::equalsNoCase(childFields[k].name, c.column))
                                e.childCol = static_cast<int>(k);
                        if (e.childCol < 0)
                            commandError(c.position,
                                         "the chapter '" + c.chapter + "' has no column '" + c.column + "'");
                    }
                    if (c.function == "COUNT") {
                        e.info.type = adInteger;
                        e.info.definedSize = 4;
                    } else if (c.function == "MIN" || c.function == "MAX" || c.function == "ANY") {
                        const FieldInfo& src = childFieldsOf(*e.chapter)[static_cast<size_t>(e.childCol)];
                        e.info.type = src.type;
                        e.info.definedSize = src.definedSize;
                        e.info.precision = src.precision;
                        e.info.scale = src.scale;
                        e.info.attributes = src.attributes & adFldLong;
                    } else {
                        e.info.type = adDouble;
                        e.info.definedSize = 8;
                    }
                    e.info.attributes |= adFldIsNullable | adFldMayBeNull;
                    break;
                }
            }
            out.push_back(std::move(e));
        }
        return out;
    }

    // The fields of a chapter's child; a child that runs per parent row is run once without
    // values to learn them (its rows are not kept).
    const std::vector<FieldInfo>& childFieldsOf(Chapter& ch) {
        if (!ch.rs->data().isOpen()) {
            std::vector<db::Value> none;
            for (const ShapeRelation& r : ch.def->relations)
                if (none.size() <= static_cast<size_t>(r.parameter))
                    none.resize(static_cast<size_t>(r.parameter) + 1);
            runChild(ch, none);
        }
        return ch.rs->data().fields();
    }

    void fillAppend(RecordsetData& data, std::span<const db::Value> params, bool first) {
        // The fields of children that run per parent row are learnt before the parent's command
        // runs: no driver is asked to keep two results open on one connection.
        for (const ShapeColumn& c : node_->columns)
            if (c.kind == ShapeColumn::Kind::Aggregate)
                if (Chapter* ch = chapterNamed(c.chapter); ch && ch->parameterized) childFieldsOf(*ch);
        std::vector<FieldInfo> parentFields;
        std::vector<Extra> ex;
        std::vector<std::vector<Variant>> ahead;
        bool readAhead = false;
        ctx_->run(node_->parent.position, node_->parent.command, params, [&](db::Cursor& cursor) {
            const std::vector<db::ColumnInfo>& cols = cursor.columns();
            for (const auto& c : cols) parentFields.push_back(fieldOf(c));
            // Relations name columns of the parent command.
            for (Chapter& ch : chapters_) {
                ch.parentCols.clear();
                for (const ShapeRelation& r : ch.def->relations) {
                    const int k = columnIndex(cols, r.parentColumn);
                    if (k < 0)
                        commandError(ch.def->position,
                                     "the parent has no column '" + r.parentColumn + "' to relate");
                    ch.parentCols.push_back(static_cast<size_t>(k));
                }
                ch.shownRow = -1;
            }
            ex = extras(cols);
            for (size_t i = 0; i < ex.size(); ++i)
                if (ex[i].def->kind == ShapeColumn::Kind::Chapter)
                    chapterForItem(ex[i].def)->field = cols.size() + i;
            for (const Extra& e : ex) readAhead = readAhead || (e.chapter && e.chapter->parameterized);
            if (!readAhead) return loadExtended(data, cursor, parentFields, ex, false, first);
            // Aggregates over children that run per parent row: the parent is read ahead, and the
            // children run once its command is done.
            std::vector<db::CellView> cells(parentFields.size());
            while (cursor.next()) {
                cursor.row(cells.data());
                std::vector<Variant> r;
                for (size_t k = 0; k < cells.size(); ++k) r.push_back(cellVariant(parentFields[k], cells[k]));
                ahead.push_back(std::move(r));
            }
        });
        if (!readAhead) return;
        VariantCursor base(parentFields, std::move(ahead));
        loadExtended(data, base, parentFields, ex, false, first);
    }

    Chapter* chapterForItem(const ShapeColumn* def) {
        for (Chapter& ch : chapters_)
            if (ch.def == def) return &ch;
        return nullptr;
    }

    // Loads the parent rows of `base` with the extra fields into `data`.
    void loadExtended(RecordsetData& data, db::Cursor& base, const std::vector<FieldInfo>& baseFields,
                      std::vector<Extra>& ex, bool extraFirst, bool first) {
        std::vector<db::ColumnInfo> extraCols;
        for (const Extra& e : ex) extraCols.push_back(columnOf(e.info));
        std::vector<Variant> held(ex.size());
        std::vector<detail::BindRoom> rooms(ex.size());
        std::vector<Variant> keyValues;
        auto fillRow = [&](const db::CellView* row, db::CellView* out) {
            for (size_t i = 0; i < ex.size(); ++i) {
                out[i] = db::CellView{};
                const Extra& e = ex[i];
                if (!e.chapter) continue;
                Chapter& ch = *e.chapter;
                held[i] = Variant::null();
                if (ch.parameterized) {
                    std::vector<db::Value> params;
                    for (size_t k = 0; k < ch.def->relations.size(); ++k) {
                        const auto p = static_cast<size_t>(ch.def->relations[k].parameter);
                        if (params.size() <= p) params.resize(p + 1);
                        const size_t f = ch.parentCols[k];
                        params[p] = detail::toDbValue(baseFields[f], cellVariant(baseFields[f], row[f]));
                    }
                    runChild(ch, params);
                    const RecordsetData& d = ch.rs->data();
                    std::vector<uint32_t> all(d.storedRows());
                    for (uint32_t r = 0; r < all.size(); ++r) all[r] = r;
                    held[i] = aggregate(e.def->function, d, all, e.childCol);
                } else {
                    std::string key;
                    bool ok = true;
                    for (size_t f : ch.parentCols)
                        ok = ok && addKey(key, cellVariant(baseFields[f], row[f]), node_->compute);
                    held[i] = aggregate(e.def->function, ch.rs->data(),
                                        ok ? ch.index.find(key) : std::span<const uint32_t>(), e.childCol);
                }
                out[i] = detail::toCellView(e.info, held[i], rooms[i]);
            }
        };
        ExtendedCursor cursor(base, extraCols, extraFirst, fillRow);
        if (first) {
            data.load(cursor, 0);
            // The added fields are no columns of a table.
            std::vector<FieldInfo> fields = data.fields();
            const size_t offset = extraFirst ? 0 : baseFields.size();
            for (size_t i = 0; i < ex.size(); ++i) fields[offset + i] = ex[i].info;
            data.setFields(std::move(fields));
        } else {
            data.replaceRows(cursor);
        }
    }

    // COMPUTE: the source's rows are the one chapter's child; the parent rows are their groups.
    void fillGroups(RecordsetData& data, std::span<const db::Value> params, bool first) {
        if (chapters_.empty()) {
            Chapter ch;
            ch.def = &node_->columns.front();
            ch.source = &node_->parent;
            ch.rs = make<Recordset>();
            chapters_.push_back(std::move(ch));
        }
        Chapter& ch = chapters_.front();
        // Kept (owning their texts) to run the source again for a chapter its holder closed.
        lastParams_.clear();
        for (const db::Value& v : params) {
            if (v.type() == db::Value::Type::Text)
                lastParams_.push_back(db::Value::text(std::string(v.bytes())));
            else if (v.type() == db::Value::Type::Blob)
                lastParams_.push_back(db::Value::blob(std::string(v.bytes())));
            else
                lastParams_.push_back(v);
        }
        if (closedByCaller(ch)) {
            ch.rs = make<Recordset>();
            ch.filled = false;
        }
        runChild(ch, params);
        RecordsetData& child = ch.rs->data();
        ch.childCols.clear();
        std::vector<FieldInfo> byFields;
        for (const std::string& by : node_->by) {
            const int k = child.fieldIndex(by);
            if (k < 0)
                commandError(node_->parent.position, "the command has no column '" + by + "' to group by");
            ch.childCols.push_back(static_cast<size_t>(k));
            FieldInfo f = child.fields()[static_cast<size_t>(k)];
            f.hasBaseInfo = false;
            byFields.push_back(f);
        }
        ch.index = ChildIndex();
        ch.index.build(child, ch.childCols, true);
        std::vector<std::vector<Variant>> groups;
        for (size_t g = 0; g < ch.index.groupCount(); ++g) {
            std::vector<Variant> r;
            for (size_t c : ch.childCols) r.push_back(child.value(ch.index.firstRow(g), c));
            groups.push_back(std::move(r));
        }
        VariantCursor base(byFields, std::move(groups));
        std::vector<db::ColumnInfo> baseCols;
        for (const FieldInfo& f : byFields) baseCols.push_back(columnOf(f));
        std::vector<Extra> ex = extras(baseCols);
        ch.parentCols.clear();
        for (size_t k = 0; k < byFields.size(); ++k) ch.parentCols.push_back(k);
        loadExtended(data, base, byFields, ex, true, first);
        // In the loaded recordset the groups' columns follow the items.
        for (size_t& p : ch.parentCols) p += ex.size();
        ch.field = 0;
        ch.shownRow = -1;
    }

    std::shared_ptr<const ShapeNode> node_;
    std::shared_ptr<ShapeContext> ctx_;
    std::vector<Chapter> chapters_;
    std::string keyBuffer_;            // the key of the row a chapter moves to
    std::vector<db::Value> lastParams_;  // of the last fill of a COMPUTE
};

}  // namespace

bool ShapeProvider::serves(const Connection& connection) {
    const std::string provider = connection.Provider();
    return provider.size() >= 11 &&
           text::equalsNoCase(std::string_view(provider).substr(0, 11), "MSDataShape");
}

void ShapeProvider::open(RecordsetData& data, Connection& connection, std::string_view command) {
    std::shared_ptr<const ShapeNode> node = parseShapeCommand(command);
    auto ctx = std::make_shared<ShapeContext>();
    ctx->opened = data.connection;
    ctx->connectionString = connection.ConnectionString();
    ctx->commandTimeout = connection.CommandTimeout();
    try {
        auto level = std::make_shared<ShapeLevel>(node, ctx);
        level->prepare();
        level->fill(data, {}, true);
    } catch (...) {
        // Nothing of a shape that failed is left open.
        data.chapters.reset();
        if (data.isOpen()) data.close();
        throw;
    }
}

}  // namespace kx::ado
