// The fixture's script assembler: bytes of each operand kind, labels, and the
// mistakes it must refuse.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "tools/fixture/script_asm.h"

namespace {

using Bytes = std::vector<u8>;

TEST(ScriptAsm, ProgramsBecomeTheirBytes) {
    struct Case {
        const char* source;
        Bytes want;
    };
    // Values wider than a byte go out low byte first: -2 is FE FF and 300 is 2C 01. A label
    // becomes a two-byte offset from the program's start: in the first LM_IF, four single bytes, a
    // two-byte operand and the label itself come before x, so x is 8.
    const Case cases[] = {
        {"LM_END", {0}},
        {"LM_SET_VAR_GAME 200 -2", {36, 200, 0xFE, 0xFF}},
        {"TM_WAIT_NB_SECOND 3 0x01020304", {18, 3, 4, 3, 2, 1}},
        // Condition: function, parameter, operator, operand of the function's width.
        {"LM_IF LF_VAR_GAME 7 >= 300 x\nx: LM_END", {12, 15, 7, 3, 0x2C, 0x01, 8, 0, 0}},
        {"LM_IF LF_COL == -1 x\nx: LM_END", {12, 0, 0, 0xFF, 6, 0, 0}},
        {"LM_IF LF_VAR_CUBE 2 != 200 x\nx: LM_END", {12, 11, 2, 5, 200, 7, 0, 0}},
        // Backward and forward labels, comments and blank lines.
        {"top:\n  TM_LABEL 1 ; a label\n\n  TM_GOTO top\n  TM_LOOP 2 2 end\nend: TM_END",
         {9, 1, 10, 0, 0, 6, 2, 2, 10, 0, 0}},
        {"LM_PLAY_VMF \"INTRO 2\"", {64, 'I', 'N', 'T', 'R', 'O', ' ', '2', 0}},
        {".byte 1 255 -1", {1, 255, 255}},
    };
    for (const Case& c : cases) {
        Bytes got;
        std::string err;
        // A refused program ends the test here with its message, as there would be no bytes worth
        // comparing.
        ASSERT_TRUE(fixture::Assemble(c.source, &got, &err)) << c.source << ": " << err;
        EXPECT_EQ(got, c.want) << c.source;
    }
    // LM_NOP is one byte, so the label after it is at 1. A name the source doesn't define gives
    // -1, which can't be mistaken for an offset.
    EXPECT_EQ(fixture::LabelOffset("LM_NOP\nhere: LM_END", "here"), 1);
    EXPECT_EQ(fixture::LabelOffset("LM_END", "nowhere"), -1);
}

TEST(ScriptAsm, MistakesAreRefusedWithTheirLine) {
    struct Case {
        const char* source;
        // Looked for anywhere in the message; the first three cases pin the line number too.
        const char* why;
    };
    // The LM_IF cases define x, so an unknown label can't be the reason for their refusal.
    // LF_VAR_CUBE refuses 300 because its operand is one byte.
    const Case cases[] = {
        {"LM_FLY 1", "line 1: unknown mnemonic"},
        {"LM_END\nLM_GOTO nowhere", "line 2: unknown label"},
        {"a: LM_END\na: LM_END", "line 2: label 'a' repeated"},
        {"LM_BODY", "missing operand"},
        {"LM_BODY 1 2", "too many operands"},
        {"LM_BODY 256", "bad byte"},
        {"LM_IF LF_VAR_CUBE 1 == 300 x\nx:", "does not fit"},
        {"LM_IF LF_HEIGHT == 1 x\nx:", "unknown condition"},
        {"LM_IF LF_COL =< 1 x\nx:", "unknown operator"},
        {"LM_PLAY_VMF", "quoted text"},
    };
    for (const Case& c : cases) {
        Bytes got;
        std::string err;
        EXPECT_FALSE(fixture::Assemble(c.source, &got, &err)) << c.source;
        EXPECT_NE(err.find(c.why), std::string::npos) << c.source << ": " << err;
    }
}

}  // namespace
