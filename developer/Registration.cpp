// The creatable classes of the developer library, by ProgID; the four library entry points come
// from KX_EXPORT_CLASSES.
#include "developer/Application.h"
#include "developer/clsFileSystem.h"
#include "developer/clsPhoneList.h"
#include "developer/clsSalutationList.h"
#include "platform/automation/ServerExports.h"

namespace {

const kx::automation::ClassFactory kClasses[] = {
    kx::automation::classFactory<kx::developer::Application>("KXDeveloper.Application"),
    kx::automation::classFactory<kx::developer::clsFileSystem>("KXDeveloper.clsFileSystem"),
    kx::automation::classFactory<kx::developer::clsPhoneList>("KXDeveloper.clsPhoneList"),
    kx::automation::classFactory<kx::developer::clsSalutationList>("KXDeveloper.clsSalutationList"),
};

}  // namespace

KX_EXPORT_CLASSES(kClasses)
