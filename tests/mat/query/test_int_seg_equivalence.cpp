/*
 * Segment crossings decided in 64-bit integers and rounded from estimates,
 * against the exact reference path (128-bit decisions and divisions): the
 * same status, tangent flag, points, integer and double, bit for bit, on
 * pairs built to land where the shortcuts must hand over: shared ends,
 * T-junctions and near misses of them, collinear overlaps, near-parallel
 * lines, crossings on and next to half units, coordinates next to 2^30
 * (where the 64-bit decisions stop) and to INT_MAX, axis-parallel and
 * single-point segments, and plain random pairs at every scale.
 */
#include <gtest/gtest.h>

#include <limits.h>
#include <stdint.h>
#include <string.h>

#include <random>
#include <vector>

#include "mat/query/mat_int.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr long long kPairs = 300000;
#else
constexpr long long kPairs = 10000000;
#endif

long long clampi(long long v)
{
    return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v;
}

point pt(long long x, long long y)
{
    return point{(int)clampi(x), (int)clampi(y)};
}

struct Gen {
    std::mt19937_64 rng;
    explicit Gen(uint64_t seed) : rng(seed) {}

    long long span(int bits) { return bits >= 63 ? (long long)rng() : (long long)(rng() & ((1ULL << bits) - 1)); }
    long long signed_in(int bits) { return span(bits + 1) - (bits >= 62 ? 0 : (1LL << bits)); }
    long long small(int lo, int hi) { return lo + (long long)(rng() % (uint64_t)(hi - lo + 1)); }

    /* A base point at one of the interesting scales. */
    point base()
    {
        switch (rng() % 8) {
        case 0: return pt(signed_in(8), signed_in(8));
        case 1: return pt(signed_in(20), signed_in(20));
        case 2: /* either side of 2^30 */
            return pt(((rng() & 1) ? 1 : -1) * ((1LL << 30) + small(-3, 3)), signed_in(30));
        case 3: return pt(signed_in(30), ((rng() & 1) ? 1 : -1) * ((1LL << 30) + small(-3, 3)));
        case 4: /* near the ends of the range */
            return pt(((rng() & 1) ? INT_MAX : -INT_MAX) - small(-2, 50), signed_in(31));
        case 5: return pt(signed_in(31), ((rng() & 1) ? INT_MAX : INT_MIN) - small(-2, 50));
        default: return pt(signed_in(29), signed_in(29));
        }
    }
    long long delta()
    {
        int bits = 1 + (int)(rng() % 31);
        return signed_in(bits);
    }

    void pair(mat_seg *a, mat_seg *b)
    {
        point p = base();
        long long dx = delta(), dy = delta();
        *a = {p, pt(p.x + dx, p.y + dy)};
        switch (rng() % 11) {
        case 0: { /* shared end, the other end anywhere near */
            point s = (rng() & 1) ? a->ps : a->pe;
            *b = {s, pt(s.x + delta(), s.y + delta())};
            break;
        }
        case 1: { /* T-junction: an end on the first segment's lattice points, or one unit off */
            long long g = std::__gcd(llabs(dx), llabs(dy));
            if (g == 0)
                g = 1;
            long long j = (long long)(rng() % (uint64_t)(g + 1));
            point on = pt(p.x + dx / g * j + small(-1, 1) * (rng() % 3 == 0), p.y + dy / g * j);
            *b = {on, pt(on.x + delta(), on.y + delta())};
            break;
        }
        case 2: { /* collinear: both on one lattice line */
            long long ux = small(-7, 7), uy = small(-7, 7);
            if (ux == 0 && uy == 0)
                ux = 1;
            long long s0 = signed_in(1 + (int)(rng() % 26)), s1 = signed_in(1 + (int)(rng() % 26));
            long long s2 = signed_in(1 + (int)(rng() % 26)), s3 = signed_in(1 + (int)(rng() % 26));
            *a = {pt(p.x + ux * s0, p.y + uy * s0), pt(p.x + ux * s1, p.y + uy * s1)};
            *b = {pt(p.x + ux * s2, p.y + uy * s2), pt(p.x + ux * s3, p.y + uy * s3)};
            break;
        }
        case 3: { /* near-parallel: shifted copy with an end moved a unit or two */
            long long ox = small(-3, 3), oy = small(-3, 3);
            *b = {pt(a->ps.x + ox, a->ps.y + oy), pt(a->pe.x + ox + small(-2, 2), a->pe.y + oy + small(-2, 2))};
            if (rng() & 1)
                std::swap(b->ps, b->pe);
            break;
        }
        case 4: { /* both through a half-unit point, or next to one */
            long long X = signed_in(1 + (int)(rng() % 30)), Y = signed_in(1 + (int)(rng() % 30));
            long long ax = delta() / 2, ay = delta() / 2, cx = delta() / 2, cy = delta() / 2;
            *a = {pt(X - ax, Y - ay), pt(X + 1 + ax, Y + 1 + ay)};
            *b = {pt(X - cx, Y + 1 + cy), pt(X + 1 + cx, Y - cy)};
            if (rng() & 1)
                b->pe.x += (int)small(-1, 1);
            break;
        }
        case 5: { /* a half-unit crossing of an axis-parallel segment */
            long long m = delta() / 2, j = delta() / 2;
            point s = base();
            *b = {s, pt(s.x + 2 * m, s.y + 2 * j + 1)};
            long long X = s.x + m;
            if (rng() & 1)
                *a = {pt(X, s.y - small(0, 1 << 20)), pt(X, s.y + 2 * j + small(0, 1 << 20))};
            else
                *a = {pt(s.x - small(0, 1 << 20), s.y + j), pt(s.x + 2 * m + small(0, 1 << 20), s.y + j)};
            if (rng() & 1)
                std::swap(*a, *b);
            break;
        }
        case 6: { /* axis-parallel and single points */
            point s = base();
            long long len = delta();
            switch (rng() % 3) {
            case 0: *b = {s, pt(s.x, s.y + len)}; break;
            case 1: *b = {s, pt(s.x + len, s.y)}; break;
            default: *b = {s, s}; break;
            }
            if (rng() % 3 == 0)
                *a = {a->ps, pt(a->ps.x, a->pe.y)};
            break;
        }
        case 7: { /* long segments crossing near their middles */
            point m = pt((long long)a->ps.x + dx / 2 + small(-2, 2), (long long)a->ps.y + dy / 2 + small(-2, 2));
            long long ex = delta(), ey = delta();
            *b = {pt(m.x - ex, m.y - ey), pt(m.x + ex, m.y + ey)};
            break;
        }
        default: { /* anything near */
            point q = pt(p.x + delta(), p.y + delta());
            *b = {q, pt(q.x + delta(), q.y + delta())};
            break;
        }
        }
        if (rng() & 1)
            std::swap(a->ps, a->pe);
    }
};

