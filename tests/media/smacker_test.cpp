// The generated Smacker movies: their bytes against the format's layout,
// decoded by Debian's ffmpeg tool (an independent reader), and opened by the
// movie decoder through the movie-bank stream, stored and packed, frame by frame.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include "media/movie.h"
#include "media/moviebank.h"
#include "tests/music_helpers.h"
#include "media/media.h"
#include "tools/fixture/smacker.h"

namespace {

namespace fs = std::filesystem;

u32 LE32(const std::vector<u8>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (u32)b[at + 3] << 24;
}

std::vector<u8> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<u8>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

struct SmackerTest : testing::Test {
    fs::path dir;
    char savedPath[256];
    void SetUp() override {
        char tmpl[] = "/tmp/zarn_smacker_XXXXXX";
        dir = mkdtemp(tmpl);
        memcpy(savedPath, PathVmf, sizeof savedPath);
    }
    void TearDown() override {
        memcpy(PathVmf, savedPath, sizeof savedPath);
        fs::remove_all(dir);
    }
    std::string Write(const std::string& name, const std::vector<u8>& bytes) {
        std::string path = (dir / name).string(), err;
        EXPECT_TRUE(fixture::WriteFileBytes(path, bytes, &err)) << err;
        return path;
    }
};

TEST_F(SmackerTest, HeaderTablesAndFirstChunkFollowTheLayout) {
    const fixture::SmackerMovie m = fixture::IntroMovie();
    const std::vector<u8> b = fixture::WriteSmacker(m);
    ASSERT_GT(b.size(), 104u + 30 * 5);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "SMK2");
    EXPECT_EQ(LE32(b, 4), 320u);
    EXPECT_EQ(LE32(b, 8), 200u);
    EXPECT_EQ(LE32(b, 12), 30u);
    EXPECT_EQ(LE32(b, 16), 40u);    // ms per frame
    EXPECT_EQ(LE32(b, 20), 0u);     // no ring frame
    EXPECT_EQ(LE32(b, 24), 882u);   // largest sound chunk of track 0: 441 16-bit samples
    EXPECT_EQ(LE32(b, 48), 0u);     // track 6 has none
    const u32 treeSize = LE32(b, 52);
    EXPECT_EQ(treeSize % 4, 0u);
    // Track flags: present, 16-bit, mono, 11025 Hz; track 4 absent.
    EXPECT_EQ(LE32(b, 72), 0x40000000u | 0x20000000u | 11025u);
    EXPECT_EQ(LE32(b, 84), 0x40000000u | 0x20000000u | 11025u);
    EXPECT_EQ(LE32(b, 88), 0u);
    // Frame sizes (frame 0 marked key frame), then frame types.
    u32 total = 0;
    for (int f = 0; f < 30; f++) {
        u32 size = LE32(b, 104 + 4 * f);
        EXPECT_EQ(size & 1, f == 0 ? 1u : 0u);
        EXPECT_EQ(size & 2, 0u);
        total += size & ~3u;
    }
    const size_t types = 104 + 4 * 30;
    EXPECT_EQ(b[types], 0x1F);        // palette and tracks 0..3
    EXPECT_EQ(b[types + 1], 0x1E);    // sound only
    EXPECT_EQ(b[types + 15], 0x1F);   // the second palette
    EXPECT_EQ(types + 30 + treeSize + total, b.size());
    // The first chunk: the palette record (length in 4-byte units, direct
    // 6-bit colours), then track 0's chunk (its length counts itself).
    const size_t chunk = types + 30 + treeSize;
    EXPECT_EQ(b[chunk], 193);
    for (int i = 0; i < 768; i++) ASSERT_EQ(b[chunk + 1 + i], m.palettes[0][i]) << i;
    EXPECT_EQ(LE32(b, chunk + 772), 4u + 882u);
    EXPECT_EQ(0, memcmp(&b[chunk + 776], m.tracks[0].frames[0].data(), 882));
}

