#pragma once
// Small helpers shared by the sources of cPicObj.
#include <string>
#include <string_view>

namespace kx::connector {
class cUtil;
}

namespace kx::connector::pics {

// The current date and time as the log writes it (the regional short date and long time).
std::string timeText();
// The last path component (after the last backslash or slash); the whole text without one.
std::string lastComponent(const std::string& path);
// True for a term that stays below the picture folder: not rooted, no drive, no ".." component
// and no wildcard.
bool termIsSafe(std::string_view term);
// True for a file name this system's paths can address as one file of one folder: not empty, no
// separator, no wildcard.
bool addressableName(std::string_view name);
// True when the path names an existing file; a path the platform cannot resolve names none.
bool fileExistsQuietly(const std::string& path);
// A user text through the session's translation hook (cUtil.LanguagePack, TranslateString), with
// `value` handed on for the placeholder "%1" and then put in its place, so the user reads the value
// whatever the translation object does with it.
std::string translate(cUtil& util, const std::string& text);
std::string translate(cUtil& util, const std::string& text, const std::string& value);
// A path as the user and the log see it: its native form, "/" as the only separator. A native path
// that names an existing file as written (its name may hold a backslash) stays as it is.
std::string shownPath(const std::string& path);
// Folder and name joined with exactly one backslash; either part alone when the other is empty.
std::string joinBackslash(const std::string& folder, const std::string& name);
// Appends one line to the documents' log (PicObj.log in the user's temporary folder), which the
// picture objects and the document members share; its control characters other than line breaks
// and the NULs between the names of a multiple choice are written as in $'...'. A log that cannot
// be written is not written.
void writeDocumentLog(const std::string& line);

}  // namespace kx::connector::pics
