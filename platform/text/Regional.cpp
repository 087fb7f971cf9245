#include "platform/text/Regional.h"

namespace kx::text {
namespace {
thread_local Regional tCurrent = Regional{};
}

const Regional& Regional::german() {
    static const Regional g{};
    return g;
}

const Regional& regional() {
    return tCurrent;
}

Regional setRegional(Regional r) {
    Regional old = std::move(tCurrent);
    tCurrent = std::move(r);
    return old;
}

}  // namespace kx::text
