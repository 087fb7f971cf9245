#pragma once
// The shape language of the data shaping provider, parsed into a tree:
//
//   SHAPE {parent command} [[AS] alias]
//       APPEND ({child command} [[AS] alias] RELATE parent-column TO child-column [, ...]) [[AS] chapter]
//            | ((SHAPE ...) [[AS] alias] RELATE parent-column TO PARAMETER n [, ...]) [[AS] chapter]
//            | SUM|AVG|MIN|MAX|COUNT|STDEV|ANY(chapter.column) [[AS] name] | COUNT(chapter) [[AS] name]
//            | NEW type [(size [, scale])] [[AS] name]
//            [, ...]
//   SHAPE {command} [[AS] alias] COMPUTE alias [, aggregate | NEW ...] BY column [, ...]
//
// Keywords in any case; names plain or in [brackets]. A command in braces ends at its matching
// brace: braces inside string literals ('..', "..", [..]) and balanced inner braces (ODBC escapes)
// belong to the command. CALC(expression) is recognised and refused: there is no expression
// service behind it.
//
// Every error is an AutomationError 0x80040E14 (errors in the command text) whose description
// says what is wrong and at which character of the command (counted from 1).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx::ado {

struct ShapeNode;

// A row source: a provider command in braces, or a shape command in parentheses.
struct ShapeSource {
    std::string command;               // the text between the braces (empty for a shape)
    std::shared_ptr<ShapeNode> shape;  // a nested shape command
    size_t position = 0;               // of the source in the whole text, from 1
};

struct ShapeRelation {
    std::string parentColumn;
    std::string childColumn;  // empty for a parameter
    int parameter = -1;       // PARAMETER n, else -1
};

struct ShapeColumn {
    enum class Kind { Chapter, Aggregate, New };
    Kind kind = Kind::Chapter;
    std::string name;  // as given with AS, else a made-up name
    size_t position = 0;

    // Chapter
    ShapeSource child;
    std::string childAlias;
    std::vector<ShapeRelation> relations;

    // Aggregate: function in upper case; column empty for COUNT(chapter)
    std::string function;
    std::string chapter;
    std::string column;

    // New
    int32_t type = 0;
    int64_t size = 0;
    int precision = 255;
    int scale = 255;
};

struct ShapeNode {
    ShapeSource parent;
    std::string alias;
    bool compute = false;  // COMPUTE ... BY: the parent rows are the groups of the source
    std::vector<ShapeColumn> columns;
    std::vector<std::string> by;
};

// Whether a command text is a shape command (its first word is SHAPE).
bool isShapeCommand(std::string_view text);

// Parses a whole shape command; nesting is limited (kMaxShapeDepth) so that no input exhausts the
// stack.
std::shared_ptr<ShapeNode> parseShapeCommand(std::string_view text);

inline constexpr int kMaxShapeDepth = 32;

}  // namespace kx::ado
