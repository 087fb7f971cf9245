// What the server refuses in a window (a function with OVER (..)) that the engine would answer or
// refuse in words of its own: a ranking or offset function without the order it counts by, or with
// a frame; a frame without an order, or RANGE with an offset; a negative offset of LAG and LEAD, a
// count of NTILE that is not positive; DISTINCT in a windowed aggregate; a function that has no
// window form; a constant or position to order the window by. Each is refused with the server's
// text, before anything runs.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "platform/db/DbError.h"
#include "platform/db/sqlite/tsql/Rewriter.h"

namespace kx::db::sqlite::tsql {

namespace {

// The functions that count rows in the window's order, and those that take a value from another
// row of it: they need an ORDER BY in their OVER clause.
constexpr std::string_view kOrdered[] = {"ROW_NUMBER", "RANK",        "DENSE_RANK", "NTILE",     "LAG",
                                         "LEAD",       "FIRST_VALUE", "LAST_VALUE", "PERCENT_RANK", "CUME_DIST"};
// Of those, the ones that take no frame.
constexpr std::string_view kFrameless[] = {"ROW_NUMBER", "RANK", "DENSE_RANK",   "NTILE",
                                           "LAG",        "LEAD", "PERCENT_RANK", "CUME_DIST"};
// The aggregates that have a window form.
constexpr std::string_view kWindowAggregates[] = {"COUNT", "COUNT_BIG", "SUM",   "AVG",  "MIN",         "MAX",
                                                  "STDEV", "STDEVP",    "VAR",   "VARP", "CHECKSUM_AGG"};

bool among(std::string_view u, const auto& list) { return std::find(std::begin(list), std::end(list), u) != std::end(list); }

[[noreturn]] void refuse(const std::string& message) { throw DbError(hresult::kCommandText, message); }

}  // namespace

std::optional<double> Rewriter::constantNumber(size_t b, size_t e) const {
    while (e > b + 1 && kindAt(b, K::OpenParen) && static_cast<size_t>(match_[b]) == e - 1) {
        ++b;
        --e;
    }
    bool negative = false;
    for (; b < e && (isOp(b, "-") || isOp(b, "+")); ++b) negative = negative != isOp(b, "-");
    if (e > b + 1 && kindAt(b, K::OpenParen) && static_cast<size_t>(match_[b]) == e - 1) {
        const std::optional<double> inner = constantNumber(b, e);
        if (!inner) return std::nullopt;
        return negative ? -*inner : *inner;
    }
    if (e != b + 1 || !kindAt(b, K::Number)) return std::nullopt;
    const double v = std::strtod(std::string(text(b)).c_str(), nullptr);
    return negative ? -v : v;
}

void Rewriter::windows(size_t b, size_t e) const {
    for (size_t o = b + 1; o + 1 < e; ++o) {
        if (!is(o, "OVER") || !kindAt(o + 1, K::OpenParen) || !kindAt(o - 1, K::CloseParen)) continue;
        const size_t callOpen = static_cast<size_t>(match_[o - 1]);
        if (callOpen == 0 || !kindAt(callOpen - 1, K::Word)) continue;
        const std::string f = upperAt(callOpen - 1);
        const size_t open = o + 1, close = static_cast<size_t>(match_[open]);
        const int32_t d = t_[open].depth + 1;
        size_t order = close, frame = close;
        for (size_t k = open + 1; k < close; ++k) {
            if (t_[k].depth != d) continue;
            if (is(k, "ORDER") && is(k + 1, "BY") && order == close) order = k;
            if ((is(k, "ROWS") || is(k, "RANGE")) && frame == close) frame = k;
        }
        if (is(callOpen + 1, "DISTINCT")) refuse("Use of DISTINCT is not allowed with the OVER clause.");
        const bool ordered = among(f, kOrdered);
        if (!ordered && !among(f, kWindowAggregates))
            refuse("The function '" + f + "' is not a valid windowing function, and cannot be used with the OVER clause.");
        if (ordered && order == close) refuse("The function '" + f + "' must have an OVER clause with ORDER BY.");
        if (frame < close && among(f, kFrameless)) refuse("The function '" + f + "' may not have a window frame.");
        if (frame < close && order == close) refuse("Window frame with ROWS or RANGE must have an ORDER BY clause.");
        // RANGE counts in the order's values, which the server does only to the partition's ends
        // and the current row's peers.
        if (frame < close && is(frame, "RANGE"))
            for (size_t k = frame + 1; k < close; ++k)
                if ((is(k, "PRECEDING") || is(k, "FOLLOWING")) && !is(k - 1, "UNBOUNDED"))
                    refuse("RANGE is only supported with UNBOUNDED and CURRENT ROW window frame delimiters.");
        // The order's items: no constant, no position of the select list.
        if (order < close) {
            for (size_t item = order + 2, k = item; k <= frame; ++k) {
                if (k < frame && !(kindAt(k, K::Comma) && t_[k].depth == d)) continue;
                size_t ie = k;
                if (ie > item && (is(ie - 1, "ASC") || is(ie - 1, "DESC"))) --ie;
                if (ie >= item + 2 && is(ie - 2, "COLLATE")) ie -= 2;
                if (ie == item + 1 && kindAt(item, K::Number) &&
                    text(item).find_first_not_of("0123456789") == std::string_view::npos)
                    refuse("Windowed functions, aggregates and NEXT VALUE FOR functions do not support integer indices "
                           "as ORDER BY clause expressions.");
                if (constantNumber(item, ie) ||
                    (ie == item + 1 && (kindAt(item, K::String) || kindAt(item, K::NString) ||
                                        kindAt(item, K::Binary) || is(item, "NULL"))))
                    refuse("Windowed functions, aggregates and NEXT VALUE FOR functions do not support constants as "
                           "ORDER BY clause expressions.");
                item = k + 1;
            }
        }
        // Constant arguments the server checks before it reads a row (the engine would take a
        // negative offset of LAG as one of LEAD, and the reverse).
        const auto args = arguments(callOpen);
        if ((f == "LAG" || f == "LEAD") && args.size() >= 2) {
            const std::optional<double> offset = constantNumber(args[1].first, args[1].second);
            if (offset && *offset < 0) refuse("Offset parameter for Lag and Lead functions cannot be a negative value.");
        }
        if (f == "NTILE" && args.size() == 1) {
            const std::optional<double> count = constantNumber(args[0].first, args[0].second);
            if (count && *count <= 0)
                refuse("The function 'NTILE' takes only a positive int or bigint expression as its input.");
        }
    }
}

void Rewriter::windowOffsets(size_t b, size_t e) {
    for (size_t i = b; i + 1 < e; ++i) {
        if (!(is(i, "LAG") || is(i, "LEAD")) || !kindAt(i + 1, K::OpenParen)) continue;
        const auto args = arguments(i + 1);
        if (args.size() < 2 || constantNumber(args[1].first, args[1].second)) continue;
        ed_.prefix[args[1].first - ed_.base].insert(0, "KX_COUNT(");
        ed_.suffix[args[1].second - ed_.base] += ", 0)";
    }
}

}  // namespace kx::db::sqlite::tsql
