// Text banks: lookup, the label cache and the refusal of banks that do not fit
// their buffers or whose offsets leave the entry.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <regex>
#include <set>
#include <filesystem>
#include <string>
#include <vector>
#include "data/directories.h"
#include "data/settings_vars.h"
#include "app/boot.h"
#include "game/game.h"
#include "tools/fixture/hqr_writer.h"
#include "tests/test_paths.h"
#include "ui/ui.h"

namespace {

using Bytes = std::vector<u8>;

// A clean text module over a fresh folder, with the start-up buffers.
class TextEnv {
public:
    // The globals are saved before they are redirected, so the destructor can put them back. Both
    // buffers start as 0xEE, so bytes a load did not write are not mistaken for zeros or
    // terminators.
    TextEnv() {
        char tmpl[] = "/tmp/zarn-text-XXXXXX";
        dir_ = mkdtemp(tmpl);
        savedText_ = BufText, savedOrder_ = BufOrder, savedLanguage_ = Language;
        snprintf(savedRes_, sizeof savedRes_, "%s", directoriesResDir);
        snprintf(directoriesResDir, sizeof directoriesResDir, "%s/", dir_.c_str());
        text_.assign(40512, 0xEE);
        order_.assign(1536, 0xEE);
        BufText = text_.data(), BufOrder = order_.data();
        Language = 0;
        Reset();
    }
    // Reset runs while the fixture's buffers still exist; the globals then leave them before the
    // vectors are freed. Only the folder made by the constructor is removed, never one given to
    // ReadFrom.
    ~TextEnv() {
        Reset();
        BufText = savedText_, BufOrder = savedOrder_, Language = savedLanguage_;
        snprintf(directoriesResDir, sizeof directoriesResDir, "%s", savedRes_);
        std::filesystem::remove_all(dir_);
    }
    // No bank has number -1, so nothing loaded or cached earlier can pass for the bank asked for
    // next. It touches no member, which lets tests call it between languages.
    static void Reset() {
        LastFileInit = NumMultiText = FileMultiText = -1;
        BufferMultiText[0] = 0;
        MaxText = 0;
    }
    // Writes text.hqr with the given (order, texts) pairs at language 0, banks 0, 1, ...
    void Write(const std::vector<std::pair<Bytes, Bytes>>& banks) {
        // Bank n becomes entries 2n (order) and 2n + 1 (texts), so the position in the list is the
        // bank number.
        std::vector<fixture::HqrEntry> entries;
        for (const auto& b : banks) {
            entries.push_back({b.first, 0});
            entries.push_back({b.second, 1});
        }
        std::string err;
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(fixture::WriteHqr(dir_ + "/text.hqr", entries, &err)) << err;
        Reset();
    }
    const std::string& Dir() const { return dir_; }
    // The texts are read from folder (its own files, never changed) instead.
    static void ReadFrom(const std::string& folder) {
        snprintf(directoriesResDir, sizeof directoriesResDir, "%s/", folder.c_str());
        Reset();
    }

private:
    std::string dir_;
    // These own the memory behind BufText and BufOrder and must not be resized while the fixture
    // lives.
    std::vector<u8> text_, order_;
    u8 *savedText_, *savedOrder_;
    int savedLanguage_;
    char savedRes_[256];
};

// Little-endian words; only the low 16 bits of a value are kept, so 40001 (0x9C41) becomes 41 9C.
Bytes U16s(std::initializer_list<u32> v) {
    Bytes out;
    for (u32 x : v) out.insert(out.end(), {(u8)x, (u8)(x >> 8)});
    return out;
}

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The length is passed because the texts contain NULs: measured as a C string, "\x01Hi\0\x02Yo"
// would end after three bytes.
Bytes Str(const char* s, size_t n) { return Bytes(s, s + n); }

// Numbers 5, 7, 5; texts at 8, 12, 16, closing offset 21.
const Bytes kOrder = U16s({5, 7, 5});
// Three numbers take four offsets, the last one closing the last text, so the table fills 8 bytes
// and the first text starts at 8. Each text is a flag byte, its characters and a NUL: 4, 4 and 5
// bytes lead to 12, 16 and 21. The literal is split before "Dup" because D would be read as part
// of the hex escape.
const Bytes kTexts = Cat(U16s({8, 12, 16, 21}), Str("\x01Hi\0\x02Yo\0\x03" "Dup\0", 13));

}  // namespace

