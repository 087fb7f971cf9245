// The creatable classes of the stand-ins, by ProgID.
#include "hosts/KexaroApplication.h"
#include "hosts/StandardClasses.h"
#include "platform/automation/ServerExports.h"

namespace {

const kx::automation::ClassFactory kClasses[] = {
    kx::automation::classFactory<kx::hosts::KexaroApplication>("Kexaro.Application"),
    kx::automation::classFactory<kx::hosts::StdUtil>("prelaStdC10.cUtil"),
    kx::automation::classFactory<kx::hosts::StdProgress>("prelaStdC10.cProgress"),
    kx::automation::classFactory<kx::hosts::StdLegalHolidays>("prelaStdC10.cLegalHolidays"),
};

}  // namespace

KX_EXPORT_CLASSES(kClasses)
