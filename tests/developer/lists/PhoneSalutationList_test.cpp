// The phone list and the salutation list as a script uses them: created by ProgID, filled from and
// turned into their text form, and edited entry by entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dispatch.h"
#include "support/ErrorOf.h"
#include "support/Registration.h"

namespace kx::developer::test {
namespace {

using namespace kx::automation;
using kx::test::errorOf;

const std::string kCrLf = "\r\n";

// Helpers for the tests below; the library is registered once for the whole suite, before any
// test, so that createObject can resolve the ProgIDs it provides.
class ListTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { kx::test::registerBuildLibrary("libkxdeveloper.so"); }
    static Dispatch create(const char* progId) { return Dispatch(createObject(progId)); }

    // The three fields of every entry, each entry as "f1|f2|f3".
    static std::vector<std::string> entries(const Dispatch& list, const char* getItem = "GetItem") {
        std::vector<std::string> out;
        // Positions are 1-based and Count is read once, so the loop visits 1 to n; on an empty
        // list n is 0 and the result stays empty.
        const int16_t n = list.call("Count").toInteger();
        for (int16_t i = 1; i <= n; ++i) {
            // GetItem fills its last three arguments by reference, so they are passed in a vector
            // that is read again after the call; the position goes first.
            std::vector<Variant> args{Variant(i), Variant(), Variant(), Variant()};
            list.call(getItem, args);
            // Joins the three fields with "|", so an entry "089", "1234", "Büro" reads
            // "089|1234|Büro".
            out.push_back(args[1].toString() + "|" + args[2].toString() + "|" + args[3].toString());
        }
        return out;
    }
};

// The cases fix the text form. A trailing CRLF yields no extra entry, and a lone CRLF yields one
// empty entry that writes back as "". Empty lines between entries are kept. A fourth tab field is
// not among the three read back but survives in AsString. Spaces are never trimmed.
TEST_F(ListTest, TextFormReadsLinesAndFields) {
    struct Case {
        std::string text;
        std::vector<std::string> entries;
        std::string written;  // AsString read back
    } cases[] = {
        {"", {}, ""},
        {"a" + kCrLf, {"a||"}, "a"},
        {kCrLf, {"||"}, ""},
        {"a" + kCrLf + kCrLf + "b", {"a||", "||", "b||"}, "a" + kCrLf + kCrLf + "b"},
        {"1\t2\t3\t4", {"1|2|3"}, "1\t2\t3\t4"},
        {" 089\t 12 34 \t Büro ", {" 089| 12 34 | Büro "}, " 089\t 12 34 \t Büro "},
        {"x\ty" + kCrLf + "z", {"x|y|", "z||"}, "x\ty" + kCrLf + "z"},
    };
    // Both lists share the same text form, so every case runs against both ProgIDs. One object is
    // reused because each AsString assignment replaces all earlier entries.
    for (const char* progId : {"KXDeveloper.clsPhoneList", "KXDeveloper.clsSalutationList"}) {
        Dispatch list = create(progId);
        for (const auto& c : cases) {
            list.let("AsString", Variant(c.text));
            EXPECT_EQ(entries(list), c.entries) << progId << ": " << c.text;
            EXPECT_EQ(list.get("AsString").toString(), c.written) << progId << ": " << c.text;
        }
    }
}

TEST_F(ListTest, PhoneListEditing) {
    Dispatch list = create("KXDeveloper.clsPhoneList");
    list.call("Add", {Variant("089"), Variant("1234"), Variant("Büro")});
    list.call("Add", {Variant("0171"), Variant("555"), Variant("mobil")});
    list.call("Add", {Variant("040"), Variant("99"), Variant("")});
    // Removing position 2 shifts the later entries down, so "040" becomes entry 2 and the next Add
    // lands at position 3.
    EXPECT_TRUE(list.call("Remove", {Variant(int16_t{2})}).isEmpty());
    list.call("Add", {Variant("030"), Variant("1"), Variant("neu")});
    EXPECT_EQ(entries(list), (std::vector<std::string>{"089|1234|Büro", "040|99|", "030|1|neu"}));
    list.let("Phone2", {Variant(int16_t{1})}, Variant("4321"));
    EXPECT_EQ(list.get("Phone1", {Variant(int16_t{1})}).toString(), "089");
    EXPECT_EQ(list.get("Phone2", {Variant(int16_t{1})}).toString(), "4321");
    EXPECT_EQ(list.get("PhoneComment", {Variant(int16_t{1})}).toString(), "Büro");
    // SetItem overwrites all three fields of entry 3, which held "030|1|neu".
    list.call("SetItem", {Variant(int16_t{3}), Variant("a"), Variant("b"), Variant("c")});
    EXPECT_EQ(list.get("AsString").toString(), "089\t4321\tBüro" + kCrLf + "040\t99\t" + kCrLf + "a\tb\tc");
    // Reading outside the list gives empty fields; changing outside it is refused.
    EXPECT_EQ(list.get("Phone1", {Variant(int16_t{4})}).toString(), "");
    // The output slots start as "x" so the check proves that GetItem at position 0 clears them
    // instead of raising.
    std::vector<Variant> out{Variant(int16_t{0}), Variant("x"), Variant("x"), Variant("x")};
    list.call("GetItem", out);
    EXPECT_EQ(out[1].toString() + out[2].toString() + out[3].toString(), "");
    // The phone list refuses only changes outside the list, with error 9; reading there gives
    // empty fields.
    EXPECT_EQ(errorOf([&] { list.call("Remove", {Variant(int16_t{4})}); }), 9);
    EXPECT_EQ(errorOf([&] { list.let("Phone1", {Variant(int16_t{0})}, Variant("1")); }), 9);
    list.call("Clear");
    EXPECT_EQ(list.call("Count").toInteger(), 0);
}

// A tab or any line break would split a field or an entry in the text form. Every writing member
// therefore raises 5, and the list keeps its single entry unchanged.
TEST_F(ListTest, FieldsThatWouldBreakTheTextFormAreRefused) {
    for (const char* progId : {"KXDeveloper.clsPhoneList", "KXDeveloper.clsSalutationList"}) {
        Dispatch list = create(progId);
        list.let("AsString", Variant("a\tb\tc"));
        // Each list is written through its own name for the second field.
        const std::string field = std::string(progId).ends_with("PhoneList") ? "Phone2" : "SalutationLong";
        for (const std::string bad : {"x\ty", "x\r\ny", "x\ry", "x\ny"}) {
            EXPECT_EQ(errorOf([&] { list.call("Add", {Variant("1"), Variant(bad), Variant("3")}); }), 5) << progId;
            EXPECT_EQ(errorOf([&] {
                          list.call("SetItem", {Variant(int16_t{1}), Variant(bad), Variant(""), Variant("")});
                      }),
                      5)
                << progId;
            EXPECT_EQ(errorOf([&] { list.let(field, {Variant(int16_t{1})}, Variant(bad)); }), 5) << progId;
        }
        EXPECT_EQ(list.get("AsString").toString(), "a\tb\tc") << progId;
    }
}

// FindByShort ignores case and answers the 1-based position, or -1 when no entry matches. Unlike
// the phone list, the salutation list raises 9 even for reads outside the list.
TEST_F(ListTest, SalutationList) {
    Dispatch list = create("KXDeveloper.clsSalutationList");
    list.let("AsString", Variant("Herr\tHerrn\tSehr geehrter Herr {NACHNAME}" + kCrLf + "Frau\tFrau\tSehr geehrte Frau {NACHNAME}"));
    EXPECT_EQ(list.call("FindByShort", {Variant("frau")}).toInteger(), 2);
    EXPECT_EQ(list.call("FindByShort", {Variant("HERR")}).toInteger(), 1);
    EXPECT_EQ(list.call("FindByShort", {Variant("Firma")}).toInteger(), -1);
    list.let("SalutationLetter", {Variant(int16_t{2})}, Variant("Liebe {VORNAME}"));
    EXPECT_EQ(entries(list), (std::vector<std::string>{"Herr|Herrn|Sehr geehrter Herr {NACHNAME}", "Frau|Frau|Liebe {VORNAME}"}));
    EXPECT_EQ(list.get("SalutationShort", {Variant(int16_t{2})}).toString(), "Frau");
    // Every position outside the list is refused, reading included.
    EXPECT_EQ(errorOf([&] { list.get("SalutationLong", {Variant(int16_t{3})}); }), 9);
    EXPECT_EQ(errorOf([&] {
                  std::vector<Variant> args{Variant(int16_t{0}), Variant(), Variant(), Variant()};
                  list.call("GetItem", args);
              }),
              9);
    EXPECT_EQ(errorOf([&] { list.call("Remove", {Variant(int16_t{3})}); }), 9);
    // After entry 1 is removed, "Frau" moves to position 1, and the Add brings the count back to
    // 2.
    list.call("Remove", {Variant(int16_t{1})});
    list.call("Add", {Variant("Firma"), Variant("Firma"), Variant("Sehr geehrte Damen und Herren")});
    EXPECT_EQ(list.call("Count").toInteger(), 2);
    list.call("Clear");
    // On an empty list even an empty short name is not found.
    EXPECT_EQ(list.call("FindByShort", {Variant("")}).toInteger(), -1);
}

// Only the upper-case tags {NACHNAME} and {VORNAME} are replaced. A title goes before the family
// name with one space, and the first name is trimmed. A "/" becomes CRLF wherever it appears, in
// the letter text or in the family name.
TEST_F(ListTest, LetterSalutationTags) {
    Dispatch list = create("KXDeveloper.clsSalutationList");
    struct Case {
        std::string letter, title, first, family, expected;
    } cases[] = {
        {"Sehr geehrter Herr {NACHNAME}", "", "Hans", "Meyer", "Sehr geehrter Herr Meyer"},
        {"Sehr geehrter Herr {NACHNAME}", "Dr.", "Hans", "Meyer", "Sehr geehrter Herr Dr. Meyer"},
        {"Lieber {VORNAME},/", "", " Hans ", "Meyer", "Lieber Hans," + kCrLf},
        {"{nachname} {Vorname}", "Dr.", "Hans", "Meyer", "{nachname} {Vorname}"},
        {"Hallo {NACHNAME}", "", "", "Müller/Lüdenscheid", "Hallo Müller" + kCrLf + "Lüdenscheid"},
        {"{NACHNAME}/{NACHNAME}", "Prof.", "", "Ott", "Prof. Ott" + kCrLf + "Prof. Ott"},
    };
    // The list is never filled; ReplaceSalutationLetterTag works only on its four arguments:
    // letter, title, first name, family name.
    for (const auto& c : cases)
        EXPECT_EQ(list.call("ReplaceSalutationLetterTag",
                            {Variant(c.letter), Variant(c.title), Variant(c.first), Variant(c.family)})
                      .toString(),
                  c.expected)
            << c.letter;
}

}  // namespace
}  // namespace kx::developer::test
