// The console's "rec": start, stop, replay and describe recordings.
#include <cstring>
#include <vector>
#include "data/lzss.h"
#include "devtools/devtools.h"
#include "devtools/recorder_internal.h"

namespace {

// Measures how well the input stream would pack; writes nothing.
void Record_Squeeze(const char* name) {
    char path[kRecPath];
    rec_resolve(name, path, sizeof path, false);
    // An empty path means the name could not be resolved; that and a file that does not open end
    // the command without a message.
    FILE* f = path[0] ? fopen(path, "rb") : nullptr;
    if (!f) return;
    std::vector<u8> all;
    u8 buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) all.insert(all.end(), buf, buf + n);
    fclose(f);
    // The text header ends at its first empty line, two newlines in a row, and the stream starts
    // right behind. Without one, start stays at the file's end and the stream counts as empty.
    size_t start = all.size();
    for (size_t i = 1; i < all.size(); i++)
        if (all[i] == '\n' && all[i - 1] == '\n') {
            start = i + 1;
            break;
        }
    // A start savegame takes its tag, a 4-byte size with the low byte first, the data and 8 more
    // bytes: 13 + size in all, so a size of 100 skips 113. A size over the limit or past the
    // file's end skips nothing.
    if (start + 5 <= all.size() && all[start] == REC_TAG_START_SNAP) {
        const u32 size = all[start + 1] | all[start + 2] << 8 | all[start + 3] << 16 | (u32)all[start + 4] << 24;
        if (size <= kRecChunkMax && start + 13 + size <= all.size()) start += 13 + size;
    }
    size_t end = all.size();
    // The closing savegame is found from the back: "PANS" is the last 4 bytes and its size the 4
    // before them. The test against start keeps the two savegames from overlapping.
    if (end >= start + 8 && !memcmp(&all[end - 4], "PANS", 4)) {
        const u8* p = &all[end - 8];
        const u32 size = p[0] | p[1] << 8 | p[2] << 16 | (u32)p[3] << 24;
        if (size <= kRecChunkMax && end >= start + 13 + size) end -= 13 + size;
    }
    const long stream = (long)(end - start);
    // LZSS can make data that does not repeat longer than it was, so the buffer has an eighth more
    // and 64 bytes: 800 gives 964.
    std::vector<u8> packed(stream + stream / 8 + 64);
    const unsigned long size =
        stream > 0 ? (unsigned long)Compress_LZSS(all.data() + start, packed.data(), (u32)stream) : 0;
    Console_Print("rec: %s stream %ld, LZSS %lu (%.1f%% of it); the rest of the file is the header and the savegames",
                  path, stream, size, stream > 0 ? 100.0 * (double)size / (double)stream : 0.0);
}

}  // namespace

void cmd_rec(int argc, const char** argv) {
    const char* sub = argc > 1 ? argv[1] : "";
    if (argc < 2) {
        Record_Report(nullptr);
        return;
    }
    if (!strcmp(sub, "start")) {
        const char* path = nullptr;
        int verbose = 0;
        // Order does not matter: "verbose" is taken as the flag wherever it stands, the first
        // other word is the path and further words are ignored.
        for (int i = 2; i < argc; i++) {
            if (!strcmp(argv[i], "verbose")) verbose = 1;
            else if (!path) path = argv[i];
        }
        const bool busy = s_recording || s_replaying || s_reloadState;
        if (!busy && Record_Start(path, verbose)) {
            Console_Print("rec: recording to %s", s_recPath);
            if (verbose) Console_Print("rec: verbose telemetry on; every value the digest mixes, every tick");
        } else {
            Console_Print("rec: cannot record to %s", path ? path : "the recordings folder");
        }
        return;
    }
    if (!strcmp(sub, "stop")) {
        // The report comes first, while the session it describes is still under way.
        Record_Report(nullptr);
        Console_Print(Record_Stop() ? "rec: stopped" : "rec: not active");
        return;
    }
    if (!strcmp(sub, "play")) {
        // A session whose start reload runs, or that begins at the next
        // poll, is one already under way: a replay would take over its reload.
        if (s_recording || s_replaying || s_reloadState || s_beginAtPoll) return;
        const char* path = argc > 2 ? argv[2] : nullptr;
        if (Record_Play(path)) Console_Print("rec: replaying %s", s_recPath);
        return;
    }
    if (!strcmp(sub, "info")) {
        Record_Report(argc > 2 ? argv[2] : nullptr);
        return;
    }
    // Without a file name this falls through to the usage line.
    if (!strcmp(sub, "squeeze") && argc > 2) {
        Record_Squeeze(argv[2]);
        return;
    }
    Console_Print("rec: start [path] [verbose] | stop | play [path] | info [path]");
}