TEST_F(SmackerTest, FfmpegDecodesTheGeneratedMovies) {
    if (!musictest::Shell("ffmpeg -version")) GTEST_SKIP() << "ffmpeg is not installed";
    const fixture::SmackerMovie movies[] = {fixture::IntroMovie(), fixture::EndingMovie()};
    for (const fixture::SmackerMovie& m : movies) {
        const std::string smk = Write("movie.smk", fixture::WriteSmacker(m));
        const std::string probe = (dir / "probe.txt").string();
        ASSERT_EQ(std::system(("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                               "stream=codec_name,width,height,nb_read_frames -of csv=p=0 '" + smk + "' > '" + probe +
                               "'").c_str()),
                  0);
        std::vector<u8> text = ReadFile(probe);
        EXPECT_EQ(std::string(text.begin(), text.end()),
                  "smackvideo,320,200," + std::to_string(m.frames.size()) + "\n");

        // First frame: indices, then the palette as 256 little-endian ARGB words.
        const std::string raw = (dir / "frame.raw").string();
        ASSERT_TRUE(musictest::Shell("ffmpeg -v error -y -i '" + smk + "' -frames:v 1 -f rawvideo -pix_fmt pal8 '" + raw + "'"));
        std::vector<u8> px = ReadFile(raw);
        ASSERT_EQ(px.size(), 64000u + 1024u);
        EXPECT_TRUE(std::equal(m.frames[0].begin(), m.frames[0].end(), px.begin()));
        for (int i = 0; i < 256; i++)
            for (int c = 0; c < 3; c++)
                ASSERT_EQ(px[64000 + 4 * i + 2 - c], fixture::SmackerColour(m.palettes[0][3 * i + c])) << i;

        // Track 0's sound as written.
        const std::string pcm = (dir / "track0.raw").string();
        const char* fmt = m.tracks[0].bits == 16 ? "s16le" : "u8";
        ASSERT_TRUE(musictest::Shell("ffmpeg -v error -y -i '" + smk + "' -map 0:a:0 -f " + fmt + " '" + pcm + "'"));
        std::vector<u8> want;
        for (const std::vector<u8>& f : m.tracks[0].frames) want.insert(want.end(), f.begin(), f.end());
        EXPECT_TRUE(ReadFile(pcm) == want);
    }
}

TEST_F(SmackerTest, LibraryDecodesTheBankThroughTheStream) {
    std::vector<u8> bank = fixture::BuildHqr(fixture::MovieBankArchive());
    EXPECT_EQ(bank[LE32(bank, 0) + 8], 0);   // INTRO stored
    EXPECT_EQ(bank[LE32(bank, 4) + 8], 1);   // ENDING packed
    snprintf(PathVmf, sizeof PathVmf, "%s", Write("video.hqr", bank).c_str());
    const fixture::SmackerMovie movies[] = {fixture::IntroMovie(), fixture::EndingMovie()};
    for (int n = 0; n < 2; n++) {
        const fixture::SmackerMovie& m = movies[n];
        Movie* movie = Video_OpenSource(n);
        ASSERT_NE(movie, nullptr) << n;
        const MovieInfo& info = Movie_Info(movie);
        const unsigned long count = info.frames;
        EXPECT_EQ(count, m.frames.size());
        EXPECT_EQ(info.usPerFrame, 40000.0);
        EXPECT_EQ(info.width, 320u);
        EXPECT_EQ(info.height, 200u);
        EXPECT_EQ(info.trackMask, (1u << m.tracks.size()) - 1);
        EXPECT_EQ(info.bits[0], m.tracks[0].bits);
        EXPECT_EQ(info.rates[0], 11025u);
        // Twice, as the player does after its sound pre-roll.
        for (int pass = 0; pass < 2; pass++) {
            ASSERT_GE(Movie_First(movie), 0);
            u8 pal[768];
            for (size_t f = 0; f < count; f++) {
                if (f > 0) {
                    ASSERT_GE(Movie_Next(movie), 0) << f;
                }
                ASSERT_EQ(0, memcmp(Movie_Video(movie), m.frames[f].data(), 64000)) << "movie " << n << " frame " << f;
                if (m.palettes[f].size() == 768)
                    for (int i = 0; i < 768; i++) pal[i] = fixture::SmackerColour(m.palettes[f][i]);
                ASSERT_EQ(0, memcmp(Movie_Palette(movie), pal, 768)) << f;
                for (size_t t = 0; t < m.tracks.size(); t++) {
                    u32 bytes = 0;
                    const u8* sound = Movie_Audio(movie, (int)t, &bytes);
                    ASSERT_EQ(bytes, m.tracks[t].frames[f].size());
                    if (bytes) ASSERT_EQ(0, memcmp(sound, m.tracks[t].frames[f].data(), bytes));
                }
            }
            // Past the last frame: an error, not a wrap.
            EXPECT_LT(Movie_Next(movie), 0);
        }
        Movie_Close(movie);
    }
}

