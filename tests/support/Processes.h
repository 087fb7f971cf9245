#pragma once
// Several processes working on one database at once, as several users' programs do. Each child is
// a copy of the test process (fork) that runs the given function and leaves with its result; the
// parent waits for all of them. Children share nothing with the parent but files, so everything a
// test wants to check afterwards goes through the database or files.
#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

namespace kx::test {

// Runs work(index) in `count` child processes at once and returns their exit codes in index
// order; a child that died from a signal counts as 128 + the signal, one that threw as 99. The
// parent holds no database connection across the call, so every child opens its own.
std::vector<int> runInProcesses(int count, const std::function<int(int)>& work);

// Runs `write` in a child process that is killed (SIGKILL, as by kill -9) the moment it writes
// past the first `bytes` bytes of any file: a writer that dies in the middle of a file and leaves
// whatever it had made. True when the child died so.
bool killedWhileWriting(std::size_t bytes, const std::function<void()>& write);

// How long a test's processes keep working: `normal`, or the seconds given in the environment
// variable KX_STRESS_SECONDS for a longer run by hand.
std::chrono::milliseconds stressDuration(std::chrono::milliseconds normal);
// How many processes such a test starts: `normal`, or the number in KX_STRESS_PROCESSES.
int stressProcesses(int normal);

}  // namespace kx::test
