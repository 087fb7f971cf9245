#include "support/Registration.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "platform/automation/ClassRegistry.h"

namespace kx::test {

namespace {
struct TemporaryStore {
    std::string dir;
    std::string file;
    TemporaryStore() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kx-classes-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary class store");
        dir = pattern;
        file = dir + "/classes";
    }
    ~TemporaryStore() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};
}  // namespace

std::string useTemporaryClassStore() {
    static TemporaryStore store;
    kx::automation::setClassStorePath(store.file);
    return store.file;
}

std::string registerBuildLibrary(const std::string& fileName) {
    useTemporaryClassStore();
    const std::string path = std::string(KX_LIB_DIR) + "/" + fileName;
    kx::automation::registerServer(path);
    return path;
}

}  // namespace kx::test
