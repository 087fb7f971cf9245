#pragma once
// The automation error number a call raises (0 when it raises none), for tables of failing calls.
#include <cstdint>
#include <functional>

#include "platform/automation/AutomationError.h"

namespace kx::test {

inline int32_t errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const kx::automation::AutomationError& e) {
        return e.number();
    }
    return 0;
}

}  // namespace kx::test
