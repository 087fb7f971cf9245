#pragma once
// Access checks on the current row of any recordset, for the session's user (gBenutzer). They
// back Application's CurrentUser_is_berechtigt members.
//
// A row that carries NEU_BEN_DSN and ACL is judged by them. A row that does not (no such
// columns, no current row, no recordset) is allowed, except for an archive entry, which is judged
// by the access list of its activity: an entry without an activity is refused, one whose activity
// no longer exists is allowed. None of them raises.
#include <cstdint>

#include "platform/ado/Recordset.h"
#include "platform/automation/Object.h"

namespace kx::connector {

// Access of kind wert (2 read, 4 change, 8 delete) on the current row of rs.
bool IsBerechtigtRs(kx::automation::Ptr<kx::ado::Recordset>& rs, int32_t& wert);
bool IsBerechtigtAendern(kx::automation::Ptr<kx::ado::Recordset>& rs);
bool IsBerechtigtLesen(kx::automation::Ptr<kx::ado::Recordset>& rs);
bool IsBerechtigtLoeschen(kx::automation::Ptr<kx::ado::Recordset>& rs);

// The current row's DSN reads as a non-empty text.
bool HasRecordDsn(kx::automation::Ptr<kx::ado::Recordset>& rs);

}  // namespace kx::connector
