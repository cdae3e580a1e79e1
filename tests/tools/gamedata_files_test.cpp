// The generated game's pictures read back by a reader of its own, written from
// the byte layouts alone (archive table, entry header, LZSS stream, sprite and
// mask rows), sharing no code with the writer or the engine.
#include "tests/blackbox.h"
#include "tools/fixture/game_font.h"
#include "tools/fixture/ui_sprites.h"

#include <gtest/gtest.h>
#include <cctype>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t U32(const Bytes& b, size_t at) {
    return at + 4 <= b.size() ? b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (std::uint32_t)b[at + 3] << 24 : 0;
}
std::uint16_t U16(const Bytes& b, size_t at) { return at + 2 <= b.size() ? (std::uint16_t)(b[at] | b[at + 1] << 8) : 0; }

// Entry i of an archive file unpacked; nothing when absent or damaged.
std::optional<Bytes> Entry(const Bytes& file, size_t i) {
    const size_t count = U32(file, 0) / 4;
    if (i >= count) return std::nullopt;
    const std::uint32_t at = U32(file, 4 * i);
    if (at == 0 || (std::int32_t)at < 0 || at + 10 > file.size()) return std::nullopt;
    const std::uint32_t size = U32(file, at), packed = U32(file, at + 4);
    const std::uint16_t method = U16(file, at + 8);
    const size_t data = at + 10;
    if (method == 0) {
        if (data + size > file.size()) return std::nullopt;
        return Bytes(file.begin() + data, file.begin() + data + size);
    }
    if (method > 2 || data + packed > file.size()) return std::nullopt;
    const int minMatch = method + 1;
    Bytes out;
    size_t p = data;
    const size_t end = data + packed;
    while (out.size() < size && p < end) {
        const std::uint8_t flags = file[p++];
        for (int bit = 0; bit < 8 && out.size() < size && p < end; bit++) {
            if (flags >> bit & 1) {
                out.push_back(file[p++]);
                continue;
            }
            if (p + 2 > end) return std::nullopt;
            const std::uint8_t b0 = file[p], b1 = file[p + 1];
            p += 2;
            const size_t length = (b0 & 0x0F) + minMatch, distance = ((size_t)b1 << 4 | b0 >> 4) + 1;
            if (distance > out.size()) return std::nullopt;
            for (size_t k = 0; k < length && out.size() < size; k++) out.push_back(out[out.size() - distance]);
        }
    }
    if (out.size() != size) return std::nullopt;
    return out;
}

// Checks a picture in the sprite format (header, then per row a run count and
// the runs) at `at`: every row's runs cover exactly the width. Returns the
// first fault, empty when there is none; *endOut gets the offset past it.
std::string CheckSprite(const Bytes& b, size_t at, size_t* endOut = nullptr, int* opaque = nullptr) {
    if (at + 4 > b.size()) return "no header";
    const int w = b[at], h = b[at + 1];
    size_t p = at + 4;
    for (int row = 0; row < h; row++) {
        if (p >= b.size()) return "row " + std::to_string(row) + ": cut short";
        const int runs = b[p++];
        int covered = 0;
        for (int r = 0; r < runs; r++) {
            if (p >= b.size()) return "row " + std::to_string(row) + ": cut short";
            const std::uint8_t code = b[p++];
            const int length = (code & 63) + 1;
            if (code & 0x80) p += 1;
            else if (code & 0x40) p += length;
            if ((code & 0xC0) && opaque) *opaque += length;
            covered += length;
        }
        if (p > b.size()) return "row " + std::to_string(row) + ": cut short";
        if (covered != w)
            return "row " + std::to_string(row) + ": runs cover " + std::to_string(covered) + " pixels, the width is " +
                   std::to_string(w);
    }
    if (endOut) *endOut = p;
    return "";
}

// The one picture of a one-entry bank.
std::string CheckBankSprite(const Bytes& bank, int* opaque = nullptr) {
    return CheckSprite(bank, U32(bank, 0), nullptr, opaque);
}

// A mask picture's cells: rows of alternating skip and paint counts.
std::optional<std::vector<bool>> MaskCells(const Bytes& b, size_t at, int* wOut, int* hOut) {
    if (at + 4 > b.size()) return std::nullopt;
    const int w = b[at], h = b[at + 1];
    std::vector<bool> cells;
    size_t p = at + 4;
    for (int row = 0; row < h; row++) {
        if (p >= b.size()) return std::nullopt;
        const int n = b[p++];
        int x = 0;
        for (int k = 0; k < n; k++) {
            if (p >= b.size()) return std::nullopt;
            for (int i = 0; i < b[p]; i++) cells.push_back(k % 2 == 1);
            x += b[p++];
        }
        if (x != w) return std::nullopt;
    }
    *wOut = w, *hOut = h;
    return cells;
}

