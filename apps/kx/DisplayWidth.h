#pragma once
// The display width kx lines up its tables by (platform/text/DisplayWidth.h), the measure the
// terminal dialogs place their fields by.
#include "platform/text/DisplayWidth.h"

namespace kx::apps {

using text::cutToWidth;
using text::displayWidth;
using text::padToWidth;

}  // namespace kx::apps
