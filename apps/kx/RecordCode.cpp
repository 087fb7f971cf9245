#include "apps/kx/RecordCode.h"

#include "apps/kx/InstallationData.h"
#include "platform/text/Unicode.h"

namespace kx::apps {

using namespace kx::automation;

std::string compactCode(const std::string& code) {
    std::string out;
    for (char c : code)
        if (c != ' ') out += c;
    return text::upper(out);
}

std::vector<std::string> rowsHoldingCode(const std::string& installation, const std::string& table,
                                         const std::string& key, const std::string& code) {
    // Compared here, not in SQL: the engine's UPPER leaves umlauts as they are.
    InstallationData data = openInstallationData(installation);
    Dispatch rs = data.dal.call("GetRecordset", {Variant(data.connect), Variant("SELECT DSN, KENNUNG FROM " + table +
                                                                                 " WHERE KENNUNG IS NOT NULL")});
    const std::string wanted = compactCode(code);
    std::vector<std::string> keys;
    for (; !rs.get("EOF").toBool(); rs.call("MoveNext")) {
        Dispatch fields = rs.get("Fields");
        const Variant dsn = Dispatch(fields.item(Variant("DSN"))).get("Value");
        const Variant held = Dispatch(fields.item(Variant("KENNUNG"))).get("Value");
        const std::string rowKey = dsn.isNull() ? std::string() : dsn.toString();
        if (!text::equalsNoCase(rowKey, key) && compactCode(held.toString()) == wanted) keys.push_back(rowKey);
    }
    return keys;
}

}  // namespace kx::apps
