#pragma once
// cKXUtil: the connector's record rules ("KXConnector.cKXUtil"): the rights test on access lists,
// the delete cascade with its delete log, the phone index, the address merge, and small services
// (a property object's picture file, the activities of an address, printers).
//
// Access lists (column ACL of every rights-checked row) are concatenated tokens "U"+user key or
// "G"+group key, each followed by one right letter: "X" full access, any other letter read. "G{1}R"
// stands for everyone with read; an empty list grants everyone full access. The row's owner
// (NEU_BEN_DSN) always has full access.
//
// Each object holds its own cUtil and cDAL (the latter with the default time-outs, never set up
// from the login file) and no other state.
//
// The members are declared in interface order; the member table at the top of cKXUtil.cpp binds
// them in the same order. Implementations by topic: cKXUtil.cpp (table, pictures, activity
// conditions, printers), cKXUtil_acl.cpp (access lists), cKXUtil_delete.cpp (deletion and the
// delete log). Members this build does not provide raise 445.
#include <cstdint>
#include <string>

#include "platform/ado/Recordset.h"
#include "platform/automation/ClassInfo.h"
#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace kx::connector {

class cDAL;
class cUtil;

class cKXUtil : public kx::automation::Object {
  public:
    using Variant = kx::automation::Variant;
    using ObjectPtr = kx::automation::ObjectPtr;
    using RecordsetPtr = kx::automation::Ptr<kx::ado::Recordset>;

    cKXUtil();
    ~cKXUtil() override;
    const kx::automation::ClassInfo& classInfo() const override;

    // --- the interface, in order ----------------------------------------------------------------
    // The picture file of a property object: the first ordinary ".jpg" file under
    // <root>\PIC.OBJ\ whose name begins with <term>-<short type name> (index 0) or
    // <term>-<long type name><index>. strPath receives its full path ("" when there is none or the
    // search failed), strTitel the text after the first "#" of its name without the extension.
    // A term that climbs out of the picture folder ("..") finds nothing.
    void GetPicFileName(int32_t lngIdx, const Variant& strFolderRoot, const std::string& strDateiFeld,
                        const std::string& strPrefixKurz, const std::string& strPrefixLang, Variant& strPath,
                        Variant& strTitel);
    void SaveTapiNumbers(const std::string& strConnect, RecordsetPtr& rsAd, bool bDelete, bool bWrite);
    void MergeAdressen(const std::string& strConnect, const std::string& strDSNQuelle,
                       const std::string& strDSNZiel);
    bool IsMerkmal(const std::string& db);
    bool HasDetails(const Variant& strhaupttabelle);
    bool RecordDelete(const std::string& strConnectionString, const std::string& strDSN,
                      const std::string& strTabelle, bool blnDelLog, const std::string& strDSNBenutzer);
    void DelLinks(std::string& strSQL, const std::string& strTochterTabelle, const std::string& strLinkFeld,
                  const std::string& strDSNVater);
    void AddtoDelLog(const std::string& strConnectionString, const std::string& strTabelle,
                     const std::string& strDSN, const std::string& strDSNBenutzer);
    // The version number of this interface (93).
    int32_t ComVersion() { return 93; }
    // A condition on AKT (to follow a WHERE) selecting every activity of address strDSN: those with
    // a detail row linking to it and those whose AD_DSN or AD_B_DSN is it. Ends with a blank.
    std::string GetSQLShowAlleAdressAktivitaeten(const std::string& strDSN);
    // The same condition as GetSQLShowAlleAdressAktivitaeten.
    std::string xGetSQLShowAlleProjektAktivitaeten(const std::string& strDSN);
    // strPrintName when a printer of exactly that name (case counts) is installed, else "". A
    // failure to list the printers is raised.
    std::string FindPrinter(const std::string& strPrintName);
    // The default printer's name; "" when there is none or it cannot be found out.
    std::string DefaultPrinter();
    std::string GetSSonBerechtigung(const std::string& strACL, bool blnDarfMutterAendern,
                                    ObjectPtr& oBenutzer);
    bool checkBerechtigung(const std::string& dsnCurrentUser, const std::string& dsnBesitzer,
                           std::string& sACL, int32_t& zugriffsart, std::string& sInfo, Variant& msGruppen,
                           std::string& strConnectionString);

  private:
    kx::automation::Ptr<cUtil> util_;
    kx::automation::Ptr<cDAL> dal_;
};

}  // namespace kx::connector
