#pragma once
// cUtil: the connector's general helper class. One creatable automation class ("KXConnector.cUtil")
// whose members every other class of the connector, the developer library and outside scripts call
// for small, self-contained jobs: SQL literals and record keys, string lists and text helpers,
// dates and periods, files and INI files, the keyed text cipher, user-interface helpers and image
// shrinking.
//
// The members are declared below in interface order; the member table at the top of cUtil.cpp binds
// them in the same order, so late-bound callers (by name, without regard to case) and early-bound
// C++ callers run the same code. Parameters that the interface passes by reference are non-const
// references here and are written back to late-bound callers.
//
// Type mapping at the interface: String std::string, Long int32_t, Integer int16_t, Double double,
// Date kx::automation::Date, Currency kx::automation::Currency, Boolean bool, Variant Variant,
// Object ObjectPtr.
//
// Implementations are split by topic: cUtil_sql.cpp (literals, keys, Null-safe values),
// cUtil_text.cpp (string lists, text), cUtil_numbers.cpp (bounds, rounding, rectangles),
// cUtil_dates.cpp (dates and periods), cUtil_files.cpp, cUtil_cipher.cpp, cUtil_ui.cpp and
// cUtil_image.cpp.
#include <cstdint>
#include <string>

#include "platform/automation/ClassInfo.h"
#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace kx::connector {

// Kinds of recurrence of the date helpers (the same numbers are stored in activities' PeriodenArt).
enum prelaPeriodenart : int32_t {
    prelaperiodekeine = 0,
    prelaperiodetag = 1,
    prelaperiodemofr = 2,
    prelaperiodewoche = 3,
    prelaperiodemonat = 4,
    prelaPeriodeNteWochentagimMonat = 5,
    prelaPeriodeLetzterWochentagImMonat = 6,
    prelaperiodequartal = 7,
    prelaperiodejahr = 8,
};

class cUtil : public kx::automation::Object {
  public:
    using Variant = kx::automation::Variant;
    using Date = kx::automation::Date;
    using Currency = kx::automation::Currency;
    using ObjectPtr = kx::automation::ObjectPtr;

    cUtil();
    const kx::automation::ClassInfo& classInfo() const override;

