#include "connector/data/dalQuery.h"

#include <cstdio>

#include "connector/util/cUtil.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/DateFunctions.h"
#include "platform/os/LogFile.h"
#include "platform/os/TempFolder.h"
#include "platform/text/Format.h"

namespace kx::connector::data_detail {

using namespace kx::automation;

Ptr<ado::Recordset> openOrRaise(const std::string& connect, const std::string& sql) {
    auto conn = make<ado::Connection>();
    conn->setCommandTimeout(300);
    conn->Open(connect);
    auto rs = make<ado::Recordset>();
    rs->setCursorLocation(ado::adUseClient);
    rs->Open(Variant(sql), Variant(conn), ado::adOpenStatic, ado::adLockReadOnly);
    rs->setActiveConnection(Variant::nothing());
    conn->Close();
    return rs;
}

void logFailure(cUtil&, int32_t number, const std::string& description, const std::string& sql) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", static_cast<uint32_t>(number));
    const std::string entry = text::formatDate(Now(), "General Date") + " " + hex + " " + description +
                              "\r\n" + sql + "\r\n" + std::string(28, '*');
    try {
        os::appendLogLine(os::tempFolder() + "kxdb.log", entry);
    } catch (...) {
        // The log is a help for the administrator; failing to write it never fails the caller.
    }
}

}  // namespace kx::connector::data_detail
