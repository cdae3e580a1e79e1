// The generated game's font as the text engines draw it: every letter its
// texts use is a letter of its own, accents and descenders included, so that
// a text converted wrongly (an accent lost, a plain letter for an accented
// one) shows on the screen. Read from the pixels that Font leaves in the work
// screen.
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "tests/draw2d_screen.h"
#include "render/font.h"
#include "render/sprite.h"
#include "tools/fixture/game_font.h"
#include "tools/fixture/texts.h"
#include "ui/ui.h"

namespace {

constexpr u32 kW = 640, kH = 120;
constexpr int kTop = 20;   // the row the texts are drawn at

// A text drawn in the generated font: its painted pixels, as rows of the
// work screen from kTop, trimmed to the columns painted.
struct Ink {
    int rows = 0;
    std::vector<std::string> lines;   // '#' painted
    bool operator==(const Ink& o) const { return lines == o.lines; }
    int Lowest() const {
        for (int y = (int)lines.size() - 1; y >= 0; y--)
            if (lines[(size_t)y].find('#') != std::string::npos) return y;
        return -1;
    }
    int Highest() const {
        for (int y = 0; y < (int)lines.size(); y++)
            if (lines[(size_t)y].find('#') != std::string::npos) return y;
        return -1;
    }
    int Painted() const {
        int n = 0;
        for (const std::string& l : lines) n += (int)std::count(l.begin(), l.end(), '#');
        return n;
    }
    int Width() const { return lines.empty() ? 0 : (int)lines[0].size(); }
};

struct FontScreen : ::testing::Test {
    TestScreen screen{kW, kH};
    std::vector<u8> font = fixture::GameFont();
    const u8* keptFont = PtrFont;
    int keptLeave = InterLeave, keptSpace = InterSpace;
    void SetUp() override {
        PtrFont = font.data();
        InterLeave = 2, InterSpace = 7;   // as the dialogue sets them
        ColMask = 15;
    }
    void TearDown() override { PtrFont = keptFont, InterLeave = keptLeave, InterSpace = keptSpace; }

