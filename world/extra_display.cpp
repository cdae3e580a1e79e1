// Extras in the scene frame: which of them take part in this frame (delays,
// blinking, animated sprites), their display-list entries with shadows, and
// their drawing: sprites (plain or seen through), 3D objects and line
// figures. Also the debug box of an actor's volume.
#include "world/extra_display.h"
#include "world/frame.h"
#include "data/hqr.h"
#include "data/memory.h"
#include "data/settings_vars.h"
#include "game/game.h"
#include "media/media.h"
#include "data/buffers.h"
#include "platform/log.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/body.h"
#include "render/bodydisplay.h"
#include "render/box.h"
#include "render/clip.h"
#include "render/line.h"
#include "render/math3d.h"
#include "render/sprite.h"
#include "world/bricks.h"
#include "world/scene_palette.h"
#include "world/shadow.h"
#include "world/sort.h"
#include "world/terrain.h"
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {
// Takes extras from their list to the picture. Frame_InsertExtras first asks ExtraShown, which
// also moves waiting and animated extras on, then puts those left into the sort tree with a box
// and perhaps a shadow. AffExtra draws one tree entry according to its Sprite value: a sprite, a
// body or a line figure. The extent of the drawing stands in ScreenXMin to ScreenYMax, from which
// ClipToDrawing derives the clip area before DrawRecover3. Setting Sprite to -1 takes an extra out
// of all this.
constexpr s16 kSpriteBrickMarker = -32764;   // 0x8004: redraw the bricks around it
constexpr s16 kSpriteLineFigure = -32768;    // 0x8000: a figure of BufferPof
constexpr int kSampleAppear = 3;
constexpr u8 kMoveProtopack = 13;

// The fields match the order of the eight values in a table record, and ZoneOf fills them as one
// array from dx on, so order and type must stay.
struct Zone {
    s16 dx, dy, xmin, xmax, ymin, ymax, zmin, zmax;
};

bool ZoneOf(const u8* table, u32 size, s32 sprite, Zone* z) {
    // Records take 16 bytes, so sprite 3 needs a table of at least 64.
    if (!table || sprite < 0 || u64(sprite + 1) * 16 > size) return false;
    const u8* r = table + 16 * sprite;
    s16* out = &z->dx;
    for (int i = 0; i < 8; ++i) out[i] = s16(r[2 * i] | r[2 * i + 1] << 8);
    return true;
}

// The body's bounding box, or false when the body is missing.
bool BodyBox(const u8* body, s32 box[6]) {
    if (!body) return false;
    for (int i = 0; i < 6; ++i) box[i] = BodyRead32(body, BODY_BOX + 4 * i);
    return true;
}

// Half the mean of the widths in x and z: 400 and 600 give 250.
s32 BodyRadius(const s32 box[6]) { return ((box[1] - box[0]) + (box[5] - box[4])) >> 2; }

const u8* ExtraBody(T_EXTRA& e) {
    e.PtrBody = const_cast<u8*>(World_Entry(HQR_ObjFix, e.BodyNum));
    return e.PtrBody;
}

// Cuts the drawn extent to the clip window. False means there is nothing to recover; the reversed
// bounds from ResetDrawn end here too if nothing was drawn.
bool ClipToDrawing() {
    ClipXMin = std::max(ScreenXMin, ClipWindowXMin);
    ClipYMin = std::max(ScreenYMin, ClipWindowYMin);
    ClipXMax = std::min(ScreenXMax, ClipWindowXMax);
    ClipYMax = std::min(ScreenYMax, ClipWindowYMax);
    return ClipXMin <= ClipXMax && ClipYMin <= ClipYMax;
}

void ResetDrawn() {
    ScreenXMin = ScreenYMin = 32000;
    ScreenXMax = ScreenYMax = -32000;
}

void Grow(s32 x, s32 y) {
    ScreenXMin = std::min(ScreenXMin, x), ScreenXMax = std::max(ScreenXMax, x);
    ScreenYMin = std::min(ScreenYMin, y), ScreenYMax = std::max(ScreenYMax, y);
}

// Whether extra e takes part in this frame; advances its waiting states.
bool ExtraShown(T_EXTRA& e) {
    // While FlagAnimWhoSpeak is set, waits do not end, sprites do not advance, and no flag or
    // timer of the extra changes.
    const bool frozen = FlagAnimWhoSpeak != 0;
    const s32 age = s32(TimerRefHR - e.TimerStart);
    if (e.Flags & EXTRA_APPEARS) {
        const s32 delay = ListObjet[0].Move == kMoveProtopack ? 1400 : 700;
        if (!frozen && age > delay) {
            e.Flags &= ~u32(EXTRA_APPEARS);
            e.TimerStart = TimerRefHR;
            HQ_3D_MixSample(kSampleAppear, 0x1000, 0, 1, e.X, e.Y, e.Z);
        }
        // The call that ends the wait still hides the extra; it can show from the next call on,
        // with its time counted afresh.
        return false;
    }
    if (e.Flags & EXTRA_WAIT_START) {
        if (!frozen && e.TimerStart < TimerRefHR) {
            e.Flags &= ~u32(EXTRA_WAIT_START);
            e.TimerStart = TimerRefHR;
            if ((e.Flags & EXTRA_BALL_TIME) && MagicBall >= 0 && MagicBall < kMaxExtras)
                e.TimerStart = ListExtra[MagicBall].TimerStart;
        }
        return false;
    }
    if (e.Flags & EXTRA_TIMEOUT) {
        // Blinking switches every 160 units during the last 3000: a sum of 320 to 479 shows the
        // extra, 480 to 639 hides it.
        const bool lastSeconds = s64(TimerRefHR) >= s64(e.TimerStart) - 3000 + e.TimeOut;
        if (frozen) {
            if (lastSeconds || (e.Flags & (EXTRA_ANIM_SPRITE | EXTRA_FLICKER))) return false;
        } else if ((e.Flags & EXTRA_BLINK) && lastSeconds && ((u64(e.TimerStart) + TimerRefHR) / 160) % 2) {
            return false;
        }
    }
    if (frozen) return true;
    if (e.Flags & EXTRA_ANIM_SPRITE) {
        const s32 first = e.BodyNum, last = e.Quantity;
        s32 sprite = first;
        // The sprite number runs evenly from first to last, upwards or downwards: 10 to 20 over
        // 1000 gives 12 at age 250. Reaching last, or the end of the time, removes the extra.
        if (age > 0 && age < e.TimeOut) sprite = first + s32(s64(last - first) * age / e.TimeOut);
        if (age >= e.TimeOut || (age > 0 && (last >= first ? sprite >= last : sprite <= last))) {
            e.Sprite = -1;
            return false;
        }
        e.Sprite = s16(sprite);
    }
    // Hidden for 100 of every 256 units of the timer.
    if ((e.Flags & EXTRA_FLICKER) && (TimerRefHR & 255) <= 99) return false;
    return true;
}

void DrawLineFigure(T_EXTRA& e) {
    // Scale from Rotation to ExtraAngle over the duration kept in PtrBody.
    const s64 duration = s64(u32(uintptr_t(e.PtrBody)));
    const s32 from = e.Rotation, to = e.ExtraAngle;
    if (!FlagAnimWhoSpeak) {
        const s64 t = s32(TimerRefHR - e.TimerStart);
        s32 s = from;
        if (from != to) {
            if (t >= duration) s = to;
            else if (t > 0) s = from + s32(s64(to - from) * t / duration);
        }
        if (t >= duration || (from != to && s == to)) e.Sprite = -1;   // drawn once more, then gone
        // Quantity is the time of one full turn: at 2000, t = 500 gives an angle of 1024, a
        // quarter.
        if (e.Quantity) e.ImpactKind = u32((t * 4096 / e.Quantity) & 4095);
        e.Info = s;
    }
    // While frozen this is the scale left by the last running call. A scale of zero or less draws
    // nothing, and that test also guards the division by s further down.
    const s32 s = e.Info;
    ResetDrawn();
    if (s <= 0 || !BufferPof || e.BodyNum < 0) return;
    // Figure offsets, then the figure: colour, points, lines.
    const u64 limit = BufferPofMem;
    // A table of four-byte offsets leads to the figure, and each part is checked against the
    // buffer's size before it is read. A figure with 4 points and 4 lines takes 2 + 16 + 1 + 8 =
    // 27 bytes.
    const u64 at = u64(e.BodyNum) * 4;
    if (at + 4 > limit) return;
    const u32 off = BufferPof[at] | BufferPof[at + 1] << 8 | BufferPof[at + 2] << 16 | u32(BufferPof[at + 3]) << 24;
    if (u64(off) + 2 > limit) return;
    const u8* f = BufferPof + off;
    const u8 colour = f[0], n = f[1];
    const u64 linesAt = u64(off) + 2 + u64(n) * 4;
    if (linesAt + 1 > limit || linesAt + 1 + u64(f[2 + n * 4]) * 2 > limit) return;
    s32 cx = e.X, cy = e.Y, cz = e.Z;
    if (CubeMode != 0) LongRotatePointF(&MatriceWorld, e.X, e.Y, e.Z), cx = X0, cy = Y0, cz = Z0;
    // The projected height of 1000 world units measures the size on screen at this distance.
    if (!LongProjectPoint(cx, cy + 1000, cz)) return;
    const s32 top = Yp;
    if (!LongProjectPoint(cx, cy, cz)) return;
    const s32 xc = Xp, yc = Yp, h = yc - top;
    // Factor in 65536ths, rounded: a height of 50 pixels at scale 100 gives 32768, half a pixel
    // per figure unit. A larger s makes a smaller figure.
    const s64 factor = (s64(h) * 65536 + s / 2) / s;
    const s32 angle = s32(e.ImpactKind & 4095);
    // Cosine is read 1024 entries, a quarter turn, further on in the same table.
    const float sn = SinTabU32[angle], cs = SinTabU32[angle + 1024];
    // n comes from one byte, so 256 places hold all points.
    s32 px[256], py[256];
    for (int i = 0; i < n; ++i) {
        const u8* p = f + 2 + 4 * i;
        s32 x = s16(p[0] | p[1] << 8), z = s16(p[2] | p[3] << 8);
        if (angle) {
            const s32 rx = s32(std::lround(cs * x + sn * z)), rz = s32(std::lround(cs * z - sn * x));
            x = rx, z = rz;
        }
        px[i] = s32((x * factor + s64(xc) * 65536 + 32768) / 65536);
        py[i] = s32((z * factor + s64(yc) * 65536 + 32768) / 65536);
        Grow(px[i], py[i]);
    }
    const u8* lines = f + 2 + 4 * n;
    for (int k = 0; k < lines[0]; ++k) {
        const u8 a = lines[1 + 2 * k], b = lines[2 + 2 * k];
        // A line naming a point the figure lacks is skipped.
        if (a < n && b < n) Line_Entry(px[a], py[a], px[b], py[b], colour);
    }
}
}  // namespace

