#!/usr/bin/python3
"""Open3D on the cases icp_bench wrote, and the side-by-side table.

Usage: bench/align/open3d_icp.py CASE_DIR [--repeats N] [--reuse]
CASE_DIR is what `icp_bench CASE_DIR` wrote: the meshes as raw float32 and
cases.tsv with the start pose, the truth (or "-") and our results.

For each case Open3D gets the same points and the same start pose:
registration_icp point-to-plane ("icp" cases) or registration_colored_icp
("color" cases), correspondence distance 5 % of the fixed mesh's box
diagonal, normals estimated on both clouds (radius 2 % of the diagonal, at
most 30 neighbours) outside the timed call.  Open3D builds its KD-tree
inside the call; its build time is shown apart.  It runs once on one
thread (OMP_NUM_THREADS=1) and once on all cores, each in its own process;
--reuse takes their results from an earlier run in CASE_DIR instead.  For
context, a second table gives one-thread runs at 1 % of the diagonal.

Residuals against the truth: the angle of the relative rotation (degrees)
and the distance between where the two poses put the moving mesh's box
centre, in box diagonals.  Range scans have no truth: every result of
either method is refined by Open3D point-to-plane to convergence at 1 % and
then 0.5 % of the diagonal, and the refined pose that fits best (highest
inlier fraction at 1 %, then lowest RMS) is the reference.
rms: inlier RMS of the final pose measured the same way for both
(evaluate_registration at 1 % of the diagonal).  ok: the method reported
success and the residual is within 1 degree and 1 % of the diagonal.
"""
import json
import math
import os
import subprocess
import sys
import time

import numpy as np
import open3d as o3d

reg = o3d.pipelines.registration
DISTANCE = 0.05        # correspondence distance, in box diagonals
NORMAL_RADIUS = 0.02   # normal estimation radius, in box diagonals
RMS_DISTANCE = 0.01    # inlier distance of the common RMS, in box diagonals
NEAR = 0.01            # the closer correspondence distance of the extra runs
OK_DEGREES, OK_SHIFT = 1.0, 0.01


def pose(values):
    """16 numbers, column-major, as a 4x4 matrix."""
    return np.array([float(v) for v in values]).reshape(4, 4).T


def read_cases(folder):
    cases = []
    with open(os.path.join(folder, "cases.tsv")) as f:
        for line in f:
            w = line.rstrip("\n").split("\t")
            c = {"name": w[0], "method": w[1], "fixed": w[2], "moving": w[3],
                 "colour": w[4] == "1", "diag": float(w[5]), "start": pose(w[6:22])}
            rest = w[22:]
            if rest[0] == "-":
                c["truth"], rest = None, rest[1:]
            else:
                c["truth"], rest = pose(rest[:16]), rest[16:]
            c["ours_ms"], c["ours_ok"] = float(rest[0]), rest[1] == "1"
            c["ours_pose"] = pose(rest[2:18])
            c["ours_error"], c["ours_iters"] = float(rest[18]), int(rest[19])
            cases.append(c)
    return cases


class Clouds:
    """The exported meshes as Open3D clouds with estimated normals."""

    def __init__(self, folder):
        self.folder, self.clouds = folder, {}

    def get(self, stem, diag):
        if stem not in self.clouds:
            base = os.path.join(self.folder, stem)
            pc = o3d.geometry.PointCloud()
            xyz = np.fromfile(base + ".xyz.f32", dtype="<f4").reshape(-1, 3)
            pc.points = o3d.utility.Vector3dVector(xyz.astype(np.float64))
            if os.path.exists(base + ".rgb.f32"):
                rgb = np.fromfile(base + ".rgb.f32", dtype="<f4").reshape(-1, 3)
                pc.colors = o3d.utility.Vector3dVector(rgb.astype(np.float64))
            pc.estimate_normals(o3d.geometry.KDTreeSearchParamHybrid(
                radius=NORMAL_RADIUS * diag, max_nn=30))
            self.clouds[stem] = pc
        return self.clouds[stem]


def criteria(iterations=100, tolerance=1e-6):
    return reg.ICPConvergenceCriteria(relative_fitness=tolerance, relative_rmse=tolerance,
                                      max_iteration=iterations)


