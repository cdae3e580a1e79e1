// Every archive a run reads at its start and in its first scenes, cut to half
// its length and with one of the entries the run reads damaged so that its
// loader refuses it. Where the run ends for it, it ends as damaged game data
// naming the file it read, by its full path: never as a missing file, never
// as a lack of memory, never by a bare name. Where damage there is no reason
// to end (a text bank, a sound, an archive those scenes do not read), the
// table says what happens instead.
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "data/hqr.h"
#include "tests/blackbox.h"
#include "tests/iso_helpers.h"

using blackbox::HasLine;
using blackbox::Result;
using blackbox::Sandbox;

namespace {

u32 Get32(const std::vector<u8>& b, size_t at) {
    return (u32)b[at] | (u32)b[at + 1] << 8 | (u32)b[at + 2] << 16 | (u32)b[at + 3] << 24;
}

enum class Fault {
    Half,         // the file cut to half its length
    Cut,          // the file cut in the middle of the entry's stored bytes
    Header,       // the entry's header claims more packed bytes than it could expand from
    NoGroups,     // a stored body entry whose group count is 0
    Content,      // the entry unpacked, edited and stored anew at the file's end
};

// Where the run goes: the house the game starts in, headless; the island
// (scene 2) after it; the house with sound, in a window-less automated run.
// HouseDebug logs what is left out of the picture. A case's console command
// runs in the house, for what a game reads later (a movie, a picture, the
// holomap, a sound).
enum class Run { House, HouseDebug, Island, Sound };

struct Case {
    const char* archive;   // relative to the game folder
    Fault fault;
    int entry;             // the entry damaged (not for Half)
    Run run;
    // Null: the run ends as damaged game data naming the archive. Otherwise
    // the run plays to its normal end and its log holds this line, with "@"
    // standing for the archive's full path.
    const char* runsOn;
    std::function<void(std::vector<u8>&)> edit = nullptr;   // for Content
    const char* command = nullptr;                         // run at tick 5 in the house
};

// The byte offset of an entry's 10-byte header.
size_t EntryAt(const std::vector<u8>& b, int entry) {
    EXPECT_LT(4u * entry + 4, b.size());
    const u32 at = Get32(b, 4 * (size_t)entry);
    EXPECT_GT(at, 0u) << "entry " << entry << " is absent";
    EXPECT_LT((size_t)at + 10, b.size());
    return at;
}

void Damage(std::vector<u8>& b, const Case& c) {
    switch (c.fault) {
    case Fault::Half: b.resize(b.size() / 2); break;
    case Fault::Cut: {
        const size_t at = EntryAt(b, c.entry);
        const u32 stored = (b[at + 8] | b[at + 9] << 8) ? Get32(b, at + 4) : Get32(b, at);
        b.resize(at + 10 + stored / 2);
        break;
    }
    case Fault::Header: {
        const size_t at = EntryAt(b, c.entry);
        isotest::Put32(b, at + 4, Get32(b, at) + 513);
        b[at + 8] = 1;
        b[at + 9] = 0;
        break;
    }
    case Fault::Content: {
        const size_t at = EntryAt(b, c.entry);
        const u32 size = Get32(b, at), packed = Get32(b, at + 4);
        const int method = b[at + 8] | b[at + 9] << 8;
        std::vector<u8> data(size);
        if (method == 0) std::copy(b.begin() + (long)at + 10, b.begin() + (long)at + 10 + size, data.begin());
        else ASSERT_TRUE(ExpandLZ(data.data(), b.data() + at + 10, size, packed, (u32)method + 1));
        c.edit(data);
        isotest::Put32(b, 4 * (size_t)c.entry, (u32)b.size());
        const size_t header = b.size();
        b.resize(header + 10);
        isotest::Put32(b, header, (u32)data.size());
        isotest::Put32(b, header + 4, (u32)data.size());
        b.insert(b.end(), data.begin(), data.end());
        break;
    }
    case Fault::NoGroups: {
        const size_t at = EntryAt(b, c.entry);
        ASSERT_EQ(b[at + 8] | b[at + 9] << 8, 0) << "the body must be stored to be edited";
        for (int i = 0; i < 4; i++) b[at + 10 + 0x20 + i] = 0;
        break;
    }
    }
}

const char* FaultName(Fault f) {
    return f == Fault::Half     ? "cut to half"
           : f == Fault::Cut    ? "cut short"
           : f == Fault::Header ? "entry header damaged"
           : f == Fault::Content ? "entry content damaged"
                                : "body without groups";
}

std::string Replace(std::string s, const std::string& path) {
    const size_t at = s.find('@');
    if (at != std::string::npos) s.replace(at, 1, path);
    return s;
}

}  // namespace