const u8* World_Entry(T_HQR_HEADER* cache, s32 n) {
    if (!cache || n < 0) return nullptr;
    // A number the archive lacks only leaves this one drawing out.
    const HQR_HookFn hook = HQRGetErrorFunc;
    HQRGetErrorFunc = nullptr;
    const u8* p = static_cast<const u8*>(HQR_Get(cache, n));
    HQRGetErrorFunc = hook;
    if (!p) Log_Debug("Display: entry %d of %s cannot be had", n, cache->Name);
    return p;
}

void Frame_InsertExtras() {
    for (s32 i = 0; i < kMaxExtras; ++i) {
        T_EXTRA& e = ListExtra[i];
        if (e.Sprite == -1 || !ExtraShown(e)) continue;
        if (!PtrProjectPoint(e.X, e.Y, e.Z)) continue;
        const s32 x = e.X, y = e.Y, z = e.Z;
        // A single point until a sprite zone or body widens it. It is kept as pairs of minimum and
        // maximum, whereas TreeInsert takes the three minima first, then the maxima.
        s32 box[6] = {x, x, y, y, z, z};
        bool shadowed = false;
        if (e.Sprite == kSpriteBrickMarker) {
            // The marker covers two cells to each side and three layers down, but nothing above.
            TreeInsert(s16(SORT_BRICK | i), x, y, z, x - 1024, y - 768, z - 1024, x + 1024, y, z + 1024);
            continue;
        } else if (e.Sprite >= 0) {
            Zone zv;
            if (!ZoneOf(PtrZvExtraRaw, SizeOfZvExtraRaw, e.Sprite, &zv)) {
                Log_Debug("Extra %d shows sprite %d, which has no box", i, e.Sprite);
                continue;
            }
            box[0] = x + zv.xmin, box[1] = x + zv.xmax, box[2] = y + zv.ymin, box[3] = y + zv.ymax;
            box[4] = z + zv.zmin, box[5] = z + zv.zmax;
            shadowed = true;
        } else if (e.Sprite == OBJECT_SPRITE_EXTRA) {
            s32 bb[6];
            if (BodyBox(ExtraBody(e), bb)) {
                const s32 r = BodyRadius(bb);
                box[0] = x - r, box[1] = x + r, box[2] = y + bb[2], box[3] = y + bb[3], box[4] = z - r, box[5] = z + r;
                shadowed = true;
            }
        }
        TreeInsert(s16(SORT_EXTRA | i), x, y, z, box[0], box[2], box[4], box[1], box[3], box[5]);
        // Bit 0x2 has to be set and bits 0x2000 and 0x80000000 clear.
        if (shadowed && Shadow > 1 && (e.Flags & 0x80002002u) == 2) {
            PtrGetShadow(x, y, z);
            // A shadow that falls on the extra's own position gets no entry. Others get a slab one
            // unit high, as wide as the extra's box.
            if (ShadowX != x || ShadowY != y || ShadowZ != z)
                TreeInsert(s16(SORT_SHADOW), ShadowX, ShadowY, ShadowZ, box[0], ShadowY, box[4], box[1], ShadowY + 1,
                           box[5]);
        }
    }
}