struct Result {
    int status;
    int num;
    short tangent;
    std::vector<point> pts;
    std::vector<uint64_t> bits;
};

void run(const mat_seg *a, const mat_seg *b, ip *list, int append, Result *out)
{
    out->status = mat__int_seg2seg(a, b, list, append);
    out->num = list->num;
    out->tangent = list->tangent;
    out->pts.assign(list->pt, list->pt + list->num);
    out->bits.resize(2 * (size_t)list->num);
    memcpy(out->bits.data(), list->dpt, out->bits.size() * sizeof(uint64_t));
}

bool same(const Result &f, const Result &r)
{
    if (f.status != r.status || f.num != r.num || f.tangent != r.tangent || f.bits != r.bits)
        return false;
    for (int i = 0; i < f.num; i++)
        if (f.pts[i].x != r.pts[i].x || f.pts[i].y != r.pts[i].y)
            return false;
    return true;
}

TEST(IntSegEquivalence, ShortcutsMatchTheExactPathBitForBit)
{
    Gen g(0x5e65e6);
    ip fast, ref;
    memset(&fast, 0, sizeof fast);
    memset(&ref, 0, sizeof ref);
    ASSERT_EQ(mat__int_construct(&fast, 4), 0);
    ASSERT_EQ(mat__int_construct(&ref, 4), 0);
    Result rf, rr;
    long long differing = 0, met = 0;
    for (long long i = 0; i < kPairs; i++) {
        mat_seg a, b;
        g.pair(&a, &b);
        int append = (int)(i & 1);
        if (!append) {
            fast.num = 0;
            ref.num = 0;
        } else if (fast.num > 2) { /* keep the lists short */
            fast.num = ref.num = 0;
        }
        run(&a, &b, &fast, append, &rf);
        mat_int_seg2seg_set_reference(1);
        run(&a, &b, &ref, append, &rr);
        mat_int_seg2seg_set_reference(0);
        met += rf.num > 0;
        if (!same(rf, rr) && ++differing <= 5)
            ADD_FAILURE() << "pair " << i << ": (" << a.ps.x << "," << a.ps.y << ")-(" << a.pe.x << "," << a.pe.y
                          << ") (" << b.ps.x << "," << b.ps.y << ")-(" << b.pe.x << "," << b.pe.y << ") fast "
                          << rf.num << " points, reference " << rr.num;
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(met, kPairs / 10);
    mat__int_destruct(&fast);
    mat__int_destruct(&ref);
}

/* Crossings of the 64-bit path land on the values the exact path gives
 * where the estimate is exactly half a unit off an integer. */
TEST(IntSegEquivalence, HalfUnitCrossingsRoundAwayFromZero)
{
    ip list;
    memset(&list, 0, sizeof list);
    ASSERT_EQ(mat__int_construct(&list, 4), 0);
    /* (1001, 2)-(1004, 5) and (1001, 5)-(1004, 2) cross at (1002.5, 3.5);
     * mirrored, at (-1002.5, -3.5). */
    for (int s : {1, -1}) {
        mat_seg a = {{1001 * s, 2 * s}, {1004 * s, 5 * s}}, b = {{1001 * s, 5 * s}, {1004 * s, 2 * s}};
        ASSERT_EQ(mat__int_seg2seg(&a, &b, &list, 0), 0);
        ASSERT_EQ(list.num, 1);
        EXPECT_EQ(list.pt[0].x, 1003 * s);
        EXPECT_EQ(list.pt[0].y, 4 * s);
        EXPECT_EQ(list.dpt[0].x, 1002.5 * s);
        EXPECT_EQ(list.dpt[0].y, 3.5 * s);
    }
    mat__int_destruct(&list);
}

} // namespace
