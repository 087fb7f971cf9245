#include "platform/os/SimulatedFullDisk.h"

#include <algorithm>

namespace kx::os {

namespace {
thread_local SimulatedFullDisk* current = nullptr;
}

SimulatedFullDisk::SimulatedFullDisk(std::int64_t capacity)
    : left_(std::max<std::int64_t>(capacity, 0)), outer_(current) {
    current = this;
}

SimulatedFullDisk::~SimulatedFullDisk() {
    current = outer_;
}

std::size_t SimulatedFullDisk::take(std::size_t wanted) {
    if (!current) return wanted;
    const std::size_t granted =
        static_cast<std::size_t>(std::min<std::int64_t>(current->left_, static_cast<std::int64_t>(wanted)));
    current->left_ -= static_cast<std::int64_t>(granted);
    return granted;
}

}  // namespace kx::os
