#pragma once
// cDBUtil: small database utilities around the CRM's recordsets ("KXConnector.cDBUtil"): the
// connection string from the login file, field copy, the table of a recordset's query, field test,
// the database's time stamp and schema version, a text dump of a recordset, Kennung codes, and the
// wait dialog shown while the data layer waits to retry a disturbed server.
//
// The members are declared in interface order; the member table at the top of cDBUtil.cpp binds
// them in the same order. Recordset parameters are object references (by reference, as the
// interface passes them).
//
// Implementations: cDBUtil.cpp (construction, ShowError), cDBUtil_db.cpp (the connection string),
// cDBUtil_util.cpp (field copy, query table, stamp, version, text dump) and cDBUtil_kennung.cpp.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/automation/ClassInfo.h"
#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace kx::connector {

class cUtil;

class cDBUtil : public kx::automation::Object {
  public:
    using Variant = kx::automation::Variant;
    using ObjectPtr = kx::automation::ObjectPtr;

    cDBUtil();
    ~cDBUtil() override;
    const kx::automation::ClassInfo& classInfo() const override;

    // --- the interface, in order ----------------------------------------------------------------
    // Copies the values of rsSource's fields into rsDest's fields of the same position, leaving
    // rsDest's binary fields alone.
    void CopyFields(ObjectPtr& rsSource, ObjectPtr& rsDest);
    // The connection string from the login file (section LOGIN); PGPKeyToken deciphers its password.
    std::string GetConnectString(const std::string& strPathIni, const Variant& PGPKeyToken);
    // "provider=sqloledb;data source=...;Initial Catalog=...;user id=...;password=...".
    std::string GetConnectString2(const std::string& strSQLServer, const std::string& strLogin,
                                  const std::string& strPassword, const std::string& strDatenbank);
    // Shows the modal wait dialog with the server's error text; returns when it has closed (after
    // 60 seconds on the thread's clock, or at once when the user clicks its bar).
    void ShowError(const std::string& strError);
    // The Kennung code of a new record from a template with "#", or any code brought into layout.
    std::string mdb_make_kennung(std::string& strConnectionString, ObjectPtr& tb, const std::string& a,
                                 std::string& strTabName);
    // The characters of a whose upper-case form occurs in zul.
    std::string valid_kennung(std::string& a, std::string& zul);
    // The table named after the first FROM of the recordset's query.
    std::string srcTable(ObjectPtr& rs);
    bool ExistsField(ObjectPtr& rs, const std::string& strFieldName);
    // The database's current time stamp as "0x" and sixteen hexadecimal digits.
    std::string GetCurrentStampValue(const std::string& strConnection);
    // The schema version of the CRM database (strDBName optional, "" for the connection's own).
    int32_t GetDBVersion(const std::string& strConnection, const std::string& strDBName);
    // The recordset as text: field names, then one line per row; fields separated by "|".
    std::string rs2Text(ObjectPtr& rs);

    // --- C++ only -----------------------------------------------------------------------------------
    // mdb_make_kennung for a save that numbers several rows before it writes them: handedOut holds
    // the codes already given to rows of the table that the database does not hold yet, and the
    // numbering counts them like stored codes.
    std::string makeKennung(const std::string& strConnectionString, ObjectPtr& tb, const std::string& a,
                            const std::string& strTabName, const std::vector<std::string>& handedOut);

  private:
    // Passes a user text through the session's translation object and returns the text to use.
    std::string translate(const std::string& text);
    // The database's eight-byte time stamp as "0x" and sixteen upper-case hexadecimal digits.
    static std::string StampToHex(const Variant& stamp);

    kx::automation::Ptr<cUtil> util_;
};

}  // namespace kx::connector
