// cDBUtil: the connection string from the login file.
#include <string>

#include "connector/data/cDBUtil.h"
#include "connector/util/cUtil.h"

namespace kx::connector {

std::string cDBUtil::GetConnectString(const std::string& strPathIni, const Variant& PGPKeyToken) {
    // The key first: a key that is no number fails before the file is looked at.
    const int32_t key = PGPKeyToken.toLong();
    std::string none;
    const std::string server = util_->IniGet("LOGIN", "SERVERNAME", none, strPathIni);
    const std::string login = util_->IniGet("LOGIN", "LOGINNAME", none, strPathIni);
    const std::string enciphered = util_->IniGet("LOGIN", "PASSWORD", none, strPathIni);
    const std::string database = util_->IniGet("LOGIN", "DATABASENAME", none, strPathIni);
    const std::string password =
        enciphered.empty() ? std::string() : util_->Decrypt(enciphered, Variant(key));
    return GetConnectString2(server, login, password, database);
}

std::string cDBUtil::GetConnectString2(const std::string& strSQLServer, const std::string& strLogin,
                                       const std::string& strPassword, const std::string& strDatenbank) {
    // The parts go in as they are; the password is always last, so everything after "password="
    // is the password.
    return "provider=sqloledb;data source=" + strSQLServer + ";Initial Catalog=" + strDatenbank +
           ";user id=" + strLogin + ";password=" + strPassword;
}

}  // namespace kx::connector
