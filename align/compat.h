// Compatibility tests for KD-tree searches over a mesh's vertices: a
// candidate vertex may be chosen only when its normal, or its colour and
// direction of colour change, agree with the sample's.
//
// Both are built on the caller's stack for one sample and borrow the mesh
// (and the direction array); the KD-tree must cover exactly mesh->vertices.
// A candidate that is not one of those vertices is rejected, and so is any
// candidate when the data a test reads are not there one per vertex.
#pragma once

#include <vector>

#include "mesh/color.h"
#include "mesh/kdtree.h"
#include "mesh/vec.h"

class TriMesh;

// Normals agree: a boundary vertex always passes (the caller then drops the
// pair); any other passes when the dot product of its normal with normal is
// strictly above threshold.  Reads mesh->normals (one per vertex) and
// mesh->boundary, which the caller makes first (TriMesh::need_boundary); a
// vertex it does not cover counts as interior.  Changes nothing.
struct NormCompat : KDtree::CompatFunc {
    Vec3 normal; // the reference normal, in the searched mesh's frame
    const TriMesh *mesh;
    float threshold;

    NormCompat(const Vec3 &normal, const TriMesh *mesh, float threshold);
    bool operator()(const float *p) const override;
};

// Colours agree: the dot product of direction with the candidate's
// colour-difference direction is at least dir_threshold (NaN fails), and the
// colour difference (|dg| + |dr|) + |db| is strictly below color_threshold.
// Reads mesh->colors and *directions, one entry per vertex each.
struct ColorCompat : KDtree::CompatFunc {
    Color color;    // the sample's colour
    Vec3 direction; // the sample's colour-difference direction
    const TriMesh *mesh;
    float dir_threshold;
    float color_threshold;
    const std::vector<Vec3> *directions;

    ColorCompat(const Color &color, const Vec3 &direction, const TriMesh *mesh, float dir_threshold,
                float color_threshold, const std::vector<Vec3> *directions);
    bool operator()(const float *p) const override;
};
