#pragma once
// KexaroApplication: the main program's automation object ("Kexaro.Application"), as a program
// that hosts scripts publishes it. The program logs on with Logon and publishes the object in the
// running-object table (Publish); scripts then attach to it with GetObject(, "Kexaro.Application")
// or are handed it directly.
//
// Its database members run on a connector session of the same installation ("KXConnector.Application",
// created by ProgID), so a script bound to it reads and saves the real database under the user's
// rights. Its list windows (Panes) record the Find, FindDsn and Show calls they get.
#include <cstdint>
#include <map>
#include <string>

#include "platform/automation/ClassInfo.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace kx::hosts {

// One list window of the main program: it records what it is asked to do, one line per call
// ("Find <condition>", "FindDsn <key>", "Show").
class KexaroPane : public kx::automation::Object {
  public:
    explicit KexaroPane(std::string name) : name_(std::move(name)) {}
    const kx::automation::ClassInfo& classInfo() const override;

    void Find(std::string& strWhere) { calls_ += "Find " + strWhere + "\r\n"; }
    void FindDsn(std::string& strDsn) { calls_ += "FindDsn " + strDsn + "\r\n"; }
    void Show() { calls_ += "Show\r\n"; }
    std::string Name() const { return name_; }
    // The calls recorded so far, each line ended by CR LF.
    std::string Calls() const { return calls_; }

  private:
    std::string name_;
    std::string calls_;
};

class KexaroApplication : public kx::automation::Object {
  public:
    using Variant = kx::automation::Variant;
    using ObjectPtr = kx::automation::ObjectPtr;

    // The program's build number as VersionBuild reports it unless changed.
    static constexpr int32_t kBuild = 140;
    // The names of the program's list windows.
    static constexpr const char* kPaneNames[] = {"F_AKT",    "F_OBJ",       "F_PROJEKTE", "F_ANF",
                                                 "F_AKTEN",  "F_VERTRÄGE", "F_AD",       "F_Details"};

    KexaroApplication() = default;
    const kx::automation::ClassInfo& classInfo() const override;

    // --- what scripts call --------------------------------------------------------------------------
    bool IsLoggedIn();
    ObjectPtr Util();
    ObjectPtr Blob();
    ObjectPtr DbIni();
    std::string Folder() const { return folder_; }
    Variant GetRecordset(Variant& strSQL, Variant& strDBPassword);
    void UpdateRecordset(Variant& rs, Variant& strDBPassword);
    Variant CurrentUserRS();
    Variant STDRS();
    std::string ParseAndFill(Variant& rsDets, Variant& typ, Variant& bMsg);
    // The list window of that name (any case), or Nothing.
    ObjectPtr Panes(const std::string& strFormName);
    int32_t VersionBuild() const { return build_; }
    // The text of a placeholder for the current row of rs: the value of the column of that name
    // (Null as ""); "" when the recordset has no such column.
    std::string Get_Platzhalter(Variant& rs, std::string& strPlatzhalter, std::string& strSQL);

    // --- what the hosting program calls -------------------------------------------------------------
    // Opens the connector session of the installation; errors of the logon pass to the caller.
    void Logon(const std::string& strFolder, const std::string& strUser, const std::string& strPassword);
    // Ends the session: IsLoggedIn is False afterwards.
    void Logoff();
    // Publishes this object in the running-object table as "Kexaro.Application" / withdraws it.
    void Publish();
    void Revoke();
    void setVersionBuild(int32_t build) { build_ = build; }

  private:
    kx::automation::Dispatch session() const;

    kx::automation::Dispatch connector_;
    std::string folder_;
    int32_t build_ = kBuild;
    std::map<std::string, kx::automation::Ptr<KexaroPane>> panes_;
};

}  // namespace kx::hosts
