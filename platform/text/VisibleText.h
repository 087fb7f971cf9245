#pragma once
// VisibleText: how a text that came from outside (what a user gave: keys, column and table names,
// values, folders; what was read from disk or the database: file names, paths, values) is shown on
// a terminal, so that a control character in it can be seen instead of moving the terminal's
// cursor, colouring it or hiding text: a key copied from csv output keeps its CR, and a message
// that printed it raw would look as if the key were right; a file name with a line break would
// print as two.
//
// The form is the shell's: a text without control characters is shown as it is (visible) or in
// single quotes (quoted, a quote inside written '\''); a text with one is shown as $'...', which
// the shell reads back as the same bytes: \a \b \t \n \v \f \r, \e for ESC, \xHH for the other
// C0 controls, DEL and bytes that are not UTF-8, \uHHHH for the C1 controls U+0080 to U+009F, and
// \\ and \' for a backslash and a quote. Control characters are those of Unicode's category Cc;
// every other character, umlauts and wide characters included, is shown as it is.
#include <string>

namespace kx::text {

// The text as it is when it has no control character (and is UTF-8), else in the $'...' form.
std::string visible(const std::string& text);

// The text as one word for the shell: '...' when it has no control character, else $'...'.
std::string quoted(const std::string& text);

// A whole message that may quote what the user gave (a library's error text, the command-line
// parser's): every control character written as in $'...' but without the quotes around the
// message, except line breaks (LF, and CR LF), which stay line breaks. Text that has been through
// visible or quoted is left as it is, so a message may pass here once more.
std::string visibleControls(const std::string& message);

}  // namespace kx::text
