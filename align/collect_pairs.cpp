// Pair collection shared by both ICP iterations: sampling in both
// directions, then a stable, in-place rejection of pairs farther than a
// multiple of the median squared distance.
#include <cmath>
#include <cstdio>

#include "align/experiment.h"

size_t reject_pairs(std::vector<PtPair> &pairs, float thr)
{
    size_t kept = 0;
    for (size_t i = 0; i < pairs.size(); i++) {
        // A NaN distance fails the comparison and is dropped.
        if (squared_distance(pairs[i].p2, pairs[i].p1) <= thr)
            pairs[kept++] = pairs[i];
    }
    pairs.resize(kept);
    return kept;
}

float Experiment::collect_pairs(float incr, std::vector<PtPair> &pairs, float factor,
                                Timestamp &rejected_at)
{
    Timestamp t0 = now();
    pairs.clear();
    sample_and_match(incr, pairs, false);
    sample_and_match(incr, pairs, true);
    Timestamp t1 = now();
    const size_t n = pairs.size();
    if (verbosity > 1)
        fprintf(stderr, "Generated %zu pairs in %.2f msec.\n", n, seconds_between(t1, t0) * 1000.0);

    const float thr = median(pairs) * factor;
    const size_t kept = reject_pairs(pairs, thr);
    rejected_at = now();
    if (verbosity > 1)
        fprintf(stderr, "Rejected %zu pairs in %.2f msec.\n", n - kept,
                seconds_between(rejected_at, t1) * 1000.0);
    return thr;
}

void Experiment::shrink_match_distance(float thr)
{
    float half = match_distance * 0.5f;
    float s = std::sqrt(thr);
    match_distance = half > s ? half : s;
}
