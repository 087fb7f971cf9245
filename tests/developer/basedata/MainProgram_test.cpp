// The same members bound to the main program's object (state 1) instead of a connector session:
// the program, logged on as the administrator, answers the queries and saves.
#include <gtest/gtest.h>

#include <string>

#include "../DeveloperFixture.h"
#include "platform/automation/Dispatch.h"

namespace kx::developer::test {
namespace {

using namespace kx::automation;

class ThroughMainProgramTest : public DeveloperSession {
  protected:
    void SetUp() override {
        DeveloperSession::SetUp();
        program = Dispatch(createObject("Kexaro.Application"));
        program.call("Logon", {Variant(folder()), Variant(kAdmin), Variant(kAdminPassword)});
        program.call("Publish");
        dev.call("Kexaro_InitApplication");
        ASSERT_EQ(dev.get("Kexaro_InitType").toLong(), 1);
    }
    void TearDown() override {
        if (program) program.call("Revoke");
        program = Dispatch();
        DeveloperSession::TearDown();
    }
    Dispatch program;
};

TEST_F(ThroughMainProgramTest, DefinitionsDefaultsFeaturesAndDetails) {
    Dispatch base = dev.get("oBase");
    EXPECT_EQ(base.call("BEN_StdACL").toString(), "U{DE000000-0002-4000-8000-000000000001}XG{1}R");
    EXPECT_EQ(dev.call("STD_GetField", {Variant("Kennung_AD")}).toString(), "AD#");

    const std::string feature = dev.call("MKM_Create", {Variant("Übers Hauptprogramm")}).toString();
    ASSERT_FALSE(feature.empty());
    EXPECT_EQ(dev.call("MKM_FindDsnByName", {Variant("Übers Hauptprogramm")}).toString(), feature);
    const std::string ad1 = "{DE000000-0004-4000-8000-000000000001}";
    EXPECT_TRUE(base.call("Mkm_Add", {Variant("AD"), Variant(ad1), Variant(feature)}).toBool());
    EXPECT_TRUE(base.call("Mkm_Exists", {Variant("AD"), Variant(ad1), Variant(feature)}).toBool());

    const std::string fldArt = dev.call("FldArt_Create", {Variant("Balkon"), Variant(int32_t{2})}).toString();
    EXPECT_TRUE(dev.call("FldArt_DeleteByDsn", {Variant(fldArt)}).toBool());
    const std::string obj1 = "{DE000000-0005-4000-8000-000000000001}";
    const std::string space = "{DE000000-000F-4000-8000-000000000001}";
    EXPECT_TRUE(base.call("Det_SetValue", {Variant("OBJ"), Variant(obj1), Variant(space), Variant("12")}).toBool());
    EXPECT_EQ(base.call("Det_GetValue", {Variant("OBJ"), Variant(obj1), Variant(space)}).toString(), "12");
    EXPECT_EQ(scalar("SELECT VON_NUM FROM OBJDET WHERE OBJ_DSN = '" + obj1 + "' AND FLDART_DSN = '" + space + "'")
                  .toDouble(),
              12);
}

}  // namespace
}  // namespace kx::developer::test
