// The holomap's data: the location records, the scratch memory taken from the
// spare screen, the hero's scaled copies and the object-engine hooks that hand
// them out, and the small drawings shared by the globe and the plans.
#include "ui/holomap_internal.h"
#include "ui/ui.h"

#include <algorithm>
#include <cstring>

#include "data/directories.h"
#include "data/files.h"
#include "data/hqr.h"
#include "data/memory.h"
#include "game/game.h"
#include "platform/log.h"
#include "platform/screen.h"
#include "render/anim.h"
#include "render/body.h"
#include "render/box.h"
#include "render/clip.h"
#include "render/math3d.h"
#include "render/font.h"
#include "render/palette.h"
#include "render/screenshot.h"
#include "platform/input.h"
#include "platform/timer.h"
#include <cstdio>

// Carves the spare screen into blocks for the holomap, reads the location records and keeps scaled
// copies of the hero. HoloScratchReset must run first: it rewinds PtHoloMalloc and sets aside the
// hero's room. HoloLoadEntry then takes its blocks behind that, and HoloCopyHero fills the room
// from the caches. Blocks are not freed one by one, so a reset makes every earlier pointer stale.
int JorvelLinkArrow = -1;
int NumObjectif = -1, OldObjectif = -2, NextObjectif = -1;
int XpObjectif, YpObjectif, XpNextObjectif, YpNextObjectif, DistObjectif = 100;
int HoloAlpha, HoloBeta, HoloGamma, DestAlpha, DestBeta;
int ZoomPlanet = 3000, ZoomPlanetDest = 8000;
int DecalTimerRef[kHoloRecords];
int SizeRet = 128;
u32 MemoTimerRet;
int NumOldMess = -1, DialStatHolo = -1;
int FlagHoloEnd, FlagMap, HoloMode, ZoomedIsland;
T_OBJ_3D ObjJorvel;
// Both tables are indexed by island and count in 1/256: 96 shrinks an arrow to 0.375 of its size.
// Each hero factor is eight times the arrow factor of the same island, a ratio to keep when
// changing either.
const int ArrowFactorScale[12] = {256, 256, 256, 128, 256, 96, 128, 128, 128, 96, 96, 128};
const int BodyFactorScale[12] = {2048, 2048, 2048, 1024, 2048, 768, 1024, 1024, 1024, 768, 768, 1024};

u8* BufBodyTempo;
u8* BufAnimTempo;
u8* PtHoloMalloc;
u8* PtrArrowBody;
u8* PtrLowArrowBody;
u8* PtrBuggyBody;
u8* PtrDynoBody;

char s_holo_capture_path[256];
int s_holo_capture_countdown;
char s_holoplan_capture_path[256];
int s_holoplan_capture_countdown;