// The generator's output is what is checked: the build's shared game, which
// Mkgamedata.TheBuildsSharedGameIsTheGeneratorsOwn finds byte for byte the
// same as a fresh one, read and never changed.
class GameDataFiles : public ::testing::Test {
protected:
    static Bytes File(const std::string& name) {
        const std::string s = blackbox::Slurp(std::string(ZARN_GAMEDATA) + "/" + name);
        return Bytes(s.begin(), s.end());
    }
};

// Every brick of the interior archive: its rows cover the brick's width, it
// ends where its entry ends, and it is no larger than the display assumes.
// The bricks also have more than three colours (an outline and a pattern).
TEST_F(GameDataFiles, BricksCoverTheirWidthOnEveryRow) {
    const Bytes file = File("zrn_bkg.hqr");
    const std::optional<Bytes> header = Entry(file, 0);
    ASSERT_TRUE(header && header->size() >= 28);
    const int firstBrick = U16(*header, 6), bricks = U16(*header, 8);
    ASSERT_GT(bricks, 0);
    int patterned = 0;
    for (int i = 0; i < bricks; i++) {
        SCOPED_TRACE("zrn_bkg.hqr entry " + std::to_string(firstBrick + i) + " (brick " + std::to_string(i + 1) + ")");
        const std::optional<Bytes> brick = Entry(file, (size_t)(firstBrick + i));
        ASSERT_TRUE(brick.has_value());
        size_t end = 0;
        EXPECT_EQ(CheckSprite(*brick, 0, &end), "");
        EXPECT_EQ(end, brick->size());
        EXPECT_LE((*brick)[0], 48);
        EXPECT_LE((*brick)[1], 38);
        // Colours used: fills carry one, literals several.
        std::vector<bool> seen(256);
        size_t p = 4;
        for (int row = 0; row < (*brick)[1] && p < brick->size(); row++)
            for (int runs = (*brick)[p++]; runs > 0 && p < brick->size(); runs--) {
                const std::uint8_t code = (*brick)[p++];
                if (code & 0x80) seen[(*brick)[p++]] = true;
                else if (code & 0x40)
                    for (int k = 0; k <= (code & 63) && p < brick->size(); k++) seen[(*brick)[p++]] = true;
            }
        int colours = 0;
        for (bool s : seen) colours += s;
        patterned += colours > 3;
    }
    EXPECT_GE(patterned, bricks - 2);   // all but the marker and the never-drawn brick
}

// Every sprite the screens ask for by number is present and well formed; the
// raw sprites the extras and the behaviour menu draw are all there with their
// pixels, and each picture has a shape (not a full square).
TEST_F(GameDataFiles, EverySpriteTheScreensDrawIsThere) {
    const Bytes sprites = File("sprites.hqr");
    for (int n : fixture::kScreenSprites) {
        SCOPED_TRACE("sprites.hqr entry " + std::to_string(n));
        const std::optional<Bytes> bank = Entry(sprites, (size_t)n);
        ASSERT_TRUE(bank.has_value());
        int opaque = 0;
        EXPECT_EQ(CheckBankSprite(*bank, &opaque), "");
        EXPECT_GT(opaque, 0);
    }
    // The dialogue's "more" sign and the frame arrow are real pictures.
    for (int n : {4, 6}) {
        const std::optional<Bytes> bank = Entry(sprites, (size_t)n);
        ASSERT_TRUE(bank.has_value());
        int opaque = 0;
        CheckBankSprite(*bank, &opaque);
        const size_t at = U32(*bank, 0);
        EXPECT_LT(opaque, (*bank)[at] * (*bank)[at + 1]) << n;
    }
    const Bytes raw = File("spriraw.hqr");
    for (int n = 0; n <= fixture::kLastRawSprite; n++) {
        SCOPED_TRACE("spriraw.hqr entry " + std::to_string(n));
        const std::optional<Bytes> bank = Entry(raw, (size_t)n);
        ASSERT_TRUE(bank.has_value());
        const size_t at = U32(*bank, 0);
        ASSERT_GE(bank->size(), at + 4);
        const int w = (*bank)[at], h = (*bank)[at + 1];
        ASSERT_EQ(bank->size(), at + 4 + (size_t)w * h);
        int transparent = 0;
        for (size_t i = at + 4; i < bank->size(); i++) transparent += (*bank)[i] == 0;
        EXPECT_GT(transparent, 0);
        EXPECT_LT(transparent, w * h);
    }
}

