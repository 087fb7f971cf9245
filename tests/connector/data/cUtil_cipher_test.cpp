// The keyed text cipher of cUtil: what the login file's password relies on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connector/util/FixedSettings.h"
#include "connector/util/cUtil.h"
#include "platform/automation/Variant.h"
#include "platform/base/AutomationError.h"
#include "platform/text/Strings.h"
#include "platform/text/Windows1252.h"

namespace kx::connector {
namespace {

using automation::AutomationError;
using automation::Variant;

int errorOf(auto&& fn) {
    try {
        fn();
    } catch (const AutomationError& e) {
        return e.number();
    }
    return 0;
}

class Cipher : public ::testing::Test {
  protected:
    void TearDown() override { setCipherModuli(std::nullopt); }
    automation::Ptr<cUtil> util = automation::make<cUtil>();
};

std::string allCodes() {
    std::string bytes;
    for (int c = 0; c < 256; ++c) bytes += static_cast<char>(c);
    return text::fromWindows1252(bytes);
}

TEST_F(Cipher, RoundTripsEveryTextAndKey) {
    const std::vector<std::string> texts = {"a",          "Passwort", "O'Neil; x=1",
                                            "Grüße, 5 €", allCodes(), std::string(300, 'z')};
    for (int32_t key : {0, 1, 255, 739216, 2147483647}) {
        for (const auto& text : texts) {
            const std::string hex = util->Crypt(text, key);
            EXPECT_EQ(static_cast<size_t>(hex.size()), 2 * (text::toWindows1252(text).size() + 4));
            EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
            EXPECT_EQ(util->Decrypt(hex, Variant(key)), text) << "key " << key;
        }
    }
}

TEST_F(Cipher, SaltMakesEveryResultDifferent) {
    const std::string first = util->Crypt("geheim", 4711);
    const std::string second = util->Crypt("geheim", 4711);
    const std::string third = automation::make<cUtil>()->Crypt("geheim", 4711);
    EXPECT_NE(first, second);
    EXPECT_NE(second, third);
    for (const auto& hex : {first, second, third}) EXPECT_EQ(util->Decrypt(hex, Variant(4711)), "geheim");
    EXPECT_EQ(util->Crypt("x", 4711).size(), 10u);
}

TEST_F(Cipher, KeyZeroLeavesSaltAndTextAsTheyAre) {
    const std::string hex = util->Crypt("abc", 0);
    EXPECT_EQ(hex.substr(8), "616263");
}

// Texts enciphered by the installation's tools must keep deciphering: these were computed from the
// cipher's definition, independently of this implementation.
TEST_F(Cipher, DeciphersKnownTexts) {
    // Built-in moduli, the built-in login-file key, salt codes 1 2 3 4.
    EXPECT_EQ(util->Decrypt("A7E530559E61B4309C6F", Variant(loginFileKey())), "Kexaro");
    EXPECT_EQ(util->Decrypt("a7e530559e61b4309c6f", Variant("739216")), "Kexaro");

    setCipherModuli(CipherModuli{2, 3, 5, 7});
    EXPECT_EQ(util->Decrypt("6BDAB6AD6B8260", Variant(12345)), "abc");
    EXPECT_NE(util->Decrypt("A7E530559E61B4309C6F", Variant(739216)), "Kexaro");
}

TEST_F(Cipher, EmptyTextsAndFailures) {
    EXPECT_EQ(util->Crypt("", 5), "");
    EXPECT_EQ(util->Decrypt("", Variant("no number")), "");
    EXPECT_EQ(errorOf([&] { util->Decrypt("A7E530559E61B4309C6F", Variant("no number")); }), 13);
    EXPECT_EQ(errorOf([&] { util->Decrypt("010203", Variant(1)); }), 5);
    EXPECT_EQ(errorOf([&] { util->Decrypt("A7E530559E61B4309C6F", Variant(-1)); }), 5);
    // Garbage deciphers to meaningless text without an error: a pair of characters that are no
    // hexadecimal digits is the code 0, and six codes are four salt codes and two characters.
    const std::string garbage = util->Decrypt("ZZZZZZZZZZZZ", Variant(1));
    EXPECT_EQ(garbage, util->Decrypt("000000000000", Variant(1)));
    EXPECT_EQ(text::len(garbage), 2);
}

TEST_F(Cipher, SettingsRefuseModuliThatAreNotDistinctPrimes) {
    for (CipherModuli bad : {CipherModuli{2, 3, 5, 9}, CipherModuli{2, 3, 5, 5}, CipherModuli{2, 3, 5, 257},
                             CipherModuli{0, 3, 5, 7}}) {
        EXPECT_EQ(errorOf([&] { setCipherModuli(bad); }), 5);
    }
    EXPECT_EQ(errorOf([&] { setLoginFileKey(-1); }), 5);
}

TEST(HexForm, PairsOfDigits) {
    auto util = automation::make<cUtil>();
    EXPECT_EQ(util->StrToHex("abc"), "616263");
    EXPECT_EQ(util->StrToHex(""), "");
    EXPECT_EQ(util->StrToHex("\n€ä"), "0A80E4");
    EXPECT_EQ(util->HexToStr("616263"), "abc");
    EXPECT_EQ(util->HexToStr("80e4"), "€ä");
    // Half the number of digits, rounded half to even: 3 digits 2 pairs, 5 digits 2, 7 digits 4.
    EXPECT_EQ(util->HexToStr("616"), std::string("a\x06"));
    EXPECT_EQ(util->HexToStr("61626"), "ab");
    EXPECT_EQ(util->HexToStr("6162636"), std::string("abc\x06"));
    // Reading a pair stops at its first non-digit.
    EXPECT_EQ(util->HexToStr("6G"), std::string("\x06"));
    EXPECT_EQ(util->HexToStr("G1"), std::string(1, '\0'));
}

}  // namespace
}  // namespace kx::connector
