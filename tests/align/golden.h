// The recorded answers of alignments on real scans (golden_alignments.tsv
// beside this file): per run its final pose, final error and iteration
// count, compared bit for bit, never with a tolerance, so that a change
// meant to be faster is proved to give the same answers.
//
// A line is: name, iterations, the error's float bits and the pose's 16
// double bits (column-major), tab-separated, bits in hexadecimal.  With
// VEXLOR_GOLDEN_RECORD naming a file, every answer checked is also
// appended to that file as such a line (how the table is made).
#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "mesh/xform.h"

namespace align_test {

struct GoldenAnswer {
    size_t iterations = 0;
    uint32_t error_bits = 0;
    uint64_t pose_bits[16] = {};
};

inline GoldenAnswer golden_answer(const Xform &pose, float error, size_t iterations)
{
    GoldenAnswer a;
    a.iterations = iterations;
    std::memcpy(&a.error_bits, &error, sizeof error);
    for (int i = 0; i < 16; i++) {
        const double v = pose[i];
        std::memcpy(&a.pose_bits[i], &v, sizeof v);
    }
    return a;
}

inline std::string golden_line(const std::string &name, const GoldenAnswer &a)
{
    char buf[64];
    std::string line = name;
    snprintf(buf, sizeof buf, "\t%zu\t%08" PRIx32, a.iterations, a.error_bits);
    line += buf;
    for (uint64_t b : a.pose_bits) {
        snprintf(buf, sizeof buf, "\t%016" PRIx64, b);
        line += buf;
    }
    return line;
}

// name -> answer; empty when the file cannot be read.  Lines that do not
// parse are left out.
inline std::map<std::string, GoldenAnswer> read_golden(const std::string &path)
{
    std::map<std::string, GoldenAnswer> table;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name, word;
        GoldenAnswer a;
        if (!std::getline(fields, name, '\t'))
            continue;
        bool ok = bool(fields >> a.iterations >> std::hex >> a.error_bits);
        for (uint64_t &b : a.pose_bits)
            ok = ok && bool(fields >> b);
        if (ok)
            table[name] = a;
    }
    return table;
}

// What differs between the recorded answer and the one got, or "" when
// they agree bit for bit.
inline std::string golden_difference(const GoldenAnswer &want, const GoldenAnswer &got)
{
    std::ostringstream out;
    if (want.iterations != got.iterations)
        out << " iterations " << want.iterations << " -> " << got.iterations << ";";
    if (want.error_bits != got.error_bits)
        out << " error bits " << std::hex << want.error_bits << " -> " << got.error_bits << std::dec
            << ";";
    int poses = 0;
    for (int i = 0; i < 16; i++)
        poses += want.pose_bits[i] != got.pose_bits[i];
    if (poses)
        out << " " << poses << " of the 16 pose elements;";
    return out.str();
}

// Appends the answer to the file VEXLOR_GOLDEN_RECORD names, when set.
inline void record_golden(const std::string &name, const GoldenAnswer &a)
{
    const char *path = getenv("VEXLOR_GOLDEN_RECORD");
    if (!path || !*path)
        return;
    std::ofstream out(path, std::ios::app);
    out << golden_line(name, a) << "\n";
}

// The recorded table (VEXLOR_GOLDEN_TABLE is its path, set by the build).
inline const std::map<std::string, GoldenAnswer> &golden_table()
{
    static const std::map<std::string, GoldenAnswer> table = read_golden(VEXLOR_GOLDEN_TABLE);
    return table;
}

// "" when name's recorded answer is the one got; otherwise what differs
// (or that nothing is recorded).  Records the answer when asked to.
inline std::string check_golden(const std::string &name, const Xform &pose, float error,
                                size_t iterations)
{
    const GoldenAnswer got = golden_answer(pose, error, iterations);
    record_golden(name, got);
    const auto &table = golden_table();
    const auto it = table.find(name);
    if (it == table.end())
        return " no recorded answer";
    return golden_difference(it->second, got);
}

} // namespace align_test
