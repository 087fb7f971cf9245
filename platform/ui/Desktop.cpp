#include "platform/ui/Desktop.h"

#include <array>
#include <mutex>
#include <vector>

#include "platform/ui/Printers.h"

namespace kx::ui {

namespace {

constexpr int32_t rgb(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}

// The classic desktop scheme, by system colour number.
constexpr std::array<int32_t, 31> kClassicColors = {
    rgb(212, 208, 200),  //  0 scroll bar
    rgb(58, 110, 165),   //  1 desktop background
    rgb(10, 36, 106),    //  2 active caption
    rgb(128, 128, 128),  //  3 inactive caption
    rgb(212, 208, 200),  //  4 menu
    rgb(255, 255, 255),  //  5 window
    rgb(0, 0, 0),        //  6 window frame
    rgb(0, 0, 0),        //  7 menu text
    rgb(0, 0, 0),        //  8 window text
    rgb(255, 255, 255),  //  9 caption text
    rgb(212, 208, 200),  // 10 active border
    rgb(212, 208, 200),  // 11 inactive border
    rgb(128, 128, 128),  // 12 application workspace
    rgb(10, 36, 106),    // 13 highlight
    rgb(255, 255, 255),  // 14 highlight text
    rgb(212, 208, 200),  // 15 button face
    rgb(128, 128, 128),  // 16 button shadow
    rgb(128, 128, 128),  // 17 grey text
    rgb(0, 0, 0),        // 18 button text
    rgb(212, 208, 200),  // 19 inactive caption text
    rgb(255, 255, 255),  // 20 button highlight
    rgb(64, 64, 64),     // 21 3D dark shadow
    rgb(212, 208, 200),  // 22 3D light
    rgb(0, 0, 0),        // 23 tooltip text
    rgb(255, 255, 225),  // 24 tooltip background
    rgb(0, 0, 0),        // 25 (unused)
    rgb(0, 0, 128),      // 26 hot-tracked item
    rgb(166, 202, 240),  // 27 active caption gradient
    rgb(192, 192, 192),  // 28 inactive caption gradient
    rgb(10, 36, 106),    // 29 menu highlight
    rgb(212, 208, 200),  // 30 menu bar
};

thread_local Desktop* tlDesktop = nullptr;

struct ProcessDesktop {
    std::mutex mutex;
    std::shared_ptr<Desktop> desktop;
    // Every desktop once installed stays alive, so a reference handed out never dangles.
    std::vector<std::shared_ptr<Desktop>> retired;
};

ProcessDesktop& processDesktop() {
    static ProcessDesktop p;
    return p;
}

}  // namespace

std::optional<int32_t> classicSystemColor(int index) {
    if (index < 0 || index >= static_cast<int>(kClassicColors.size())) return std::nullopt;
    return kClassicColors[static_cast<size_t>(index)];
}

Point Desktop::cursorPosition() {
    return {};
}

TwipsPerPixel Desktop::screen() {
    return {};
}

std::optional<TwipsPerPixel> Desktop::printer() {
    return printers::defaultResolution();
}

std::vector<std::string> Desktop::printerNames() {
    return printers::names();
}

std::string Desktop::defaultPrinterName() {
    return printers::defaultName();
}

std::optional<int32_t> Desktop::systemColor(int index) {
    return classicSystemColor(index);
}

void Desktop::playSound(const std::string&) {}

void Desktop::beep(int) {}

void Desktop::postKeyDown(int64_t, int) {}

void Desktop::setTopMost(int64_t, int32_t, int32_t, int32_t, int32_t) {}

Desktop& desktop() {
    if (tlDesktop) return *tlDesktop;
    auto& p = processDesktop();
    std::lock_guard lock(p.mutex);
    if (p.desktop) return *p.desktop;
    static Desktop headless;
    return headless;
}

void setProcessDesktop(std::shared_ptr<Desktop> desktop) {
    auto& p = processDesktop();
    std::lock_guard lock(p.mutex);
    if (p.desktop) p.retired.push_back(p.desktop);
    p.desktop = std::move(desktop);
}

ScopedDesktop::ScopedDesktop(Desktop& desktop) : previous_(tlDesktop) {
    tlDesktop = &desktop;
}

ScopedDesktop::~ScopedDesktop() {
    tlDesktop = previous_;
}

}  // namespace kx::ui
