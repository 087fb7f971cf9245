#include <gtest/gtest.h>

#include <string>

#include "CrmDatabase.h"
#include "connector/data/cDBIni.h"
#include "platform/automation/ClassInfo.h"
#include "platform/automation/Dispatch.h"

namespace kx::connector::test {
namespace {

using namespace kx::automation;

const std::string kUserA = "{DE000000-0002-4000-8000-000000000002}";
const std::string kUserB = "{DE000000-0002-4000-8000-000000000003}";

// A form control as the settings see it: a name and a value.
class Control : public Object {
  public:
    explicit Control(std::string name, Variant value) : name_(std::move(name)), value_(std::move(value)) {}
    std::string name() const { return name_; }
    Variant Value() const { return value_; }
    void setValue(const Variant& v) { value_ = v; }
    const ClassInfo& classInfo() const override {
        static const ClassInfo info("Control", {
                                                   propGet("name", &Control::name),
                                                   propGet("Value", &Control::Value),
                                                   propLet("Value", &Control::setValue),
                                               });
        return info;
    }

  private:
    std::string name_;
    Variant value_;
};

class DBIniTest : public CrmDatabase {
  protected:
    void SetUp() override {
        CrmDatabase::SetUp();
        exec("Delete From INI");
        std::string user = kUserA;
        ini->Init(connect(), user);
    }
    std::string get(std::string section, std::string key, std::string deflt = "",
                    IniTypeEnum type = IT_GLOBAL) {
        return ini->GetStr(section, key, deflt, type);
    }
    void write(const std::string& section, const std::string& key, const std::string& value,
               IniTypeEnum type = IT_GLOBAL) {
        ini->WriteStr(section, key, value, type);
    }
    int64_t rows(const std::string& where = "1=1") {
        return scalar("Select Count(*) From INI Where " + where).toLong();
    }

