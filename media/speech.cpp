// Speech: the voice files of the text banks, one spoken line at a time on the
// mixer under a fixed sample number, the music turned down while it speaks.
// The reader knows nothing of the text module but its order table.
#include "media/media.h"
#include "data/directories.h"
#include "data/files.h"
#include "data/hqr.h"
#include "data/memory.h"
#include "data/settings_vars.h"
#include "data/buffers.h"
#include "platform/log.h"
#include <strings.h>
#include <cstdio>
#include <cstring>
#include <ctime>

int FdNar, MaxVoice, FlagNextVoc, FlagSpeak, NumObjSpeak = -1, FlagRestoreCD;

namespace {

constexpr int kVoiceFileRecords = 90;
constexpr u32 kSeekTableBytes = 2048;   // BufMemoSeek
constexpr u8 kVocFirstByte = 0x57;      // replaces the chaining flag; byte 0 is never examined
constexpr int kFloatingText = 0x08;     // FlagDial: text shown over its speaker

// The flag byte of the text being spoken, 0 with no screens to ask.
int DialogueFlags() { return g_mediaGameHooks.dialogueFlags ? g_mediaGameHooks.dialogueFlags() : 0; }

struct VoiceFileRecord {
    char name[272];
    u32 time;
    u32 size;
};

VoiceFileRecord TabFileOnHD[kVoiceFileRecords];
int NbFileOnHD;
u64 TotalSizeFileHD;

const char* const kListLanguage[6] = {"EN_", "FR_", "DE_", "SP_", "IT_", "PO_"};

u32 rd32(const u8* p) { return (u32)(p[0] | p[1] << 8 | p[2] << 16 | (u32)p[3] << 24); }

void close_voice_file() {
    if (FdNar) Close(FdNar);
    FdNar = 0;
    MaxVoice = 0;
}

bool read_fully(int fd, void* dst, u32 n) { return Read(fd, dst, n) == (s32)n; }

}  // namespace

bool Speech_FileName(char* out, int size, int language, int bank) {
    if (bank < 2 || bank > 14) return false;
    if (language < 0 || language > 5) language = 0;
    char name[8];
    if (bank == 2) snprintf(name, sizeof name, "gam");
    else snprintf(name, sizeof name, "%03d", bank - 3);
    snprintf(out, (size_t)size, "%s%s%s", kListLanguage[language], name, ".VOX");
    return true;
}

void AddFileNameOnHD(const char* path, u32 size, u32 time) {
    size_t n = strlen(path);
    for (size_t i = 0; i + 8 <= n; i++)
        if (!strncasecmp(path + i, "_gam.vox", 8)) return;
    int found = -1;
    for (int i = 0; i < NbFileOnHD && found < 0; i++)
        if (!strcasecmp(TabFileOnHD[i].name, path)) found = i;
    if (found < 0) {
        if (NbFileOnHD >= kVoiceFileRecords) {
            Log_Warn("Voice file table full (%d entries), ignoring '%s'", NbFileOnHD, path);
            return;
        }
        found = NbFileOnHD++;
    }
    snprintf(TabFileOnHD[found].name, sizeof TabFileOnHD[found].name, "%s", path);
    TabFileOnHD[found].time = time;
    TabFileOnHD[found].size = size;
    TotalSizeFileHD = 0;
    for (int i = 0; i < NbFileOnHD; i++) TotalSizeFileHD += TabFileOnHD[i].size;
}

void Voice_RemoveCachedFiles(const char* keepUnder) {
    const size_t keep = keepUnder ? strlen(keepUnder) : 0;
    for (int i = 0; i < NbFileOnHD; i++) {
        const VoiceFileRecord& f = TabFileOnHD[i];
        // Files of the game data are never ours to delete, nor are empty records.
        if (f.size == 0 || (keep && !strncmp(f.name, keepUnder, keep))) continue;
        if (remove(f.name) != 0) Log_Warn("Voice file '%s' could not be removed", f.name);
    }
    TotalSizeFileHD = 0;
}

void InitVoiceFile() {
    char folder[256];
    GetVoicePath(folder, nullptr);
    std::vector<FilesEntry> entries;
    if (!folder[0] || !Files_ListFolder(folder, &entries)) return;
    for (const FilesEntry& e : entries) {
        const size_t n = e.name.size();
        if (e.isDir || n <= 4 || strcasecmp(e.name.c_str() + n - 4, ".VOX") != 0) continue;
        char path[512];
        snprintf(path, sizeof path, "%s%s", folder, e.name.c_str());
        if (strlen(path) > kPathMax) continue;
        AddFileNameOnHD(path, e.size, e.time);
    }
}

