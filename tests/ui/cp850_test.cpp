// Conversion of the engine's UTF-8 texts into the game font's code page, and
// the encoding-blind name comparison.
#include <gtest/gtest.h>
#include <iconv.h>
#include <string>
#include "ui/ui.h"

namespace {

// The buffer starts full of 0x7F, so a missing NUL would show as a result of the full size; the
// string's own terminator still ends the read.
std::string Convert(const std::string& utf8, size_t size = 256) {
    std::string out(size, '\x7f');
    CopyUtf8ToCp850(out.data(), utf8.c_str(), size);
    return std::string(out.c_str());
}

// Encodes code points up to 0xFFFF in one to three bytes. For example, 0xE9 gives 0xC0 | 3 and
// 0x80 | 0x29, the bytes C3 A9.
std::string Utf8(u32 cp) {
    std::string s;
    if (cp < 0x80) s += (char)cp;
    else if (cp < 0x800) s += {(char)(0xC0 | cp >> 6), (char)(0x80 | (cp & 0x3F))};
    else s += {(char)(0xE0 | cp >> 12), (char)(0x80 | ((cp >> 6) & 0x3F)), (char)(0x80 | (cp & 0x3F))};
    return s;
}

}  // namespace

// Every Latin-1 letter and sign, and the two others the page holds, against the
// C library's own code page 850 converter.
TEST(Cp850, EveryCharacterOfThePageMatchesTheSystemConverter) {
    // iconv_open takes the target encoding first, then the source.
    iconv_t cd = iconv_open("CP850", "UTF-8");
    ASSERT_NE(cd, (iconv_t)-1);
    std::vector<u32> points;
    for (u32 cp = 0xA0; cp <= 0xFF; cp++) points.push_back(cp);
    points.push_back(0x131);
    points.push_back(0x192);
    for (u32 cp : points) {
        std::string in = Utf8(cp);
        char out[8] = {0};
        // iconv moves both pointers and lowers both counts, so they are set afresh for each
        // character.
        char* ip = in.data();
        char* op = out;
        size_t il = in.size(), ol = sizeof out;
        ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), (size_t)-1) << std::hex << cp;
        // Without the cast, a page byte from 0x80 up would be negative where char is signed.
        EXPECT_EQ(UnicodeToCp850(cp), (u8)out[0]) << std::hex << cp;
        EXPECT_EQ(Convert(in), std::string(1, out[0])) << std::hex << cp;
    }
    iconv_close(cd);
}

TEST(Cp850, FoldsAndRefusals) {
    // Characters outside the page fold to a near ASCII one or become '?', while malformed and
    // four-byte sequences are copied unchanged. C1 81 still decodes, as 1 << 6 | 1 = 0x41.
    // Literals are split where the next letter would be read as another hex digit of the escape.
    struct Case {
        const char* what;
        std::string in, out;
    } cases[] = {
        {"Spanish", "Espa\xC3\xB1ol", "Espa\xA4ol"},
        {"right single quote", "it\xE2\x80\x99s", "it's"},
        {"left single quote", "\xE2\x80\x98x", "'x"},
        {"double quotes", "\xE2\x80\x9Cx\xE2\x80\x9D", "\"x\""},
        {"en and em dash", "a\xE2\x80\x93" "b\xE2\x80\x94" "c", "a-b-c"},
        {"ellipsis", "wait\xE2\x80\xA6", "wait."},
        {"C1 control", "\xC2\x80", "?"},
        {"Latin Extended-A", "\xC4\x80", "?"},
        {"box drawing", "\xE2\x94\x80", "?"},
        {"euro sign", "\xE2\x82\xAC", "?"},
        {"overlong ASCII", "\xC1\x81", "A"},
        {"4-byte sequence goes through raw", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"lone continuation byte", "a\x80" "b", "a\x80" "b"},
        {"lead byte without continuation", "\xC3" "A", "\xC3" "A"},
        {"truncated 3-byte sequence at the end", "x\xE2\x80", "x\xE2\x80"},
    };
    for (const Case& c : cases) EXPECT_EQ(Convert(c.in), c.out) << c.what;
}

TEST(Cp850, DestinationSizeBoundsTheOutput) {
    std::string longText(100, 'x');
    EXPECT_EQ(Convert(longText, 64).size(), 63u);
    // The size limits converted bytes, not UTF-8 ones: four input bytes fit here as two.
    EXPECT_EQ(Convert("\xC3\xA9\xC3\xA9\xC3\xA9", 3), "\x82\x82");   // two characters and the NUL
    // There is room for the NUL alone, which must replace the 'z'.
    char one[1] = {'z'};
    CopyUtf8ToCp850(one, "abc", 1);
    EXPECT_EQ(one[0], 0);

    char dst[220];
    // Conversion covers the format's own text, here the ellipsis, as well as the argument with its
    // cedilla.
    FormatUtf8ToCp850(dst, sizeof dst, "%s %d\xE2\x80\xA6", "Fran\xC3\xA7" "ais", 3);
    EXPECT_STREQ(dst, "Fran\x87" "ais 3.");
}

TEST(Cp850, NameComparisonIgnoresCaseAndEncoding) {
    // The Deutsch pair puts the longer name on each side in turn, so stopping at the end of either
    // name would fail one case.
    struct Case {
        const char *a, *b;
        bool equal;
    } cases[] = {
        {"portugues", "Portugues", true},
        {"Fran\xC3\xA7" "ais", "Fran\x87" "ais", true},       // UTF-8 against code page 850
        {"FRAN\xC3\x87" "AIS", "fran\xC3\xA7" "ais", true},   // upper against lower case
        {"Deutschx", "Deutsch", false},
        {"Deutsch", "Deutschx", false},
        {"Fran?ais", "Fran\xC3\xA7" "ais", false},            // '?' is ASCII, the cedilla is not
        {"", "", true},
        {"", "a", false},
    };
    for (const Case& c : cases) EXPECT_EQ(EqualsIgnoringCaseAndEncoding(c.a, c.b), c.equal) << c.a << " / " << c.b;
}
