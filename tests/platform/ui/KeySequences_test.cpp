// Key sequences told apart by their shape and looked up: the terminal's description first, then
// the forms common terminals send.
#include "platform/ui/KeySequences.h"

#include <gtest/gtest.h>

#include <string>

namespace kx::ui {
namespace {

using K = TerminalKey::Kind;

TEST(KeySequencesTest, ASequenceIsWholeAtItsFinalByte) {
    struct Case {
        std::string bytes;
        bool whole;
    } cases[] = {
        {"\x1b", false},     {"\x1b[", false},
        {"\x1b[4", false},   {"\x1b[4~", true},
        {"\x1b[1;5", false}, {"\x1b[1;5D", true},
        {"\x1bO", false},    {"\x1bOF", true},
        {"\x1b[[", false},   {"\x1b[[A", true},
        {"\x1bx", true},     {"\x1b[<0;3;4", false},
        {"\x1b[\x1b", true}, {"\x1b[" + std::string(40, '1'), true},
    };
    for (const Case& c : cases) EXPECT_EQ(KeySequences::whole(c.bytes), c.whole) << c.bytes.substr(1);
}

TEST(KeySequencesTest, TheDescriptionComesFirstThenTheCommonFormsThenTheKeyWithoutItsModifier) {
    KeySequences keys;
    keys.describe("\x1bOt", {K::Function, 5});
    keys.describe("\x1b[1~", {K::Function, 30});  // a description may give a common form another key
    keys.describe("", {K::End, 0});               // a key the description does not name
    struct Case {
        const char* bytes;
        K kind;
        char32_t number;
    } cases[] = {
        {"\x1bOt", K::Function, 5}, {"\x1b[1~", K::Function, 30}, {"\x1b[4~", K::End, 0},
        {"\x1b[8~", K::End, 0},     {"\x1b[7~", K::Home, 0},      {"\x1b[[E", K::Function, 5},
        {"\x1b[1;5D", K::Left, 0},  {"\x1b[3;2~", K::Delete, 0},  {"\x1bO2P", K::Function, 1},
        {"\x1b[99~", K::Other, 0},  {"\x1bx", K::Other, 0},       {"\x1b[200~", K::Other, 0},
        {"\x1b[", K::Other, 0},
    };
    for (const Case& c : cases) {
        const TerminalKey key = keys.keyOf(c.bytes);
        EXPECT_EQ(key.kind, c.kind) << (c.bytes + 1);
        EXPECT_EQ(key.ch, c.number) << (c.bytes + 1);
    }
}

}  // namespace
}  // namespace kx::ui