    Ink Draw(const std::string& text) {
        memset(Log, 0, (size_t)kW * kH);
        Font(10, kTop, text.c_str());
        int x0 = (int)kW, x1 = -1;
        for (u32 y = 0; y < kH; y++)
            for (u32 x = 0; x < kW; x++)
                if (Log[y * kW + x]) x0 = std::min(x0, (int)x), x1 = std::max(x1, (int)x);
        Ink ink;
        ink.rows = fixture::kFontH;
        for (int y = kTop; y < kTop + fixture::kFontH; y++) {
            std::string line;
            for (int x = x0; x <= x1; x++) line += Log[(u32)y * kW + (u32)x] ? '#' : '.';
            ink.lines.push_back(line);
        }
        // Nothing outside the glyphs' rows.
        for (u32 y = 0; y < kH; y++) {
            if ((int)y >= kTop && (int)y < kTop + fixture::kFontH) continue;
            for (u32 x = 0; x < kW; x++) EXPECT_EQ(Log[y * kW + x], 0) << text << " at row " << y;
        }
        return ink;
    }
};

// Every byte of every text of the generated text archive (each language and
// bank; the flag byte and the NUL left out), and of the engine's own labels
// as it converts them for the screen.
std::set<u8> BytesTheTextsUse() {
    std::set<u8> used;
    const std::vector<fixture::HqrEntry> archive = fixture::TextArchive();
    for (size_t e = 0; e + 1 < archive.size(); e += 2) {
        if (archive[e].absent || archive[e + 1].absent) continue;
        const std::vector<u8>& order = archive[e].data;
        const std::vector<u8>& texts = archive[e + 1].data;
        const size_t count = order.size() / 2;
        for (size_t i = 0; i < count; i++) {
            const size_t o0 = texts[2 * i] | texts[2 * i + 1] << 8, o1 = texts[2 * i + 2] | texts[2 * i + 3] << 8;
            for (size_t k = o0 + 1; k + 1 < o1; k++) used.insert(texts[k]);
        }
    }
    char buf[256];
    for (const MenuLocalizedLabel& label : LocalizedMenuLabels)
        for (const char* text : label.text) {
            CopyUtf8ToCp850(buf, text, sizeof buf);
            for (const char* p = buf; *p; p++) used.insert((u8)*p);
        }
    for (const char* name : kControlLanguageFull) {
        CopyUtf8ToCp850(buf, name, sizeof buf);
        for (const char* p = buf; *p; p++) used.insert((u8)*p);
    }
    return used;
}

// The layout marks the dialogue reads and never draws.
bool LayoutMark(u8 c) { return c == '@' || c == '*' || c == ' ' || c < 0x20; }

TEST_F(FontScreen, EveryLetterTheTextsUseIsALetterOfItsOwn) {
    const std::set<u8> used = BytesTheTextsUse();
    ASSERT_GT(used.size(), 60u);
    std::map<u8, Ink> plain;
    for (int c = 0x21; c < 0x7F; c++) plain[(u8)c] = Draw(std::string(1, (char)c));
    int accented = 0;
    for (u8 c : used) {
        if (LayoutMark(c)) continue;
        const Ink ink = Draw(std::string(1, (char)c));
        // A letter, not the solid block of a byte the font does not know.
        EXPECT_GT(ink.Painted(), 0) << "byte 0x" << std::hex << (int)c;
        EXPECT_LT(ink.Painted(), ink.Width() * ink.rows) << "byte 0x" << std::hex << (int)c << " is a block";
        if (c < 0x80) continue;
        accented++;
        // Unlike every plain letter: an accented letter drawn as its base
        // letter shows.
        for (const auto& [p, shape] : plain) EXPECT_FALSE(ink == shape) << "byte 0x" << std::hex << (int)c << " is drawn as '" << p << "'";
    }
    // The texts hold accented letters in every language but English.
    EXPECT_GE(accented, 20);
    for (u8 c : {0x87, 0x81, 0x82, 0x84, 0x94, 0xA0, 0xA4, 0xE1}) EXPECT_TRUE(used.count(c)) << std::hex << (int)c;
}

// Accented words drawn against the same words converted to plain letters:
// they differ, and only where the mark stands: above the letter for an
// accent, below the baseline for a cedilla.
TEST_F(FontScreen, AnAccentShowsWhereItsMarkStands) {
    const Ink x = Draw("x"), capital = Draw("H");
    const int xTop = x.Highest(), capTop = capital.Highest(), base = x.Lowest();
    ASSERT_GT(xTop, capTop);
    struct Case {
        const char* accented;
        const char* plain;
        bool below;   // a cedilla
    } cases[] = {
        {"Fran\x87" "ais", "Francais", true},
        {"Zur\x81" "ck", "Zuruck", false},
        {"caf\x82", "cafe", false},
        {"Lautst\x84rke", "Lautstarke", false},
        {"L\x94schen", "Loschen", false},
        {"gar\x87on", "garcon", true},
        {"M\xa3sica", "Musica", false},
        {"Espa\xa4ol", "Espanol", false},
        {"\x90t\x82", "Ete", false},   // a capital's accent, over its top row
    };
    for (const Case& c : cases) {
        const Ink a = Draw(c.accented), p = Draw(c.plain);
        ASSERT_EQ(a.Width(), p.Width()) << c.accented;
        int differ = 0, above = 0, under = 0;
        for (int y = 0; y < a.rows; y++)
            for (int k = 0; k < a.Width(); k++)
                if (a.lines[(size_t)y][(size_t)k] != p.lines[(size_t)y][(size_t)k]) {
                    differ++;
                    above += y < xTop;
                    under += y > base;
                }
        EXPECT_GT(differ, 0) << c.accented << " looks like " << c.plain;
        if (c.below)
            EXPECT_EQ(under, differ) << c.accented << ": the cedilla hangs below the baseline";
        else
            EXPECT_EQ(above, differ) << c.accented << ": the accent stands above the letter";
    }
    // A capital's accent stands above the capital.
    EXPECT_LT(Draw("\x90").Highest(), capTop);
    EXPECT_EQ(Draw("\x82").Highest() < xTop, true);
}

// g, j, p, q and y reach below the baseline, which every other small letter
// stands on.
TEST_F(FontScreen, DescendersReachBelowTheBaseline) {
    const int base = Draw("x").Lowest();
    ASSERT_GT(base, 0);
    for (char c = 'a'; c <= 'z'; c++) {
        const bool descends = std::string("gjpqy").find(c) != std::string::npos;
        const Ink ink = Draw(std::string(1, c));
        if (descends)
            EXPECT_GE(ink.Lowest(), base + 2 * fixture::kFontScaleY - 1) << c << " has no descender";
        else
            EXPECT_EQ(ink.Lowest(), base) << c << " stands on the baseline";
    }
    // The words of the issue read as themselves: "Magic" is not "Masic".
    EXPECT_FALSE(Draw("Magic") == Draw("Masic"));
    EXPECT_GT(Draw("fight").Lowest(), Draw("fisht").Lowest());
}

}  // namespace
