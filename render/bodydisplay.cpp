/*
 * Draws one body by filling global arrays and then walking them. ObjectDisplay turns points and
 * normals group by group, while BodyDisplay and BodyDisplay_AlphaBeta share Return_BodyDisplay,
 * which applies one matrix to the whole body. These paths reset the screen box and set the camera
 * offset first, then project, and finish in EntityCreation, which reads the rotated and projected
 * points left behind. lBody has to name the same body throughout, because list entries are stored
 * as offsets from it. Fill_Poly and SetCLUT set up rasteriser state for single triangles and for
 * the shade rows.
 */
#include "render/bodydisplay.h"

#include <climits>
#include <cstring>

#include "platform/log.h"
#include "platform/screen.h"
#include "render/body.h"
#include "render/camera.h"
#include "render/clip.h"

namespace {
constexpr int kFogRows = 16 * 16;  // rows of 256 bytes in PtrCLUTFog
}

// Display state read by the rasteriser's body entry points.
u8* lBody = nullptr;
// Slot g holds the matrix of group g during ObjectDisplay. The single-orientation calls use slot 0
// for the result, and BodyDisplay_AlphaBeta uses slot 1 for its intermediate matrix.
TYPE_MAT TabMat[30];
TYPE_VT16 Obj_ListRotatedPoints[550];
TYPE_PT Obj_ListProjectedPoints[550];
// Vertex lights come first and face lights follow directly, not at a fixed place: with 100 points,
// face 0 is at index 100. The size covers 550 of both.
u16 ListLights[1100];
s32 PosZWr = 0;
u8* ObjPtrMap = nullptr;
u32* PtrTextures = nullptr;

u16* PtrListLights = ListLights;
u16* PtrListLightsFaces = ListLights;
s32 PosXWr = 0, PosYWr = 0;

s32 ListSort[2 * kSortMax];
u32 Nb_Sort = 0;
s32* Off_Sort = ListSort;

const u8* PtrGroupes = nullptr;
int NbGroupes = 0;
TYPE_MAT* Current_Matrix = nullptr;
s32 TransX = 0, TransY = 0, TransZ = 0;
const TYPE_VT16* PtrPoints = nullptr;
TYPE_VT16* PtrRotPoints = nullptr;
const TYPE_VT16* PtrNormales = nullptr;
const TYPE_VT16* PtrNormFaces = nullptr;

u8* PtrTruePal = nullptr;

extern s32 Fill_LeftSlope;  // edge walk state of the triangle set-up

namespace {

inline s32 HeaderField(const u8* body, u32 field) { return BodyRead32(body, field); }
inline const TYPE_VT16* Vectors(const u8* body, u32 offField) {
    return reinterpret_cast<const TYPE_VT16*>(body + HeaderField(body, offField));
}

// The box starts inverted so that the first projected point sets both sides. If nothing widens it,
// its minimum stays above the clip maximum and ProjectAndClip rejects the body.
void ResetBox() {
    ScreenXMin = ScreenYMin = INT_MAX;
    ScreenXMax = ScreenYMax = INT_MIN;
}

// Object position relative to the camera: camera axes under the perspective
// projection, world axes under the isometric one.
void SetPosition(int x, int y, int z) {
    if (TypeProj == 0) {
        // The rotated point comes back in the globals X0, Y0 and Z0, which the next rotation call
        // overwrites, so it is copied out at once.
        LongRotatePointF(&MatriceWorld, x, y, z);
        x = X0;
        y = Y0;
        z = Z0;
    }
    PosXWr = x - CameraXr;
    PosYWr = y - CameraYr;
    PosZWr = z - CameraZr;
}

// Projects every point; false when the projected box misses the clip rectangle.
bool ProjectAndClip(int nbPoints) {
    // The offsets are negated because PosXWr and its companions hold object minus camera, while
    // the projection is given camera minus object.
    ProjectList(Obj_ListProjectedPoints, Obj_ListRotatedPoints, nbPoints, -PosXWr, -PosYWr, -PosZWr);
    return !(ScreenXMin > ClipXMax || ScreenYMin > ClipYMax || ScreenXMax < ClipXMin || ScreenYMax < ClipYMin);
}

inline bool Unprojectable(u16 v) {
    return Obj_ListProjectedPoints[v].X == kUnprojectable && Obj_ListProjectedPoints[v].Y == kUnprojectable;
}

inline void AddEntry(s32 depth, u32 index, u32 offset) {
    if (Nb_Sort >= u32(kSortMax)) return;  // only an unchecked body can hold more
    // Depth sits in the high half, so comparing keys as signed numbers orders by depth first and
    // by list position on a tie. Depth -2 at position 5 gives 0xFFFE0005. The shift is done
    // unsigned because depth can be negative.
    ListSort[Nb_Sort] = static_cast<s32>((static_cast<u32>(depth) << 16) | Nb_Sort);
    // Descriptors stay where they are written while the keys move; the position in the key's low
    // half leads back to them. The record offset has 24 bits.
    ListSort[kSortMax + Nb_Sort] = static_cast<s32>((index << 24) | (offset & 0xFFFFFF));
    Nb_Sort++;
    Off_Sort++;
}

}  // namespace

