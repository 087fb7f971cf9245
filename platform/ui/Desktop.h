#pragma once
// The desktop as a few client-facing helpers see it: the mouse cursor, screen and printer metrics,
// system colours, sounds, keys posted to windows and top-most window placement.
//
// Library code asks desktop() for the one in force: the one a ScopedDesktop installed on the thread,
// else the one the program installed with setProcessDesktop, else the headless desktop. The
// headless desktop has no windows and blocks nowhere: the cursor stands at (0, 0), the screen has
// 15 twips per pixel (96 dots per inch), system colours are those of the classic scheme, sounds are
// silent and posted keys and window moves go nowhere. Its printers are the user's CUPS destinations
// (platform/ui/Printers.h): none without a reachable scheduler. Tests derive from Desktop and
// override what they want to see.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kx::ui {

// Twips (1/1440 inch) per pixel of a device in each direction.
struct TwipsPerPixel {
    double x = 15.0;
    double y = 15.0;
};

struct Point {
    int32_t x = 0;
    int32_t y = 0;
};

class Desktop {
  public:
    virtual ~Desktop() = default;

    // The mouse cursor on the screen, in pixels.
    virtual Point cursorPosition();
    virtual TwipsPerPixel screen();
    // The current (default) printer's resolution; nothing when there is no printer or it states none.
    virtual std::optional<TwipsPerPixel> printer();
    // The device names of the printers installed for the user, in the order the system lists them.
    // May raise when the printers cannot be listed.
    virtual std::vector<std::string> printerNames();
    // The device name of the user's default printer; "" when there is none.
    virtual std::string defaultPrinterName();
    // The colour reference (0x00BBGGRR) of system colour `index`; nothing for an unknown index.
    virtual std::optional<int32_t> systemColor(int index);
    // Starts playing a sound file and returns at once.
    virtual void playSound(const std::string& file);
    // Sounds the standard beep `times` times, one timer tick apart.
    virtual void beep(int times);
    // Posts a key-down message with virtual key `virtualKey` to window `window`; returns at once.
    virtual void postKeyDown(int64_t window, int virtualKey);
    // Makes window `window` top-most at the given place and size (pixels), without activating it.
    virtual void setTopMost(int64_t window, int32_t left, int32_t top, int32_t width, int32_t height);
};

// The classic scheme's colour of system colour `index` (0 to 30); nothing for another index.
std::optional<int32_t> classicSystemColor(int index);

// The desktop in force for the calling thread.
Desktop& desktop();
// Installs the process-wide desktop (nullptr: headless again).
void setProcessDesktop(std::shared_ptr<Desktop> desktop);

class ScopedDesktop {
  public:
    explicit ScopedDesktop(Desktop& desktop);
    ~ScopedDesktop();
    ScopedDesktop(const ScopedDesktop&) = delete;
    ScopedDesktop& operator=(const ScopedDesktop&) = delete;

  private:
    Desktop* previous_;
};

}  // namespace kx::ui