namespace {

const u8* Rec(int rec) { return reinterpret_cast<const u8*>(&TabArrow[rec]); }
s32 Field(int rec, int off) {
    if (rec < 0 || rec >= kHoloRecords) return 0;
    s32 v;
    memcpy(&v, Rec(rec) + off, 4);
    return v;
}
// Out of range gives 0, as in Field. For a status that reads as not shown, but a link of 0 is also
// a real island number, so it proves nothing alone.
u8 Byte(int rec, int off) { return rec < 0 || rec >= kHoloRecords ? 0 : Rec(rec)[off]; }

u8* s_scratchEnd;
u8* s_heroBody;           // the hero's body and animation in the caches, at entry
u8* s_heroAnim;
u32 s_heroBodySize, s_heroAnimSize;
u32 s_bodyRoom, s_animRoom;   // bytes of the scratch copies
char s_path[256];

// Each block is followed by at least 512 spare bytes, and the step is rounded up to 16 so that
// blocks keep the alignment of the start: a size of 1000 moves the pointer by 1520.
u8* Take(u32 size) {
    if (!PtHoloMalloc || (u64)(s_scratchEnd - PtHoloMalloc) < (u64)size + 512) return nullptr;
    u8* p = PtHoloMalloc;
    PtHoloMalloc += ((u64)size + 512 + 15) & ~15ull;
    return p;
}

// Scales and turns a vector of an animation like the body's points.
void ScaleTurn(u8* p, int scale, int angle) {
    s16 v[3];
    memcpy(v, p, 6);
    s32 x = v[0] * scale / 256, y = v[1] * scale / 256, z = v[2] * scale / 256;
    if (angle & 4095) {
        // The cosine is the sine a quarter turn (1024 of 4096) further on, so SinTab is read up to
        // index 5119.
        const s32 s = SinTab[angle & 4095], c = SinTab[(angle & 4095) + 1024];
        const s32 ny = (s32)(((s64)c * y - (s64)s * z + 8192) >> 14);
        const s32 nz = (s32)(((s64)c * z + (s64)s * y + 8192) >> 14);
        // Assigned after both results are known, because nz still needs the old y.
        y = ny, z = nz;
    }
    // Scaling can leave the 16-bit range: 5000 at scale 2048 gives 40000, which is held at 32767
    // instead of wrapping to a negative value.
    v[0] = (s16)std::clamp(x, -32768, 32767);
    v[1] = (s16)std::clamp(y, -32768, 32767);
    v[2] = (s16)std::clamp(z, -32768, 32767);
    memcpy(p, v, 6);
}

// Corner mark: two 7-pixel lines along the edges meeting at (x, y) and two
// 6-pixel lines one pixel inside them; dx, dy the directions into the frame.
void CornerMark(int x, int y, int dx, int dy) {
    for (int i = 0; i < 7; i++) {
        const int px[4] = {x + dx * i, x, x + dx * std::min(i, 5) + dx, x + dx};
        const int py[4] = {y, y + dy * i, y + dy, y + dy * std::min(i, 5) + dy};
        for (int k = 0; k < 4; k++) {
            // The inner lines have six pixels; a seventh pass would only repeat the last one.
            if (i == 6 && k >= 2) continue;
            if (px[k] < ClipXMin || px[k] > ClipXMax || py[k] < ClipYMin || py[k] > ClipYMax) continue;
            Log[TabOffLine[py[k]] + px[k]] = 143;
        }
    }
    // The box covers the whole 7 x 7 corner, cut to the screen. A mark wholly off the screen
    // queues nothing.
    const int x0 = std::max(std::min(x, x + dx * 6), 0), y0 = std::max(std::min(y, y + dy * 6), 0);
    const int x1 = std::min(std::max(x, x + dx * 6), (int)ModeDesiredX - 1);
    const int y1 = std::min(std::max(y, y + dy * 6), (int)ModeDesiredY - 1);
    if (x0 <= x1 && y0 <= y1) BoxMovingAdd(x0, y0, x1, y1);
}

}  // namespace

s32 ArrowX(int rec) { return Field(rec, 0); }
s32 ArrowY(int rec) { return Field(rec, 4); }
s32 ArrowZ(int rec) { return Field(rec, 8); }
s32 ArrowAlpha(int rec) { return Field(rec, 12); }
s32 ArrowBeta(int rec) { return Field(rec, 16); }
s32 ArrowRadius(int rec) { return Field(rec, 20); }
s32 ArrowText(int rec) { return Field(rec, 24); }
u8 ArrowStatus(int rec) { return Byte(rec, 29); }
void SetArrowStatus(int rec, u8 status) {
    if (rec >= 0 && rec < kHoloRecords) TabArrow[rec].Status = status;
}
u8 ArrowPlanet(int rec) { return Byte(rec, 30); }
u8 ArrowLink(int rec) { return Byte(rec, 31); }

// Compares the leading s32 of each entry, so Depth must stay first in T_HOLO_SORT. Comparing
// rather than subtracting avoids overflow between depths far apart.
int z_sort32(const void* a, const void* b) {
    const s32 x = *static_cast<const s32*>(a), y = *static_cast<const s32*>(b);
    return (x > y) - (x < y);
}

// Returns a static buffer refilled by each call. InitHoloPlan holds the pointer across
// HoloLoadEntry, which works because the same path is written again.
const char* HoloArchivePath() {
    DiscoverEndingAndAppend(s_path, directoriesResDir, "holomap.hqr");
    return s_path;
}

void HoloScratchReset() {
    PtHoloMalloc = ScreenAux;
    s_scratchEnd = ScreenAux ? ScreenAux + ListMem[1].Size : nullptr;
    BufBodyTempo = BufAnimTempo = nullptr;
    s_bodyRoom = s_animRoom = 0;
    // The hero's copies come first, sized by his current body and animation.
    HoloNoteHero();
    // The room is noted only when the block was obtained; otherwise it stays 0 and HoloCopyHero
    // sees a size that does not match.
    if (s_heroBody && s_heroBodySize && (BufBodyTempo = Take(s_heroBodySize))) s_bodyRoom = s_heroBodySize;
    if (s_heroAnim && s_heroAnimSize && (BufAnimTempo = Take(s_heroAnimSize))) s_animRoom = s_heroAnimSize;
}

