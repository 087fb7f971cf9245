#include "connector/util/cBrowseDir.h"

#include <optional>

#include "platform/errorkit/ErrorKit.h"
#include "platform/os/Path.h"
#include "platform/os/SpecialFolders.h"
#include "platform/ui/Ui.h"

namespace kx::connector {

using namespace kx::automation;

const ClassInfo& cFolder::classInfo() const {
    static const ClassInfo info("cFolder", {
                                               method("Browse", &cFolder::Browse),
                                               method("GetDocumentsFolder", &cFolder::GetDocumentsFolder),
                                               method("GetUncPath", &cFolder::GetUncPath),
                                           });
    return info;
}

namespace {

constexpr const char* kSource = "cBrowseDir";

// The special-folder numbers callers use, and the folder of the user's session that stands for each.
struct SpecialFolderNumber {
    int32_t number;
    kx::os::SpecialFolder folder;
};
constexpr SpecialFolderNumber kSpecialFolders[] = {
    {0, kx::os::SpecialFolder::Desktop},     // desktop
    {5, kx::os::SpecialFolder::Documents},   // personal documents
    {13, kx::os::SpecialFolder::Music},      // music
    {14, kx::os::SpecialFolder::Videos},     // videos
    {16, kx::os::SpecialFolder::Desktop},    // desktop folder
    {21, kx::os::SpecialFolder::Templates},  // templates
    {26, kx::os::SpecialFolder::Config},     // application data (roaming)
    {28, kx::os::SpecialFolder::Data},       // application data (local)
    {39, kx::os::SpecialFolder::Pictures},   // pictures
    {40, kx::os::SpecialFolder::Home},       // the user's profile
};

}  // namespace

int32_t cFolder::GetFolderValue(int16_t kind) {
    int32_t value = 0;
    errorkit::Guard guard("Function GetFolderValue", kSource);
    guard([&] { value = kind < 2 ? 0 : kind <= 11 ? kind : kind + 4; });
    return value;
}

std::string cFolder::GetFolder(int16_t kind) {
    std::string path;
    errorkit::Guard guard("Function GetFolder", kSource);
    guard([&] {
        const int32_t number = GetFolderValue(kind);
        for (const auto& f : kSpecialFolders) {
            if (f.number != number) continue;
            // The documents folder is never missing: it falls back to one the user can write to.
            path = f.folder == kx::os::SpecialFolder::Documents ? kx::os::documentsFolder()
                                                                : kx::os::specialFolder(f.folder);
            break;
        }
    });
    return path;
}

std::string cFolder::Browse(int32_t /*hwndOwner*/, const std::string& strCaption,
                            std::string& strSelectedFolder) {
    std::string path;
    errorkit::Guard guard("Function Browse", kSource);
    std::optional<kx::ui::FolderChoice> choice;
    if (!guard([&] { choice = kx::ui::current().browseFolder(strCaption); })) return path;
    if (!choice) return path;
    if (!guard([&] { path = choice->path.substr(0, choice->path.find('\0')); })) return path;
    guard([&] {
        // A dialog that names no display name shows the folder's own name.
        std::string name = choice->displayName.substr(0, choice->displayName.find('\0'));
        strSelectedFolder = name.empty() ? std::string(kx::os::fileNamePart(path)) : name;
    });
    return path;
}

std::string cFolder::GetDocumentsFolder() {
    std::string path;
    errorkit::Guard guard("Function GetDocumentsFolder", kSource);
    guard([&] {
        path = GetFolder(5);
        while (path.size() > 1 && kx::os::isSeparator(path.back())) path.pop_back();
    });
    return path;
}

std::string cFolder::GetUncPath(const std::string& strPath) {
    std::string result;
    errorkit::Guard guard("Function GetUncPath", kSource);
    guard([&] { result = kx::os::uncPath(strPath); });
    return result;
}

}  // namespace kx::connector