    // --- the interface, in order ----------------------------------------------------------------
    Date PeriodeVerschieben(Date dateBasis, prelaPeriodenart periodenart, int32_t intervall);
    std::string GeneralDate(Date datum);
    std::string GetShortTime(Date zeit);
    Date GetNWeekdayofMonth(Date dayStart, int32_t lngweekday, int32_t nr);
    std::string GetPeriodenInfo(Date datum, prelaPeriodenart lngPeriodenart, int32_t lngintervall);
    int16_t HiWord(int32_t lng);
    int16_t LoWord(int32_t lng);
    Variant ShrinkJPG(const std::string& strFileName, const std::string& strzielfile, int32_t lngMaxlen,
                      int32_t lngMaxBreite, bool blnInsertCopyRight, const std::string& strCopyRight);
    void Trace(const std::string& str);
    int32_t MaxLong(int32_t a, int32_t b);
    void numKeyPress(int16_t& KeyAscii);
    bool DatesTestAufUeberlappen(Date dateStart1, Date dateEnde1, Date dateStart2, Date dateEnde2);
    bool CompareDate(Date date1, const std::string& strCompareMode, Date date2);
    int32_t GetMouseX();
    int32_t GetMouseY();
    bool isInIntervall(double startintervall, const Variant& endeintervall, double wert);
    int32_t mmToPixelX(int32_t mm);
    int32_t mmToPixelY(int32_t mm);
    bool isWeekend(Date datum);
    double min(double a, double b);
    int32_t OLE2RGBColor(int32_t lngColor);
    void CutRight(std::string& a, const std::string& cut);
    void EnableChilds(ObjectPtr& mutter, bool blnEnabled);
    int32_t GetContainerHwnd(ObjectPtr& c);
    std::string GetDataField(ObjectPtr& c);
    bool isTimeGerade(Date time, Date timeEinheit);
    Date CDay(Date d);
    Date CTime(Date d);
    int32_t KLW(Date datum);
    Date RoundDate(Date datum);
    bool TesteAufUeberlappen(int32_t r1x1, int32_t r1y1, int32_t r1x2, int32_t r1y2, int32_t r2x1,
                             int32_t r2y1, int32_t r2x2, int32_t r2y2);
    void SwapLong(int32_t& a, int32_t& b);
    void LogFile(std::string& strFileName, Variant& strInhalt);
    bool beg(const std::string& a, const std::string& b);
    int32_t rgbGray();
    int32_t rgbDarkGray();
    int32_t rgbRosa();
    int32_t Seconds(Date time);
    void Wait(bool blnStart);
    void Kill(const std::string& file);
    bool exist(const std::string& file);
    bool b(Currency wert);
    bool IsReadingPossible(const std::string& strFileName);
    bool WaitIsEsc();
    bool msgask(std::string& frage, bool Default);
    double intervall(double dblWert, const Variant& dblUntergrenze, const Variant& dblObergrenze);
    std::string NewGUID();
    Variant k(Variant& fval);
    void sleep(const Variant& lngMilliseconds);
    int32_t StrListCount(std::string& list, std::string& sep);
    std::string StrListNr(const std::string& list, std::string& sep, int32_t& nr);
    std::string MidStartEnd(std::string& a, int32_t& von, int32_t& bis);
    std::string replace(const std::string& s, std::string& Search, std::string& rep);
    double max(double a, double b);
    std::string StrToHex(const std::string& str);
    std::string HexToStr(const std::string& strHex);
    std::string Crypt(const std::string& strGeheim, int32_t lngKey);
    std::string Decrypt(const std::string& str, const Variant& PGPKeyToken);
    void IniWrite(const std::string& strSection, const std::string& strKey, std::string& strValue,
                  const std::string& strFileName);
    std::string IniGet(const std::string& strSection, const std::string& strKey, std::string& strDefault,
                       const std::string& strFileName);
    bool RenameToDollar(const std::string& strFileName);
    std::string get_clip_value(int32_t col, int32_t Row, const std::string& clip);
    void Msginfo(const std::string& Info);
    void msgstop(const std::string& Info);
    std::string Quote(const std::string& s);
    void playMusic(const std::string& Ton);
    std::string GetTempFile(const std::string& strExtender);
    std::string GetTempPath();
    std::string SQLDate(Date datum);
    void MkFolder(const std::string& strFileName);
    int32_t Bench(bool blnStart);
    std::string SqlUid(const Variant& dsn);
    std::string SqlExpr(const std::string& Feld, const std::string& inhalt);
    std::string SqlStr(const std::string& str);
    std::string NeverGuid();
    std::string ExtractGuid(const std::string& str);
    bool isGuid(const std::string& str);
    void SHowInfo(const std::string& strInfo);
    std::string GetFileExtender(const std::string& strFileName);
    std::string GetFileNameOhneExtender(const std::string& strFileName);
    int32_t StartApplication(const std::string& Application);
    int32_t StartDoc(const std::string& DocName);
    int32_t StartPrint(const std::string& DocName);
    std::string GetShortFileName(const std::string& strFile);
    std::string TrimGuid(const std::string& strGuid);
    std::string NurZahlen(const std::string& nr);
    int32_t SqlBln(int32_t wert);
    bool BegEnd(const std::string& a, const std::string& b);
    double my_val(const std::string& a);
    std::string GetFileName(const std::string& strPath);
    std::string GetFolderName(const std::string& strPath);
    void RunAndWait(const std::string& cmd);
    Date filedate(const std::string& FileName);
    std::string GetSystem32Folder();
    Variant d(const Variant& fval);
    Variant SQLStrNull(const std::string& str);
    std::string SQLDMOPath(const std::string& strPath);
    std::string LEAD(const std::string& str);
    std::string GetShortName(const std::string& sLongFileName);
    std::string File2Str(const std::string& strFileName);
    std::string ReplaceDateFields(const std::string& strFormat);
    Variant Sendkeys(int32_t hWnd, const std::string& strSend);
    void MyChdir(const std::string& strPath);
    double RoundKorrekt(double dWert, int16_t iStellen);
    std::string CanonicalizeUrl(const std::string& strUrl);
    std::string InsertText(const std::string& strText, const std::string& strInsert, int32_t lPos);
    void ChangeBitmap(ObjectPtr& frmLeadContainer, const std::string& strCopyRightText);
    void SetTopMost(ObjectPtr& frm);
    std::string Initialen(int32_t lfromFirst, int32_t lfromSecond, const std::string& strFirst,
                          const std::string& strSecond);
    bool IsDebugMode();
    std::string Euro2Unicode(const std::string& str);
    std::string Unicode2Euro(const std::string& str);
    std::string makeTelefonNummer(const std::string& strTele);
    std::string Replace_GermSonderzeichen(const std::string& strOrginal);
    void FillField_byDefSize(ObjectPtr& dbField, const std::string& strValue);
    std::string StripInvalidFSChars(const std::string& str);
    bool IsValidEmailAddress(const std::string& strAddress);
    Variant GetNewEMSKDsn(int32_t lART, const std::string& strObjartOpt);
    void GetCurrentDomainAndUser(std::string& strDomain, std::string& strUserName);
    bool isDateExt(std::string& strDate, std::string& Fmt);
    ObjectPtr LanguagePack();

  private:
    // Passes a user text through the session's translation object and returns the text to use.
    std::string translate(const std::string& text);

    // Busy state (Wait / WaitIsEsc).
    int32_t WaitDepth_ = 0;
    bool CancelRequested_ = false;
    // Salt of the text cipher: four characters, code 0 until the first encryption.
    std::string SaltBuffer_ = std::string(4, '\0');
    // Stopwatch start of Bench (counter value, 0 until the first start).
    int64_t BenchStart_ = 0;
};

}  // namespace kx::connector
