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
// delete log), cKXUtil_address.cpp (phone index and address merge).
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
    // Rebuilds the phone index (TAPI) of the address row rsAd stands on: bDelete removes its rows
    // first, bWrite adds one row per phone entry of TELEFON (digits only), the fax number, EMAIL and
    // each line of WEITEMAIL. No transaction: a failure is raised with what ran before left done.
    void SaveTapiNumbers(const std::string& strConnect, RecordsetPtr& rsAd, bool bDelete, bool bWrite);
    // Moves every reference to address strDSNQuelle (activities, enquiries, property objects, detail
    // links, licences) to strDSNZiel in one batch; the source row and its own links stay. A failure
    // is raised; the statements are idempotent, so the merge can simply be run again.
    void MergeAdressen(const std::string& strConnect, const std::string& strDSNQuelle,
                       const std::string& strDSNZiel);
    // Whether rows of table db (any case) have feature links (db + "MKM").
    bool IsMerkmal(const std::string& db);
    // Whether rows of the table (any case) have detail rows (name + "Det").
    bool HasDetails(const Variant& strhaupttabelle);
    // Deletes one row with its feature links, detail rows, phone index (AD), activity clean-up
    // (AKT), options (FLDART), mask rows (EMSK), archive documents (ARCHIV) and exchange links
    // (OBJ, BOERSEN), after a delete-log entry when blnDelLog is set (never for IDA and STD). The
    // table is named in any letter case; the rules and the delete log go by the upper-cased name.
    // Always returns False; failures are raised. A table name that is not a plain identifier
    // raises 5 before anything runs. An activity or archive entry with a document that someone has
    // checked out is not deleted: 0x80040203 naming the document, before anything runs.
    bool RecordDelete(const std::string& strConnectionString, const std::string& strDSN,
                      const std::string& strTabelle, bool blnDelLog, const std::string& strDSNBenutzer);
    // Appends "DELETE FROM <child> Where <field> = <key literal>" and CR LF to strSQL.
    void DelLinks(std::string& strSQL, const std::string& strTochterTabelle, const std::string& strLinkFeld,
                  const std::string& strDSNVater);
    // Writes one delete-log entry at once (procedure InsertDellog).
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
    // The right on a detail row: "X" change, "R" read, "" none, from its own access list and
    // whether the master row may be changed; asks oBenutzer's is_berechtigt2 by name.
    std::string GetSSonBerechtigung(const std::string& strACL, bool blnDarfMutterAendern,
                                    ObjectPtr& oBenutzer);
    // Whether user dsnCurrentUser may access (2 read, 4 change, 8 delete) a row with owner
    // dsnBesitzer and access list sACL. msGruppen is the user's group list ("G"+key..., then
    // "G{1}R", from index 1); missing, it is read from strConnectionString when that is given.
    // sInfo, when not empty on entry, receives the reason in words. Never raises. A user without a
    // key owns nothing and has no token of its own.
    bool checkBerechtigung(const std::string& dsnCurrentUser, const std::string& dsnBesitzer,
                           std::string& sACL, int32_t& zugriffsart, std::string& sInfo, Variant& msGruppen,
                           std::string& strConnectionString);

  private:
    // Raises 0x80040203 when deleting the row would remove a document someone has checked out;
    // `upper` is the table's name in upper case.
    void RefuseWhileDocumentsCheckedOut(const std::string& strConnectionString, const std::string& upper,
                                        const std::string& strDSN);

    kx::automation::Ptr<cUtil> util_;
    kx::automation::Ptr<cDAL> dal_;
};

}  // namespace kx::connector
