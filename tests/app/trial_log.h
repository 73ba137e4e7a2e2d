// For tests of the random experiment: its trial log read back, and the
// summary counts that the logged errors and each trial's position files
// allow.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "align/align_fixtures.h"
#include "mesh/xform.h"

namespace vexlor_test {

// One log line: "Ensayo %d, error: %lf\terror: %lf\n".
struct LogLine {
    int trial = 0;
    double icp = 0, color = 0;
};

// Parses line into l; false unless it is such a line, printed exactly so.
inline bool parse_log_line(const std::string &line, LogLine &l)
{
    char again[200];
    if (sscanf(line.c_str(), "Ensayo %d, error: %lf\terror: %lf", &l.trial, &l.icp, &l.color) != 3)
        return false;
    snprintf(again, sizeof again, "Ensayo %d, error: %f\terror: %f", l.trial, l.icp, l.color);
    return line == again;
}

// The ways a logged error can have been judged: it is printed to a
// millionth, so "0.001000" may stand for an error just below 0.001.  A run
// that failed never counts (its pose is the one it started from).
inline std::vector<bool> judged_good(bool moved, double logged)
{
    if (!moved || logged > 0.001)
        return {false};
    if (logged < 0.001)
        return {true};
    return {true, false};
}

// The summary's counts that the trials allow, each between lo and hi:
// [0] both good, [1] only the colour run, [2] only the geometric run.
struct CountBounds {
    int lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};

    // One trial, from the ways its two runs can have been judged.
    void add(const std::vector<bool> &icp, const std::vector<bool> &color)
    {
        int l[3] = {1, 1, 1}, h[3] = {0, 0, 0};
        for (bool g : icp)
            for (bool c : color) {
                const int adds[3] = {g && c, c && !g, g && !c};
                for (int k = 0; k < 3; k++) {
                    l[k] = std::min(l[k], adds[k]);
                    h[k] = std::max(h[k], adds[k]);
                }
            }
        for (int k = 0; k < 3; k++) {
            lo[k] += l[k];
            hi[k] += h[k];
        }
    }
};

// Whether a trial's run moved mesh 2, by the trial's position files.
inline bool run_moved(const std::string &stem, const char *result_suffix)
{
    Xform start, result;
    EXPECT_TRUE(start.read(stem + "_PosInicial.xf"));
    EXPECT_TRUE(result.read(stem + result_suffix));
    return align_test::max_difference(start, result) != 0.0;
}

} // namespace vexlor_test
