/*
 * Keeps the camera position, its turned copies and the light in step when an angle, a position or
 * the light changes. Rotations leave their result in the shared X0, Y0 and Z0, so each result is
 * read out before the next rotation overwrites it. The integer and float positions are worked out
 * apart, each with its own matrix. SetAngleCamera rebuilds both matrices and then redoes what
 * depends on them, while SetFollowCamera starts from the turned position and works back to the
 * world one. LightList finally uses the light in camera axes to shade normals.
 */
#include "render/camera.h"

#include "render/mover.h"

int CameraAlpha, CameraBeta;
int AlphaLight, BetaLight;
int NormalXLight, NormalYLight, NormalZLight;
int CameraXLight, CameraYLight, CameraZLight;

namespace {

// Drops 14 fraction bits, rounding halves upward: 24576 (1.5) gives 1 + 1 = 2, and -8192 (-0.5)
// gives -1 + 1 = 0.
inline int RoundRow14(s64 t) { return static_cast<int>((t >> 14) + ((t >> 13) & 1)); }

void RotatedPositionFloat() {
    LongRotatePointF(&MatriceWorld, CameraX, CameraY, CameraZ);
    CameraXr = X0;
    CameraYr = Y0;
    CameraZr = Z0;
    CameraZrClip = CameraZr - NearClip;
}

void IsoPosition(int x, int y, int z) {
    CameraXrI = CameraXr = x;
    CameraYrI = CameraYr = y;
    CameraZrI = CameraZr = z;
    CameraZrClip = z;
    // A zero NearClip keeps CameraZrClip equal to CameraZr - NearClip here too.
    NearClip = 0;
}

}  // namespace

void SetCameraIOnly(int x, int y, int z) {
    if (TypeProj != 0) {
        CameraXrI = x;
        CameraYrI = y;
        CameraZrI = z;
        return;
    }
    WorldRotateInteger(x, y, z);
    CameraXrI = X0;
    CameraYrI = Y0;
    CameraZrI = Z0;
}

void SetAngleCamera(int alpha, int beta, int gamma) {
    if (TypeProj != 0) {
        alpha = beta = gamma = 0;
    } else {
        alpha %= 4096;
        beta %= 4096;
        gamma %= 4096;
    }
    CameraAlpha = alpha;
    CameraBeta = beta;
    InitMatrixStdI(alpha, beta, gamma);
    InitMatrixStdF(&MatriceWorld, alpha, beta, gamma);
    // The world light has not moved, but its camera-axes copy belongs to the old matrix and must
    // be turned again.
    LongRotatePointF(&MatriceWorld, NormalXLight, NormalYLight, NormalZLight);
    CameraXLight = X0;
    CameraYLight = Y0;
    CameraZLight = Z0;
    SetCameraIOnly(CameraXI, CameraYI, CameraZI);
    if (TypeProj != 0) {
        CameraXr = CameraX;
        CameraYr = CameraY;
        CameraZr = CameraZ;
        CameraZrClip = CameraZ;
        NearClip = 0;
    } else {
        RotatedPositionFloat();
    }
}

void SetPosCamera(int x, int y, int z) {
    CameraXI = CameraX = x;
    CameraYI = CameraY = y;
    CameraZI = CameraZ = z;
    if (TypeProj != 0) {
        IsoPosition(x, y, z);
        return;
    }
    SetCameraIOnly(x, y, z);
    RotatedPositionFloat();
}

void SetFollowCamera(int distance) {
    if (TypeProj != 0) return;
    // The step adds to the current depth, so two calls without a new position or angle move the
    // camera twice.
    CameraZrI += distance;
    // World position = transpose(MatriceWorldI) x camera-space position.
    const s32* m = MatriceWorldI.I;
    const s64 x = CameraXrI, y = CameraYrI, z = CameraZrI;
    CameraXI = RoundRow14(m[0] * x + m[3] * y + m[6] * z);
    CameraYI = RoundRow14(m[1] * x + m[4] * y + m[7] * z);
    CameraZI = RoundRow14(m[2] * x + m[5] * y + m[8] * z);

    CameraZr += distance;
    CameraZrClip += distance;
    LongInverseRotatePointF(&MatriceWorld, CameraXr, CameraYr, CameraZr);
    CameraX = X0;
    CameraY = Y0;
    CameraZ = Z0;
}

void SetTargetCamera(int x, int y, int z, int gamma) {
    const int dx = x - CameraX, dy = y - CameraY, dz = z - CameraZ;
    // The mask brings a negative difference back into 0..4095: an angle of 3000 gives -952, which
    // becomes 3144.
    const int beta = (2048 - GetAngleVector2D(dx, dz)) & 0xFFF;
    const int d = Distance2D(dx, dz, 0, 0);
    const int alpha = (-GetAngleVector2D(dy, d)) & 0xFFF;
    SetAngleCamera(alpha, beta, gamma);
}

void SetLightVector(int alpha, int beta) {
    AlphaLight = alpha & 0xFFF;
    BetaLight = beta & 0xFFF;
    InitMatrixStdF(&MatrixLib2, alpha, beta, 0);
    LongInverseRotatePointF(&MatrixLib2, 0, 0, 15360);
    NormalXLight = X0;
    NormalYLight = Y0;
    NormalZLight = Z0;
    LongRotatePointF(&MatriceWorld, NormalXLight, NormalYLight, NormalZLight);
    CameraXLight = X0;
    CameraYLight = Y0;
    CameraZLight = Z0;
}

void LightList(const TYPE_MAT* mat, u16* lights, const TYPE_VT16* normals, int n) {
    // Turning the light once into the axes of the normals saves turning each normal by mat.
    LongInverseRotatePointF(mat, CameraXLight, CameraYLight, CameraZLight);
    // A normal of 16384 facing a light of 15360 gives 16384 * 15360 / 65536 = 3840, the top value;
    // normals facing away go negative and are stored as 0.
    const float scale = 1.0f / 65536.0f;
    const float lx = static_cast<float>(X0) * scale;
    const float ly = static_cast<float>(Y0) * scale;
    const float lz = static_cast<float>(Z0) * scale;
    for (int i = 0; i < n; i++) {
        const TYPE_VT16& v = normals[i];
        long double s = static_cast<long double>(v.X) * lx + static_cast<long double>(v.Y) * ly;
        s = s + static_cast<long double>(v.Z) * lz;
        const s32 r = RoundEvenToS32(s);
        lights[i] = static_cast<u16>(r < 0 ? 0 : r);
    }
}
