#pragma once
// cPicObj: the picture and document files of one property record. Everything known about such a
// file (its record, kind, place in the order and title) is carried by its name:
//
//   <picture folder>\<term>-<type name><index>#<title>.<extension>
//
// The term is normally the record's OBJ.DATEI (it may hold a subfolder), the type name comes from
// the settings row STD for the short and long pictures and is fixed for the others, and the index
// (1 to 99) is left out for the short picture. Every doubled backslash of a joined name is
// collapsed once, so a folder given with a trailing separator yields one separator.
//
// The member table (interface order) is at the top of cPicObj.cpp. The list and editing members
// and the dialogs are not provided by this build and raise 445.
#include <array>
#include <cstdint>
#include <string>

#include "platform/automation/ClassInfo.h"
#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace kx::connector {

class cDAL;
class cDBIni;
class cUtil;

enum PicTypeEnum : int32_t {
    PT_SHORT = 0,   // the first picture of a record; at most one, written without an index
    PT_LONG = 1,    // further pictures
    PT_INTERN = 2,  // overflow of long and online pictures
    PT_DOC = 3,     // documents
    PT_ONLINE = 4,  // online pictures
};

class cPicObj : public kx::automation::Object {
  public:
    using Variant = kx::automation::Variant;
    using ObjectPtr = kx::automation::ObjectPtr;

    cPicObj();
    ~cPicObj() override;
    const kx::automation::ClassInfo& classInfo() const override;

    // --- the interface (the members this build provides, in order) -----------------------------
    kx::automation::Ptr<cDAL> odal() const;
    void setOdal(kx::automation::Ptr<cDAL> value);
    // Keeps the four values, then reads the short and long type names from the settings row
    // ("SELECT * FROM Std"); a failing query is raised, the type names then keep their values.
    void Init(const std::string& strConnect, std::string& strKXPath, kx::automation::Ptr<cDBIni>& oDBIni,
              ObjectPtr& oCommonDialog);
    // The full path of the file of that kind and index with the given title and extension. Both
    // texts are cleaned first (and the caller's variables receive the cleaned texts, also for an
    // invalid kind). The index is written as it is, without range test; "" for a kind outside 0..4.
    std::string MakeFileName(int32_t lngPicType, int32_t lngPicIndex, std::string& strPicName,
                             std::string& strPicExt);
    std::string PicPath() const { return picPath_; }
    std::string PicTerm() const { return picTerm_; }
    int32_t CMAXPICTYPE() const { return 4; }
    int32_t CMAXINDEX() const { return 99; }
    // The type name of a kind; "" outside 0..4.
    std::string TypeNames(int32_t lngIdx) const;
    // strName without the characters < > ? [ ] : * \ . # (everything else stays, in order).
    std::string MakeWindowsFileName(const std::string& strName) const;

    // --- C++ only -----------------------------------------------------------------------------------
    // The picture folder and term the names are built in (what opening a record's folder keeps).
    void setFolder(std::string picPath, std::string picTerm);
    const std::string& connect() const { return connect_; }
    const std::string& installPath() const { return installPath_; }

  private:
    kx::automation::Ptr<cDAL> odal_;
    kx::automation::Ptr<cUtil> util_;
    kx::automation::Ptr<cDBIni> dbIni_;
    ObjectPtr commonDialog_;
    std::string connect_;
    std::string installPath_;
    std::string picPath_;
    std::string picTerm_;
    std::array<std::string, 5> typeNames_{"", "", "intern", "doc", "online"};
};

}  // namespace kx::connector