TEST(TextBank, LookupByNumberFirstPositionWins) {
    TextEnv env;
    env.Write({{kOrder, kTexts}});
    InitDial(0);
    ASSERT_EQ(MaxText, 3);
    // Number 5 stands at positions 0 and 2; "Hi" rather than "Dup" shows that the first one is
    // taken.
    ASSERT_EQ(GetText(5), 1);
    EXPECT_EQ(std::string((const char*)PtText), "Hi");
    // The span 8 to 12 less the flag byte: two letters and the NUL.
    EXPECT_EQ(SizeText, 3);
    EXPECT_EQ(FlagDial, 1);
    ASSERT_EQ(GetText(7), 1);
    EXPECT_EQ(std::string((const char*)PtText, (size_t)SizeText), std::string("Yo\0", 3));
    EXPECT_EQ(FlagDial, 2);
    // 5 + 65536 has the same low 16 bits as 5, so a comparison cut to the table's width would
    // wrongly find it.
    for (int absent : {6, -1, 5 + 65536}) {
        EXPECT_EQ(GetText(absent), 0) << absent;
        EXPECT_EQ(FlagDial, 2) << "a failed lookup leaves the last result";
    }
    // Starts non-empty so that the check below proves a failed lookup writes an empty string.
    char dst[256] = "junk";
    EXPECT_EQ(GetMultiText(6, dst), nullptr);
    EXPECT_EQ(dst[0], 0);
}

TEST(TextBank, MultiTextCutsAt255AndCachesPerBank) {
    TextEnv env;
    std::string longText(300, 'L');
    Bytes bank0 = Cat(U16s({4, 4 + 302}), Str(("\x00" + longText).c_str(), 301));
    bank0.push_back(0);
    // Same number 10 as in bank 0, so a cache keyed on the number alone would return the long
    // text. The 7 bytes after the 4-byte table end at 11.
    Bytes bank1 = Cat(U16s({4, 11}), Str("\x00Other\0", 7));
    env.Write({{U16s({10}), bank0}, {U16s({10}), bank1}});

    InitDial(0);
    char dst[256];
    ASSERT_EQ(GetMultiText(10, dst), dst);
    // 255 characters and the NUL exactly fill dst.
    EXPECT_EQ(std::string(dst), longText.substr(0, 255));
    ASSERT_EQ(GetText(10), 1);
    // The text spans 302 bytes, from 4 to 306; SizeText leaves out the first.
    EXPECT_EQ(SizeText, 301) << "the dialogue engine sees the whole text";

    InitDial(1);
    ASSERT_EQ(GetMultiText(10, dst), dst);
    EXPECT_STREQ(dst, "Other") << "a bank change misses the cache";
    InitDial(1);
    EXPECT_STREQ(GetMultiText(10, dst), "Other");
}

