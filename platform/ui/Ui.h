#pragma once
// The one interface through which the libraries talk to a user: message boxes, input boxes, the
// progress window, the wait dialog, file and folder dialogs, option forms, the busy pointer and the
// ESC key. Texts arrive already translated; the interface shows them as given.
//
// Implementations: HeadlessUi (the default for unattended callers), ScriptedUi (tests) and
// TerminalUi (the command-line client). Library code asks current() for the one in force: the one a
// ScopedUi installed on the thread, else the one the program installed with setProcessUi, else a
// headless one.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx::ui {

// Answers of a message box, as the BASIC constants number them.
namespace answer {
constexpr int OK = 1;
constexpr int Cancel = 2;
constexpr int Abort = 3;
constexpr int Retry = 4;
constexpr int Ignore = 5;
constexpr int Yes = 6;
constexpr int No = 7;
}  // namespace answer

enum class Buttons {
    OK = 0,
    OKCancel = 1,
    AbortRetryIgnore = 2,
    YesNoCancel = 3,
    YesNo = 4,
    RetryCancel = 5
};
enum class Icon { None = 0, Critical = 16, Question = 32, Exclamation = 48, Information = 64 };

struct MessageBox {
    std::string text;
    std::string title;
    Buttons buttons = Buttons::OK;
    Icon icon = Icon::None;
    int defaultButton = 0;  // 0 = first button, 1 = second, 2 = third

    // From a BASIC style value: buttons + icon + default button (256 second, 512 third); 289 is
    // OK/Cancel with the question icon and Cancel as the default.
    static MessageBox fromStyle(std::string text, int style, std::string title = {});
    int style() const;
    // The answers of the buttons, left to right.
    std::vector<int> answers() const;
    // The answer of the default button (the first button when the default names none).
    int defaultAnswer() const;
};

struct InputBox {
    std::string prompt;
    std::string title;
    std::string defaultText;
};

// A modeless progress window; it closes when the object is destroyed. Implementations show what
// they are told; the arithmetic of percentages stays with the caller.
class ProgressWindow {
  public:
    virtual ~ProgressWindow() = default;
    virtual void setCaption(const std::string& caption) = 0;
    virtual void setInfo(const std::string& info) = 0;
    virtual void setBarVisible(bool visible) = 0;
    virtual void setBar(int percent) = 0;  // 0..100
    virtual void setCounterVisible(bool visible) = 0;
    virtual void setCounter(const std::string& counter) = 0;
};

// The wait dialog: a message and a bar that fills by one every second; it closes after `ticks`
// seconds or at once when the user clicks the bar. Seconds are counted on the thread's clock
// (os/Clock.h), so tests with a manual clock wait no real time.
struct WaitDialog {
    std::string message;
    std::string caption = " ";
    int ticks = 60;
};

struct WaitResult {
    int ticks = 0;         // seconds that passed
    bool clicked = false;  // closed by the user before the end
};

enum class FileDialogMode { Open, Save };

// What a file dialog is asked to show: the properties of the common dialog control that the
// system's callers set.
struct FileDialogRequest {
    FileDialogMode mode = FileDialogMode::Open;
    std::string title;
    std::string filter;  // "Bilddatei (*.jpg)|*.jpg|Alle Dateien (*.*)|*.*"
    int filterIndex = 1;
    std::string defaultExt;
    std::string initDir;
    std::string fileName;
    long flags = 0;  // 0x200 allows several files
    bool multiSelect() const { return (flags & 0x200) != 0; }
};

struct FileDialogResult {
    bool cancelled = true;
    std::vector<std::string> files;  // full paths, at least one unless cancelled
};

struct FolderChoice {
    std::string path;
    std::string displayName;  // the name the dialog shows for the folder
};

// A simple option form: labels, text boxes and choice lists, with OK and Cancel.
enum class FieldKind { Label, Text, Choice };

struct FormField {
    std::string name;
    FieldKind kind = FieldKind::Text;
    std::string caption;  // the label shown for the field (or the label's text)
    std::string text{};   // text boxes: the content
    std::vector<std::string> choices{};
    int selected = -1;  // choice lists: the selected entry
};

struct Form {
    std::string caption;
    std::vector<FormField> fields{};
    std::string okCaption = "OK";
    std::string cancelCaption = "Abbrechen";
    // Runs when the user chooses OK: it may correct fields and show messages; false keeps the form
    // open for another try.
    std::function<bool(Form&)> onOk{};

    FormField* field(std::string_view name);
    const FormField* field(std::string_view name) const;
};

class Ui {
  public:
    virtual ~Ui() = default;

    // Returns one of the answers of the box's buttons.
    virtual int messageBox(const MessageBox& box) = 0;
    // The text entered, or nothing when the user cancelled.
    virtual std::optional<std::string> inputBox(const InputBox& box) = 0;
    virtual std::unique_ptr<ProgressWindow> openProgress(const std::string& caption, bool topMost) = 0;
    virtual WaitResult showWait(const WaitDialog& dialog) = 0;
    virtual FileDialogResult fileDialog(const FileDialogRequest& request) = 0;
    virtual std::optional<FolderChoice> browseFolder(const std::string& caption) = 0;
    // True when the user confirmed; the fields then hold the values entered.
    virtual bool showForm(Form& form) = 0;
    // A modal window showing a text until the user closes it.
    virtual void showText(const std::string& caption, const std::string& text) = 0;
    // The busy (hourglass) pointer on or off.
    virtual void setBusy(bool busy) = 0;
    // True when ESC is down or was pressed since the last call (the note is consumed).
    virtual bool escPressed();
    // False when nobody can see or answer a dialog (an unattended caller): long waits that exist
    // only to keep a person informed are then cut short.
    virtual bool hasScreen() const { return true; }
};

// The UI in force for the calling thread.
Ui& current();
// Installs the process-wide UI (nullptr: headless again).
void setProcessUi(std::shared_ptr<Ui> ui);

class ScopedUi {
  public:
    explicit ScopedUi(Ui& ui);
    ~ScopedUi();
    ScopedUi(const ScopedUi&) = delete;
    ScopedUi& operator=(const ScopedUi&) = delete;

  private:
    Ui* previous_;
};

// MsgBox on the current UI: `style` as in MessageBox::fromStyle.
int msgBox(std::string text, int style = 0, std::string title = {});

// Counts the seconds of a wait dialog on the thread's clock: before each second `clicked(tick)` is
// asked whether the user closed the dialog, after each second `onTick(value)` gets the bar's value.
WaitResult runWaitTicks(const WaitDialog& dialog, const std::function<bool(int)>& clicked,
                        const std::function<void(int)>& onTick);

}  // namespace kx::ui
