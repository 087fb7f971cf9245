// cKXUtil: the member table in interface order, construction, the picture-file lookup, the
// activity conditions and the printers.
#include "connector/data/cKXUtil.h"

#include "connector/data/cDAL.h"
#include "connector/util/cUtil.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Path.h"
#include "platform/text/Strings.h"
#include "platform/ui/Desktop.h"

namespace kx::connector {

using namespace kx::automation;

const ClassInfo& cKXUtil::classInfo() const {
    static const ClassInfo info(
        "cKXUtil",
        {
            method("GetPicFileName", &cKXUtil::GetPicFileName),
            method("SaveTapiNumbers", &cKXUtil::SaveTapiNumbers),
            method("MergeAdressen", &cKXUtil::MergeAdressen),
            method("IsMerkmal", &cKXUtil::IsMerkmal),
            method("HasDetails", &cKXUtil::HasDetails),
            method("RecordDelete", &cKXUtil::RecordDelete),
            method("DelLinks", &cKXUtil::DelLinks),
            method("AddtoDelLog", &cKXUtil::AddtoDelLog),
            method("ComVersion", &cKXUtil::ComVersion),
            method("GetSQLShowAlleAdressAktivitaeten", &cKXUtil::GetSQLShowAlleAdressAktivitaeten),
            method("xGetSQLShowAlleProjektAktivitaeten", &cKXUtil::xGetSQLShowAlleProjektAktivitaeten),
            method("FindPrinter", &cKXUtil::FindPrinter),
            method("DefaultPrinter", &cKXUtil::DefaultPrinter),
            method("GetSSonBerechtigung", &cKXUtil::GetSSonBerechtigung),
            method("checkBerechtigung", &cKXUtil::checkBerechtigung, {"", Variant::missing(), ""}),
        });
    return info;
}

cKXUtil::cKXUtil() : util_(make<cUtil>()), dal_(make<cDAL>()) {}

cKXUtil::~cKXUtil() = default;

void cKXUtil::GetPicFileName(int32_t lngIdx, const Variant& strFolderRoot, const std::string& strDateiFeld,
                             const std::string& strPrefixKurz, const std::string& strPrefixLang,
                             Variant& strPath, Variant& strTitel) {
    strTitel = std::string();
    try {
        const std::string typePart = lngIdx == 0 ? strPrefixKurz : strPrefixLang + std::to_string(lngIdx);
        const std::string relative = strDateiFeld + "-" + typePart;
        const std::string base = strFolderRoot.toString() + "\\PIC.OBJ\\" + relative;
        strPath = base;
        const std::string folder = make<cUtil>()->GetFolderName(base);
        // The term and the type names come from the database; a ".." among them would move the
        // search out of the picture folder, so such a name has no picture (safeJoin raises).
        os::safeJoin("/", relative);
        const auto found = os::findFiles(base + "*.jpg", {.files = true, .folders = false, .hidden = false});
        if (found.empty()) {
            strPath = std::string();
            return;
        }
        const std::string& name = found.front().name;
        if (const auto hash = name.find('#'); hash != std::string::npos) {
            std::string title = name.substr(hash + 1);
            if (const int64_t n = text::len(title); n > 4) title = text::left(title, n - 4);
            strTitel = title;
        }
        strPath = folder + "\\" + name;
    } catch (...) {
        // Whatever went wrong (an unusable root, a failing search), there is no picture.
        strPath = std::string();
    }
}

std::string cKXUtil::GetSQLShowAlleAdressAktivitaeten(const std::string& strDSN) {
    const std::string k = util_->SqlUid(Variant(strDSN));
    return "AKT.DSN in ((select AKT_DSN From AKTDet Where LINK_DSN= " + k +
           ") union (Select dsn from akt where AKT.AD_DSN = " + k + " OR AKT.AD_B_DSN = " + k + ")) ";
}

std::string cKXUtil::xGetSQLShowAlleProjektAktivitaeten(const std::string& strDSN) {
    return GetSQLShowAlleAdressAktivitaeten(strDSN);
}

std::string cKXUtil::FindPrinter(const std::string& strPrintName) {
    for (const std::string& name : ui::desktop().printerNames())
        if (name == strPrintName) return name;
    return "";
}

std::string cKXUtil::DefaultPrinter() {
    try {
        return ui::desktop().defaultPrinterName();
    } catch (...) {
        return "";
    }
}

}  // namespace kx::connector
