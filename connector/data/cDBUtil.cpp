// cDBUtil: the member table in interface order, construction and the server-error dialog.
#include "connector/data/cDBUtil.h"

#include "connector/util/cLangPack.h"
#include "connector/util/cUtil.h"
#include "connector/util/frmWait.h"
#include "platform/automation/Dispatch.h"

namespace kx::connector {

using namespace kx::automation;

const ClassInfo& cDBUtil::classInfo() const {
    static const ClassInfo info("cDBUtil", {
                                               method("CopyFields", &cDBUtil::CopyFields),
                                               method("GetConnectString", &cDBUtil::GetConnectString),
                                               method("GetConnectString2", &cDBUtil::GetConnectString2),
                                               method("ShowError", &cDBUtil::ShowError),
                                               method("mdb_make_kennung", &cDBUtil::mdb_make_kennung, {""}),
                                               method("valid_kennung", &cDBUtil::valid_kennung),
                                               method("srcTable", &cDBUtil::srcTable),
                                               method("ExistsField", &cDBUtil::ExistsField),
                                               method("GetCurrentStampValue", &cDBUtil::GetCurrentStampValue),
                                               method("GetDBVersion", &cDBUtil::GetDBVersion, {""}),
                                               method("rs2Text", &cDBUtil::rs2Text),
                                           });
    return info;
}

cDBUtil::cDBUtil() : util_(make<cUtil>()) {}

cDBUtil::~cDBUtil() = default;

std::string cDBUtil::translate(const std::string& text) {
    Dispatch pack(threadLanguagePack());
    return pack.call("TranslateString", {Variant(text)}).toString();
}

void cDBUtil::ShowError(const std::string& strError) {
    const std::string message =
        translate(
            "Es ist eine Störung beim Zugriff auf den Datenbank-Server aufgetreten. Bitte haben Sie "
            "einen Moment Geduld. Es wird in Kürze erneut Versucht auf den Server zuzugreifen.") +
        "\r\n" + translate("Meldung des Servers:") + "\r\n" + strError;
    frmWait dialog;
    dialog.setMessage(message);
    dialog.showModal();
}

}  // namespace kx::connector
