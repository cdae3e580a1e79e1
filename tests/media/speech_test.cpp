// Speech: voice file names, the offset table's checks, lines of one and two
// chunks, packed entries, music ducking.
#include <gtest/gtest.h>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>
#include "data/memory.h"
#include "data/settings_vars.h"
#include "media/media.h"
#include "media/music_stream.h"
#include "media/mixer.h"
#include "app/boot.h"
#include "ui/ui.h"
#include "tools/fixture/hqr_writer.h"
#include "tools/fixture/sounds.h"

namespace {

// Flattens the values into bytes, lowest byte first, which is how the tests build offset tables
// and entry headers: 12 becomes 0C 00 00 00.
std::vector<u8> u32s(std::initializer_list<u32> values) {
    std::vector<u8> out;
    for (u32 v : values)
        for (int i = 0; i < 4; i++) out.push_back((u8)(v >> (8 * i)));
    return out;
}

// Runs the speech code against buffers owned by the test. SetUp points the engine's global buffers
// at these vectors and lowers the ListMem sizes to match, and TearDown puts the old pointers and
// sizes back. A test must not resize the vectors, since the globals hold their raw data pointers.
struct SpeechTest : ::testing::Test {
    std::string dir;
    std::vector<u8> seek = std::vector<u8>(2048), speak = std::vector<u8>(64 * 1024), aux = std::vector<u8>(64 * 1024);
    // Text numbers 100 to 103 as 16-bit little-endian values. A text's position here is its index
    // in the voice file's offset table, so 102 selects entry 2. MaxText is set to 4 to match.
    std::vector<u8> order = {100, 0, 101, 0, 102, 0, 103, 0};
    u8 *savedSeek = nullptr, *savedSpeak = nullptr, *savedAux = nullptr, *savedOrder = nullptr;
    u64 savedSpeakSize = 0, savedAuxSize = 0;