s32 AffExtra(T_SORT* entry) {
    const s32 i = entry->Num & SORT_INDEX_MASK;
    if (i >= kMaxExtras) return 0;
    T_EXTRA& e = ListExtra[i];
    if (!PtrProjectPoint(e.X, e.Y, e.Z)) return 0;
    s32 height = 0, bias = 0;
    if (e.Sprite >= 0) {
        Zone zv;
        const u8* bank = World_Entry(HQRPtrSpriteRaw, e.Sprite);
        if (!bank || !ZoneOf(PtrZvExtraRaw, SizeOfZvExtraRaw, e.Sprite, &zv)) return 0;
        const s32 sx = Xp + zv.dx, sy = Yp + zv.dy;
        CalculeScaleFactorSprite(e.X, e.Y, e.Z, e.Rotation);
        if (e.Flags & EXTRA_TRANSLUCENT)
            ScaleSpriteTransp(sx, sy, ScaleFactorSprite, ScaleFactorSprite, bank, PtrTransPal);
        else
            ScaleSprite(sx, sy, ScaleFactorSprite, ScaleFactorSprite, bank);
        height = zv.ymax;
        bias = std::max((zv.xmax - zv.xmin) / 2, (zv.zmax - zv.zmin) / 2);
    } else if (e.Sprite == OBJECT_SPRITE_EXTRA) {
        const u8* body = ExtraBody(e);
        s32 bb[6];
        if (!BodyBox(body, bb)) return 0;
        ResetDrawn();
        if (!BodyDisplay_AlphaBeta(e.X, e.Y, e.Z, e.Rotation, e.ExtraAngle, body)) return 0;
        height = bb[3];
        bias = BodyRadius(bb);
    } else if (e.Sprite == kSpriteLineFigure) {
        DrawLineFigure(e);
    } else {
        return 0;
    }
    if (!ClipToDrawing()) return 0;
    s32 ry = e.Y;
    // On an interior cell with a code above 1, recovery is placed one layer, 256 units, higher.
    if (CubeMode == 0 && PtrWorldColBrick(e.X, e.Y, e.Z) > 1) ry += 256;
    DrawRecover3(e.X, ry, e.Z, height, bias);
    return 0;
}

