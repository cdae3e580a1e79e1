/*
 * Default member initialisers copy the globals when the object is made, and the destructor assigns
 * them back, so declare it before the first call that changes the projection, camera or screen
 * box.
 */
#pragma once
// Saves the projection and camera globals a test changes and puts them back
// when the test's scope ends.
#include "render/math3d.h"

struct ProjectionState {
    int xc = XCentre, yc = YCentre, nc = NearClip, fx = LFactorX, fy = LFactorY, tp = TypeProj;
    float rx = FRatioX, ry = FRatioY;
    // The destructor reads these slots by index, so both orders must stay the same: CameraXrI is
    // slot 6, CameraZrClip slot 9 and CameraZI slot 12.
    int cam[13] = {CameraX, CameraY, CameraZ, CameraXr, CameraYr, CameraZr, CameraXrI,
                   CameraYrI, CameraZrI, CameraZrClip, CameraXI, CameraYI, CameraZI};
    int box[4] = {ScreenXMin, ScreenYMin, ScreenXMax, ScreenYMax};
    TYPE_MAT wi = MatriceWorldI;
    ProjectPointFn lp = LongProjectPoint;
    ProjectListFn pl = ProjectList;
    ~ProjectionState() {
        XCentre = xc, YCentre = yc, NearClip = nc, LFactorX = fx, LFactorY = fy, TypeProj = tp;
        FRatioX = rx, FRatioY = ry;
        CameraX = cam[0], CameraY = cam[1], CameraZ = cam[2], CameraXr = cam[3], CameraYr = cam[4];
        CameraZr = cam[5], CameraXrI = cam[6], CameraYrI = cam[7], CameraZrI = cam[8], CameraZrClip = cam[9];
        CameraXI = cam[10], CameraYI = cam[11], CameraZI = cam[12];
        ScreenXMin = box[0], ScreenYMin = box[1], ScreenXMax = box[2], ScreenYMax = box[3];
        MatriceWorldI = wi;
        LongProjectPoint = lp;
        ProjectList = pl;
    }
};
