#pragma once
// Whether the connector session of a developer test saves recordsets. Builds whose connector does
// not save yet answer UpdateRecordSet with 445; tests of members that save skip themselves there.
#include <gtest/gtest.h>

#include "platform/automation/Dispatch.h"
#include "support/ErrorOf.h"

namespace kx::developer::test {

inline bool sessionSaves(const kx::automation::Dispatch& dev) {
    using kx::automation::Dispatch;
    using kx::automation::Variant;
    const Dispatch session(dev.get("Kexaro_Connector"));
    return kx::test::errorOf([&] { session.call("UpdateRecordSet", {Variant::nothing()}); }) != 445;
}

}  // namespace kx::developer::test

// In SetUp of a fixture whose tests save.
#define KX_REQUIRE_SESSION_SAVES(dev) \
    if (!::kx::developer::test::sessionSaves(dev)) GTEST_SKIP() << "the connector session does not save in this build"
