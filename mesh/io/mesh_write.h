// Internal to the mesh writers: the format writers that TriMesh::write
// dispatches to and the steps they share.
//
// Every writer takes an open stream and returns false at the first failed
// print or block write.  Whatever a writer changes in the mesh for writing
// (byte order, strip form, one-based indices) it changes back before it
// returns, on failure too; normals and faces it asks for stay computed.
// Nothing here prints a message except where noted.
#pragma once

#include <cstdio>

#include "mesh/io/mesh_io.h"
#include "mesh/trimesh.h"

// [format writers]
bool write_ply_ascii(TriMesh *mesh, FILE *f, bool write_norm, bool write_grid, bool float_color);
// swap: 4-byte values go out byte-reversed (file order differs from the host's).
bool write_ply_binary(TriMesh *mesh, FILE *f, bool swap, bool write_norm, bool write_grid,
                      bool float_color);
bool write_ray(TriMesh *mesh, FILE *f);
bool write_obj(TriMesh *mesh, FILE *f, bool write_norm);
bool write_off(TriMesh *mesh, FILE *f);
bool write_sm(TriMesh *mesh, FILE *f);
// Fails with a message when a face names a vertex outside the mesh.
bool write_stl(TriMesh *mesh, FILE *f);
// filename: the name the source is written to; its last component names
// the generated function.
bool write_cc(TriMesh *mesh, FILE *f, const char *filename, bool write_norm, bool float_color);

// [shared steps]
// Vertex lines: each prefix that is null leaves its part out; line_end goes
// before every line feed.
bool write_vertices_ascii(TriMesh *mesh, FILE *f, const char *vert_prefix, const char *norm_prefix,
                          const char *color_prefix, bool float_color, const char *conf_prefix,
                          const char *line_end);
// Face lines "<prefix>i j k<line_end>\n", faces made first when missing.
bool write_faces_ascii(TriMesh *mesh, FILE *f, const char *face_prefix, const char *line_end);

// PLY: the header lines for what the mesh holds (normals only when wanted
// and present); without grid and strips it makes the faces.
bool write_ply_header(TriMesh *mesh, FILE *f, const char *format, bool write_grid,
                      bool write_tstrips, bool write_norm, bool float_color);
bool write_vertices_binary(TriMesh *mesh, FILE *f, bool swap, bool write_norm, bool write_color,
                           bool float_color, bool write_conf);
// Reverses positions, normals, confidences and (with float_color) colours.
void swap_vertex_data(TriMesh *mesh, bool float_color);
// before: the bytes written ahead of each face's indices (at most 16).
bool write_faces_binary(TriMesh *mesh, FILE *f, bool swap, const unsigned char *before,
                        size_t before_len);
bool write_strips_ascii(TriMesh *mesh, FILE *f);
bool write_strips_binary(TriMesh *mesh, FILE *f, bool swap);
bool write_grid_ascii(TriMesh *mesh, FILE *f);
bool write_grid_binary(TriMesh *mesh, FILE *f, bool swap);

// Rounds a colour channel in 0..1 to a byte, clamping; NaN gives 0.
unsigned char color_to_byte(float c);
