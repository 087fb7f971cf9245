// Container strings come from a database column that other programs write: reading one must never
// crash, hang or raise, whatever the bytes, and what was read must survive a second round.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "connector/util/cPropertyBag.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kx::automation;
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto bag = make<kx::connector::cPropertyBag>();
    bag->setContainerString(text);
    for (int32_t i = 1; i <= bag->Count(); ++i) (void)bag->Item(bag->key(i));
    const std::string written = bag->ContainerString();
    auto copy = make<kx::connector::cPropertyBag>();
    copy->setContainerString(written);
    if (copy->ContainerString() != written) std::abort();
    return 0;
}
