// The creatable classes of the connector library, by ProgID. Every public creatable class adds its
// line here; the four library entry points (DllRegisterServer, DllUnregisterServer,
// DllGetClassObject, DllCanUnloadNow) come from KX_EXPORT_CLASSES.
#include "connector/data/cDAL.h"
#include "connector/data/cDBIni.h"
#include "connector/data/cDBUtil.h"
#include "connector/data/cKXUtil.h"
#include "connector/documents/cKXBlob.h"
#include "connector/documents/cPicObj.h"
#include "connector/session/Application.h"
#include "connector/session/cSQLRestriktion.h"
#include "connector/util/cBrowseDir.h"
#include "connector/util/cLangPack.h"
#include "connector/util/cProgress.h"
#include "connector/util/cPropertyBag.h"
#include "connector/util/cRegistry.h"
#include "connector/util/cSysInfo.h"
#include "connector/util/cUtil.h"
#include "platform/automation/ServerExports.h"

namespace {

const kx::automation::ClassFactory kClasses[] = {
    kx::automation::classFactory<kx::connector::cUtil>("KXConnector.cUtil"),
    kx::automation::classFactory<kx::connector::cPropertyBag>("KXConnector.cPropertyBag"),
    kx::automation::classFactory<kx::connector::cProgress>("KXConnector.cProgress"),
    kx::automation::classFactory<kx::connector::cLangPack>("KXConnector.cLangPack"),
    kx::automation::classFactory<kx::connector::cFolder>("KXConnector.cFolder"),
    kx::automation::classFactory<kx::connector::cSysInfo>("KXConnector.cSysInfo"),
    kx::automation::classFactory<kx::connector::cRegistry>("KXConnector.cRegistry"),
    kx::automation::classFactory<kx::connector::cDBUtil>("KXConnector.cDBUtil"),
    kx::automation::classFactory<kx::connector::cDAL>("KXConnector.cDAL"),
    kx::automation::classFactory<kx::connector::cDBIni>("KXConnector.cDBIni"),
    kx::automation::classFactory<kx::connector::cKXUtil>("KXConnector.cKXUtil"),
    kx::automation::classFactory<kx::connector::Application>("KXConnector.Application"),
    kx::automation::classFactory<kx::connector::cKXBlob>("KXConnector.cKXBlob"),
    kx::automation::classFactory<kx::connector::cSQLRestriktion>("KXConnector.cSQLRestriktion"),
    kx::automation::classFactory<kx::connector::cPicObj>("KXConnector.cPicObj"),
};

}  // namespace

KX_EXPORT_CLASSES(kClasses)
