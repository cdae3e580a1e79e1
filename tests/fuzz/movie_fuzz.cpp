// Movies: a Smacker file is put into a movie bank twice (stored, and
// LZSS-packed so the bank's stream decodes it on the fly). Each copy is
// opened through the movie decoder and every frame is decoded, twice (as the
// player rewinds after its sound pre-roll); a movie the player accepts is
// then played through to its end on the fake platform: palettes, scaling and
// sound. Inputs the player refuses (no movie, wrong size) are not played, as
// that refusal ends the run by design.
// Input: the Smacker file's bytes.
#include "tests/fuzz/fuzz.h"

#include <cstring>

#include "media/media.h"
#include "media/mixer.h"
#include "media/movie.h"
#include "media/moviebank.h"
#include "media/video.h"
#include "platform/events.h"
#include "tests/draw2d_screen.h"
#include "tools/fixture/smacker.h"

namespace {

u8 s_names[] = "STORED PACKED\x1A";

// The sound fades run on the fake platform's clock, as the movie does.
u64 FakeClock() { return PlatformFake_State().ticks; }

// Decodes every frame and reads every track; true when the player would
// accept the movie and it is short enough to play on the fake clock.
bool DecodeAll(int entry) {
    Movie* m = Video_OpenSource(entry);
    if (!m) return false;
    const MovieInfo info = Movie_Info(m);
    u32 sum = 0;
    for (int pass = 0; pass < 2; pass++) {
        if (Movie_First(m) < 0) break;
        for (unsigned long f = 0;;) {
            const u8* picture = Movie_Video(m);
            if (info.width && info.height) sum += picture[(size_t)info.width * info.height - 1];
            sum += Movie_Palette(m)[767];
            for (int t = 0; t < kMovieTracks; t++) {
                u32 bytes = 0;
                const u8* sound = Movie_Audio(m, t, &bytes);
                if (bytes) sum += sound[0] + sound[bytes - 1];
            }
            if (++f >= info.frames || Movie_Next(m) < 0) break;
        }
    }
    (void)sum;
    Movie_Close(m);
    return info.width == 320 && info.height == 200 && info.frames <= 64 && info.usPerFrame <= 200000;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (256u << 10)) return 0;
    static TestScreen screen(640, 480);
    PlatformFake_State().dropPresents = true;   // fades present once per fake millisecond
    PlatformFake_State().tickStep = 1;          // fades and frame pacing wait on the clock
    Sample_SetFadeClock(FakeClock);
    AppActive = 1;
    const std::vector<u8> movie(data, data + size);
    const std::string bank = fuzz::ScratchDir() + "/video.hqr";
    std::string err;
    if (!fixture::WriteHqr(bank, {{movie, 0}, {movie, 1}}, &err)) fuzz::Fail(err.c_str());
    snprintf(PathVmf, sizeof PathVmf, "%s", bank.c_str());
    ListVmf = s_names;
    EndListVmf = s_names + sizeof s_names - 1;
    const bool stored = DecodeAll(0), packed = DecodeAll(1);
    if (stored != packed) fuzz::Fail("the stored and the packed copy decode differently");
    if (stored)
        for (const char* name : {"STORED", "PACKED"}) PlayVmf(name);
    return 0;
}

std::vector<FuzzBytes> FuzzSeeds() {
    return {fixture::WriteSmacker(fixture::IntroMovie()), fixture::WriteSmacker(fixture::EndingMovie())};
}
