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
// A caller opens a record (OpenDir), reads the list of its files in a fixed order (short picture,
// then each kind by index, then anything else of the record), keeps a position in it and edits the
// files. The list is a snapshot: editing members change files but never rebuild it; Reset does,
// and makes the file an edit created or renamed current.
//
// Terms and file names are outside input (the database, the folder, the caller). Whatever this
// object creates, renames or deletes lies in the record's folder: a term that climbs out of the
// picture folder is refused by OpenDir, and files whose names this system's paths cannot address
// (a backslash or a wildcard inside the name) are never listed.
//
// The dialogs (cPicObj_dialogs.cpp) run on the current UI (platform/ui) with the file-dialog
// control and the per-user settings store given to Init; they remember the folders last used per
// user in table INI (section PicObj).
//
// The member table (interface order) is at the top of cPicObj.cpp.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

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

    // --- state and the record's folder ---------------------------------------------------------
    kx::automation::Ptr<cDAL> odal() const;
    void setOdal(kx::automation::Ptr<cDAL> value);
    // Keeps the four values, then reads the short and long type names from the settings row
    // ("SELECT * FROM Std"); a failing query is raised, the type names then keep their values.
    void Init(const std::string& strConnect, std::string& strKXPath, kx::automation::Ptr<cDBIni>& oDBIni,
              ObjectPtr& oCommonDialog);
    // A new object initialised like this one and opened on the same folder and term (its list is
    // scanned); position and pending selection are not copied.
    kx::automation::Ptr<cPicObj> Clone();
    // Keeps folder and term, then Reset. A term that is absolute, names a parent folder ("..") or
    // holds wildcards is refused with error 52; the object is then closed.
    void OpenDir(const std::string& strPicPath, const std::string& strPicTerm);
    // Folder, term and list become empty; the position stays until the next Reset.
    void CloseDir();
    // The file name (without folder) at a position; "" outside the list.
    std::string list(int32_t lngListIndex) const;
    int32_t ListCount() const { return static_cast<int32_t>(list_.size()); }

    // --- editing (files change at once; the list stays until Reset) ------------------------------
    // Full path of an entry; for a position outside the list the record's folder alone.
    std::string List_FileNameAndPath(int32_t lngListIndex) const;
    bool List_FileCopy(int32_t lngListIndex, const std::string& strDestFileName);
    bool List_FileMove(int32_t lngListIndex, const std::string& strDestFileName);
    // Opens the entry's file with the desktop's opener; True when it was started.
    bool List_FileStartDoc(int32_t lngListIndex);
    bool List_FileExists(int32_t lngListIndex) const;

    int32_t ListIndex() const { return listIndex_; }
    // Stores the position brought into -1 .. ListCount - 1.
    void setListIndex(int32_t value);

    // The full path of the file of that kind and index with the given title and extension. Both
    // texts are cleaned first (and the caller's variables receive the cleaned texts, also for an
    // invalid kind). The index is written as it is, without range test; "" for a kind outside 0..4.
    std::string MakeFileName(int32_t lngPicType, int32_t lngPicIndex, std::string& strPicName,
                             std::string& strPicExt) const;
    // Rebuilds the list from the folder, then makes the pending selection current (if it is in the
    // list) and clamps the position.
    void Reset();
    // The text after the first "#" (anywhere in the path); without one the last path component.
    std::string ExtractPicNameAndExt(const std::string& strFileName) const;
    // True when the file's extension is one of the picture filter (key PicFilter of section PicObj
    // in the installation's kexaro.ini, default "*.jpg"), without regard to case.
    bool IsPicExt(const std::string& strFileName);

    // --- searches ---------------------------------------------------------------------------------
    // Kind 0: 1 when a short picture exists, else 0. Kinds 1..4: the number of occupied slots
    // counted from 1 up to the first gap, so the next free index is the result + 1.
    int32_t List_FindMaxPicIndex(int32_t lngPicType) const;
    // The name of the first file in the folder (not the list) that fits that slot; "" for none.
    std::string FindFileNameAndExt(int32_t lngPicType, int32_t lngPicIndex) const;
    // The list position of the slot's file; -1 when the slot is empty or its file is not listed.
    int32_t List_FindByType(int32_t lngPicType, int32_t lngPicIndex) const;
    // The first position whose entry equals a bare file name without regard to case; -1 for none.
    int32_t List_Find(const std::string& strItem) const;

    std::string PicPath() const { return picPath_; }
    // The folder in which the record's files lie: the picture folder joined with PicTermPath.
    std::string PicFullPath() const;
    std::string PicTerm() const { return picTerm_; }
    int32_t CMAXPICTYPE() const { return 4; }
    int32_t CMAXINDEX() const { return 99; }
    // The type name of a kind; "" outside 0..4.
    std::string TypeNames(int32_t lngIdx) const;
    // The term's last component; "" when the term has no backslash.
    std::string PicTermName() const;
    // The term's folder part (before its last backslash); "" when it has none.
    std::string PicTermPath() const;
    // strName without the characters < > ? [ ] : * \ . # (everything else stays, in order).
    std::string MakeWindowsFileName(const std::string& strName) const;

    // Each returns one output of SplitFileName; -1 or "" when the name does not follow the scheme.
    int32_t SplitFileName_PicType(const std::string& strFileName) const;
    int32_t SplitFileName_PicIndex(const std::string& strFileName) const;
    std::string SplitFileName_PicName(const std::string& strFileName) const;
    std::string SplitFileName_PicNameAndExt(const std::string& strFileName) const;
    std::string SplitFileName_PicExt(const std::string& strFileName) const;
    // Takes the last component of a name apart: term, kind, index, title and extension. False when
    // it does not follow the scheme; kind and index are then -1 while the texts found so far stay
    // set (strPicExt is not reset at the start). The short picture always parses as index 1.
    bool SplitFileName(const std::string& strFileName, int32_t& lngPicType, int32_t& lngPicIndex,
                       std::string& strTermName, std::string& strPicName, std::string& strPicExt) const;

    // True when the entry parses, is not the short picture and its index + 1 (- 1) is a valid one.
    bool List_CanMoveUp(int32_t lngListIndex) const;
    bool List_CanMoveDown(int32_t lngListIndex) const;
    // Gives the entry the next higher (lower) index of its kind, swapping names with the file in
    // that slot if there is one. On success the entry's new name is the pending selection.
    bool List_MoveUp(int32_t lngListIndex);
    bool List_MoveDown(int32_t lngListIndex);
    // Copies a file into the slot (an existing file of the same name is replaced). The caller's
    // title and extension are cleaned. Returns a Boolean Variant.
    Variant List_Add(const std::string& strFileName, int32_t lngPicType, int32_t lngPicIndex,
                     std::string& strPicName, std::string& strPicExt);
    // Copies a file into the next free picture slot (short, then long, then intern) or document
    // slot, keeping its title. False when the file is missing or every place is taken.
    bool List_AddFile(const std::string& strFileName, bool blnIsDoc);
    // Likewise into the next free online slot, overflowing into intern.
    bool List_AddOnlineFile(const std::string& strFileName);
    // Deletes the entry's file, also a read-only one.
    bool List_Delete(int32_t lngListIndex);

    // --- dialogs (modal, on the current UI) ---------------------------------------------------------
    // Open-file dialogs that add the chosen files as pictures, online pictures or documents. True
    // when at least one was added; a missing or failing file is reported and the rest still added.
    // False without showing anything when no dialog control was given to Init.
    bool List_NewPicDlg();
    bool List_NewOnlinePicDlg();
    bool List_NewDocDlg();
    // Copies the entry's file to a place chosen in a save dialog (asking before it overwrites).
    // Needs the dialog control and the settings store of Init.
    bool List_SaveAsDlg(int32_t lngListIndex);
    // Asks for the part of the entry's name after the record's term and renames the file in its
    // folder, replacing an existing file of that name when the user confirms. A name that holds a
    // separator, ".." or a drive is refused (False, reason in the log). The name as it stands (or
    // the same characters in another Unicode form) changes nothing and asks nothing (False); the
    // same name in other capitals gives the file that spelling, without a question. Errors of the
    // translation hook and the input box reach the caller.
    bool List_RenameDialog(int32_t lngListIndex);
    // The options form for title, type and position; the file in the new slot takes the entry's old
    // place. The form confirmed unchanged changes nothing (False). An entry whose name does not
    // follow the scheme gets the rename prompt instead.
    bool List_OptionsDialog(int32_t lngListIndex);

    // --- C++ only -----------------------------------------------------------------------------------
    // The picture folder and term the names are built in, kept like OpenDir keeps them (the same
    // term check) but without scanning the folder.
    void setFolder(std::string picPath, std::string picTerm);
    const std::string& connect() const { return connect_; }
    const std::string& installPath() const { return installPath_; }
    // The file name a following Reset makes current ("" for none).
    const std::string& pendingSelection() const { return selectAfterReset_; }

  private:
    struct MovePlan {
        std::string itemOld, neighbourNew, neighbourOld, itemNew;
    };

    std::string slotPattern(int32_t type, int32_t index) const;
    bool inRecordFolder(const std::string& path) const;
    // `replace`: an existing destination is replaced in the same step (else the move fails on it).
    // A destination equal to the source without regard to case is the source itself: nothing is
    // moved, unless `respell` asks for the file to take the destination's spelling.
    bool fileMove(const std::string& source, const std::string& dest, bool replace = false,
                  bool respell = false) const;
    bool fileCopy(const std::string& source, const std::string& dest) const;
    bool exchangeFiles(const MovePlan& plan) const;
    bool getMoveFiles(int32_t lngListIndex, bool up, MovePlan& plan) const;
    bool moveEntry(int32_t lngListIndex, bool up);
    bool addFile(const std::string& strFileName, bool online, bool isDoc);
    struct AddDialog;
    bool addDialog(const AddDialog& dialog);

    // Why the last file operation or add failed, for the add dialogs' message; empty when unknown.
    mutable std::string failure_;
    kx::automation::Ptr<cDAL> odal_;
    kx::automation::Ptr<cUtil> util_;
    kx::automation::Ptr<cDBIni> dbIni_;
    ObjectPtr commonDialog_;
    std::string connect_;
    std::string installPath_;
    std::string picPath_;
    std::string picTerm_;
    std::array<std::string, 5> typeNames_{"", "", "intern", "doc", "online"};
    std::vector<std::string> list_;
    int32_t listIndex_ = 0;
    std::string selectAfterReset_;
};

}  // namespace kx::connector
