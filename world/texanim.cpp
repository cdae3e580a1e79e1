// Texture animation: plasma and fire effects drawn in place into texture pages.
//
// A marker is a byte 1 at (x, y); the row below carries the region size as a
// run of zeros, the next row the effect's kind and parameters, the next its
// colours. Markers come from game data: every read and every write stays
// inside the page, whatever the marker says.
#include "world/texanim.h"
#include "data/memory.h"
#include "data/buffers.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/timer.h"
#include "render/frame.h"
#include <bit>
#include <cstring>

T_TEX_EFFECT TexEffectList[kMaxTexEffects];
s32 NbTexEffects;
s32 PlasmaMenuIndex;
u32 LastAnimationTimer;
u32 FireSeed;

namespace {

constexpr int kPage = 256;
constexpr u32 kStepMs = 20;
constexpr int kFireSize = 32, kFireRows = 34, kFireSeedRows = 2;
bool s_menuBuilt;

struct T_PLASMA_FX {
    s16* values;
    s16* speeds;
    s32* carries;
    u8* colours;      // 256 entries: the marker's colours, then 0
    u8* texture;      // the region's top-left texel
    u8 m, g, c, spare;
    T_PLASMA draw;    // what the plasma texture drawer reads
};

struct T_FIRE_FX {
    u8* texture;
    u8 oldHeat[kFireRows + kFireSeedRows][kFireSize];
    u8 newHeat[kFireRows][kFireSize];
    u8 ramp[32];
};

// Blocks of an effect, freed only by TexAnim_Reset.
void* Alloc(u64 size) {
    void* p = NormMalloc(size);
    if (p) memset(p, 0, (size_t)size);
    return p;
}

void FreeEffect(T_TEX_EFFECT& e) {
    if (!e.data) return;
    if (e.kind == TEXEFFECT_PLASMA) {
        T_PLASMA_FX* p = (T_PLASMA_FX*)e.data;
        NormFree(p->values);
        NormFree(p->speeds);
        NormFree(p->carries);
        NormFree(p->colours);
    }
    NormFree(e.data);
    e.data = nullptr;
}

enum class Marker { Next, Made, Stop };

// The effect of the marker at (x, y) into slot NbTexEffects.
Marker MakeEffect(u8* page, int x, int y) {
    if (NbTexEffects >= kMaxTexEffects) return Marker::Stop;
    // The parameters sit in the three rows below the marker.
    if (y + 3 >= kPage || x + 3 >= kPage) return Marker::Next;
    const u8* sizeRow = page + (y + 1) * kPage;
    int zeros = 0;
    while (x + 1 + zeros < kPage && sizeRow[x + 1 + zeros] == 0) zeros++;
    // A run that reaches the end of the row sizes the region to the row's end
    // (257 - x): the other reading, 258 - x, would reach past the page.
    const int n = zeros + 2;
    if (!std::has_single_bit((unsigned)n)) return Marker::Stop;
    if (x + n > kPage || y + n > kPage) {
        Log_Warn("[texanim] marker at (%d,%d): a %dx%d region leaves the page, skipped", x, y, n, n);
        return Marker::Next;
    }
    const u8 kind = page[(y + 2) * kPage + x + 1];
    T_TEX_EFFECT& slot = TexEffectList[NbTexEffects];
    const u8* list = page + (y + 3) * kPage + x + 1;
    const int listRoom = kPage - (x + 1);
    if (kind == TEXEFFECT_FIRE) {
        if (n < kFireSize) return Marker::Next;   // the fire always fills 32 x 32
        if (listRoom < 16) return Marker::Next;
        T_FIRE_FX* f = (T_FIRE_FX*)Alloc(sizeof(T_FIRE_FX));
        if (!f) return Marker::Stop;
        f->texture = page + y * kPage + x;
        memcpy(f->ramp + 16, list, 16);
        slot = {TEXEFFECT_FIRE, f};
    } else {
        int c = 0;
        while (c < listRoom && c < 255 && list[c] != 1) c++;
        int g = page[(y + 2) * kPage + x + 2], s = page[(y + 2) * kPage + x + 3];
        if (!g) g = 4;
        if (!s) s = 5;
        // Control points spread evenly: N / g must be a power of two of at least 2.
        if (n % g || !std::has_single_bit((unsigned)(n / g)) || n / g < 2) return Marker::Next;
        const int m = std::countr_zero((unsigned)(n / g));
        T_PLASMA_FX* p = (T_PLASMA_FX*)Alloc(sizeof(T_PLASMA_FX));
        if (!p) return Marker::Stop;
        const int points = g * g;
        p->values = (s16*)Alloc((u64)points << m << 1);
        p->speeds = (s16*)Alloc((u64)points * 2);
        p->carries = (s32*)Alloc((u64)points * 4);
        p->colours = (u8*)Alloc(256);
        if (!p->values || !p->speeds || !p->carries || !p->colours) {
            T_TEX_EFFECT tmp{TEXEFFECT_PLASMA, p};
            FreeEffect(tmp);
            return Marker::Stop;
        }
        p->texture = page + y * kPage + x;
        p->m = (u8)m, p->g = (u8)g, p->c = (u8)c;
        memcpy(p->colours, list, (size_t)c);
        for (int i = 0; i < points; i++) {
            p->values[i << m] = c != 1 && c != 0 ? (s16)(Rnd_Next() % ((c - 1) * 256)) : 0;
            s32 speed = s * 512 + Rnd_Next() % (s * 512);
            if (Rnd_Next() & 1) speed = -speed;
            p->speeds[i] = (s16)speed;
            p->carries[i] = 500;
        }
        p->draw = {(u16*)p->values, p->colours, p->texture, (u8)m, (u8)g};
        slot = {TEXEFFECT_PLASMA, p};
    }
    for (int row = 0; row < n; row++) memset(page + (y + row) * kPage + x, 0, (size_t)n);
    NbTexEffects++;
    return Marker::Made;
}

// Scans count bytes of the page from offset start for markers.
void Scan(u8* page, int start, int count) {
    for (int at = start; at < start + count; at++) {
        if (page[at] != 1) continue;
        if (MakeEffect(page, at % kPage, at / kPage) == Marker::Stop) return;
    }
}

void StepPlasma(T_PLASMA_FX* p, u32 dt) {
    const s32 top = p->c * 256;
    for (int i = 0; i < p->g * p->g; i++) {
        // 64 bits: a long pause (dt of hours) must not wrap the carry.
        s64 carry = p->carries[i] + (s64)p->speeds[i] * dt;
        if (carry < -999 || carry > 999) {
            const s64 q = carry / 1000;
            carry %= 1000;
            s16& v = p->values[i << p->m];
            const s64 next = v + q;
            if (next < 1) {
                v = 0;
                p->speeds[i] = (s16)-p->speeds[i];
            } else if (next >= top) {
                v = (s16)(top - 1);
                p->speeds[i] = (s16)-p->speeds[i];
            } else {
                v = (s16)next;
            }
        }
        p->carries[i] = (s32)carry;
    }
    Do_Plasma(&p->draw);
}

void StepFire(T_FIRE_FX* f) {
    u8* seeds = &f->oldHeat[kFireRows][0];
    for (int k = 64; k >= 1; k--) {
        const u32 rotated = std::rotl(FireSeed, (int)((FireSeed >> 8) & 31));
        *seeds++ = (u8)(((rotated & 0xFF) * (u32)k) & 0x80);
        FireSeed += 0x4E65A3;
    }
    for (int y = 0; y < kFireRows; y++)
        for (int x = 0; x < kFireSize; x++) {
            u32 sum = 0;
            for (int dy = 0; dy <= 2; dy++)
                for (int dx = -1; dx <= 1; dx++)
                    if (dy != 1 || dx != 0) sum += f->oldHeat[y + dy][(x + dx) & (kFireSize - 1)];
            u32 v = sum / 8;
            if (sum % 4 == 0 && v) v--;
            f->newHeat[y][x] = (u8)v;
        }
    memcpy(f->oldHeat, f->newHeat, sizeof f->newHeat);
    for (int y = 0; y < kFireSize; y++)
        for (int x = 0; x < kFireSize; x++) {
            const int heat = f->newHeat[y][x] >> 1;
            f->texture[y * kPage + x] = f->ramp[heat < 31 ? heat : 31];
        }
}

}  // namespace

