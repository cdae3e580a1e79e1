// Movies: a Smacker file is put into a movie bank twice (stored, and
// LZSS-packed so the bank's stream decodes it on the fly) and each copy is
// played through to its end on the fake platform: the open check, the
// decoder, palettes, scaling and sound.
// Input: the Smacker file's bytes.
#include "tests/fuzz/fuzz.h"

#include <cstring>

#include "media/media.h"
#include "media/mixer.h"
#include "platform/events.h"
#include "tests/draw2d_screen.h"
#include "tools/fixture/smacker.h"

namespace {

u8 s_names[] = "STORED PACKED\x1A";

// The sound fades run on the fake platform's clock, as the movie does.
u64 FakeClock() { return PlatformFake_State().ticks; }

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
    for (const char* name : {"STORED", "PACKED"}) PlayVmf(name);
    return 0;
}

std::vector<FuzzBytes> FuzzSeeds() {
    return {fixture::WriteSmacker(fixture::IntroMovie()), fixture::WriteSmacker(fixture::EndingMovie())};
}