def register(c, fixed, moving, start, distance, crit=None):
    crit = crit or criteria()
    if c["method"] == "color":
        return reg.registration_colored_icp(moving, fixed, distance, start,
                                            reg.TransformationEstimationForColoredICP(), crit)
    return reg.registration_icp(moving, fixed, distance, start,
                                reg.TransformationEstimationPointToPlane(), crit)


def worker(folder, repeats, out):
    """Times Open3D on every case; writes name -> (ms, pose, fitness, tree ms)."""
    clouds, results = Clouds(folder), {}
    for c in read_cases(folder):
        fixed = clouds.get(c["fixed"], c["diag"])
        moving = clouds.get(c["moving"], c["diag"])
        times = []
        for _ in range(repeats):
            t0 = time.perf_counter()
            r = register(c, fixed, moving, c["start"], DISTANCE * c["diag"])
            times.append(time.perf_counter() - t0)
        t0 = time.perf_counter()
        near = register(c, fixed, moving, c["start"], NEAR * c["diag"])
        near_ms = 1e3 * (time.perf_counter() - t0)
        t0 = time.perf_counter()
        o3d.geometry.KDTreeFlann(fixed)
        tree = time.perf_counter() - t0
        results[c["name"]] = {"ms": 1e3 * float(np.median(times)),
                              "pose": r.transformation.tolist(), "fitness": r.fitness,
                              "tree_ms": 1e3 * tree, "near_ms": near_ms,
                              "near_pose": near.transformation.tolist(),
                              "near_fitness": near.fitness}
    with open(out, "w") as f:
        json.dump(results, f)


def run_worker(folder, repeats, threads, reuse):
    out = os.path.join(folder, "open3d_%s.json" % (threads or "all"))
    if not (reuse and os.path.exists(out)):
        run_process(folder, repeats, threads, out)
    with open(out) as f:
        return {k: dict(v, pose=np.array(v["pose"]), near_pose=np.array(v["near_pose"]))
                for k, v in json.load(f).items()}


def run_process(folder, repeats, threads, out):
    env = dict(os.environ)
    env.pop("OMP_NUM_THREADS", None)
    if threads:
        env["OMP_NUM_THREADS"] = str(threads)
    subprocess.run([sys.executable, os.path.abspath(__file__), folder, "--worker", out,
                    "--repeats", str(repeats)], env=env, check=True)


def refine(c, fixed, moving, start):
    t = start
    for fraction in (0.01, 0.005):
        t = reg.registration_icp(moving, fixed, fraction * c["diag"], t,
                                 reg.TransformationEstimationPointToPlane(),
                                 criteria(500, 1e-12)).transformation
    return t


def residual(result, truth, centre, diag):
    d = result @ np.linalg.inv(truth)
    skew = np.array([d[2, 1] - d[1, 2], d[0, 2] - d[2, 0], d[1, 0] - d[0, 1]])
    deg = math.degrees(math.atan2(0.5 * np.linalg.norm(skew), 0.5 * (np.trace(d[:3, :3]) - 1.0)))
    shift = (result - truth) @ np.append(centre, 1.0)
    return deg, float(np.linalg.norm(shift[:3])) / diag