void DrawZV(T_OBJET* o) {
    const s32 x = o->Obj.X, y = o->Obj.Y, z = o->Obj.Z;
    s32 px[8], py[8];
    s32 l = INT32_MAX, t = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
    for (int c = 0; c < 8; ++c) {
        LongProjectPoint(x + ((c & 1) ? o->XMax : o->XMin), y + ((c & 2) ? o->YMax : o->YMin),
                         z + ((c & 4) ? o->ZMax : o->ZMin));
        px[c] = Xp, py[c] = Yp;
        l = std::min(l, Xp), r = std::max(r, Xp + 1), t = std::min(t, Yp), b = std::max(b, Yp);
    }
    ScreenXMin = l, ScreenYMin = t, ScreenXMax = r, ScreenYMax = b;
    if (ClipToDrawing()) {
        // Corner c: bit 0 XMax, bit 1 YMax (top), bit 2 ZMax.
        static const u8 kBottom[4][2] = {{0, 1}, {1, 5}, {5, 4}, {4, 0}};
        for (const auto& s : kBottom) Line_Entry(px[s[0]], py[s[0]], px[s[1]], py[s[1]], 11);
        for (const auto& s : kBottom) {
            // Or-ing 2 turns a bottom corner into the one above it: 5 becomes 7.
            Line_Entry(px[s[0]], py[s[0]], px[s[0] | 2], py[s[0] | 2], 13);
            Line_Entry(px[s[0] | 2], py[s[0] | 2], px[s[1] | 2], py[s[1] | 2], 13);
        }
        Line_Entry(l, t, r, t, 11);
        Line_Entry(r, t, r, b, 11);
        Line_Entry(r, b, l, b, 11);
        Line_Entry(l, b, l, t, 11);
        BoxMovingAdd(std::max(ClipXMin, 0), std::max(ClipYMin, 0), std::min(ClipXMax, s32(ModeDesiredX) - 1),
                     std::min(ClipYMax, s32(ModeDesiredY) - 1));
    }
    // ClipToDrawing has changed the clip area even when it returns false, so this runs on both
    // paths.
    UnsetClip();
}
