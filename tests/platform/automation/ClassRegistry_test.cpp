#include "platform/automation/ClassRegistry.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "platform/automation/ClassInfo.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/RunningObjectTable.h"
#include "platform/automation/ServerExports.h"
#include "platform/base/AutomationError.h"
#include "support/CallInChild.h"
#include "support/Processes.h"
#include "support/Registration.h"

using namespace kx::automation;

namespace {

int errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const AutomationError& e) {
        return e.number();
    }
    return 0;
}

// Asks a loaded library directly whether it may be unloaded; nullopt when it is not loaded.
std::optional<bool> canUnloadNow(const std::string& path) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return std::nullopt;
    auto fn = reinterpret_cast<DllCanUnloadNowFn>(::dlsym(handle, "DllCanUnloadNow"));
    const bool result = fn && fn() == kOk;
    ::dlclose(handle);
    return result;
}

class ClassRegistryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        calculatorLib = kx::test::registerBuildLibrary("libkxtest_calculator.so");
        clientLib = kx::test::registerBuildLibrary("libkxtest_client.so");
    }
    void TearDown() override { freeUnusedLibraries(); }
    std::string calculatorLib, clientLib;
};

TEST_F(ClassRegistryTest, RegistrationRecordsProgIdsWithTheLibraryPath) {
    auto lib = registeredLibrary("KXTEST.calculator");
    ASSERT_TRUE(lib);
    EXPECT_EQ(std::filesystem::path(*lib).filename(), "libkxtest_calculator.so");
    EXPECT_TRUE(std::filesystem::path(*lib).is_absolute());
    // Registering again replaces rather than duplicates.
    kx::test::registerBuildLibrary("libkxtest_calculator.so");
    int count = 0;
    for (const auto& r : registrations()) count += r.progId == "KxTest.Calculator";
    EXPECT_EQ(count, 1);
}

TEST_F(ClassRegistryTest, LibraryCreatedByProgIdFromAnotherLibraryAndUnloadedWhenUnused) {
    {
        Dispatch client = createObject("kxtest.client");
        EXPECT_EQ(client->typeName(), "Client");
        // The client library creates the calculator by ProgID and calls it late bound.
        EXPECT_EQ(client.call("Compute", {2, 3}), Variant(5));
        std::vector<Variant> value{"21"};
        client.call("Double", value);
        EXPECT_EQ(value[0], Variant(42));

        EXPECT_TRUE(isLibraryLoaded(calculatorLib));
        EXPECT_EQ(canUnloadNow(clientLib), false);
        EXPECT_EQ(canUnloadNow(calculatorLib), false);  // the client still holds a calculator
        EXPECT_EQ(freeUnusedLibraries(), 0);

        client.call("Release");
        EXPECT_EQ(canUnloadNow(calculatorLib), true);
        EXPECT_EQ(canUnloadNow(clientLib), false);
    }
    EXPECT_EQ(canUnloadNow(clientLib), true);
    EXPECT_EQ(freeUnusedLibraries(), 2);
    EXPECT_FALSE(isLibraryLoaded(clientLib));
    EXPECT_EQ(canUnloadNow(calculatorLib), std::nullopt);  // really gone from the process

    // And it loads again on demand.
    Dispatch calc = createObject("KxTest.Calculator");
    EXPECT_EQ(calc.call("Add", {1, 1}), Variant(2));
}

TEST_F(ClassRegistryTest, ObjectsHandedOutKeepTheirLibraryLoaded) {
    Dispatch child;
    {
        Dispatch calc = createObject("KxTest.Calculator");
        child = calc.call("MakeChild");
    }
    EXPECT_EQ(freeUnusedLibraries(), 0);
    EXPECT_EQ(child.call("Add", {4, 5}), Variant(9));
    EXPECT_EQ(child.get("Total"), Variant(9));
    child = Dispatch();
    EXPECT_EQ(freeUnusedLibraries(), 1);
}

TEST_F(ClassRegistryTest, ErrorsCrossTheLibraryBoundaryAndUnknownClassesRaise429) {
    Dispatch calc = createObject("KxTest.Calculator");
    try {
        calc.call("Divide", {1, 0});
        FAIL();
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), 11);
        EXPECT_EQ(e.source(), "KxTest.Calculator");
    }
    EXPECT_EQ(errorOf([&] { calc.call("Multiply", {1, 2}); }), 438);
    EXPECT_EQ(errorOf([] { createObject("KxTest.Nowhere"); }), 429);

    unregisterServer(calculatorLib);
    EXPECT_FALSE(registeredLibrary("KxTest.Calculator"));
    EXPECT_TRUE(registeredLibrary("KxTest.Client"));
    EXPECT_EQ(errorOf([] { createObject("KxTest.Calculator"); }), 429);

    EXPECT_EQ(errorOf([] { registerServer("/nonexistent/libnothing.so"); }), 48);
}

TEST(ClassStore, AStaleRegistrationRaises429) {
    kx::test::useTemporaryClassStore();
    storeRegistration("KxTest.Stale", "/nonexistent/libgone.so");
    EXPECT_EQ(errorOf([] { createObject("KxTest.Stale"); }), 429);
    removeRegistration("kxtest.stale", "/some/other.so");  // another library's registration stays
    EXPECT_TRUE(registeredLibrary("KxTest.Stale"));
    removeRegistration("kxtest.stale");
    EXPECT_FALSE(registeredLibrary("KxTest.Stale"));
}

