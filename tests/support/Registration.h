#pragma once
// Registration of the build tree's libraries for tests, so that tests create classes by ProgID
// exactly as client programs do, without touching the user's own registration store.
#include <string>

namespace kx::test {

// Points the class registration store of this process at a fresh private file (removed at exit)
// and returns its path. Idempotent within a process.
std::string useTemporaryClassStore();

// Registers a library of the build tree (KX_LIB_DIR/fileName, e.g. "libkxconnector.so") by calling
// its DllRegisterServer, after switching to the temporary store. Returns the library's path.
std::string registerBuildLibrary(const std::string& fileName);

}  // namespace kx::test