// The font: every glyph's rows cover its width; the letters are distinct
// shapes with holes, not blocks, and the space is empty.
TEST_F(GameDataFiles, FontGlyphsAreLetters) {
    const std::optional<Bytes> font = Entry(File("ress.hqr"), 1);
    ASSERT_TRUE(font.has_value());
    std::vector<std::vector<bool>> shapes(256);
    for (int c = 0; c < 256; c++) {
        int w = 0, h = 0;
        const auto cells = MaskCells(*font, U32(*font, 4 * (size_t)c), &w, &h);
        ASSERT_TRUE(cells.has_value()) << "glyph " << c;
        // As tall as the rows the screens lay out (menu labels 18 above a
        // 50-pixel button's middle, inside its 25 below; dialogue lines 38
        // apart, a descender reaching into the next line's empty top);
        // letters and digits wide enough to read, marks as narrow as their
        // strokes.
        EXPECT_EQ(h, 40) << "glyph " << c;
        if (isalnum(c)) {
            EXPECT_GE(w, 8) << "glyph " << c;
        } else if (c > ' ' && c < 127) {
            EXPECT_GE(w, 2) << "glyph " << c;
        }
        shapes[(size_t)c] = *cells;
    }
    auto painted = [&](int c) {
        int n = 0;
        for (bool b : shapes[(size_t)c]) n += b;
        return n;
    };
    EXPECT_EQ(painted(' '), 0);
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (char a : letters) {
        EXPECT_GT(painted((unsigned char)a), 4) << a;
        EXPECT_LT(painted((unsigned char)a),
                  fixture::kGlyphW * fixture::kGlyphH * fixture::kFontScaleX * fixture::kFontScaleY / 2)
            << a;
        for (char b : letters)
            if (a < b) {
                EXPECT_NE(shapes[(unsigned char)a], shapes[(unsigned char)b]) << a << " and " << b;
            }
    }
    // 'H': two uprights joined in the middle row, standing on the body's
    // seven rows, nothing above or below them.
    for (int y = 0; y < fixture::kGlyphH; y++) {
        const bool body = y >= fixture::kBodyTop && y < fixture::kBodyTop + 7;
        EXPECT_EQ(fixture::GlyphCell('H', 0, y), body) << y;
        EXPECT_EQ(fixture::GlyphCell('H', 4, y), body) << y;
        EXPECT_EQ(fixture::GlyphCell('H', 2, y), y == fixture::kBodyTop + 3) << y;
    }
    // An accented letter is its base letter with a mark: the same pixels
    // and more.
    const std::pair<int, char> kMarked[] = {{0x82, 'e'}, {0x87, 'c'}, {0x81, 'u'}, {0x90, 'E'}};
    for (const auto& [accented, base] : kMarked) {
        EXPECT_NE(shapes[(size_t)accented], shapes[(unsigned char)base]) << std::hex << accented;
        EXPECT_GT(painted(accented), painted((unsigned char)base)) << std::hex << accented;
    }
}

// The colours the screens draw with stand out: the console's plain text (15)
// is light, the menu frames (175 and 169) and the dialogue's text ramp are
// far from black, and colour 0 is black.
TEST_F(GameDataFiles, ScreenColoursAreLegible) {
    const std::optional<Bytes> pal = Entry(File("ress.hqr"), 0);
    ASSERT_TRUE(pal && pal->size() == 768);
    auto luma = [&](int i) { return (299 * (*pal)[3 * i] + 587 * (*pal)[3 * i + 1] + 114 * (*pal)[3 * i + 2]) / 1000; };
    EXPECT_EQ(luma(0), 0);
    EXPECT_GE(luma(15), 200);
    EXPECT_GE(luma(175), 150);
    EXPECT_GE(luma(169), 90);
    EXPECT_GT(luma(175), luma(169));
    for (int c = 200; c <= 204; c++) EXPECT_GE(luma(c), 130) << c;
    EXPECT_GE(luma(155), 90);   // the counts of the behaviour menu
}

// Text `num` of a bank (its order entry and its texts entry, from the text
// archive's layout); nothing when the bank has no such text.
std::optional<std::string> BankText(const Bytes& order, const Bytes& texts, int num) {
    for (size_t k = 0; 2 * k + 2 <= order.size(); k++) {
        if (U16(order, 2 * k) != num) continue;
        const size_t at = U16(texts, 2 * k) + 1;   // past the flag byte
        std::string t;
        for (size_t p = at; p < texts.size() && texts[p]; p++) t += (char)texts[p];
        return t;
    }
    return std::nullopt;
}