// Packed sound, 8 and 16 bits, mono and stereo, decodes to the samples it
// was packed from; a channel whose deltas never change packs without bits.
TEST_F(SmackerTest, PackedSoundDecodesToTheSamplesItWasPackedFrom) {
    struct Case {
        u8 bits, channels;
        int step;   // 0: a steady delta
    };
    const Case cases[] = {{8, 1, 37}, {8, 2, 11}, {16, 1, 4099}, {16, 2, 257}, {16, 1, 0}, {8, 2, 0}};
    fixture::SmackerMovie m = fixture::EndingMovie();
    m.frames.resize(3);
    m.palettes.resize(3);
    m.tracks.clear();
    for (const Case& c : cases) {
        fixture::SmackerTrack t;
        t.rate = 22050;
        t.bits = c.bits;
        t.channels = c.channels;
        t.packed = true;
        for (int f = 0; f < 3; f++) {
            std::vector<u8> pcm;
            for (int i = 0; i < 300 * c.channels; i++) {
                const u32 v = c.step ? (u32)(f * 7919 + i * c.step + (i % 5) * (i % 3) * 613) : (u32)(i * 3 + 100);
                pcm.push_back((u8)v);
                if (c.bits == 16) pcm.push_back((u8)(v >> 8 ^ i));
            }
            if (f == 1 && c.channels == 2) pcm.clear();   // a frame without sound in this track
            t.frames.push_back(pcm);
        }
        m.tracks.push_back(t);
    }
    const std::vector<u8> smk = fixture::WriteSmacker(m);
    EXPECT_EQ(LE32(smk, 72) & 0xF0000000u, 0xC0000000u);   // packed, present, 8-bit, mono
    EXPECT_EQ(LE32(smk, 72 + 12) & 0xF0000000u, 0xF0000000u);   // packed, present, 16-bit, stereo
    snprintf(PathVmf, sizeof PathVmf, "%s", Write("video.hqr", fixture::BuildHqr({{smk, 0}})).c_str());
    Movie* movie = Video_OpenSource(0);
    ASSERT_NE(movie, nullptr);
    ASSERT_GE(Movie_First(movie), 0);
    for (int f = 0; f < 3; f++) {
        if (f > 0) {
            ASSERT_GE(Movie_Next(movie), 0) << f;
        }
        for (size_t t = 0; t < m.tracks.size(); t++) {
            u32 bytes = 0;
            const u8* sound = Movie_Audio(movie, (int)t, &bytes);
            ASSERT_EQ(bytes, m.tracks[t].frames[f].size()) << "track " << t << " frame " << f;
            if (bytes) ASSERT_EQ(0, memcmp(sound, m.tracks[t].frames[f].data(), bytes)) << "track " << t << " frame " << f;
        }
    }
    Movie_Close(movie);
}

TEST_F(SmackerTest, DamagedMoviesAreRefusedWithALogLine) {
    std::vector<u8> good = fixture::WriteSmacker(fixture::EndingMovie());
    std::vector<u8> truncated(good.begin(), good.end() - 600);   // the last frame runs past the entry
    std::vector<u8> badSignature = good;
    badSignature[0] = 'X';
    std::vector<u8> hugeFrame = good;
    hugeFrame[104 + 4 * 3 + 2] = 0x70;   // frame 3 claims 7 MB more than the entry holds
    std::vector<u8> shortHeader(good.begin(), good.begin() + 50);
    std::vector<u8> shortTables(good.begin(), good.begin() + 300);   // inside the trees
    snprintf(PathVmf, sizeof PathVmf, "%s",
             Write("video.hqr", fixture::BuildHqr({{truncated, 0}, {badSignature, 1}, {hugeFrame, 2}, {good, 1},
                                                   {shortHeader, 0}, {shortTables, 1}}))
                 .c_str());
    musictest::LogCapture log((dir / "log.txt").string());
    for (int n : {0, 1, 2, 4, 5}) {
        EXPECT_EQ(Video_OpenSource(n), nullptr) << n;
        EXPECT_TRUE(log.Has("Unable to open video from " + std::string(PathVmf) + " entry " + std::to_string(n))) << n;
    }
    EXPECT_TRUE(log.Has("Video " + std::string(PathVmf) + " entry 0: movie frame extends outside its HQR entry"));
    EXPECT_TRUE(log.Has("Video " + std::string(PathVmf) + " entry 2: movie frame extends outside its HQR entry"));
    EXPECT_TRUE(log.Has("Video " + std::string(PathVmf) + " entry 1: not a Smacker movie"));
    EXPECT_TRUE(log.Has("Video " + std::string(PathVmf) + " entry 4: not a Smacker movie"));
    EXPECT_TRUE(log.Has("Video " + std::string(PathVmf) + " entry 5: movie frame extends outside its HQR entry"));
    EXPECT_EQ(Video_OpenSource(7), nullptr);
    EXPECT_TRUE(log.Has("entry 7: invalid or truncated HQR entry"));
    Movie* movie = Video_OpenSource(3);
    ASSERT_NE(movie, nullptr);
    Movie_Close(movie);
}