    Ptr<cDBIni> ini = make<cDBIni>();
};

TEST_F(DBIniTest, OneRowPerSectionKeyAndScope) {
    write(" Optionen ", "Farbe ", "blau");
    EXPECT_EQ(get("Optionen", " Farbe"), "blau");
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(scalar("Select BEN_DSN From INI").toString(), kUserA);  // who wrote last, also for global rows
    EXPECT_EQ(scalar("Select Type From INI").toLong(), 0);

    exec("Update INI Set TOUCH = '2001-01-01 00:00:00'");
    write("Optionen", "Farbe", "rot");
    EXPECT_EQ(get("Optionen", "Farbe"), "rot");
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(rows("TOUCH > '2001-01-02'"), 1);

    // Longer than 50 characters: stored and found by the first 50.
    const std::string longKey(60, 'k');
    write("Optionen", longKey, "lang");
    EXPECT_EQ(get("Optionen", longKey.substr(0, 50)), "lang");
    EXPECT_EQ(rows("LEN([Key]) = 50"), 1);

    // Empty section: Null in the table, found by an empty section.
    write("", "Schlüssel", "ohne Abschnitt");
    EXPECT_EQ(rows("[Section] Is Null"), 1);
    EXPECT_EQ(get("", "Schlüssel"), "ohne Abschnitt");

    write("O'Brien", "it's", "quote");
    EXPECT_EQ(get("O'Brien", "it's"), "quote");

    IniTypeEnum global = IT_GLOBAL;
    EXPECT_TRUE(ini->Exists("Optionen", "Farbe", global));
    ini->Delete("Optionen", "Farbe", global);
    EXPECT_FALSE(ini->Exists("Optionen", "Farbe", global));
    EXPECT_EQ(get("Optionen", "Farbe", "weiß"), "weiß");
}

TEST_F(DBIniTest, UserRowsAreTheirOwnerSAndGlobalRowsIgnoreTheOwner) {
    write("S", "K", "von A", IT_USER);
    ini->setBenDSN(kUserB);
    EXPECT_EQ(ini->BenDSN(), kUserB);
    EXPECT_EQ(ini->BenDSN(), kUserB);
    EXPECT_EQ(get("S", "K", "keiner", IT_USER), "keiner");
    write("S", "K", "von B", IT_USER);
    EXPECT_EQ(get("S", "K", "", IT_USER), "von B");
    ini->setBenDSN(kUserA);
    EXPECT_EQ(get("S", "K", "", IT_USER), "von A");
    EXPECT_EQ(rows("Type = 1"), 2);

    write("S", "K", "für alle");
    ini->setBenDSN(kUserB);
    EXPECT_EQ(get("S", "K"), "für alle");

    // Without a user no user row is found, and each write adds one whose owner is Null.
    ini->setBenDSN("");
    EXPECT_EQ(get("S", "K", "def", IT_USER), "def");
    write("S", "K", "x", IT_USER);
    write("S", "K", "y", IT_USER);
    EXPECT_EQ(rows("Type = 1 And BEN_DSN Is Null"), 2);
}

TEST_F(DBIniTest, TypedValues) {
    IniTypeEnum g = IT_GLOBAL;
    ini->WriteBool("T", "an", true, g);
    ini->WriteBool("T", "aus", false, g);
    ini->WriteInt("T", "groß", 100000, g);
    ini->WriteInt("T", "negativ", -7, g);
    write("T", "wort", "vielleicht");
    write("T", "datum", "24.12.2024");
    exec("Insert Into INI (Type, [Section], [Key], Value) Values (0, 'T', 'leer', Null)");
    EXPECT_EQ(get("T", "groß"), "100000");

    std::string s = "T", k;
    bool bDefault = true;
    int32_t iDefault = 5;
    auto dDefault = Date{1.0};
    auto b = [&](const std::string& key) { return k = key, ini->GetBool(s, k, bDefault, g); };
    auto i = [&](const std::string& key) { return k = key, ini->GetInt(s, k, iDefault, g); };
    EXPECT_TRUE(b("an"));
    EXPECT_FALSE(b("aus"));
    EXPECT_FALSE(b("wort"));  // neither number nor Boolean word
    EXPECT_TRUE(b("fehlt"));  // no row: the caller's default
    EXPECT_EQ(i("groß"), 100000);
    EXPECT_EQ(i("negativ"), -7);
    EXPECT_EQ(i("wort"), 0);
    EXPECT_EQ(i("fehlt"), 5);
    k = "datum";
    EXPECT_EQ(ini->GetDate(s, k, dDefault, g).serial, 45650.0);  // 2024-12-24
    k = "fehlt";
    EXPECT_EQ(ini->GetDate(s, k, dDefault, g).serial, 1.0);
    EXPECT_EQ(get("T", "leer", "default"), "");  // a Null value is no missing row
}

TEST_F(DBIniTest, BeforeInitNothingIsFound) {
    auto fresh = make<cDBIni>();
    std::string s = "S", k = "K", d = "default";
    IniTypeEnum g = IT_GLOBAL;
    EXPECT_EQ(fresh->GetStr(s, k, d, g), "");
    EXPECT_FALSE(fresh->Exists("S", "K", g));
    fresh->WriteStr("S", "K", "v", g);
    EXPECT_EQ(rows(), 0);
}

TEST_F(DBIniTest, ControlValues) {
    IniTypeEnum u = IT_USER;
    auto check = make<Control>("chkAktiv", Variant(int32_t{1}));
    ObjectPtr c = check;
    ini->WriteCtrlValue("Dlg", c, u);
    EXPECT_EQ(scalar("Select Value From INI Where [Key] = 'chkAktiv'").toString(), "1");

    auto other = make<Control>("chkAktiv", Variant(int32_t{0}));
    ObjectPtr o = other;
    ini->GetCtrlValue("Dlg", o, u);
    EXPECT_EQ(other->Value().toString(), "1");

    // No row: the control keeps its value.
    auto unknown = make<Control>("txtNeu", Variant("bleibt"));
    ObjectPtr n = unknown;
    ini->GetCtrlValue("Dlg", n, u);
    EXPECT_EQ(unknown->Value().toString(), "bleibt");
}

TEST_F(DBIniTest, LateBound) {
    Dispatch d(ini);
    d.call("WriteStr", {"Dlg", "Name", "Meier"});
    EXPECT_EQ(d.call("GetStr", {"Dlg", "Name"}).toString(), "Meier");
    EXPECT_EQ(d.call("GetStr", {"Dlg", "Name", "", Variant(static_cast<int32_t>(IT_USER))}).toString(), "");
    EXPECT_TRUE(d.call("Exists", {"Dlg", "Name"}).toBool());
}

}  // namespace
}  // namespace kx::connector::test