// Collects visible primitives, sorts their keys and calls the drawing entry points. The cursor p
// runs on from polygons to lines to spheres without rereading their offsets, so the three tables
// must be contiguous.
int EntityCreation(const u8* body) {
    Nb_Sort = 0;
    Off_Sort = ListSort;

    const u32 lineOff = u32(HeaderField(body, BODY_OFF_LINES));
    u32 p = u32(HeaderField(body, BODY_OFF_POLYS));
    while (p < lineOff) {
        const u16 type = BodyRead16(body + p), count = BodyRead16(body + p + 2);
        const u32 size = BodyPolySize(type);
        const bool quad = type & 0x8000;
        // Four entry points per material: type 0x8009 gives 9 * 4 + 1 = 37 and type 0x4009 gives
        // 38. Material 23 ends at 95, which is why lines start at 96.
        const u32 index = u32(type & 0x3F) * 4 + ((type & 0x4000) ? 2 : 0) + (quad ? 1 : 0);
        p += 8;
        for (u32 i = 0; i < count; i++, p += size) {
            const u8* r = body + p;
            const u16 v0 = BodyRead16(r), v1 = BodyRead16(r + 2), v2 = BodyRead16(r + 4);
            // The test takes three corners, so the fourth corner of a quad needs its own check
            // below. Skipping a record still advances p, since the loop header does that.
            if (!TestVisible(v0, v1, v2)) continue;
            // The primitive's sort depth is the smallest Z among its corners.
            s32 depth = Obj_ListRotatedPoints[v0].Z;
            if (Obj_ListRotatedPoints[v1].Z < depth) depth = Obj_ListRotatedPoints[v1].Z;
            if (Obj_ListRotatedPoints[v2].Z < depth) depth = Obj_ListRotatedPoints[v2].Z;
            if (quad) {
                const u16 v3 = BodyRead16(r + 6);
                if (Unprojectable(v3)) continue;
                if (Obj_ListRotatedPoints[v3].Z < depth) depth = Obj_ListRotatedPoints[v3].Z;
            }
            AddEntry(depth, index, p);
        }
    }

    const s32 nbLines = HeaderField(body, BODY_NB_LINES);
    for (s32 i = 0; i < nbLines; i++, p += 8) {
        const u8* r = body + p;
        const s16 z0 = Obj_ListRotatedPoints[BodyRead16(r + 4)].Z, z1 = Obj_ListRotatedPoints[BodyRead16(r + 6)].Z;
        AddEntry(z0 < z1 ? z0 : z1, 96u + r[0], p);
    }
    const s32 nbSpheres = HeaderField(body, BODY_NB_SPHERES);
    for (s32 i = 0; i < nbSpheres; i++, p += 8) {
        const u8* r = body + p;
        AddEntry(Obj_ListRotatedPoints[BodyRead16(r + 4)].Z, 97u + r[0], p);
    }

    if (Nb_Sort == 0) return 0;

    if (!(u32(HeaderField(body, BODY_FLAGS)) & BODY_FLAG_NO_SORT)) {
        // QuickSort gives the far-to-near order, needed when no depth buffer resolves overlaps.
        // The inverse order is used when a depth buffer is active and neither the body flag nor
        // Fill_Flag_NZW asks otherwise.
        if (!Fill_Flag_ZBuffer || (u32(HeaderField(body, BODY_FLAGS)) & BODY_FLAG_FAR_TO_NEAR) || Fill_Flag_NZW)
            QuickSort(ListSort, ListSort + Nb_Sort - 1);
        else QuickSortInv(ListSort, ListSort + Nb_Sort - 1);
    }

    // Set before the drawing loop, since the entry points receive just an index and a record
    // address.
    PtrTextures = reinterpret_cast<u32*>(const_cast<u8*>(body) + HeaderField(body, BODY_OFF_TEXTURES));
    for (u32 i = 0; i < Nb_Sort; i++) {
        const u32 e = static_cast<u32>(ListSort[i]) & 0xFFFF;
        const u32 d = static_cast<u32>(ListSort[kSortMax + e]);
        Poly_Jump[d >> 24](d >> 24, lBody + (d & 0xFFFFFF));
    }
    return 1;
}

