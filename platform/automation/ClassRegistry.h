#pragma once
// Creating objects by ProgID. A library's classes become creatable when its DllRegisterServer has
// recorded them in the registration store (ProgID -> library path). createObject finds the path,
// loads the library with dlopen (once; it stays loaded while it has live objects), asks its
// DllGetClassObject for the class's factory and creates the object. ProgIDs are matched without
// regard to case.
//
// The registration store is a small text file, one "ProgID<TAB>library path" per line:
// $KX_CLASS_STORE if set, else $XDG_CONFIG_HOME/kexaro/classes (~/.config/kexaro/classes).
// Writes are atomic (temporary file and rename, under a lock), so parallel registrations from
// several processes do not lose each other's lines.
//
// Tests register from the build tree into a private store (tests/support/Registration.h):
//     kx::test::useTemporaryClassStore();
//     kx::test::registerBuildLibrary("libkxconnector.so");
//     Dispatch app = createObject("KXConnector.Application");
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/Object.h"

namespace kx::automation {

// CreateObject(progId). Raises 429 (source: the ProgID; the text names it and the reason) when the
// ProgID is not registered, its library cannot be loaded or does not know the class.
ObjectPtr createObject(std::string_view progId);

// GetObject(, progId): the object a running program published under that ProgID (see
// RunningObjectTable.h). Raises 429 when none is published.
ObjectPtr getObject(std::string_view progId);

// Classes of the runtime itself (no library to load): checked before the store. Replaces an
// earlier registration of the same ProgID.
void registerBuiltinClass(std::string_view progId, ObjectPtr (*create)());

// regsvr32: loads the library at path and calls its DllRegisterServer / DllUnregisterServer.
// Raises 48 when the library cannot be loaded, 453 when it lacks the entry point; when the entry
// point fails, the error behind it (75 naming the class store and the reason when the store cannot
// be written, such as a store path that names a folder), else 5.
void registerServer(const std::string& libraryPath);
void unregisterServer(const std::string& libraryPath);

// Unloads every library loaded by createObject whose DllCanUnloadNow reports that it may go.
// Returns how many were unloaded.
int freeUnusedLibraries();
// True while createObject holds the library at this path loaded.
bool isLibraryLoaded(const std::string& libraryPath);

// --- the registration store -----------------------------------------------------------------

// The store file in use (see above); setClassStorePath overrides it for this process ("" goes
// back to the default).
std::string classStorePath();
void setClassStorePath(std::string path);

struct ClassRegistration {
    std::string progId;
    std::string libraryPath;
};
// Records progId -> libraryPath (replacing a registration of the same ProgID in any case).
void storeRegistration(std::string_view progId, std::string_view libraryPath);
// Removes progId when it is registered to libraryPath (any library when libraryPath is empty).
void removeRegistration(std::string_view progId, std::string_view libraryPath = {});
std::optional<std::string> registeredLibrary(std::string_view progId);
std::vector<ClassRegistration> registrations();

}  // namespace kx::automation
