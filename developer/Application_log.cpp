// Application: the developer log kxDeveloper.log (DoLog). Each entry is one open, append and close,
// so other writers may append between two entries. Writing the log never raises.
#include "developer/Application.h"

#include "developer/clsFileSystem.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dispatch.h"
#include "platform/base/AutomationError.h"
#include "platform/os/Clock.h"
#include "platform/os/TempFolder.h"
#include "platform/text/DateText.h"
#include "platform/text/Strings.h"

namespace kx::developer {

using namespace kx::automation;

namespace {

// The entry's length (in characters) kept by the one retry after a failed append.
constexpr int64_t kRetryLength = 300;

}  // namespace

void Application::DoLog(const std::string& strProcName, const std::string& strMessageString) {
    std::string folder = mLogPath;
    Dispatch util;
    try {
        util = Dispatch(createObject("prelaStdC10.cUtil"));
    } catch (...) {
        util = Dispatch();
    }
    bool usable = false;
    try {
        usable = !folder.empty() && oFileSystem()->FolderExists(folder);
    } catch (...) {
    }
    try {
        if (!usable && util) folder = util.call("GetTempPath").toString();
    } catch (...) {
        folder.clear();
    }
    try {
        if (util) {
            std::vector<Variant> args{Variant(folder), Variant("\\")};
            util.call("CutRight", args);
            folder = args[0].toString();
        }
    } catch (...) {
    }
    // Without the utility class (its library not registered) the log still goes to the private
    // temporary folder: an empty folder would put it at the root of the file system.
    if ((!usable && !util) || folder.empty()) folder = kx::os::tempFolder();
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    const std::string file = folder + "\\kxDeveloper.log";
    std::string entry;
    try {
        entry = kx::text::formatGeneralDate(kx::os::now()) + " - " + strProcName + " : " + strMessageString;
    } catch (...) {
        entry = " - " + strProcName + " : " + strMessageString;
    }
    if (clsFileSystem::append(file, entry)) return;
    clsFileSystem::append(file, kx::text::left(entry, kRetryLength) + " ...");
}

}  // namespace kx::developer
