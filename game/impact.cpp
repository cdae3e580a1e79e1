// Particle flows (bursts of coloured dots described in the data) and impact
// scripts (short effect programs played where something hits).
#include "game/extras_internal.h"
#include "game/savefile.h"
#include "data/files.h"
#include "data/directories.h"
#include "data/settings_vars.h"
#include "data/hqr.h"
#include "data/memory.h"
#include "media/media.h"
#include "data/buffers.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/timer.h"
#include <cstring>

// Turns two blocks of loaded data into visible and audible effects. InitPartFlow loads the flow
// descriptions and records the size of both blocks, and the lookups here measure against those
// sizes, so until it has run they find nothing. DoImpact walks an impact script opcode by opcode
// and starts samples, thrown extras, animated sprites, line figures or a flow of dots; the last
// three opcodes go through Spray, which throws several extras from one flow description.
// CreateParticleFlow fills a free slot in g_saveKept, and AnimAllFlow then moves its dots until
// all have left their box. Slots are read and written as whole copies, so a change counts only
// once it has been put back.
u32 SizeOfTabPartFlow, SizeOfBufferImpact;

namespace {

// Distance between two records. ReadFlow uses only the first 32 bytes of each, but the step has to
// stay 36 or every record after the first is misread.
constexpr u32 kFlowDescSize = 36;

// A flow description as the data stores it.
struct FlowDesc {
    s32 alpha, beta, alphaSpread, betaSpread;
    s32 box[6];
    s32 delaySpread, speed, weight, dots, ramp;
    u32 colourBase, colourSpread;
};

// Built byte by byte, so the address needs no alignment. The cast to s16 carries the sign: bytes
// FF FF give -1, not 65535.
s32 Rd16(const u8* p) { return (s16)(p[0] | p[1] << 8); }
s32 Rd32(const u8* p) { return (s32)((u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24); }

// Null means there is no such record. The whole record must fit: with 100 bytes loaded, flows 0
// and 1 exist (72 bytes), while flow 2 would need 108 and is refused. The size is 0 when loading
// failed, which refuses every number.
u8* FlowRecord(s32 flow) {
    if (!TabPartFlow || flow < 0 || (u64)(flow + 1) * kFlowDescSize > SizeOfTabPartFlow) return nullptr;
    return TabPartFlow + (u32)flow * kFlowDescSize;
}

// Leaves d untouched when it returns false, so callers must not use d then.
bool ReadFlow(s32 flow, FlowDesc* d) {
    const u8* p = FlowRecord(flow);
    if (!p) {
        Log_Warn("[flow] no particle flow %d", flow);
        return false;
    }
    // Fields up to byte 29 are signed 16-bit words; the two colour values after them are single
    // unsigned bytes.
    d->alpha = Rd16(p), d->beta = Rd16(p + 2), d->alphaSpread = Rd16(p + 4), d->betaSpread = Rd16(p + 6);
    for (int k = 0; k < 6; k++) d->box[k] = Rd16(p + 8 + 2 * k);
    d->delaySpread = Rd16(p + 20), d->speed = Rd16(p + 22), d->weight = Rd16(p + 24);
    d->dots = Rd16(p + 26), d->ramp = Rd16(p + 28);
    d->colourBase = p[30], d->colourSpread = p[31];
    return true;
}

// A modulus of 0 means no spread: it gives 0 without dividing by zero and without drawing a random
// number.
s32 Rnd(s32 mod) { return mod ? Rnd_Next() % mod : 0; }
// Taken off a draw to centre it on the base value: with a spread of 100, a draw of 0 becomes -50
// and a draw of 99 becomes 49.
s32 Half(s32 v) { return (s16)v >> 1; }
// Keeps the divisor of % from being zero. A speed of 1 has a half of 0, which becomes 1, and the
// random part is then 0.
s32 AtLeastOne(s32 v) { return v < 1 ? 1 : v; }

// Counterpart of GetPartFlow: callers edit a copy, and this is what makes the edit last.
void PutPartFlow(int i, const S_PART_FLOW& f) { std::memcpy(g_saveKept.Flow[i], &f, sizeof f); }
void PutFlowDot(int i, int d, const S_FLOW_DOT& dot) { std::memcpy(g_saveKept.Particles[i][d], &dot, sizeof dot); }

// One extra of a spray: its speed, weight, delay and angles drawn from d.
struct SprayShot {
    s32 speed, weight, delay, alpha, beta;
};
// Speed and weight only grow from their base, by less than half of it: a speed of 40 adds a
// remainder modulo 20, so at most 59. The angles are spread to both sides of their base instead,
// and only beta is turned by the heading.
SprayShot Shot(const FlowDesc& d, s32 heading) {
    SprayShot s;
    s.speed = d.speed + Rnd_Next() % AtLeastOne(Half(d.speed));
    s.weight = d.weight + Rnd_Next() % AtLeastOne(Half(d.weight));
    s.delay = Rnd(d.delaySpread);
    s.beta = d.beta + heading + Rnd(d.betaSpread) - Half(d.betaSpread);
    s.alpha = d.alpha + Rnd(d.alphaSpread) - Half(d.alphaSpread);
    return s;
}

void Place(T_EXTRA& e, s32 x, s32 y, s32 z) {
    e.X = e.OrgX = x, e.Y = e.OrgY = y, e.Z = e.OrgZ = z;
}

// ExtraVelocity writes 32-bit results, while the extra keeps 16-bit ones, hence the locals and the
// narrowing.
void SetVelocity(T_EXTRA& e, s32 alpha, s32 beta, s32 speed) {
    s32 vx, vy, vz;
    ExtraVelocity(alpha, beta, speed, &vx, &vy, &vz);
    e.Vx = (s16)vx, e.Vy = (s16)vy, e.Vz = (s16)vz;
}

// Returns the extra's slot, or -1 when none is free. It sets no velocity, so the sprite stays in
// place unless the caller adds one, as Spray does with InitFly.
s32 AnimatedSprite(s32 a, s32 x, s32 y, s32 z, s32 first, s32 last, s32 duration, s32 scale, u8 translucent, u8 force) {
    const s32 i = FreeExtraSlot();
    if (i < 0) return -1;
    T_EXTRA& e = ListExtra[i];
    e.Sprite = e.BodyNum = (s16)first;
    // Quantity holds the frame after the last: frames 10 to 14 are stored as 10 in Sprite and 15
    // here.
    e.Quantity = (s16)(last + 1);
    e.TimeOut = (s16)duration;
    e.Rotation = scale;
    e.HitForce = force;
    e.X = x, e.Y = y, e.Z = z;
    e.Owner = (u8)a;
    e.TimerStart = TimerRefHR;
    e.Flags = EXF_ANIMATED | (translucent ? EXF_TRANSLUCENT : 0u) | (force ? 0x210Cu : 0u);
    return i;
}

// Returns the slot or -1, like AnimatedSprite. The size at the start goes to both Rotation and
// Info, the size at the end to ExtraAngle.
s32 LineFigure(s32 x, s32 y, s32 z, s32 figure, s32 startSize, s32 endSize, s32 duration, s32 quantity, s32 alpha,
               s32 beta, s32 speed, u8 weight) {
    const s32 i = FreeExtraSlot();
    if (i < 0) return -1;
    T_EXTRA& e = ListExtra[i];
    e.Sprite = POF_SPRITE_EXTRA;
    e.BodyNum = (s16)figure;
    e.Rotation = e.Info = startSize;
    e.ExtraAngle = (s16)endSize;
    // For this kind of extra the pointer field holds a plain number, so it must never be followed
    // as an address.
    e.PtrBody = reinterpret_cast<u8*>(static_cast<uintptr_t>((u32)duration));   // duration in ms
    e.Quantity = (s16)quantity;
    e.Flags = 0x8000000A;
    Place(e, x, y, z);
    SetVelocity(e, alpha, beta, speed);
    e.Weight = weight;
    e.HitForce = 0;
    e.TimerStart = TimerRefHR;
    e.TimeOut = 0;
    return i;
}

// c points at the operands, just past the opcode. Byte 0 names the flow description that supplies
// count, speeds and angles; the remaining bytes say what to throw, and their layout depends on op.
void Spray(u8 op, const u8* c, s32 a, s32 x, s32 y, s32 z, s32 heading) {
    FlowDesc d;
    if (!ReadFlow(c[0], &d) || d.dots <= 0) return;
    // At most ten extras per spray, since they share ListExtra with everything else: a description
    // with 25 dots throws 10 here. The description itself is not changed.
    const s32 count = d.dots < 10 ? d.dots : 10;
    for (s32 k = 0; k < count; k++) {
        // Drawn before a slot is looked for, so the random sequence advances by the same steps
        // whether or not the extra can be created.
        const SprayShot s = Shot(d, heading);
        s32 i = -1;
        bool shadow = false;
        if (op == 8) {
            const s32 first = Rd16(c + 1), last = Rd16(c + 3), duration = Rd32(c + 5), scale = Rd32(c + 9);
            const u8 translucent = c[13], force = c[14];
            // A single frame needs no animation, so it is thrown as an ordinary extra; duration
            // and translucency are then unused, and the scale has to be set afterwards.
            if (first == last) {
                i = ThrowExtra((u8)a, x, y, z, (s16)first, s.alpha, s.beta, s.speed, (u8)s.weight, force);
                if (i >= 0) ListExtra[i].Rotation = scale;
            } else {
                i = AnimatedSprite(a, x, y, z, first, last, duration, scale, translucent, force);
                // AnimatedSprite fills in only the look and the place; the flight is started here.
                if (i >= 0) InitFly(&ListExtra[i], s.alpha, s.beta, s.speed, (u8)s.weight);
            }
            shadow = Shadow > 2;
        } else if (op == 9) {
            i = FreeExtraSlot();
            if (i >= 0) {
                T_EXTRA& e = ListExtra[i];
                e.BodyNum = (s16)Rd16(c + 1);
                e.PtrBody = nullptr;   // fetched by number from the cache when drawn
                e.Sprite = OBJECT_SPRITE_EXTRA;
                e.Rotation = 0;
                Place(e, x, y, z);
                e.Flags = 0x10E;
                SetVelocity(e, s.alpha, s.beta, s.speed);
                e.ExtraAngle = (s16)(s.beta & 0xFFF);
                e.Weight = (u8)s.weight;
                e.TimeOut = -1;
                e.Quantity = 0;
                e.HitForce = c[3];
                e.Owner = (u8)a;
                e.TimerStart = TimerRefHR;
            }
            shadow = Shadow >= 2;
        } else {
            const s32 number = Rd16(c + 15);
            // A stored number of -1 stands for "use this shot's speed" as the quantity; another
            // value is passed on as it is.
            i = LineFigure(x, y, z, Rd16(c + 1), Rd32(c + 3), Rd32(c + 7), Rd32(c + 11), number == -1 ? s.speed : number,
                           s.alpha, s.beta, s.speed, (u8)s.weight);
        }
        if (i < 0) continue;
        T_EXTRA& e = ListExtra[i];
        // Added with |= because each kind of extra has already set flags of its own above.
        e.Flags |= EXF_HIT_OWNER | EXF_IN_OWNER;
        if (!shadow) e.Flags |= EXF_NO_SHADOW;
        if (s.delay) {
            e.Flags |= EXF_WAITING;
            // The start is moved into the future: a delay of 300 at time 5000 gives 5300.
            // EXF_WAITING marks the extra as not yet started.
            e.TimerStart = TimerRefHR + (u32)s.delay;
        }
    }
}

// Bytes that follow each opcode.
constexpr u8 kImpactArgs[11] = {0, 0, 7, 1, 11, 14, 13, 14, 15, 4, 17};

}  // namespace

// Returns a copy; changing it does nothing to the slot until PutPartFlow is called.
S_PART_FLOW GetPartFlow(int i) {
    S_PART_FLOW f;
    std::memcpy(&f, g_saveKept.Flow[i], sizeof f);
    return f;
}

S_FLOW_DOT GetFlowDot(int i, int d) {
    S_FLOW_DOT dot;
    std::memcpy(&dot, g_saveKept.Particles[i][d], sizeof dot);
    return dot;
}

void ClearPartFlows() {
    std::memset(g_saveKept.Flow, 0, sizeof g_saveKept.Flow);
    std::memset(g_saveKept.Particles, 0, sizeof g_saveKept.Particles);
}

// Also empties all flow slots, even if no description could be loaded. A size left at 0 is what
// makes FlowRecord refuse every flow.
void InitPartFlow() {
    SizeOfTabPartFlow = 0;
    // The limit for scripts is the size of the whole buffer; nothing is read into it here.
    SizeOfBufferImpact = BufferImpact ? (u32)BufferImpactMem : 0;
    if (TabPartFlow) {
        char path[512];
        DiscoverEndingAndAppend(path, directoriesResDir, "ress.hqr");
        SizeOfTabPartFlow = Load_HQR(path, TabPartFlow, TabPartFlowMem, 45);
        if (!SizeOfTabPartFlow) Log_Info("[boot] ress.hqr entry 45 (flow descriptions) not loaded: no flows");
    }
    ClearPartFlows();
}

// Uses the first slot whose dot count is 0. When all slots are busy the new flow is dropped
// silently and the running ones go on.
void CreateParticleFlow(s32 actor, s32 x, s32 y, s32 z, s32 beta, s32 flow) {
    (void)actor;
    int slot = -1;
    for (int i = 0; i < kMaxPartFlows && slot < 0; i++)
        if (GetPartFlow(i).NbDots == 0) slot = i;
    if (slot < 0) return;
    FlowDesc d;
    if (!ReadFlow(flow, &d)) return;
    if (d.dots > kMaxFlowDots) {
        // The description itself is corrected, so later reads agree.
        u8* p = FlowRecord(flow);
        // These two bytes are the 16-bit dot count, low byte first, that ReadFlow takes from
        // offset 26. The high byte is cleared, so kMaxFlowDots has to fit in one byte.
        p[26] = kMaxFlowDots, p[27] = 0;
        d.dots = kMaxFlowDots;
    }
    if (d.dots <= 0) return;
    S_PART_FLOW f{};
    f.NbDots = d.dots;
    f.OrgX = x, f.OrgY = y, f.OrgZ = z;
    // The box is kept relative to the origin, which is how AnimAllFlow compares it with a dot's
    // displacement.
    f.XMin = d.box[0], f.YMin = d.box[1], f.ZMin = d.box[2], f.XMax = d.box[3], f.YMax = d.box[4], f.ZMax = d.box[5];
    f.TimerStart = TimerRefHR;
    PutPartFlow(slot, f);
    // Runs over all dots, not just those in use, so that nothing from the slot's previous flow
    // remains behind the new ones.
    for (int i = 0; i < kMaxFlowDots; i++) {
        S_FLOW_DOT dot{};
        if (i < d.dots) {
            dot.X = x, dot.Y = y, dot.Z = z;
            const s32 speed = d.speed + Rnd_Next() % AtLeastOne(Half(d.speed));
            dot.Weight = d.weight + Rnd_Next() % AtLeastOne(Half(d.weight));
            const s32 alpha = d.alpha + Rnd(d.alphaSpread) - Half(d.alphaSpread);
            const s32 b = beta + d.beta + Rnd(d.betaSpread) - Half(d.betaSpread);
            ExtraVelocity(alpha, b, speed, &dot.Vx, &dot.Vy, &dot.Vz);
            dot.Delay = Rnd(d.delaySpread);
            // The ramp counts in steps of 16 colours: ramp 3, base 2 and a spread of 4 give
            // colours from 50 to 53.
            dot.Color = d.ramp * 16 + (s32)d.colourBase + Rnd((s32)d.colourSpread);
            // State 2 is a dot that has not moved yet; AnimAllFlow turns it into 1 once its delay
            // is over and into 0 when it leaves the box.
            dot.State = 2;
        }
        PutFlowDot(slot, i, dot);
    }
}

// Works out each position afresh from the time since the start rather than adding to the last one,
// so the path does not depend on how often this is called.
void AnimAllFlow() {
    const u32 now = TimerRefHR;
    for (int i = 0; i < kMaxPartFlows; i++) {
        S_PART_FLOW f = GetPartFlow(i);
        if (f.NbDots <= 0) continue;
        const int n = f.NbDots > kMaxFlowDots ? kMaxFlowDots : f.NbDots;
        bool alive = false;
        for (int k = 0; k < n; k++) {
            S_FLOW_DOT d = GetFlowDot(i, k);
            if (d.State == 0) continue;
            // The unsigned subtraction taken as signed stays right when the timer wraps. The
            // result is negative while the dot is still waiting for its delay.
            const s64 since = (s64)(s32)(now - f.TimerStart) - d.Delay;
            if (since < 0) {
                // A waiting dot counts as alive, otherwise a flow whose dots all start late would
                // be freed before it showed.
                alive = true;
                continue;
            }
            // One step is 20 ms. After 200 ms t is 10, so a dot with Vy 30 and weight 4 has risen
            // 300 - 4 * 100 / 20 = 280.
            const s64 t = since / 20;
            const s64 dx = d.Vx * t, dy = d.Vy * t - d.Weight * t * t / 20, dz = d.Vz * t;
            d.State = 1;
            if (dx < f.XMin || dx > f.XMax || dy < f.YMin || dy > f.YMax || dz < f.ZMin || dz > f.ZMax) {
                // Final: a dot in state 0 is skipped from then on, even if its curve would bring
                // it back into the box.
                d.State = 0;
            } else {
                d.X = f.OrgX + (s32)dx, d.Y = f.OrgY + (s32)dy, d.Z = f.OrgZ + (s32)dz;
                alive = true;
            }
            PutFlowDot(i, k, d);
        }
        if (!alive) {
            // A count of 0 is what marks the slot as free for CreateParticleFlow.
            f.NbDots = 0;
            PutPartFlow(i, f);
        }
    }
}

// The buffer starts with a table of 4-byte offsets, one per impact: impact 3 uses bytes 12 to 15
// and so needs at least 16 bytes. a is the owner of what is thrown, and its heading turns the
// effect.
void DoImpact(s32 impact, s32 x, s32 y, s32 z, s32 a) {
    const u32 size = SizeOfBufferImpact;
    if (!BufferImpact || impact < 0 || (u64)(impact + 1) * 4 > size) {
        Log_Warn("[impact] no impact %d", impact);
        return;
    }
    // A negative offset becomes a huge unsigned one, so the loop below ends before reading
    // anything.
    u32 at = (u32)Rd32(BufferImpact + 4 * impact);
    // When a is no actor of the scene, or is 255, the effect is played with its angles unturned.
    const s32 heading = (a >= 0 && a < NbObjets && a != 255) ? ListObjet[a].Obj.Beta : 0;
    while (at < size) {
        const u8 op = BufferImpact[at];
        if (op == 0) return;
        if (op == 1 || op > 10) {
            at++;
            continue;
        }
        // All operand bytes must lie inside the buffer before any is read; the 64-bit sum cannot
        // wrap.
        if ((u64)at + 1 + kImpactArgs[op] > size) {
            Log_Warn("[impact] script %d runs past the data", impact);
            return;
        }
        const u8* c = BufferImpact + at + 1;
        // Moves on to the next opcode now, while c stays on the operands. Opcode 2 has 7 of them,
        // so it advances by 8 in all.
        at += 1 + kImpactArgs[op];
        switch (op) {
        case 2:
            ParmSampleVolume = c[6];
            HQ_3D_MixSample(Rd16(c), Rd16(c + 2), Rd16(c + 4), 1, x, y, z);
            break;
        case 3:
            CreateParticleFlow(a, x, y, z, heading, c[0]);
            break;
        case 4: {
            // The mask keeps the angle within one turn of 4096: 3500 plus a heading of 1000 is
            // 4500, which becomes 404.
            const s32 i = ThrowExtra((u8)a, x, y, z, (s16)Rd16(c), Rd16(c + 2), (Rd16(c + 4) + heading) & 0xFFF,
                                     Rd16(c + 6), c[8], c[10]);
            if (i >= 0 && Shadow <= 2) ListExtra[i].Flags |= EXF_NO_SHADOW;
            break;
        }
        case 5: {
            const s32 size32 = Rd32(c + 10);
            // Start and end size are the same value, so the figure does not grow or shrink.
            LineFigure(x, y, z, Rd16(c), size32, size32, 0, 0, Rd16(c + 2) & 0xFFF, (Rd16(c + 4) + heading) & 0xFFF,
                       Rd16(c + 6), c[8]);
            break;
        }
        case 6: {
            const s32 i = ThrowExtraObj((u8)a, x, y, z, (s16)Rd16(c), Rd16(c + 2), (Rd16(c + 4) + heading) & 0xFFF,
                                        Rd16(c + 6), (s16)Rd16(c + 10), c[8], c[12]);
            if (i >= 0 && Shadow <= 1) ListExtra[i].Flags |= EXF_NO_SHADOW;
            break;
        }
        case 7:
            AnimatedSprite(a, x, y, z, Rd16(c), Rd16(c + 2), Rd32(c + 4), Rd32(c + 8), c[12], c[13]);
            break;
        default:
            // Only opcodes 8, 9 and 10 get here: 0, 1 and those above 10 are dealt with before the
            // switch.
            Spray(op, c, a, x, y, z, heading);
            break;
        }
    }
}
