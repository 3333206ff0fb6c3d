/*
 * trans_test_util.h -- small builders shared by the mat_trans tests.
 */
#ifndef TESTS_MAT_TRANS_TEST_UTIL_H
#define TESTS_MAT_TRANS_TEST_UTIL_H

#include <string.h>

#include <string>
#include <vector>

#include "mat/shape/mat_trans.h"
#include "support/log_recorder.h"

/* An address the checks must refuse (valid pointers are above 1000). */
#define BAD_PTR(type) ((type *)(uintptr_t)8)

static inline mat_curve make_curve(int psx, int psy, int pex, int pey, int pcx, int pcy, int cw)
{
    mat_curve c;
    c.ps = {psx, psy};
    c.pe = {pex, pey};
    c.pc = {pcx, pcy};
    c.flags = cw ? MAT_CURVE_CW_BIT : 0;
    return c;
}

static inline dcurve make_dcurve(double psx, double psy, double pex, double pey, double pcx,
                                 double pcy, int cw)
{
    dcurve c;
    c.ps = {psx, psy};
    c.pe = {pex, pey};
    c.pc = {pcx, pcy};
    c.flags = cw ? MAT_CURVE_CW_BIT : 0;
    return c;
}

static inline shape make_shape(int type)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = type;
    return s;
}

static inline limits make_limits(int x0, int y0, int x1, int y1)
{
    limits l = {x0, y0, x1, y1};
    return l;
}

static inline bool limits_eq(const limits &a, const limits &b)
{
    return a.x_min == b.x_min && a.y_min == b.y_min && a.x_max == b.x_max && a.y_max == b.y_max;
}

static inline std::string limits_str(const limits &l)
{
    return "{" + std::to_string(l.x_min) + ", " + std::to_string(l.y_min) + ", " +
           std::to_string(l.x_max) + ", " + std::to_string(l.y_max) + "}";
}

/* Runs f with a fresh recorder and returns the INTERNAL check texts. */
template <typename F> static std::vector<std::string> checks_of(F f)
{
    log_recorder::install();
    log_recorder::clear();
    f();
    return log_recorder::checks();
}

/* A small deterministic generator (xorshift64*), so failures reproduce. */
struct test_rng {
    uint64_t s;
    explicit test_rng(uint64_t seed) : s(seed ? seed : 1) {}
    uint64_t next()
    {
        s ^= s >> 12;
        s ^= s << 25;
        s ^= s >> 27;
        return s * 2685821657736338717ULL;
    }
    /* uniform integer in [lo, hi] */
    int64_t range(int64_t lo, int64_t hi) { return lo + (int64_t)(next() % (uint64_t)(hi - lo + 1)); }
    double unit() { return (next() >> 11) * (1.0 / 9007199254740992.0); }
};

#endif
