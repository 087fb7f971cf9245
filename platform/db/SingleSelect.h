#pragma once
// One SELECT and nothing else. A command text of the server's dialect may hold several statements
// without any separator ("SELECT ... UPDATE AD SET ..." is two statements to the server), so
// whether a text only reads cannot be told from its first word. SingleSelect::check reads the text
// as the server splits it: the text must begin with SELECT, every SELECT at the top level must
// follow a set operator, and no word that starts another statement, writes or calls a procedure may
// stand anywhere (sub-queries included). Quoted names ([Update]) are names, never keywords.
//
// SingleSelectScope asks every driver that prepares a command text on this thread, while the scope
// lives, to run it only when it is one statement that reads: the sqlite driver refuses a text that
// it splits into more than one statement or whose statement the engine does not report as
// read-only; the odbc driver, which cannot ask the server, refuses what check() refuses. Scopes
// nest; the guard ends with the outermost one.
#include <string>
#include <string_view>

namespace kx::db {

class SingleSelect {
  public:
    // True when the text is one SELECT statement that neither writes nor calls anything; otherwise
    // false, with the reason in `why` when given.
    static bool check(std::string_view sql, std::string* why = nullptr);
    // The description of the driver's refusal in a scope.
    static const char* refusalText();
};

class SingleSelectScope {
  public:
    SingleSelectScope();
    ~SingleSelectScope();
    SingleSelectScope(const SingleSelectScope&) = delete;
    SingleSelectScope& operator=(const SingleSelectScope&) = delete;

    // Whether a scope lives on the calling thread.
    static bool active();
};

}  // namespace kx::db