void ScanTextureAnimation(u8* page) {
    if (page) Scan(page, 0, kPage * kPage);
}

void InitPlasmaMenu() {
    if (NbTexEffects >= kMaxTexEffects || !SkySeaTexture) return;
    if (TexEffectList[NbTexEffects].data) {
        NbTexEffects = PlasmaMenuIndex + 1;
        return;
    }
    u8* page = SkySeaTexture;
    u8* r192 = page + 192 * kPage;
    memset(r192, 0, kPage);
    memset(r192, 1, 64);
    u8* r193 = r192 + kPage;
    memset(r193, 0, 64);
    r193[0] = r193[63] = 1;
    u8* r194 = r193 + kPage;
    r194[0] = 1, r194[1] = TEXEFFECT_PLASMA, r194[2] = 4, r194[3] = 2;
    static const u8 kColours[] = {1, 202, 201, 200, 199, 198, 197, 196, 195, 194, 193, 192, 0, 0, 1};
    memcpy(r194 + kPage, kColours, sizeof kColours);
    PlasmaMenuIndex = NbTexEffects;
    Scan(page, 192 * kPage, kPage);
    s_menuBuilt = NbTexEffects > PlasmaMenuIndex;
    ManageTime();
    LastAnimationTimer = TimerSystemHR;
}

T_PLASMA* TexAnim_MenuPlasma() {
    if (!s_menuBuilt) InitPlasmaMenu();
    if (!s_menuBuilt || PlasmaMenuIndex < 0 || PlasmaMenuIndex >= kMaxTexEffects) return nullptr;
    T_TEX_EFFECT& e = TexEffectList[PlasmaMenuIndex];
    return e.data && e.kind == TEXEFFECT_PLASMA ? &((T_PLASMA_FX*)e.data)->draw : nullptr;
}

void DoTextureAnimation() {
    ManageTime();
    const u32 dt = TimerSystemHR - LastAnimationTimer;
    if (dt < kStepMs) return;
    LastAnimationTimer = TimerSystemHR;
    for (int i = 0; i < NbTexEffects && i < kMaxTexEffects; i++) {
        T_TEX_EFFECT& e = TexEffectList[i];
        if (!e.data) continue;
        if (e.kind == TEXEFFECT_FIRE) StepFire((T_FIRE_FX*)e.data);
        else StepPlasma((T_PLASMA_FX*)e.data, dt);
    }
}

void TexAnim_Reset() {
    for (T_TEX_EFFECT& e : TexEffectList) FreeEffect(e);
    NbTexEffects = PlasmaMenuIndex = 0;
    s_menuBuilt = false;
    LastAnimationTimer = 0;
}
