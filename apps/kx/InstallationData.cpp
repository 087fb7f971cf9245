#include "apps/kx/InstallationData.h"

#include "connector/util/FixedSettings.h"
#include "platform/automation/ClassRegistry.h"

namespace kx::apps {

using namespace kx::automation;

InstallationData openInstallationData(const std::string& folder) {
    const std::string loginFile = folder + "\\sql\\sql.ini";
    Dispatch dbUtil = createObject("KXConnector.cDBUtil");
    InstallationData data{
        dbUtil.call("GetConnectString", {Variant(loginFile), Variant(kx::connector::loginFileKey())}).toString(),
        createObject("KXConnector.cDAL")};
    data.dal.call("Init", {Variant(loginFile)});
    return data;
}

}  // namespace kx::apps
