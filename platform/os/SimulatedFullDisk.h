#pragma once
// A disk that fills up, for tests of what a write failure leaves behind. While an object lives,
// writes through OpenFile on the creating thread behave as on a disk with `capacity` bytes left:
// the bytes up to it are written, then the write fails as a full disk does (error 61). Objects
// nest; the innermost one counts. No other thread and no other kind of write is affected.
#include <cstddef>
#include <cstdint>

namespace kx::os {

class SimulatedFullDisk {
  public:
    explicit SimulatedFullDisk(std::int64_t capacity);
    ~SimulatedFullDisk();
    SimulatedFullDisk(const SimulatedFullDisk&) = delete;
    SimulatedFullDisk& operator=(const SimulatedFullDisk&) = delete;

    // For OpenFile: how many of `wanted` bytes the disk of this thread still takes (all of them
    // when no object lives on the thread); the answer is taken from what is left.
    static std::size_t take(std::size_t wanted);

  private:
    std::int64_t left_;
    SimulatedFullDisk* outer_;
};

}  // namespace kx::os