def main(folder, repeats, reuse):
    cases = read_cases(folder)
    one = run_worker(folder, repeats, 1, reuse)
    every = run_worker(folder, repeats, 0, reuse)
    clouds = Clouds(folder)

    # References for the cases without truth, one per moving mesh: every
    # result of either method refined, and the best fitting of those kept.
    references, notes = {}, []
    for stem in sorted({c["moving"] for c in cases if c["truth"] is None}):
        group = [c for c in cases if c["moving"] == stem]
        fixed, moving = clouds.get(group[0]["fixed"], group[0]["diag"]), clouds.get(stem, group[0]["diag"])
        diag = group[0]["diag"]
        candidates = []
        for c in group:
            for p in (c["ours_pose"], one[c["name"]]["pose"]):
                t = refine(c, fixed, moving, p)
                e = reg.evaluate_registration(moving, fixed, RMS_DISTANCE * diag, t)
                candidates.append((-e.fitness, e.inlier_rmse, t))
        candidates.sort(key=lambda k: (k[0], k[1]))
        ref = candidates[0][2]
        centre = 0.5 * (np.min(moving.points, 0) + np.max(moving.points, 0))
        near = [residual(t, ref, centre, diag) for _, _, t in candidates]
        agree = [n for n in near if n[0] <= OK_DEGREES and n[1] <= OK_SHIFT]
        notes.append("%s reference: best fitness %.4f of %d refined results; %d of them within "
                     "the ok bounds, largest gap among those %.3g deg, %.3g diagonals" %
                     (stem, -candidates[0][0], len(candidates), len(agree),
                      max(n[0] for n in agree), max(n[1] for n in agree)))
        references[stem] = ref

    head = ("%-20s %9s %9s %9s %9s | %9s %9s | %9s %9s | %9s %9s | %s" %
            ("case", "ours ms", "o3d 1t", "o3d all", "speedup", "rot ours", "rot o3d",
             "sh ours", "sh o3d", "rms ours", "rms o3d", "ok ours/o3d"))
    print(head)
    print("-" * len(head))
    totals, near_rows = [0.0, 0.0, 0.0], []
    for c in cases:
        fixed = clouds.get(c["fixed"], c["diag"])
        moving = clouds.get(c["moving"], c["diag"])
        truth = c["truth"] if c["truth"] is not None else references[c["moving"]]
        centre = 0.5 * (np.min(moving.points, 0) + np.max(moving.points, 0))
        row = {}
        for who, p, reported in (("ours", c["ours_pose"], c["ours_ok"]),
                                 ("o3d", one[c["name"]]["pose"], one[c["name"]]["fitness"] > 0)):
            deg, shift = residual(p, truth, centre, c["diag"])
            rms = reg.evaluate_registration(moving, fixed, RMS_DISTANCE * c["diag"], p).inlier_rmse
            row[who] = (deg, shift, rms / c["diag"],
                        reported and deg <= OK_DEGREES and shift <= OK_SHIFT)
        o = one[c["name"]]
        deg, shift = residual(o["near_pose"], truth, centre, c["diag"])
        near_rows.append("%-20s %9.1f %9.3g %9.3g %d" % (
            c["name"], o["near_ms"], deg, shift,
            o["near_fitness"] > 0 and deg <= OK_DEGREES and shift <= OK_SHIFT))
        t1, ta = one[c["name"]]["ms"], every[c["name"]]["ms"]
        totals = [totals[0] + c["ours_ms"], totals[1] + t1, totals[2] + ta]
        print("%-20s %9.1f %9.1f %9.1f %9.2f | %9.3g %9.3g | %9.3g %9.3g | %9.3g %9.3g | %d/%d" %
              (c["name"], c["ours_ms"], t1, ta, t1 / c["ours_ms"],
               row["ours"][0], row["o3d"][0], row["ours"][1], row["o3d"][1],
               row["ours"][2], row["o3d"][2], row["ours"][3], row["o3d"][3]))
    print("-" * len(head))
    print("%-20s %9.1f %9.1f %9.1f %9.2f" % ("total", totals[0], totals[1], totals[2],
                                             totals[1] / totals[0]))
    print("ms: median of %d calls; speedup = Open3D one thread / ours; rot in degrees, sh "
          "(shift) and rms in box diagonals" % repeats)
    trees = {}
    for c in cases:
        trees[c["fixed"]] = min(trees.get(c["fixed"], math.inf), one[c["name"]]["tree_ms"])
    print("Open3D builds a KD-tree inside each call; one build on one thread takes " +
          ", ".join("%s %.1f ms" % kv for kv in trees.items()))
    for n in notes:
        print(n)
    print()
    print("Open3D on one thread at %g %% of the diagonal (one call each; not part of the "
          "comparison above)" % (100 * NEAR))
    print("%-20s %9s %9s %9s %s" % ("case", "ms", "rot", "sh", "ok"))
    for r in near_rows:
        print(r)


if __name__ == "__main__":
    args = sys.argv[1:]
    repeats = int(args[args.index("--repeats") + 1]) if "--repeats" in args else 5
    if len(args) >= 3 and args[1] == "--worker":
        worker(args[0], repeats, args[2])
    elif args and not args[0].startswith("-"):
        main(args[0], repeats, "--reuse" in args)
    else:
        sys.exit(__doc__)