void InitFileNar(const char* path) {
    close_voice_file();
    if (!BufMemoSeek) return;
    int fd = OpenRead(path);
    if (!fd) return;
    u8 first[4];
    // The table's length comes from the file: it must hold at least one offset
    // and the end marker, whole u32s, and fit the table buffer.
    if (!read_fully(fd, first, 4)) {
        Close(fd);
        return;
    }
    u32 len = rd32(first);
    if (len < 8 || len > kSeekTableBytes || len % 4 != 0 || Seek(fd, 0, SEEK_SET) != 0 ||
        !read_fully(fd, BufMemoSeek, len)) {
        Close(fd);
        return;
    }
    FdNar = fd;
    MaxVoice = (int)(len / 4 - 1);
}

void InitSpeak(int bank) {
    if (bank == 0 || bank == 1) return;
    if (Media_GameVar(157) > 0 && g_mediaGameHooks.island && g_mediaGameHooks.island() == 2) return;
    char name[32], path[256];
    u32 size = 0;
    if (Speech_FileName(name, sizeof name, LanguageCD, bank)) {
        GetVoicePath(path, name);
        size = FileSize(path);
    }
    if (!size) {
        close_voice_file();
        return;
    }
    AddFileNameOnHD(path, size, (u32)time(nullptr));
    InitFileNar(path);
}

int Speak(int text) {
    if (!FdNar || !BufOrder || text < 0 || text > 0xFFFF) return 0;
    int i = -1;
    const int count = g_mediaGameHooks.textCount ? g_mediaGameHooks.textCount() : 0;
    for (int k = 0; k < count && i < 0; k++)
        if ((u16)(BufOrder[2 * k] | BufOrder[2 * k + 1] << 8) == (u16)text) i = k;
    if (i < 0 || i >= MaxVoice) return 0;
    u32 offset = rd32(BufMemoSeek + 4 * i);
    if (offset == 0) return 0;

    if (FlagRestoreCD == 0 && !(DialogueFlags() & kFloatingText)) {
        ChangeVolumeCD(((CDVolume / 2) * MasterVolume) / 127);
        ChangeVolumeStream(((JingleVolume / 2) * MasterVolume) / 127);
        FlagRestoreCD = 3;
    }
    // An offset beyond what Seek takes simply fails the read below.
    Seek(FdNar, offset > 0x7FFFFFFF ? -1 : (s32)offset, SEEK_SET);
    PlaySpeakVoc(FdNar);
    return 1;
}

void PlaySpeakVoc(int fd) {
    if (IsSamplePlaying(kSpeechSample)) StopOneSample(kSpeechSample);
    FlagNextVoc = 0;
    u8 head[kHqrEntryHeaderSize];
    if (!BufSpeak || !read_fully(fd, head, sizeof head)) return;
    u32 size = rd32(head), packed = rd32(head + 4);
    u16 method = (u16)(head[8] | head[9] << 8);
    // An entry that does not fit its buffers, or cannot be read whole, is not
    // played: a partial line would be noise.
    if (size == 0 || size > ListMem[2].Size) return;
    if (method == 0) {
        if (!read_fully(fd, BufSpeak, size)) return;
    } else {
        if (!ScreenAux || packed > ListMem[1].Size || !read_fully(fd, ScreenAux, packed)) return;
        // Voice entries always use the short minimum match.
        if (!ExpandLZ(BufSpeak, ScreenAux, size, packed, 2)) return;
    }
    FlagNextVoc = BufSpeak[0];
    BufSpeak[0] = kVocFirstByte;

    NumObjSpeak = g_mediaGameHooks.dialogueSpeaker ? g_mediaGameHooks.dialogueSpeaker() : 0;
    int volume = VoiceVolume;
    u32 pan = 64;
    if (DialogueFlags() & kFloatingText) {
        int x, y, z, sx, sy, dist, v = VoiceVolume;
        if (g_mediaGameHooks.actorPosition && g_mediaGameHooks.actorPosition(NumObjSpeak, &x, &y, &z)) {
            Sample_PlacePoint(x, y, z, &sx, &sy, &dist);
            GiveBalance(sx, sy, dist, &pan, &v);
        }
        volume = VoiceVolume * v / 127;
    }
    PlaySample(BufSpeak, (s32)size, kSpeechSample, 4096, 1, volume, (s32)pan);
    NumObjSpeak = -1;
}

void StopSpeak() {
    FlagNextVoc = 0;
    if (FlagSpeak && FdNar && IsSamplePlaying(kSpeechSample)) StopOneSample(kSpeechSample);
}

void Voice_CloseAtExit() { close_voice_file(); }