// Failures name what failed: an unknown class names itself and the store it was looked up in; a
// store path that is a folder (KX_CLASS_STORE set to one) names the store and why.
TEST(ClassStore, FailuresNameTheClassTheStoreAndTheReason) {
    const std::string store = kx::test::useTemporaryClassStore();
    try {
        createObject("KxTest.Nowhere");
        FAIL();
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), 429);
        EXPECT_NE(e.description().find("KxTest.Nowhere"), std::string::npos) << e.description();
        EXPECT_NE(e.description().find(store), std::string::npos) << e.description();
    }

    const std::string folder = store + ".folder";
    std::filesystem::create_directories(folder);
    setClassStorePath(folder);
    const std::string lib = std::string(KX_LIB_DIR) + "/libkxtest_calculator.so";
    try {
        registerServer(lib);
        FAIL();
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), 75);
        EXPECT_NE(e.description().find(folder), std::string::npos) << e.description();
        EXPECT_NE(e.description().find("is a folder"), std::string::npos) << e.description();
    }
    EXPECT_EQ(errorOf([] { storeRegistration("KxTest.X", "/x.so"); }), 75);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    setClassStorePath(store);
    std::filesystem::remove_all(folder);
}

// A FIFO at the store's name, or at the name of the temporary file a write goes through, is refused
// at once, never waited on. Each call runs in a child process with a watchdog, so a read or write
// that waits on the pipe fails the test instead of hanging.
TEST(ClassStore, AFifoIsNoStore) {
    const std::string store = kx::test::useTemporaryClassStore();
    storeRegistration("KxTest.Kept", "/kept.so");
    const std::string fifo = store + ".fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    setClassStorePath(fifo);
    const auto lookedUp = kx::test::errorInChild([] { createObject("KxTest.Nowhere"); });
    ASSERT_TRUE(lookedUp) << "the look-up waited on the FIFO";
    EXPECT_EQ(*lookedUp, "error 75: Path/File access error: " + fifo + " is a FIFO (named pipe), not a regular file");
    const auto stored = kx::test::errorInChild([] { storeRegistration("KxTest.X", "/x.so"); });
    ASSERT_TRUE(stored) << "the registration waited on the FIFO";
    EXPECT_NE(stored->find("it is a FIFO (named pipe); the class store is a regular file"), std::string::npos) << *stored;
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    std::filesystem::remove(fifo);

    // A FIFO where older versions put their temporary file is neither waited on nor removed.
    setClassStorePath(store);
    const std::string oldTemporary = store + ".tmp." + std::to_string(::getpid());
    ASSERT_EQ(::mkfifo(oldTemporary.c_str(), 0600), 0);
    EXPECT_EQ(kx::test::errorInChild([] { storeRegistration("KxTest.X", "/x.so"); }), "returned");
    EXPECT_EQ(registeredLibrary("KxTest.Kept"), "/kept.so");
    EXPECT_TRUE(std::filesystem::is_fifo(oldTemporary));
    std::filesystem::remove(oldTemporary);
    removeRegistration("KxTest.X");
}

// A registration killed while it wrote the store leaves its temporary file (older versions:
// "<store>.tmp.<pid>"); the next registration removes it, and the store holds what it held.
TEST(ClassStore, TheNextRegistrationRemovesWhatAKilledOneLeft) {
    const std::string store = kx::test::useTemporaryClassStore();
    storeRegistration("KxTest.Kept", "/kept.so");
    const std::filesystem::path folder = std::filesystem::path(store).parent_path();
    auto others = [&] {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (e.path().string() != store && e.path().string() != store + ".lock")
                out.push_back(e.path().string());
        return out;
    };
    const std::vector<std::string> before = others();
    ASSERT_TRUE(kx::test::killedWhileWriting(std::filesystem::file_size(store) + 8, [] {
        for (int i = 0; i < 200; ++i)
            storeRegistration("KxTest.Long" + std::to_string(i), "/a/rather/long/path/of/a/library.so");
    }));
    const std::string oldTemporary = store + ".tmp.4711";
    std::ofstream(oldTemporary) << "# ProgID <TAB> library\nKxTest.Half\t/ha";
    EXPECT_EQ(others().size(), before.size() + 2);
    EXPECT_FALSE(registeredLibrary("KxTest.Half"));

    storeRegistration("KxTest.Next", "/next.so");
    EXPECT_EQ(others(), before);
    EXPECT_EQ(registeredLibrary("KxTest.Kept"), "/kept.so");
    EXPECT_EQ(registeredLibrary("KxTest.Next"), "/next.so");
    removeRegistration("KxTest.Next");
    for (int i = 0; i < 200; ++i) removeRegistration("KxTest.Long" + std::to_string(i));
}

class Host : public Object {
  public:
    std::string Name() const { return "Host"; }
    const ClassInfo& classInfo() const override {
        static const ClassInfo info("Host", {propGet("Name", &Host::Name)});
        return info;
    }
};

TEST(RunningObjectTable, PublishedObjectsAreFoundByProgId) {
    EXPECT_EQ(errorOf([] { getObject("KxTest.Host"); }), 429);
    auto host = make<Host>();
    RunningObjectTable::publish("KxTest.Host", host);
    EXPECT_EQ(getObject("kxtest.HOST").get(), host.get());
    EXPECT_EQ(Dispatch(getObject("KxTest.Host")).get("Name"), Variant("Host"));
    RunningObjectTable::revoke("KXTEST.host");
    EXPECT_EQ(host->refCount(), 1);
    EXPECT_EQ(errorOf([] { getObject("KxTest.Host"); }), 429);
}

TEST(BuiltinClasses, AreCreatedWithoutALibrary) {
    registerBuiltinClass("KxTest.BuiltinHost", []() -> ObjectPtr { return make<Host>(); });
    EXPECT_EQ(createObject("kxtest.builtinhost")->typeName(), "Host");
}

}  // namespace
