#pragma once
// How kx shows outside text (platform/text/VisibleText.h): what a user gave and what was read from
// disk or the database, in its messages and listings.
#include <cstdio>
#include <string>

#include "platform/text/VisibleText.h"

namespace kx::apps {

using text::quoted;
using text::visible;
using text::visibleControls;

// The one way kx writes its listings, reports and messages (everything but the rows of a query,
// whose formats carry values whole): the text passes visibleControls, so a control character that
// came from outside shows as in $'...' even where the caller did not quote it. A name or value that
// may hold a line break is passed through visible() by the caller, so it stays one entry.
void printText(std::FILE* out, const std::string& text);
// printText of a printf format and its values.
void printVisible(std::FILE* out, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace kx::apps
