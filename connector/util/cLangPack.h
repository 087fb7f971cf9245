#pragma once
// cLangPack: the language-pack interface of the library and the session's translation hook.
//
// Every user-visible text the library builds passes through TranslateString before it is shown.
// This library ships no translations: TranslateString hands its text back unchanged, markers
// included ("%1" placeholders, "%nl%", a translator's note after "%@%"), and every member that
// belongs to a full language pack (dictionaries, code pages, form translation) raises error 628.
// A pack with real translations takes this object's place behind the same interface.
#include <cstdint>
#include <string>

#include "platform/automation/ClassInfo.h"
#include "platform/automation/Object.h"

namespace kx::connector {

class cLangPack : public kx::automation::Object {
  public:
    using ObjectPtr = kx::automation::ObjectPtr;
    using ParamArray = kx::automation::ParamArray;

    const kx::automation::ClassInfo& classInfo() const override;

    // --- the interface, in order ----------------------------------------------------------------
    void setDoTranslation(bool& value);
    bool DoTranslation();
    void setAddNewStrings(bool& value);
    bool AddNewStrings();
    int32_t CodePage();
    int32_t CharSet();
    void setLCID(int32_t& value);
    int32_t LCID();
    // The text unchanged; `aValues` (the values meant for the placeholders) are not inserted. The
    // caller's text is never modified.
    std::string TranslateString(const std::string& strSource, ParamArray aValues);
    void TranslateControls(ObjectPtr& oSource, bool& bCaption);
    void SelectLanguageEx(ObjectPtr& cboData);
    void SelectLanguage(bool& bAdmin);
    void SetNewStrings();
    std::string GetLanguageString();
    std::string DictionaryPath();
    void setDictionaryPath(std::string& value);
    void ShowTranslator();
    void TranslateList(ObjectPtr& list);

    // The text unchanged, for C++ callers without placeholder values.
    std::string TranslateString(const std::string& strSource) { return TranslateString(strSource, {}); }
};

// The translation object of the calling thread's session: the one installed with
// setThreadLanguagePack (the session does so when it creates its helper objects), else a new
// pass-through cLangPack, which translates exactly as the session's would.
kx::automation::ObjectPtr threadLanguagePack();
// Installs the thread's translation object; Nothing removes it again.
void setThreadLanguagePack(kx::automation::ObjectPtr pack);

}  // namespace kx::connector