int ObjectDisplay(T_OBJ_3D* obj) {
    // Texture values 0 and -1 leave the previously selected ObjPtrMap in place.
    if (obj->Texture != 0 && obj->Texture != -1) ObjPtrMap = reinterpret_cast<u8*>(obj->Texture);
    // Reset ahead of the body check, so a refused body leaves an inverted box and not the previous
    // object's.
    ResetBox();
    SetPosition(obj->X, obj->Y, obj->Z);

    const u8* body = ObjectBodyData(obj);
    lBody = const_cast<u8*>(body);
    if (!BodyDrawable(body)) return 0;
    const s32 nbPoints = HeaderField(body, BODY_NB_POINTS);

    PtrGroupes = body + HeaderField(body, BODY_OFF_GROUPS);
    NbGroupes = HeaderField(body, BODY_NB_GROUPS);
    PtrPoints = Vectors(body, BODY_OFF_POINTS);
    PtrNormales = Vectors(body, BODY_OFF_NORMALS);
    PtrNormFaces = Vectors(body, BODY_OFF_FACES);
    PtrRotPoints = Obj_ListRotatedPoints;
    PtrListLights = ListLights;
    PtrListLightsFaces = ListLights + nbPoints;

    // A group reads its parent's matrix and its origin point from this same pass, so both must
    // belong to groups already processed.
    for (int g = 0; NbGroupes > 0; g++, NbGroupes--, PtrGroupes += 8) {
        const u16 parent = BodyRead16(PtrGroupes), origin = BodyRead16(PtrGroupes + 2);
        const u16 points = BodyRead16(PtrGroupes + 4), faces = BodyRead16(PtrGroupes + 6);
        Current_Matrix = &TabMat[g];
        if (g == 0) {
            RotateMatrixU(Current_Matrix, &MatriceWorld, obj->Alpha, obj->Beta, obj->Gamma);
            // The root has no offset here; the object's position enters later, in ProjectAndClip.
            TransX = TransY = TransZ = 0;
        } else {
            // Poses start at group 1, because the root takes its angles from the object itself.
            const T_GROUP_POSE& pose = obj->Groups[g - 1];
            const TYPE_VT16& t = Obj_ListRotatedPoints[origin];
            TransX = t.X;
            TransY = t.Y;
            TransZ = t.Z;
            if (!(pose.Type & 1)) {
                // Rotation: turns about its origin point from the parent's axes.
                RotateMatrixU(Current_Matrix, &TabMat[parent], pose.A, pose.B, pose.C);
            } else {
                // Translation: moved in the parent's axes, keeps its orientation.
                LongRotatePointF(&TabMat[parent], pose.A, pose.B, pose.C);
                CopyMatrixF(Current_Matrix, &TabMat[parent]);
                // X0, Y0 and Z0 still hold the pose offset turned by the parent's matrix; it is
                // added to the already rotated origin point.
                TransX += X0;
                TransY += Y0;
                TransZ += Z0;
            }
        }
        InitMatrixTransF(Current_Matrix, TransX, TransY, TransZ);

        RotTransListF(Current_Matrix, PtrRotPoints, PtrPoints, points);
        if (points) LightList(Current_Matrix, PtrListLights, PtrNormales, points);
        if (faces) LightList(Current_Matrix, PtrListLightsFaces, PtrNormFaces, faces);
        PtrPoints += points;
        PtrRotPoints += points;
        PtrNormales += points;
        PtrListLights += points;
        PtrNormFaces += faces;
        PtrListLightsFaces += faces;
    }

    if (!ProjectAndClip(nbPoints)) return 0;
    return EntityCreation(lBody);
}