// Movies damaged the ways outside files have been: a frame whose sound
// chunk claims half a gigabyte inside a chunk of a few kilobytes, the same
// in a later frame, Huffman-tree sizes of gigabytes in the header, and a
// 109-byte movie of one empty frame. None reads outside its buffers or
// allocates for the claimed sizes: the open is refused, or the movie ends at
// the damaged frame, each with a log line.
TEST_F(SmackerTest, DamagedMoviesEndWithALogLineAndNothingElse) {
    const fixture::SmackerMovie intro = fixture::IntroMovie();
    const std::vector<u8> good = fixture::WriteSmacker(intro);
    const size_t frames = intro.frames.size();
    const size_t chunk0 = 104 + 5 * frames + LE32(good, 52);
    auto put32 = [](std::vector<u8>& b, size_t at, u32 v) {
        for (int i = 0; i < 4; i++) b[at + i] = (u8)(v >> (8 * i));
    };
    std::vector<u8> hugeSound = good;
    put32(hugeSound, chunk0 + 772, 524345536u);   // a read of 524345532 bytes
    std::vector<u8> laterFrame = good;
    const size_t chunk1 = chunk0 + (LE32(good, 104) & ~3u);
    put32(laterFrame, chunk1, 0x7FFFFFF0u);      // frame 1 has no palette: its first sound chunk
    std::vector<u8> hugeTrees = good;
    for (int t = 0; t < 4; t++) put32(hugeTrees, 56 + 4 * t, 0xCCCCCCCCu);
    std::vector<u8> tiny(good.begin(), good.begin() + 104);
    put32(tiny, 12, 1);                          // one frame
    put32(tiny, 20, 0);
    put32(tiny, 52, 0);                          // no trees
    for (int t = 0; t < 7; t++) put32(tiny, 72 + 4 * t, 0);
    tiny.insert(tiny.end(), {0, 0, 0, 0, 0});    // its size and type
    ASSERT_EQ(tiny.size(), 109u);
    snprintf(PathVmf, sizeof PathVmf, "%s",
             Write("video.hqr", fixture::BuildHqr({{hugeSound, 0}, {laterFrame, 1}, {hugeTrees, 0}, {tiny, 0}})).c_str());
    musictest::LogCapture log((dir / "log.txt").string());
    for (int n = 0; n < 4; n++) {
        SCOPED_TRACE(n);
        Movie* movie = Video_OpenSource(n);
        if (!movie) {
            EXPECT_TRUE(log.Has("Unable to open video from " + std::string(PathVmf) + " entry " + std::to_string(n)));
            continue;
        }
        unsigned long shown = 0;
        if (Movie_First(movie) >= 0)
            for (shown = 1; shown < Movie_Info(movie).frames && Movie_Next(movie) >= 0;) shown++;
        EXPECT_LT(shown, Movie_Info(movie).frames);
        Movie_Close(movie);
        EXPECT_TRUE(log.Has("Video " + std::string(PathVmf) + " entry " + std::to_string(n) + ": "));
    }
    // The sound-chunk damage is found at frame 0 and at frame 1.
    Movie* movie = Video_OpenSource(1);
    ASSERT_NE(movie, nullptr);
    EXPECT_GE(Movie_First(movie), 0);
    EXPECT_LT(Movie_Next(movie), 0);
    Movie_Close(movie);
}

}  // namespace
