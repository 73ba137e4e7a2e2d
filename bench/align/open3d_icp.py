#!/usr/bin/python3
"""Open3D on the cases of icp_bench: registration_icp point-to-plane with
estimated normals (and registration_colored_icp for the coloured scene),
correspondence distance 5 % of the fixed cloud's bounding-box diagonal.
Normals and trees are prepared outside the timed call.

Usage: bench/align/open3d_icp.py [DATA_DIR [POSE_XF]]
Each case also runs with a 1 % distance, which partial overlaps need.
POSE_XF (the b pose icp_bench prints, saved as a transform file) adds runs of
b that start from that pose, 3 degrees off it, and report how far Open3D's
answer moves the moving scan's vertices from it (mean and largest).
Run with OMP_NUM_THREADS=1 for one thread; without it Open3D uses all cores.
Prints: case, milliseconds, residual rotation (degrees) and shift against
the truth (the identity; none for b), inlier RMS, fitness, and for b the pose.
"""
import math
import os
import sys
import time

import numpy as np
import open3d as o3d

DATA = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "../../../shared/data")
POSE = np.loadtxt(sys.argv[2]) if len(sys.argv) > 2 else None
reg = o3d.pipelines.registration


def cloud(points, colors=None):
    pc = o3d.geometry.PointCloud()
    pc.points = o3d.utility.Vector3dVector(points)
    if colors is not None:
        pc.colors = o3d.utility.Vector3dVector(colors)
    return pc


def read(name):
    mesh = o3d.io.read_triangle_mesh(os.path.join(DATA, "meshes/ply", name))
    pts = np.asarray(mesh.vertices)
    if len(pts) == 0:   # range grids read as point clouds
        pts = np.asarray(o3d.io.read_point_cloud(os.path.join(DATA, "meshes/ply", name)).points)
    cols = np.asarray(mesh.vertex_colors) if mesh.has_vertex_colors() else None
    return pts, cols


def motion_about(center, deg, axis, shift):
    axis = np.asarray(axis, float) / np.linalg.norm(axis)
    r = o3d.geometry.get_rotation_matrix_from_axis_angle(axis * math.radians(deg))
    t = np.eye(4)
    t[:3, :3] = r
    t[:3, 3] = center - r @ center + np.asarray(shift)
    return t


def box(pts):
    lo, hi = pts.min(0), pts.max(0)
    return lo, hi, 0.5 * (lo + hi), float(np.linalg.norm(hi - lo))


def cases():
    pts, _ = read("opencv_parasaurolophus_6700.ply")
    lo, hi, c, d = box(pts)
    yield "a/parasaurolophus", cloud(pts), cloud(pts), motion_about(c, 25, (1, -2, 1), d * np.array([0.1, 0, 0])), True, False
    pts, _ = read("stanford_bun000.ply")
    lo, hi, c, d = box(pts)
    yield "a/bunny", cloud(pts), cloud(pts), motion_about(c, 20, (2, 1, -1), d * np.array([0, -0.08, 0.05])), True, False
    moving, _ = read("stanford_bun045.ply")
    yield "b/bunny045", cloud(pts), cloud(moving), motion_about(c, 45, (0, 1, 0), (0, 0, 0)), False, False
    if POSE is not None:
        off = motion_about(np.zeros(3), 3, (0.3, 1, 0.2), (0, 0, 0))
        yield "b/bunny045 from POSE_XF", cloud(pts), cloud(moving), off @ POSE, POSE, False
    pts, cols = read("open3d_frag_115.ply")
    lo, hi, c, d = box(pts)
    w = hi[0] - lo[0]
    a = pts[:, 0] <= lo[0] + 0.67 * w
    b = pts[:, 0] >= lo[0] + 0.33 * w
    start = motion_about(c, 2, (1, 1, 0), d * np.array([0.003, 0, 0]))
    for colour in (False, True):
        yield "c/frag115 " + ("colored_icp" if colour else "icp"), cloud(pts[a], cols[a]), cloud(pts[b], cols[b]), start, True, colour


def main():
    print("threads:", os.environ.get("OMP_NUM_THREADS", "all"))
    for name, fixed, moving, start, truth, colour in cases():
        _, _, _, diag = box(np.asarray(fixed.points))
        radius = 0.02 * diag
        for pc in (fixed, moving):
            pc.estimate_normals(o3d.geometry.KDTreeSearchParamHybrid(radius=radius, max_nn=30))
        for fraction in (0.05, 0.01):
            run_one(name + " @%g%%" % (100 * fraction), fixed, moving, start, truth, colour,
                    fraction * diag)


def run_one(name, fixed, moving, start, truth, colour, dist):
    runs = []
    for _ in range(3):
        t0 = time.perf_counter()
        if colour:
            r = reg.registration_colored_icp(moving, fixed, dist, start,
                                             reg.TransformationEstimationForColoredICP())
        else:
            r = reg.registration_icp(moving, fixed, dist, start,
                                     reg.TransformationEstimationPointToPlane())
        runs.append(time.perf_counter() - t0)
    x = r.transformation
    rot = shift = 0.0
    if truth is True:
        rot = math.degrees(math.acos(max(-1.0, min(1.0, (np.trace(x[:3, :3]) - 1) / 2))))
        shift = float(np.linalg.norm(x[:3, 3]))
    print("%-28s %9.1f ms  rot_deg %-10.4g shift %-10.4g rms %-10.4g fitness %.3f" %
          (name, 1e3 * min(runs), rot, shift, r.inlier_rmse, r.fitness))
    if truth is False:
        print(np.array2string(x[:3], precision=6))
    elif truth is not True:
        p = np.asarray(moving.points)
        gap = np.linalg.norm(p @ x[:3, :3].T + x[:3, 3] - (p @ truth[:3, :3].T + truth[:3, 3]), axis=1)
        print("  vertex gap to POSE_XF: mean %.3g, largest %.3g" % (gap.mean(), gap.max()))


main()