// Groups are ignored: one matrix turns the whole body. mat must not point to TabMat[0], which is
// the destination.
int Return_BodyDisplay(const TYPE_MAT* mat, int alpha, int beta, int gamma, const u8* body) {
    RotateMatrixU(&TabMat[0], mat, alpha, beta, gamma);
    InitMatrixTransF(&TabMat[0], 0, 0, 0);
    const s32 nbPoints = HeaderField(body, BODY_NB_POINTS);
    RotTransListF(&TabMat[0], Obj_ListRotatedPoints, Vectors(body, BODY_OFF_POINTS), nbPoints);
    // Lighting waits until the box test has passed, so a body off the clip rectangle costs no
    // lighting work.
    if (!ProjectAndClip(nbPoints)) return 0;

    const s32 nbNormals = HeaderField(body, BODY_NB_NORMALS), nbFaces = HeaderField(body, BODY_NB_FACES);
    if (nbNormals) LightList(&TabMat[0], ListLights, Vectors(body, BODY_OFF_NORMALS), nbNormals);
    if (nbFaces) LightList(&TabMat[0], ListLights + nbNormals, Vectors(body, BODY_OFF_FACES), nbFaces);
    return EntityCreation(lBody);
}

int BodyDisplay(int x, int y, int z, int alpha, int beta, int gamma, const u8* body) {
    lBody = const_cast<u8*>(body);
    ResetBox();
    SetPosition(x, y, z);
    if (!BodyDrawable(body)) return 0;
    return Return_BodyDisplay(&MatriceWorld, alpha, beta, gamma, body);
}

int BodyDisplay_AlphaBeta(int x, int y, int z, int alpha, int beta, const u8* body) {
    lBody = const_cast<u8*>(body);
    ResetBox();
    SetPosition(x, y, z);
    if (!BodyDrawable(body)) return 0;
    RotateMatrixU(&TabMat[1], &MatriceWorld, 0, beta, 0);
    return Return_BodyDisplay(&TabMat[1], alpha, 0, 0, body);
}

void Fill_Poly(int type, int colour, Struc_Point* points) {
    // type indexes the table of fill routines below, so a value outside it must stop here.
    if (type < 0 || type >= FILL_TYPE_COUNT) {
        Log_Error("[poly] Fill_Poly: material %d outside 0..%d, polygon dropped", type, FILL_TYPE_COUNT - 1);
        return;
    }
    Fill_LeftSlope = 0;
    ScreenPitch = TabOffLine[1];
    PTR_TabOffLine = TabOffLine;
    Fill_Type = type;
    Fill_Saut_Normal[type](3, points, static_cast<u16>(colour & 0xFF));
}

void SetCLUT(int row) {
    if (!PtrCLUTFog) return;
    // 16 blocks of 16 rows: anything else would select memory past the table.
    if (row < 0 || row >= kFogRows) {
        Log_Error("[poly] SetCLUT: row %d outside 0..%d, ignored", row, kFogRows - 1);
        return;
    }
    u8* p = PtrCLUTFog + row * 256;
    // Compares the row's address, not its contents: rewriting the table in place does not refresh
    // the copy.
    if (PtrTruePal == p) return;
    PtrTruePal = p;
    // The mask rounds down to a block of 16 rows: row 37 starts at 0x2500, and its block at
    // 0x2000, which is row 32.
    PtrCLUTGouraud = PtrCLUTFog + ((row * 256) & 0xF000);
    std::memcpy(Fill_Logical_Palette, p, 256);
}
