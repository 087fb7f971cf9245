#pragma once
// The data shaping provider: a connection whose provider is MSDataShape ("Provider=MSDataShape;
// Data Provider=sqloledb;data source=...") runs shape commands (ShapeCommand.h) on top of the data
// provider it names, and plain commands unchanged.
//
// A shaped recordset holds its command's rows plus one field per APPEND or COMPUTE item:
//   - a chapter (adChapter, 136): its Value is a recordset of the child rows that belong to the
//     current parent row, with the child's fields (and chapters of its own). It is one recordset
//     per chapter field that follows the parent: moving the parent moves what it shows, and each
//     read of Value puts it on its first row. Reading a chapter of a row that is not the current
//     one (GetRows, a sort or filter on the chapter field) is refused: it could show only one row.
//   - an aggregate over a chapter's column, or a NEW column (Null).
// A child related by columns runs once; its rows are found by the relation's key (compared as the
// database compares texts: without regard to case, trailing blanks ignored; Null matches nothing).
// A child related TO PARAMETER runs for a parent row when its chapter is read (and again for each
// row the parent moves to once a caller holds it), on the connection the shape was opened on or,
// once that is closed, on a connection of its own made from the same connection string.
// Shaped recordsets and their chapters are read-only. A command that fails, in whole or in part,
// leaves the recordset closed.
#include <string_view>

namespace kx::ado {

class Connection;

namespace detail {
class RecordsetData;
}

class ShapeProvider {
  public:
    // Whether the connection's provider is the shaping provider.
    static bool serves(const Connection& connection);
    // Opens `data` (closed, attached to `connection`) on a shape command.
    static void open(detail::RecordsetData& data, Connection& connection, std::string_view command);
};

}  // namespace kx::ado