    void SetUp() override {
        // mkdtemp writes the final name into its argument, so this has to be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/zarn_speech_XXXXXX";
        dir = mkdtemp(tmpl);
        savedSeek = BufMemoSeek;
        savedSpeak = BufSpeak;
        savedAux = ScreenAux;
        savedOrder = BufOrder;
        savedSpeakSize = ListMem[2].Size;
        savedAuxSize = ListMem[1].Size;
        BufMemoSeek = seek.data();
        BufSpeak = speak.data();
        ListMem[2].Size = speak.size();
        ScreenAux = aux.data();
        ListMem[1].Size = aux.size();
        BufOrder = order.data();
        MaxText = 4;
        FlagDial = 0;
        FlagRestoreCD = 0;
        FlagSpeak = 1;
        VoiceVolume = 112;
        Sample_Driver_Enabled = 1;
        StopSamples();
        SetMasterVolumeSample(127);
    }
    void TearDown() override {
        // Speech and samples are shut down first, while the globals still point at this test's
        // buffers; the vectors die with the fixture soon after.
        Voice_CloseAtExit();
        StopSamples();
        Sample_ClearVoices();
        Sample_Driver_Enabled = 0;
        BufMemoSeek = savedSeek;
        BufSpeak = savedSpeak;
        ScreenAux = savedAux;
        BufOrder = savedOrder;
        ListMem[2].Size = savedSpeakSize;
        ListMem[1].Size = savedAuxSize;
        MaxText = 0;
        FlagDial = 0;
        std::filesystem::remove_all(dir);
    }
    std::string write(const std::string& name, const std::vector<u8>& bytes) {
        std::string err, path = dir + "/" + name;
        EXPECT_TRUE(fixture::WriteFileBytes(path, bytes, &err)) << err;
        return path;
    }
    // Counts active voices whose handle carries the speech sample number in bits 8 to 23. The
    // other bits are masked off, so they do not affect the match.
    static int speech_voices() {
        int n = 0;
        for (const SampleVoice& v : voices) n += v.active && ((v.handle >> 8) & 0xFFFF) == kSpeechSample;
        return n;
    }
    // Returns the first active speech voice, or null when none plays, so tests assert on it before
    // reading fields. The pointer refers to the live voice table, not to a copy.
    static const SampleVoice* speech_voice() {
        for (const SampleVoice& v : voices)
            if (v.active && ((v.handle >> 8) & 0xFFFF) == kSpeechSample) return &v;
        return nullptr;
    }
};

TEST_F(SpeechTest, FileNames) {
    struct Case {
        // Numbered names start at bank 3: the number is bank minus 3, so 5 gives 002 and 14 gives
        // 011. Bank 2 has the fixed suffix "gam".
        int language, bank;
        const char* name;
    } cases[] = {{2, 5, "DE_002.VOX"}, {0, 2, "EN_gam.VOX"}, {5, 14, "PO_011.VOX"}, {3, 3, "SP_000.VOX"}, {1, 4, "FR_001.VOX"}};
    for (const Case& c : cases) {
        char out[32];
        ASSERT_TRUE(Speech_FileName(out, sizeof out, c.language, c.bank));
        EXPECT_STREQ(out, c.name);
    }
    char out[32];
    for (int bank : {0, 1, 15, -1}) EXPECT_FALSE(Speech_FileName(out, sizeof out, 0, bank)) << bank;
}

TEST_F(SpeechTest, OffsetTableIsCheckedBeforeUse) {
    struct Case {
        const char* what;
        std::vector<u8> bytes;
        // The first offset doubles as the table's length in bytes. It must be a multiple of 4,
        // cover at least two offsets, and fit both the table buffer and the file.
        int open;
    } cases[] = {
        {"good", u32s({12, 0, 12}), 1},
        {"first offset 0", u32s({0, 0, 0}), 0},
        {"shorter than two offsets", u32s({4, 4}), 0},
        {"not whole u32s", u32s({10, 0, 0, 0}), 0},
        {"longer than the table buffer", u32s({4096, 0, 0}), 0},
        {"file shorter than its table", u32s({16, 0, 16}), 0},
        {"two bytes", {8, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitFileNar(write("x.vox", c.bytes).c_str());
        // The good file comes first, so the next case also shows that a refused file does not
        // leave the earlier handle in FdNar.
        EXPECT_EQ(FdNar != 0, c.open == 1);
        if (c.open) {
            // 12 bytes hold three offsets; the last is not a voice, which leaves 2.
            EXPECT_EQ(MaxVoice, 2);
        }
    }
    InitFileNar((dir + "/missing.vox").c_str());
    EXPECT_EQ(FdNar, 0);
}

TEST_F(SpeechTest, LinesOfOneAndTwoChunksDuckTheMusicOnce) {
    const std::vector<u8> a = fixture::ToUnsigned8(fixture::Sine(3000, 40, 9000));
    const std::vector<u8> b = fixture::ToUnsigned8(fixture::Sine(1000, 80, 9000));
    // Entry 0 has one chunk, entry 1 is empty and gets offset 0, and entry 2 has two chunks. The
    // last VocFile argument is 1 when another chunk follows.
    InitFileNar(write("EN_000.VOX", fixture::VoiceFile({{fixture::VocFile(a, 211, 0)}, {},
                                                         {fixture::VocFile(a, 211, 1), fixture::VocFile(b, 211, 0)}}))
                    .c_str());
    ASSERT_NE(FdNar, 0);
    EXPECT_EQ(MaxVoice, 3);
    CDVolume = 66;
    JingleVolume = 127;
    MasterVolume = 127;
    cdVolume = streamVolume = 127;

    EXPECT_EQ(Speak(101), 0);  // offset 0
    EXPECT_EQ(Speak(103), 0);  // at MaxVoice
    EXPECT_EQ(Speak(555), 0);  // not in the bank
    EXPECT_EQ(FlagRestoreCD, 0);
    EXPECT_EQ(cdVolume, 127);

    EXPECT_EQ(Speak(100), 1);
    EXPECT_EQ(FlagRestoreCD, 3);
    // Half of the CDVolume setting, 66 / 2, and not half of the current 127, which would give 63.
    EXPECT_EQ(cdVolume, 33);
    EXPECT_EQ(streamVolume, 63);
    EXPECT_EQ(FlagNextVoc, 0);
    ASSERT_NE(speech_voice(), nullptr);
    EXPECT_EQ(speech_voice()->baseVolume, 112);
    EXPECT_EQ(speech_voice()->pan, 64);
    EXPECT_EQ(speech_voice()->size, 3000);
    // A VOC file stores its rate as a divisor byte: 1000000 / (256 - 211) = 22222.
    EXPECT_EQ(speech_voice()->rate, 22222);

    // A new line stops the one playing; the second chunk follows without a seek.
    cdVolume = 127;
    EXPECT_EQ(Speak(102), 1);
    EXPECT_EQ(cdVolume, 127);  // ducked once per passage
    EXPECT_EQ(FlagNextVoc, 1);
    EXPECT_EQ(speech_voices(), 1);
    // Called directly to start the second chunk, reading on from where the first left the file.
    PlaySpeakVoc(FdNar);
    EXPECT_EQ(FlagNextVoc, 0);
    EXPECT_EQ(speech_voices(), 1);
    EXPECT_EQ(speech_voice()->size, 1000);

    StopSpeak();
    EXPECT_EQ(speech_voices(), 0);
    EXPECT_EQ(FlagNextVoc, 0);
}

TEST_F(SpeechTest, PackedEntriesFloatingTextsAndShortReads) {
    const std::vector<u8> voc = fixture::VocFile(std::vector<u8>(4000, 128), 211, 0);
    fixture::PackedEntry p = fixture::PackEntry(voc, 1);
    // The header below declares method 1, so the payload must really have been packed that way.
    ASSERT_EQ(p.method, 1);
    // Entry header: unpacked size, packed size, then the method as 16 bits, 10 bytes before the
    // payload.
    std::vector<u8> entry = u32s({(u32)voc.size(), (u32)p.payload.size()});
    entry.insert(entry.end(), {1, 0});
    entry.insert(entry.end(), p.payload.begin(), p.payload.end());
    std::vector<u8> file = u32s({12, 0, 12 + (u32)entry.size()});
    file.insert(file.end(), entry.begin(), entry.end());
    InitFileNar(write("p.vox", file).c_str());
    ASSERT_NE(FdNar, 0);

    // A floating text whose speaker cannot be placed: centred, volume squared.
    const s32 savedActors = NbObjets;
    NbObjets = 0;   // no actor in the scene, whatever a test before left
    FlagDial = 8;
    FlagRestoreCD = 0;
    EXPECT_EQ(Speak(100), 1);
    EXPECT_EQ(FlagRestoreCD, 0);  // floating texts leave the music alone
    ASSERT_NE(speech_voice(), nullptr);
    // 12544 / 127, which truncates to 98.
    EXPECT_EQ(speech_voice()->baseVolume, 112 * 112 / 127);
    EXPECT_EQ(speech_voice()->size, 4000);
    NbObjets = savedActors;

    // An entry larger than the speech buffer, or cut short, plays nothing.
    StopSamples();
    ListMem[2].Size = 100;
    // Speak still returns 1: the result says the line was found in the bank, not that it is heard.
    EXPECT_EQ(Speak(100), 1);
    EXPECT_EQ(speech_voices(), 0);
    ListMem[2].Size = speak.size();
    // The table still gives the full entry, but its last 10 payload bytes are gone, so the read
    // comes up short.
    file.resize(file.size() - 10);
    InitFileNar(write("p.vox", file).c_str());
    EXPECT_EQ(Speak(100), 1);
    EXPECT_EQ(speech_voices(), 0);
}

TEST_F(SpeechTest, BanksWithoutVoicesKeepTheOpenFileAndTheTableRecordsFiles) {
    InitFileNar(write("a.vox", u32s({12, 0, 12})).c_str());
    int fd = FdNar;
    ASSERT_NE(fd, 0);
    // Banks 0 and 1 have no voice file name, so the open handle must survive both calls.
    InitSpeak(0);
    InitSpeak(1);
    EXPECT_EQ(FdNar, fd);
}

// A run that keeps no voices deletes the voice files it recorded, except
// those of the game data and empty records.
TEST_F(SpeechTest, CachedVoiceFilesOutsideTheGameDataAreRemoved) {
    std::filesystem::create_directories(dir + "/game");
    const std::string cached = write("EN_001.VOX", {1, 2, 3}), empty = write("EN_002.VOX", {});
    const std::string shipped = write("game/EN_003.VOX", {4, 5});
    // The second argument matches each file's size. The record with size 0 is the empty one whose
    // file must stay.
    AddFileNameOnHD(cached.c_str(), 3, 0);
    AddFileNameOnHD(empty.c_str(), 0, 0);
    AddFileNameOnHD(shipped.c_str(), 2, 0);
    Voice_RemoveCachedFiles((dir + "/game/").c_str());
    EXPECT_FALSE(std::filesystem::exists(cached));
    EXPECT_TRUE(std::filesystem::exists(empty));
    EXPECT_TRUE(std::filesystem::exists(shipped));
}

}  // namespace
