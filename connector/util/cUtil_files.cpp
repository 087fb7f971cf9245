// cUtil: Files, folders, INI files, processes and logs.
// Not provided yet: every member raises a "not available" error, so the member table stays complete.
#include "connector/util/cUtil.h"
#include "connector/util/cUtil_internal.h"

namespace kx::connector {

void cUtil::Trace(const std::string& str) {
    util_detail::notAvailable("Trace");
}

void cUtil::LogFile(std::string& strFileName, Variant& strInhalt) {
    util_detail::notAvailable("LogFile");
}

void cUtil::Kill(const std::string& file) {
    util_detail::notAvailable("Kill");
}

bool cUtil::exist(const std::string& file) {
    util_detail::notAvailable("exist");
}

bool cUtil::IsReadingPossible(const std::string& strFileName) {
    util_detail::notAvailable("IsReadingPossible");
}

void cUtil::sleep(const Variant& lngMilliseconds) {
    util_detail::notAvailable("sleep");
}

void cUtil::IniWrite(const std::string& strSection, const std::string& strKey, std::string& strValue,
                     const std::string& strFileName) {
    util_detail::notAvailable("IniWrite");
}

std::string cUtil::IniGet(const std::string& strSection, const std::string& strKey, std::string& strDefault,
                          const std::string& strFileName) {
    util_detail::notAvailable("IniGet");
}

bool cUtil::RenameToDollar(const std::string& strFileName) {
    util_detail::notAvailable("RenameToDollar");
}

std::string cUtil::GetTempFile(const std::string& strExtender) {
    util_detail::notAvailable("GetTempFile");
}

std::string cUtil::GetTempPath() {
    util_detail::notAvailable("GetTempPath");
}

void cUtil::MkFolder(const std::string& strFileName) {
    util_detail::notAvailable("MkFolder");
}

int32_t cUtil::Bench(bool blnStart) {
    util_detail::notAvailable("Bench");
}

std::string cUtil::GetFileExtender(const std::string& strFileName) {
    util_detail::notAvailable("GetFileExtender");
}

std::string cUtil::GetFileNameOhneExtender(const std::string& strFileName) {
    util_detail::notAvailable("GetFileNameOhneExtender");
}

int32_t cUtil::StartApplication(const std::string& Application) {
    util_detail::notAvailable("StartApplication");
}

int32_t cUtil::StartDoc(const std::string& DocName) {
    util_detail::notAvailable("StartDoc");
}

int32_t cUtil::StartPrint(const std::string& DocName) {
    util_detail::notAvailable("StartPrint");
}

std::string cUtil::GetShortFileName(const std::string& strFile) {
    util_detail::notAvailable("GetShortFileName");
}

std::string cUtil::GetFileName(const std::string& strPath) {
    util_detail::notAvailable("GetFileName");
}

std::string cUtil::GetFolderName(const std::string& strPath) {
    util_detail::notAvailable("GetFolderName");
}

void cUtil::RunAndWait(const std::string& cmd) {
    util_detail::notAvailable("RunAndWait");
}

cUtil::Date cUtil::filedate(const std::string& FileName) {
    util_detail::notAvailable("filedate");
}

std::string cUtil::GetSystem32Folder() {
    util_detail::notAvailable("GetSystem32Folder");
}

std::string cUtil::GetShortName(const std::string& sLongFileName) {
    util_detail::notAvailable("GetShortName");
}

std::string cUtil::File2Str(const std::string& strFileName) {
    util_detail::notAvailable("File2Str");
}

void cUtil::MyChdir(const std::string& strPath) {
    util_detail::notAvailable("MyChdir");
}

std::string cUtil::CanonicalizeUrl(const std::string& strUrl) {
    util_detail::notAvailable("CanonicalizeUrl");
}

bool cUtil::IsDebugMode() {
    util_detail::notAvailable("IsDebugMode");
}

std::string cUtil::StripInvalidFSChars(const std::string& str) {
    util_detail::notAvailable("StripInvalidFSChars");
}

void cUtil::GetCurrentDomainAndUser(std::string& strDomain, std::string& strUserName) {
    util_detail::notAvailable("GetCurrentDomainAndUser");
}

}  // namespace kx::connector