TEST(TextBank, BanksThatDoNotFitOrLeaveTheirEntryAreEmpty) {
    Bytes bigOrder;
    for (u32 i = 0; i < 513; i++) bigOrder = Cat(bigOrder, U16s({i}));
    // A 4-byte table and 39997 characters make 40001 bytes, one over the limit but still within
    // the fixture's 40512.
    Bytes bigTexts = Cat(U16s({4, 40001}), Bytes(40001 - 4, 'x'));
    // Offsets are judged against the table and the entry: with three numbers the table ends at 8,
    // so 6 points into it, and 22 passes the 21-byte entry. Four numbers need 10 bytes of offsets
    // where the entry has 4.
    struct Case {
        const char* what;
        Bytes order, texts;
    } cases[] = {
        {"order table of 513 numbers", bigOrder, kTexts},
        {"texts over 40000 bytes", U16s({1}), bigTexts},
        {"offsets going backwards", kOrder, Cat(U16s({8, 16, 12, 21}), Str("\x01Hi\0\x02Yo\0\x03" "Dup\0", 13))},
        {"closing offset past the entry", kOrder, Cat(U16s({8, 12, 16, 22}), Str("\x01Hi\0\x02Yo\0\x03" "Dup\0", 13))},
        {"first text inside the offset table", kOrder, Cat(U16s({6, 12, 16, 21}), Str("\x01Hi\0\x02Yo\0\x03" "Dup\0", 13))},
        {"offset table longer than the entry", U16s({1, 2, 3, 4}), U16s({4, 6})},
        {"a text of its NUL alone, without a flag byte", kOrder,
         Cat(U16s({8, 12, 13, 21}), Str("\x01Hi\0\0\x03" "Dupxyz\0", 13))},
        {"a text without room for its NUL", kOrder, Cat(U16s({8, 12, 13, 21}), Str("\x01Hi\0\x02Yo\0\x03" "Dup\0", 13))},
        {"a middle text not ending in a NUL", kOrder, Cat(U16s({8, 12, 16, 21}), Str("\x01Hi\0\x02Yoo\x03" "Dup\0", 13))},
        {"the last text not ending in a NUL", kOrder, Cat(U16s({8, 12, 16, 21}), Str("\x01Hi\0\x02Yo\0\x03" "Dupe", 13))},
    };
    for (const Case& c : cases) {
        TextEnv env;
        env.Write({{c.order, c.texts}});
        InitDial(0);
        EXPECT_EQ(MaxText, 0) << c.what;
        // Each case's order table holds 1 or 5, so one of these two lookups asks for a number that
        // is really listed.
        EXPECT_EQ(GetText(1), 0) << c.what;
        EXPECT_EQ(GetText(5), 0) << c.what;
        // A refused bank is still recorded as the last one asked for.
        EXPECT_EQ(LastFileInit, 0) << c.what;
    }
}

// The build's shared generated game, read only.
TEST(TextBank, GeneratedDataHasEveryLanguageAndIslandBank) {
    TextEnv env;
    TextEnv::ReadFrom(ZARN_GAMEDATA);
    const char* wait[6] = {"Please wait", "Veuillez patienter", "Bitte warten", "Espere, por favor",
                           "Attendere prego", "Aguarde, por favor"};
    for (int lang = 0; lang < 6; lang++) {
        TextEnv::Reset();
        Language = lang;
        Boot_LoadTexts();
        EXPECT_STREQ(PleaseWait, wait[lang]) << lang;
        EXPECT_NE(NewGameTxt[0], 0) << lang;
        InitDial(14);
        ASSERT_EQ(GetText(0), 1) << lang;
        EXPECT_EQ(FlagDial, 1);
        InitDial(1);
        EXPECT_EQ(MaxText, 0) << "bank 1 is absent";
    }
    Language = 1;
    InitDial(0);
    char dst[256];
    // Accented letters are single bytes here, unlike the two-byte UTF-8 forms GetLanguageName
    // returns.
    EXPECT_STREQ(GetMultiText(0, dst), "Fran\x87" "ais: \x82t\x82, \x85 bient\x93t");
}

// The build's shared generated game, read only: a language chosen in the
// options gives the texts read once at start-up (the save list's new-save
// row, the wait message) in that language too.
TEST(TextBank, ALanguageChosenInTheOptionsGivesTheStartUpTextsInIt) {
    TextEnv env;
    TextEnv::ReadFrom(ZARN_GAMEDATA);
    TextEnv::Reset();
    Language = 0;
    Boot_LoadTexts();
    // Copied out because the language change rewrites NewGameTxt.
    char english[256], german[256];
    snprintf(english, sizeof english, "%s", NewGameTxt);
    ASSERT_NE(english[0], 0);
    // The argument is a step from the current language, not an index; -2 later returns to 0.
    CycleTextLanguage(2);   // English to German
    EXPECT_EQ(Language, 2);
    EXPECT_STREQ(PleaseWait, "Bitte warten");
    InitDial(0);
    GetMultiText(71, german);
    // Without this, equal texts in both languages would let the next check pass on a stale
    // NewGameTxt.
    EXPECT_STRNE(german, english);
    EXPECT_STREQ(NewGameTxt, german);
    CycleTextLanguage(-2);
    EXPECT_STREQ(NewGameTxt, english);
    EXPECT_STREQ(PleaseWait, "Please wait");
}