u8* HoloLoadEntry(int entry, u32* size) {
    const char* path = HoloArchivePath();
    const u32 n = HQF_Init(path, entry);
    if (!n) return nullptr;
    u8* dst = Take(n);
    // The entry is already open here, so it is closed without loading before giving up.
    if (!dst) {
        HQF_LoadClose(nullptr, 0);
        HQR_NoteNoRoom(path);
        Log_Error("holomap.hqr entry %d: %u bytes do not fit the holomap's memory", entry, n);
        return nullptr;
    }
    const u32 got = HQF_LoadClose(dst, (u64)n + 512);
    if (got != n) return nullptr;
    if (size) *size = n;
    return dst;
}

void HoloNoteHero() {
    const T_OBJET& hero = ListObjet[0];
    s_heroBody = s_heroAnim = nullptr;
    s_heroBodySize = s_heroAnimSize = 0;
    if (NbObjets <= 0) return;
    if (HQR_Bodys && hero.Obj.Body >= 0) s_heroBody = (u8*)HQR_Get(HQR_Bodys, (s32)hero.Obj.Body, &s_heroBodySize);
    if (HQR_Anims && hero.Obj.Anim >= 0) s_heroAnim = (u8*)HQR_Get(HQR_Anims, (s32)hero.Obj.Anim, &s_heroAnimSize);
    if (!s_heroBody) s_heroBodySize = 0;
    if (!s_heroAnim) s_heroAnimSize = 0;
}

// Starts from the cached originals each time, so repeated calls do not add up their scaling.
void HoloCopyHero(int scale, int angle) {
    // The caches may have moved the entries since they were noted.
    HoloNoteHero();
    // Both sizes must match: a changed animation also stops the copy of an unchanged body.
    if (s_heroBodySize != s_bodyRoom || s_heroAnimSize != s_animRoom) return;   // not what the room was made for
    if (BufBodyTempo && s_heroBody) {
        memcpy(BufBodyTempo, s_heroBody, s_heroBodySize);
        if (BodyDrawable(BufBodyTempo)) ScaleRotBody3D(BufBodyTempo, scale, angle);
    }
    if (BufAnimTempo && s_heroAnim) {
        memcpy(BufAnimTempo, s_heroAnim, s_heroAnimSize);
        if (!AnimPlayable(BufAnimTempo)) return;
        const int frames = AnimNbFrames(BufAnimTempo), groups = AnimNbGroups(BufAnimTempo);
        for (int k = 0; k < frames; k++) {
            const u32 off = AnimFrameOffset(groups, k);
            // A frame takes 8 bytes plus 8 for each group, so 32 bytes with 3 groups. One that
            // would pass the end of the copy stops the loop.
            if ((u64)off + (u64)(groups + 1) * 8 > s_heroAnimSize) break;
            ScaleTurn(BufAnimTempo + off + 2, scale, angle);
            for (int g = 1; g < groups; g++) {
                u8* rec = BufAnimTempo + off + 8 * (g + 1);
                // Groups without bit 0 keep their three values unchanged.
                if (AnimRead16(rec) & 1) ScaleTurn(rec + 2, scale, angle);
            }
        }
    }
}

// The number asked for is ignored: every request gets the hero's copy, or null when there was no
// room for it.
u8* HoloGivePtrBody(int) { return BufBodyTempo; }
u8* HoloGivePtrAnim(int) { return BufAnimTempo; }

void AffUpperLeft(int x, int y) { CornerMark(x, y, 1, 1); }
void AffLowerLeft(int x, int y) { CornerMark(x, y, 1, -1); }
void AffUpperRight(int x, int y) { CornerMark(x, y, -1, 1); }
void AffLowerRight(int x, int y) { CornerMark(x, y, -1, -1); }

void HoloScreenshot() {
    SaveTimer();
    // With no number left the picture is refused, as the game's key does.
    const bool numbered = GetNumPcxSave();
    char name[32];
    snprintf(name, sizeof name, "ZRN%05d.PCX", NumPcxSave);
    if (numbered) {
        // Saved before the message is drawn, so the picture does not contain it.
        GetScreenshotPath(NamePcxSave, sizeof NamePcxSave, name);
        SavePCX(Log, ModeDesiredX, ModeDesiredY, PtrPal);
    } else {
        NamePcxSave[0] = 0;
    }
    const int ink = TextInk, paper = TextPaper;
    MemoClipWindow();
    UnsetClipWindow();
    PrintScreenshotMessage(0);
    RestoreClipWindow();
    TextInk = (u8)ink;
    TextPaper = (u8)paper;
    BoxBlit();
    // Waits for the keys to be released, so that one long press does not take a picture on every
    // frame.
    WaitNoInput();
    RestoreTimer();
}

