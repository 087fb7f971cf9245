#pragma once
// cDBIni: named settings kept in the CRM database ("KXConnector.cDBIni"): one row of table INI per
// section and key, either shared by all users or owned by one user. Bound to a database and a
// user with Init (or BenDSN).
//
// Section and key are trimmed and cut to 50 characters before every use; an empty one is stored
// as Null. Members swallow database failures and answer with a fallback ("", False, 0, date 0),
// with one exception: a lookup that ran out of time raises, because taking it for "no row" would
// add a duplicate row or hand out a default in place of the stored value.
//
// While a user is logged on in the thread's session, the object serves that user's rows and the
// global ones only: another user's key (Init, BenDSN, or a key set before the logon) is refused
// with 0x80040202 unless the user is a chief administrator.
#include <cstdint>
#include <string>

#include "platform/automation/ClassInfo.h"
#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace kx::ado {
class Recordset;
}

namespace kx::connector {

class cUtil;

enum IniTypeEnum : int32_t {
    IT_GLOBAL = 0,  // one row shared by all users
    IT_USER = 1,    // the row of the user whose key is in BEN_DSN
};

class cDBIni : public kx::automation::Object {
  public:
    using Variant = kx::automation::Variant;
    using Date = kx::automation::Date;
    using ObjectPtr = kx::automation::ObjectPtr;

    cDBIni();
    ~cDBIni() override;
    const kx::automation::ClassInfo& classInfo() const override;

    // --- the interface, in order ----------------------------------------------------------------
    void Init(const std::string& strConnect, std::string& strBenDSN);
    std::string BenDSN() const;
    void setBenDSN(const std::string& value);
    bool Exists(const std::string& strSection, const std::string& strKey, IniTypeEnum& IniType);
    void Delete(const std::string& strSection, const std::string& strKey, IniTypeEnum& IniType);
    void WriteStr(const std::string& strSection, const std::string& strKey, const std::string& strValue,
                  IniTypeEnum& IniType);
    void WriteBool(const std::string& strSection, const std::string& strKey, bool blnValue,
                   IniTypeEnum& IniType);
    // The control's `name` is the key, its `Value` in text form the value.
    void WriteCtrlValue(const std::string& strSection, ObjectPtr& oControl, IniTypeEnum& IniType);
    // Sets the control's `Value` to the stored text (its current value when there is no row).
    void GetCtrlValue(const std::string& strSection, ObjectPtr& oControl, IniTypeEnum& IniType);
    void WriteInt(const std::string& strSection, const std::string& strKey, int32_t lngValue,
                  IniTypeEnum& IniType);
    std::string GetStr(std::string& strSection, std::string& strKey, std::string& strDefault,
                       IniTypeEnum& IniType);
    bool GetBool(std::string& strSection, std::string& strKey, bool& blnDefault, IniTypeEnum& IniType);
    int32_t GetInt(std::string& strSection, std::string& strKey, int32_t& lngDefault, IniTypeEnum& IniType);
    Date GetDate(std::string& strSection, std::string& strKey, Date& dateDefault, IniTypeEnum& IniType);

  private:
    // The row for section, key and scope (section and key already normalised); null before Init.
    kx::automation::Ptr<kx::ado::Recordset> OpenIniRecord(const std::string& section, const std::string& key,
                                                          bool readOnly, IniTypeEnum scope);
    // The stored value, the default when there is no row, Empty when the lookup failed.
    Variant GetIniValue(const std::string& section, const std::string& key, const Variant& deflt,
                        IniTypeEnum scope);

    std::string connect_;
    Variant benDsn_ = std::string();
    kx::automation::Ptr<cUtil> util_;
};

}  // namespace kx::connector