TEST(ArchiveDamageTableBlackBox, EachArchiveCutOrWithAnEntryDamagedEndsAsDamagedDataNamingIt) {
    // A cut to half that leaves every entry the run reads whole takes
    // nothing from it: those archives are cut in the middle of such an entry.
    const Case cases[] = {
        // The boot's palettes, font, model set-up, movie list, object page,
        // particles, and the house's palette set (entry 42).
        {"ress.hqr", Fault::Half, 0, Run::House, nullptr},
        {"ress.hqr", Fault::Header, 0, Run::House, nullptr},
        {"ress.hqr", Fault::Header, 42, Run::House, nullptr},
        // The game font, a mask bank whose first offset points past its end.
        {"ress.hqr", Fault::Content, 1, Run::House, nullptr, [](std::vector<u8>& d) { isotest::Put32(d, 0, 0xFFFFFFF0u); }},
        // The sprite animations: the archive's last entry.
        {"anim3ds.hqr", Fault::Half, 0, Run::House, nullptr},
        {"anim3ds.hqr", Fault::Header, 1, Run::House, nullptr},
        // The dart's body, entry 61, read when the engine starts.
        {"objfix.hqr", Fault::Half, 0, Run::House, nullptr},
        {"objfix.hqr", Fault::Header, 61, Run::House, nullptr},
        {"objfix.hqr", Fault::NoGroups, 61, Run::House, nullptr},
        // The house's actors.
        {"body.hqr", Fault::Half, 0, Run::House, nullptr},
        {"body.hqr", Fault::Header, 0, Run::House, nullptr},
        {"anim.hqr", Fault::Cut, 3, Run::House, nullptr},
        {"anim.hqr", Fault::Header, 3, Run::House, nullptr},
        // The holomap's locations, read when a game starts.
        {"holomap.hqr", Fault::Cut, 12, Run::House, nullptr},
        {"holomap.hqr", Fault::Header, 12, Run::House, nullptr},
        {"holomap.hqr", Fault::Content, 12, Run::House, nullptr, [](std::vector<u8>& d) { d.erase(d.end() - 4, d.end()); }},
        // The house itself: its scene (entry 1) and its grid (entry 5).
        {"scene.hqr", Fault::Cut, 1, Run::House, nullptr},
        {"scene.hqr", Fault::Header, 1, Run::House, nullptr},
        {"zrn_bkg.hqr", Fault::Half, 0, Run::House, nullptr},
        {"zrn_bkg.hqr", Fault::Header, 5, Run::House, nullptr},
        // The island, scene 2 (entry 3), and its map and bodies.
        {"scene.hqr", Fault::Header, 3, Run::Island, nullptr},
        {"scene.hqr", Fault::Content, 3, Run::Island, nullptr, [](std::vector<u8>& d) { d[0] = 12; }},   // no island 12
        {"desert.ile", Fault::Half, 0, Run::Island, nullptr},
        {"desert.ile", Fault::Header, 1, Run::Island, nullptr},
        {"desert.obl", Fault::Half, 0, Run::Island, nullptr},
        {"desert.obl", Fault::Header, 1, Run::Island, nullptr},
        // A text bank that cannot be read is left empty.
        {"text.hqr", Fault::Cut, 1, Run::House, "[WARN] Text       bank 0 of @ cannot be read: bank left empty"},
        {"text.hqr", Fault::Header, 0, Run::House, "[WARN] Text       bank 0 of @ cannot be read: bank left empty"},
        // A sound that cannot be read is not played.
        {"samples.hqr", Fault::Half, 0, Run::Sound, "Can't play sample 16: damaged or absent in @.", nullptr,
         "playsample 16"},
        {"samples.hqr", Fault::Header, 16, Run::Sound, "Can't play sample 16: damaged or absent in @.", nullptr,
         "playsample 16"},
        // A sprite drawing that cannot be read is left out of the picture.
        {"spriraw.hqr", Fault::Cut, 3, Run::HouseDebug, "[DEBUG] Display: entry 3 of @ cannot be had"},
        {"spriraw.hqr", Fault::Header, 3, Run::HouseDebug, "[DEBUG] Display: entry 3 of @ cannot be had"},
        // What a game shows later: a movie, a full-screen picture and its
        // palette (a palette short of its 768 bytes, a picture one byte
        // longer than the screen it fills), the holomap's globe
        // (its texture coordinates short of the globe's mesh).
        {"video/video.hqr", Fault::Header, 0, Run::House, nullptr, nullptr, "playvideo INTRO"},
        {"screen.hqr", Fault::Content, 1, Run::House, nullptr, [](std::vector<u8>& d) { d.resize(700); },
         "ui pcx-message 0 0"},
        {"screen.hqr", Fault::Content, 0, Run::House, nullptr, [](std::vector<u8>& d) { d.resize(640 * 480 + 1); },
         "ui pcx-message 0 0"},
        {"holomap.hqr", Fault::Content, 0, Run::House, nullptr, [](std::vector<u8>& d) { d.resize(d.size() / 2); },
         "ui holomap globe.png"},
        // Read by neither scene of an automated run: no reason to end it.
        {"sprites.hqr", Fault::Half, 0, Run::Island, "OK."},
        {"screen.hqr", Fault::Half, 0, Run::Island, "OK."},
        {"video/video.hqr", Fault::Half, 0, Run::Island, "OK."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + ", " + FaultName(c.fault) +
                     (c.fault == Fault::Half ? "" : " (entry " + std::to_string(c.entry) + ")"));
        Sandbox box;
        box.MakeGameData("game");
        const std::string path = box.Path("game/") + c.archive;
        std::vector<u8> bytes = isotest::ReadFileBytes(path);
        ASSERT_GT(bytes.size(), 16u);
        Damage(bytes, c);
        isotest::WriteImage(path, bytes);

        std::vector<std::string> args = {"--game-dir", box.Path("game"), "--exit"};
        if (c.run != Run::Sound) args.push_back("--headless");
        if (c.run == Run::HouseDebug) args.insert(args.end(), {"--log-level", "debug"});
        if (c.run == Run::Island) args.insert(args.end(), {"--tick", "60", "--exec-at", "5", "cube 2"});
        else args.insert(args.end(), {"--tick", "30"});
        if (c.command) args.insert(args.end(), {"--exec-at", "5", c.command});
        const Result r = box.Run(args);
        const std::string log = box.Log();
        if (!c.runsOn) {
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_TRUE(HasLine(log, "*** ERROR-> Damaged game data: " + path)) << log;
            EXPECT_EQ(log.find("File not found"), std::string::npos) << log;
            EXPECT_EQ(log.find("Not Enough Memory"), std::string::npos) << log;
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(HasLine(log, Replace(c.runsOn, path))) << log;
            EXPECT_EQ(log.find("*** ERROR->"), std::string::npos) << log;
        }
    }
}
