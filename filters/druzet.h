// Druzet: the face-orientation filter, delivered as the relocatable object
// druzet.o.  A program that links it must also link the mesh library.
#pragma once

class TriMesh;

// Reverses every face by exchanging its first and third corners (faces are
// made from the strips or the range grid first when there are none), and
// empties the strips, whose orientation would no longer match.  A present
// across-edge map and corner areas are kept true to the flipped faces;
// normals are not flipped.  Prints "Flipping faces... " and "Done.\n" through
// TriMesh::dprintf.
void druzet(TriMesh *mesh);
