#pragma once
// What an in-process automation library exports so that programs can create its classes by
// ProgID without linking it. In one .cpp of the library:
//
//     #include "platform/automation/ServerExports.h"
//     namespace {
//     const kx::automation::ClassFactory kClasses[] = {
//         kx::automation::classFactory<Application>("KXConnector.Application"),
//         kx::automation::classFactory<cUtil>("KXConnector.cUtil"),
//     };
//     }
//     KX_EXPORT_CLASSES(kClasses)
//
// This defines the four C entry points:
//   DllRegisterServer()      records each ProgID with this library's path in the registration
//                            store (ClassRegistry.h); 0 on success
//   DllUnregisterServer()    removes the ProgIDs that still point at this library; 0 on success
//   DllGetClassObject(p, f)  *f = the factory of ProgID p (matched without regard to case);
//                            0, or kClassNotAvailable
//   DllCanUnloadNow()        0 when no object constructed by this library's code is alive, else 1
#include <cstdint>
#include <span>

#include "platform/automation/Object.h"

namespace kx::automation {

// Result codes of the entry points (the values automation uses).
constexpr int32_t kOk = 0;
constexpr int32_t kFalse = 1;
constexpr int32_t kClassNotAvailable = static_cast<int32_t>(0x80040111u);
constexpr int32_t kRegistrationFailed = static_cast<int32_t>(0x80040201u);

// A creatable class: its ProgID and a function that makes an instance. The function is compiled
// into the library, so the object counts against that library (DllCanUnloadNow).
struct ClassFactory {
    const char* progId;
    ObjectPtr (*create)();
};

template <class T>
constexpr ClassFactory classFactory(const char* progId) {
    return ClassFactory{progId, []() -> ObjectPtr { return make<T>(); }};
}

// Signatures of the entry points, for the loader.
using DllRegisterServerFn = int32_t (*)();
using DllUnregisterServerFn = int32_t (*)();
using DllGetClassObjectFn = int32_t (*)(const char* progId, const ClassFactory** factory);
using DllCanUnloadNowFn = int32_t (*)();

namespace server {
// The implementations behind KX_EXPORT_CLASSES (anchor: any address inside the library).
int32_t registerClasses(std::span<const ClassFactory> classes, const void* anchor) noexcept;
int32_t unregisterClasses(std::span<const ClassFactory> classes, const void* anchor) noexcept;
int32_t getClassObject(std::span<const ClassFactory> classes, const char* progId,
                       const ClassFactory** factory) noexcept;
}  // namespace server

}  // namespace kx::automation

#define KX_EXPORT_CLASSES(table)                                                             \
    namespace {                                                                              \
    const char kxLibraryAnchor = 0;                                                          \
    }                                                                                        \
    extern "C" [[gnu::visibility("default")]] int32_t DllRegisterServer() {                  \
        return ::kx::automation::server::registerClasses(table, &kxLibraryAnchor);           \
    }                                                                                        \
    extern "C" [[gnu::visibility("default")]] int32_t DllUnregisterServer() {                \
        return ::kx::automation::server::unregisterClasses(table, &kxLibraryAnchor);         \
    }                                                                                        \
    extern "C" [[gnu::visibility("default")]] int32_t DllGetClassObject(                     \
        const char* progId, const ::kx::automation::ClassFactory** factory) {                \
        return ::kx::automation::server::getClassObject(table, progId, factory);             \
    }                                                                                        \
    extern "C" [[gnu::visibility("default")]] int32_t DllCanUnloadNow() {                    \
        return ::kx::automation::liveObjectsOfThisLibrary() == 0 ? ::kx::automation::kOk     \
                                                                 : ::kx::automation::kFalse; \
    }
