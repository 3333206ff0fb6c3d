/* The polygon area with segment terms taken in the loop against the
 * reference that takes every term through the edge function: the same
 * double, bit for bit, the same status and the same records, on random
 * polygons of segments and arcs (extreme coordinates, zero-length edges,
 * arcs the area refuses, records of the wrong kind). */
#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "mat/shape/mat_poly.h"
#include "support/log_recorder.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Builds random polygon records edge by edge and measures each one twice, with the reference
// switch off and then on. area_of makes one measurement and returns status, area bits and log
// records together, so the test only has to compare values. Writing the records directly lets
// wrong types, unjoined ends and false limits reach the area code. The log recorder has to be
// installed before the first measurement, because area_of clears and reads it.
constexpr int kPolygons = 3000;
#else
constexpr int kPolygons = 20000;
#endif

struct Outcome {
    int status;
    uint64_t bits;
    std::vector<std::string> records;
};

Outcome area_of(const mat_cont_struc *poly, bool reference)
{
    log_recorder::clear();
    mat_poly_area_set_reference(reference ? 1 : 0);
    double area = -1.0;
    Outcome out;
    out.status = mat__poly_calc_area(poly, &area);
    // The switch stays set after the call, so it goes back to 0 for whatever runs next.
    mat_poly_area_set_reference(0);
    // Comparing bits instead of doubles tells 0.0 from -0.0 and lets equal NaN patterns match.
    memcpy(&out.bits, &area, sizeof out.bits);
    for (const log_record_seen &r : log_recorder::records())
        out.records.push_back(r.type + "|" + r.text);
    return out;
}

// Values run from -INT_MAX to INT_MAX, so INT_MIN does not occur. The default case covers -scale
// to scale: scale 5 takes rng() % 11, which is 0 to 10, less 5. The unsigned 64-bit product keeps
// 2 * scale from overflowing an int for scales near 2000000000.
int coord(std::mt19937 &rng, int scale)
{
    switch (rng() % 12) {
    case 0: return INT_MAX - (int)(rng() % 1000);
    case 1: return -INT_MAX + (int)(rng() % 1000);
    case 2: return (int)(rng() % 3) - 1;
    default: return (int)((long long)(rng() % (2ULL * (unsigned)scale + 1)) - scale);
    }
}

TEST(PolyAreaEquivalence, LoopTermsMatchTheEdgeFunctionBitForBit)
{
    log_recorder::install();
    std::mt19937 rng(20240611);
    int differing = 0, refused = 0;
    for (int k = 0; k < kPolygons; k++) {
        int nedge = 1 + (int)(rng() % (k % 10 == 0 ? 400 : 12));
        int scale = (int)(1 + rng() % 2000000000u);
        int arc_permille = k % 3 == 0 ? 0 : (int)(rng() % 400);
        mat_cont_struc *p = nullptr;
        ASSERT_EQ(mat__poly_create(nedge + 2, &p), 0);
        p->e.poly.nedge = nedge;
        MAT_POLY_SET_CHECKED(p, 1);
        int y_min = INT_MAX;
        point first = {coord(rng, scale), coord(rng, scale)}, at = first;
        for (int i = 0; i < nedge; i++) {
            mat_cont_struc *e = MAT_POLY_EDGE(p, i);
            memset(e, 0, sizeof *e);
            bool arc = (int)(rng() % 1000) < arc_permille;
            MAT_REC_SET_TYPE(e, arc ? MAT_CONT_TYPE_CURVE : MAT_CONT_TYPE_SEG);
            if (rng() % 200 == 0)
                MAT_REC_SET_TYPE(e, MAT_CONT_TYPE_DEL); /* refused by the edge function */
            e->e.seg.ps = at;
            point next = i + 1 == nedge ? first : point{coord(rng, scale), coord(rng, scale)};
            if (rng() % 20 == 0)
                next = at; /* zero length */
            // An unjoined end is stored in this edge alone; at still moves to next, so the
            // following edge starts where the chain would have gone.
            e->e.seg.pe = rng() % 50 == 0 ? point{coord(rng, scale), coord(rng, scale)} : next; /* unjoined */
            if (arc) {
                // The sums are taken in 64 bits because two coordinates near INT_MAX do not add up
                // within an int.
                long long mx = ((long long)at.x + next.x) / 2, my = ((long long)at.y + next.y) / 2;
                long long cx = mx + (long long)(rng() % 2001) - 1000, cy = my + (long long)(rng() % 2001) - 1000;
                e->e.curve.pc = {(int)std::max<long long>(-INT_MAX, std::min<long long>(INT_MAX, cx)),
                                 (int)std::max<long long>(-INT_MAX, std::min<long long>(INT_MAX, cy))};
                if (rng() % 4 == 0)
                    e->e.curve.pc = {coord(rng, scale), coord(rng, scale)};
                MAT_CURVE_SET_CW(e->e.curve.flags, (int)(rng() & 1));
            }
            y_min = std::min(y_min, std::min(e->e.seg.ps.y, e->e.seg.pe.y));
            at = next;
        }
        MAT_POLY_LIM(p)->e.lim.limits.y_min = rng() % 10 == 0 ? coord(rng, scale) : y_min;
        Outcome fast = area_of(p, false), ref = area_of(p, true);
        EXPECT_EQ(fast.status, ref.status) << "polygon " << k;
        EXPECT_EQ(fast.records, ref.records) << "polygon " << k;
        // Areas are compared only when the status is 0. The first four differences are reported
        // singly, later ones are just counted.
        if (fast.status == 0 && fast.bits != ref.bits && ++differing < 5)
            ADD_FAILURE() << "polygon " << k << ": area bits differ";
        refused += fast.status != 0;
        mat__poly_free(p);
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(refused, 0);                /* the refusing paths were taken */
    EXPECT_LT(refused, kPolygons / 2);    /* and most polygons were measured */
}

} // namespace
