// cUtil: user-interface helpers and the busy state.
// Not provided yet: every member raises a "not available" error, so the member table stays complete.
#include "connector/util/cUtil.h"
#include "connector/util/cUtil_internal.h"

namespace kx::connector {

// Until the session's translation object is reachable from here, texts are used as given (the
// translation object itself returns every text unchanged).
std::string cUtil::translate(const std::string& text) {
    return text;
}

void cUtil::numKeyPress(int16_t& KeyAscii) {
    util_detail::notAvailable("numKeyPress");
}

int32_t cUtil::GetMouseX() {
    util_detail::notAvailable("GetMouseX");
}

int32_t cUtil::GetMouseY() {
    util_detail::notAvailable("GetMouseY");
}

int32_t cUtil::mmToPixelX(int32_t mm) {
    util_detail::notAvailable("mmToPixelX");
}

int32_t cUtil::mmToPixelY(int32_t mm) {
    util_detail::notAvailable("mmToPixelY");
}

int32_t cUtil::OLE2RGBColor(int32_t lngColor) {
    util_detail::notAvailable("OLE2RGBColor");
}

void cUtil::EnableChilds(ObjectPtr& mutter, bool blnEnabled) {
    util_detail::notAvailable("EnableChilds");
}

int32_t cUtil::GetContainerHwnd(ObjectPtr& c) {
    util_detail::notAvailable("GetContainerHwnd");
}

std::string cUtil::GetDataField(ObjectPtr& c) {
    util_detail::notAvailable("GetDataField");
}

int32_t cUtil::rgbGray() {
    util_detail::notAvailable("rgbGray");
}

int32_t cUtil::rgbDarkGray() {
    util_detail::notAvailable("rgbDarkGray");
}

int32_t cUtil::rgbRosa() {
    util_detail::notAvailable("rgbRosa");
}

void cUtil::Wait(bool blnStart) {
    util_detail::notAvailable("Wait");
}

bool cUtil::WaitIsEsc() {
    util_detail::notAvailable("WaitIsEsc");
}

bool cUtil::msgask(std::string& frage, bool Default) {
    util_detail::notAvailable("msgask");
}

void cUtil::Msginfo(const std::string& Info) {
    util_detail::notAvailable("Msginfo");
}

void cUtil::msgstop(const std::string& Info) {
    util_detail::notAvailable("msgstop");
}

void cUtil::playMusic(const std::string& Ton) {
    util_detail::notAvailable("playMusic");
}

void cUtil::SHowInfo(const std::string& strInfo) {
    util_detail::notAvailable("SHowInfo");
}

cUtil::Variant cUtil::Sendkeys(int32_t hWnd, const std::string& strSend) {
    util_detail::notAvailable("Sendkeys");
}

void cUtil::SetTopMost(ObjectPtr& frm) {
    util_detail::notAvailable("SetTopMost");
}

cUtil::ObjectPtr cUtil::LanguagePack() {
    util_detail::notAvailable("LanguagePack");
}

}  // namespace kx::connector
