#pragma once
// The engine's own check of a database file, after tests in which several processes wrote to it
// (some of them killed): its rows joined by line breaks, "ok" when the file is whole.
#include <string>

namespace kx::test {

std::string integrityCheck(const std::string& dbPath);

}  // namespace kx::test
