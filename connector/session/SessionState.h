#pragma once
// The connector session: state that exists once per thread and that every Application object of
// that thread shares. An object created on another thread sees a session of its own; nothing is
// shared between threads and no lock is taken.
//
// Who fills what: creating an Application stores the eight helper objects (cUtil, cDBIni, cPicObj,
// cDAL, cDBUtil, cKXUtil, Blob, cLangPack, replacing those of an earlier Application of the
// thread); Logon sets gConnect and loads the user; LoadStdSettings sets the settings globals. The
// user object is created on first use of gBenutzer(), also before any logon.
//
// Nothing of the session is released explicitly. It goes when its thread ends, or for the thread
// that unloads the library when the library goes; endSession() drops it earlier (tests).
#include <cstdint>
#include <string>

#include "platform/ado/Recordset.h"
#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace kx::connector {

class cUtil;
class cDBIni;
class cDAL;
class cDBUtil;
class cLangPack;
class clBenutzer;

class SessionState {
  public:
    using ObjectPtr = kx::automation::ObjectPtr;
    using RecordsetPtr = kx::automation::Ptr<kx::ado::Recordset>;

    SessionState();
    ~SessionState();
    SessionState(const SessionState&) = delete;
    SessionState& operator=(const SessionState&) = delete;

    // The connection string of the session; "" until the first Logon.
    std::string gConnect;

    // The shared helper objects. The document services and the record operations are held by
    // their automation interface and called by member name.
    kx::automation::Ptr<cUtil> gUtil;
    kx::automation::Ptr<cDBIni> gDBIni;
    ObjectPtr gPicObj;
    kx::automation::Ptr<cDAL> gDAL;  // the only cDAL that receives Init (section OPTIONS)
    kx::automation::Ptr<cDBUtil> gDBUtil;
    ObjectPtr gDomainUtil;  // cKXUtil
    ObjectPtr gBlob;

    // The session's language object. Setting it also makes it the thread's translation hook, so
    // every helper of the thread translates through the same object.
    const kx::automation::Ptr<cLangPack>& gLangPack() const { return langPack_; }
    void setLangPack(kx::automation::Ptr<cLangPack> pack);

    // The current user, created on first use; the same object is reloaded by each Logon.
    kx::automation::Ptr<clBenutzer> gBenutzer();
    // Whether the user object exists yet (it does not before the first use of gBenutzer()).
    bool hasBenutzer() const { return static_cast<bool>(benutzer_); }

    // Settings, filled by LoadStdSettings.
    RecordsetPtr gSTDRS;         // the STD row
    ObjectPtr gApplication;      // the Application that last loaded the settings
    std::string gWaehrung;       // default currency code of STD, upper case
    RecordsetPtr gLandRS;        // the country list
    ObjectPtr gMainForm;         // hidden form holding the file-dialog control; never shown
    int32_t gStdPrioritaet = 0;  // default priority index

    // Field types (DSN, TYP, BEWOPT, SORTIERUNG, KÜRZEL, GRUPPEN in the GetRows form), read by the
    // detail-entry parser on first need and never refreshed while the session lives.
    kx::automation::Variant gFldArtRows;
    bool gFldArtLoaded = false;

    // Switches and texts that a host program would set; nothing in this library does.
    bool gRightsOff = false;
    bool gShowArchived = false;
    std::string gListSep;
    std::string gProductName;

  private:
    kx::automation::Ptr<cLangPack> langPack_;
    kx::automation::Ptr<clBenutzer> benutzer_;
};

// The calling thread's session (made on first use).
SessionState& session();

// Drops the calling thread's session now; the next session() starts an empty one.
void endSession();

}  // namespace kx::connector
