// Recordings: a file is described ("rec info"), opened for replay (magic,
// header, bindings, start snapshot, extent) and replayed poll by poll and
// tick by tick against a loaded game, without running the console commands
// it carries.
// Input: the recording file's bytes.
#include "tests/fuzz/fuzz.h"
#include "tests/fuzz/fuzz_game.h"

#include <cstring>

#include "devtools/devtools.h"
#include "devtools/recorder_internal.h"

namespace {

constexpr int kMostSteps = 4096;

struct Writer {
    FILE* f = tmpfile();
    RecWriter w{f};
    FuzzBytes Bytes() {
        fflush(f);
        rewind(f);
        FuzzBytes out;
        for (int c; (c = fgetc(f)) != EOF;) out.push_back((u8)c);
        fclose(f);
        return out;
    }
};

// A recording as the recorder writes one: header, bindings, then a stream of
// device, polls (quiet, with key changes, with the pointer), ticks with their
// world and view hashes and probes, sync markers, a command and an end chunk.
// `asTyped` lays some records out as a session at the console does: a line
// typed on a poll that ends with a sync marker stands right behind the
// marker; and some quiet polls are written as the byte 0x20, which starts no
// record the recorder writes, so the reader must take it for damage.
FuzzBytes Recording(int format, bool hash32, bool asTyped = false) {
    Writer out;
    RecWriter& w = out.w;
    char magic[32];
    snprintf(magic, sizeof magic, "ZARNREC %d\n", format);
    RecW_Bytes(w, magic, strlen(magic));
    char header[kRecHeaderSize];
    RecHeaderContext ctx{0, "-", 0, 0, 0};
    write_mode_lines(header, ctx);
    RecW_Bytes(w, header, strlen(header));
    char line[kRecBindingsLine];
    if (RecFmt_WriteBindings(line, sizeof line, DefKeys, kActionCount, "bindings.keyboard="))
        RecW_Bytes(w, line, strlen(line));
    if (RecFmt_WriteBindings(line, sizeof line, GamepadKeys, kActionCount, "bindings.gamepad="))
        RecW_Bytes(w, line, strlen(line));
    RecW_U8(w, '\n');
    RecW_U8(w, REC_TAG_DEVICE);
    RecW_U8(w, 1);
    u32 polls = 0, ticks = 0;
    for (u32 tick = 0; tick < 24; tick++) {
        for (int p = 0; p < 3; p++, polls++) {
            if (p == 1 && tick % 5 == 0) {
                RecW_U8(w, POLL_KEYS | POLL_KEY);
                RecW_U8(w, 1);
                RecW_U16(w, 82);
                RecW_U8(w, tick % 10 ? 0 : 0x80);
                RecW_U32(w, 82);
            } else if (p == 2 && tick % 7 == 0) {
                RecW_U8(w, POLL_ANALOG | POLL_DELTA);
                RecW_U16(w, (u16)-300), RecW_U16(w, 1200), RecW_U32(w, 0);
                RecW_U32(w, 4), RecW_U32(w, (u32)-2), RecW_U32(w, 2);
                RecW_U32(w, 16);
            } else {
                RecW_U8(w, asTyped && p == 0 && tick % 6 == 1 ? 0x20 : 0);
            }
        }
        RecW_Tick(w, tick, tick * 16, 0x9E3779B97F4A7C15ull * (tick + 1), hash32);
        RecW_WorldView(w, tick, tick, ~(u64)tick);
        if (tick % 8 == 3) {
            const u32 values[6] = {tick, 1, 2, 3, 4, 5};
            RecW_Values(w, REC_TAG_PROBE, tick, values, 6);
        }
        if (tick == 10) RecW_Command(w, tick, "vargame 5 1");
        if (++ticks % 8 == 0) {
            RecW_Sync(w, polls, ticks);
            if (asTyped) RecW_Command(w, tick, "vargame 6 1");
        }
    }
    const u8 snapshot[16] = {'s', 'n', 'a', 'p'};
    RecW_Chunk(w, REC_TAG_END_SNAP, snapshot, sizeof snapshot);
    return out.Bytes();
}

}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    fuzz::StartGame();
    const std::string path = fuzz::WriteScratch("user/recordings/fuzz.rec", data, size);

    Record_Report(path.c_str());
    if (Record_Play(path.c_str())) {
        for (int i = 0; i < kMostSteps && s_replaying; i++) {
            replay_poll_step();
            if (s_replaying) replay_tick_step();
        }
        if (s_replaying || s_f || s_reloadState) Record_Stop();
    }
    return 0;
}

std::vector<FuzzBytes> FuzzSeeds() {
    fuzz::StartGame();
    return {Recording(kRecFormat, false), Recording(kRecFormat, true), Recording(kRecFormatOldest, false),
            Recording(kRecFormat, false, true)};
}
