// Corvane: mesh smoothing filters, delivered as the relocatable object
// corvane.o.  A program that links it must also link the mesh library.
#pragma once

class TriMesh;

// One umbrella step: every vertex that has neighbours and is not on a
// boundary moves by factor times the vector from it to the mean of its
// neighbours, all computed from the positions before the step.  Computes the
// neighbour and adjacent-face tables when missing; a mesh without faces
// stays as it is.  Only bounding_sphere.valid is cleared; normals,
// curvatures and the bounding box are left stale.
void umbrella(TriMesh *mesh, float factor);

// Taubin lambda-mu smoothing: passes times, a shrinking umbrella step with
// factor 0.33 and then an inflating one with -0.331.  Prints "Smoothing
// mesh... " and "Done.\n" through TriMesh::dprintf; clears
// bounding_sphere.valid also when passes <= 0.
void corvane(TriMesh *mesh, int passes);