// The build's shared generated game, read only: every name a screen shows
// from the text banks is there and reads as a name, not as a number (the
// controls screen's actions, the behaviour menu's behaviours, the inventory's
// objects, in every language).
TEST(TextBank, GeneratedGameNamesWhatItsScreensShow) {
    TextEnv env;
    TextEnv::ReadFrom(ZARN_GAMEDATA);
    std::vector<int> pictures;   // every picture an inventory item can show
    for (const T_INV_OBJ& item : InitTabInv)
        for (int v = 0; v < 6; v++) {
            // Reads bytes 18 to 23 of the item directly, so a change to the layout of T_INV_OBJ
            // must be followed here.
            const int n = reinterpret_cast<const u8*>(&item)[18 + v];
            // Duplicates are dropped because a text looked up twice would fail the repeated-name
            // check below.
            if (std::find(pictures.begin(), pictures.end(), n) == pictures.end()) pictures.push_back(n);
        }
    std::vector<int> actions, behaviours;
    for (int n = 0; n < 36; n++) actions.push_back(100 + n);
    for (int b = 0; b < 14; b++) behaviours.push_back(80 + b);
    std::vector<int> objects;
    // Object texts share numbers from 100 up with the actions, but are looked up in bank 2 instead
    // of bank 0.
    for (int n : pictures) objects.push_back(100 + n);
    const struct {
        const char* screen;
        int bank;
        std::vector<int> texts;
    } groups[] = {
        {"controls screen", 0, actions},
        {"behaviour menu", 0, behaviours},
        {"inventory", 2, objects},
    };
    // Matches digits alone or after one word, such as "Object 12"; a name that merely contains a
    // digit among several words passes.
    const std::regex number("^\\s*[A-Za-z]*\\s*\\d+\\s*$");
    const std::regex letters("[A-Za-z]{3}");
    for (int lang = 0; lang < 6; lang++) {
        Language = lang;
        for (const auto& g : groups) {
            TextEnv::Reset();
            InitDial(g.bank);
            // Fresh for each screen and language, so a name may recur between them but not within
            // one.
            std::set<std::string> seen;
            for (int text : g.texts) {
                SCOPED_TRACE(std::string(g.screen) + ", text " + std::to_string(text) + ", language " +
                             std::to_string(lang));
                char dst[256] = {};
                // A missing name ends the whole test, while the checks after it report and go on.
                ASSERT_NE(GetMultiText(text, dst), nullptr) << "no name";
                const std::string name = dst;
                EXPECT_FALSE(std::regex_match(name, number)) << "a number, not a name: " << name;
                EXPECT_TRUE(std::regex_search(name, letters)) << name;
                EXPECT_TRUE(seen.insert(name).second) << "a name given twice: " << name;
            }
        }
    }
}

TEST(TextBank, LanguageNames) {
    const struct {
        int index;
        const char* name;
    } cases[] = {
        {0, "English"},   {1, "Fran\xC3\xA7" "ais"}, {2, "Deutsch"}, {3, "Espa\xC3\xB1ol"},
        {4, "Italiano"},  {5, "Portugues"},           {6, "English"}, {-1, "English"},
    };
    // Indexes outside 0 to 5, here 6 and -1, fall back to English.
    for (const auto& c : cases) EXPECT_STREQ(GetLanguageName(c.index), c.name) << c.index;
}