// The holomap names the place its reticule rests on with the text its
// location record holds (bank 2). Every place the generated game has (the
// twelve islands' records, and record 50 + n of each of its scenes 0..6)
// names a text of its own in every language: no object's name (bank 2's
// texts 1..179 name the inventory's and the found objects'), and no other
// place's.
TEST_F(GameDataFiles, EveryHolomapPlaceHasANameOfItsOwn) {
    const std::optional<Bytes> records = Entry(File("holomap.hqr"), 12);
    ASSERT_TRUE(records && records->size() == 305 * 32);
    const Bytes archive = File("text.hqr");
    std::vector<int> places;
    for (int i = 0; i < 12; i++) places.push_back(i);
    for (int n = 0; n <= 6; n++) places.push_back(50 + n);
    for (int lang = 0; lang < 6; lang++) {
        const std::optional<Bytes> order = Entry(archive, (size_t)lang * 30 + 4), texts = Entry(archive, (size_t)lang * 30 + 5);
        ASSERT_TRUE(order && texts) << "bank 2 of language " << lang;
        std::set<std::string> objects, seen;
        for (int num = 1; num < 180; num++)
            if (const auto t = BankText(*order, *texts, num)) objects.insert(*t);
        ASSERT_GT(objects.size(), 40u) << "the objects' names of language " << lang;
        for (int rec : places) {
            const int num = (int)U32(*records, 32 * (size_t)rec + 24);
            const std::optional<std::string> name = BankText(*order, *texts, num);
            ASSERT_TRUE(name.has_value()) << "record " << rec << ": text " << num << " of language " << lang;
            EXPECT_GE(name->size(), 4u) << "record " << rec;
            EXPECT_EQ(objects.count(*name), 0u) << "record " << rec << " is named as an object: " << *name;
            EXPECT_TRUE(seen.insert(*name).second) << "record " << rec << " has another place's name: " << *name;
        }
    }
}

}  // namespace

namespace {

// The island's animated water regions (cube information bytes 24 to 36) are
// where the sea frames are copied each quarter second: each one in use must
// lie inside the texture box of the cube's animated water triangles (ground
// kinds 12 to 15), or the ripples land on grass or rock.
TEST_F(GameDataFiles, IslandWaterRegionsLieOnTheWaterTriangles) {
    const Bytes ile = File("desert.ile");
    const std::optional<Bytes> map = Entry(ile, 0);
    ASSERT_TRUE(map && map->size() == 256);
    int cubes = 0;
    for (int c = 1; c < 128; c++) {
        bool used = false;
        for (std::uint8_t m : *map) used |= (m & 127) == c;
        if (!used) continue;
        const std::optional<Bytes> info = Entry(ile, 6 * c - 3), ground = Entry(ile, 6 * c - 1), defs = Entry(ile, 6 * c);
        ASSERT_TRUE(info && info->size() >= 40) << c;
        ASSERT_TRUE(ground && ground->size() == 64 * 64 * 8) << c;
        ASSERT_TRUE(defs) << c;
        // The texel boxes of the animated water triangles.
        struct Box {
            int u0, v0, u1, v1;
        };
        std::vector<Box> water;
        for (size_t t = 0; t < 64 * 64 * 2; t++) {
            const size_t at = 4 * t;
            if ((*ground)[at + 1] >> 4 < 12) continue;
            const size_t def = 12 * (U16(*ground, at + 2) >> 3);
            ASSERT_LE(def + 12, defs->size()) << "cube " << c << " triangle " << t;
            Box b{1 << 30, 1 << 30, -1, -1};
            for (int k = 0; k < 3; k++) {
                const int u = U16(*defs, def + 4 * k) >> 8, v = U16(*defs, def + 4 * k + 2) >> 8;
                b.u0 = std::min(b.u0, u), b.v0 = std::min(b.v0, v), b.u1 = std::max(b.u1, u), b.v1 = std::max(b.v1, v);
            }
            water.push_back(b);
        }
        for (int r = 0; r < 4; r++) {
            const std::uint32_t off = U32(*info, 24 + 4 * r);
            if ((r >= 2 && off == 0) || off == 0xFFFFFFFFu) continue;
            if (water.empty()) continue;   // nothing of this cube is animated
            const int u = (int)(off % 256), v = (int)(off / 256);
            bool inside = false;
            for (const Box& b : water) inside |= u >= b.u0 && u + 31 <= b.u1 + 1 && v >= b.v0 && v + 31 <= b.v1 + 1;
            EXPECT_TRUE(inside) << "cube " << c << ": water region " << r + 1 << " at texel (" << u << ", " << v
                                << ") lies outside the water triangles' texture";
        }
        cubes += !water.empty();
    }
    EXPECT_GE(cubes, 1);
}

}  // namespace
