#pragma once
// RecordCode: a record's code (KENNUNG) as users write it. Codes are stored padded ("OBJ      1")
// and typed without the blanks or in other capitals ("OBJ1", "obj 1"); kx takes them as one code,
// so that the code a user types names one record and a save gives no second record a code that
// reads the same.
#include <string>
#include <vector>

namespace kx::apps {

// The code without its blanks, in capitals: two codes name the same record when these agree.
std::string compactCode(const std::string& code);

// The keys (DSN) of the rows of `table` other than `key` whose code reads as `code`, every row of
// the table counted, those the user may not read included: codes are unique in the whole table.
// `installation` is the installation folder.
std::vector<std::string> rowsHoldingCode(const std::string& installation, const std::string& table,
                                         const std::string& key, const std::string& code);

}  // namespace kx::apps
