/* The run-length raster: lines against an independent scanline painter on
 * random rectangles, strokes, straight-edged contours with holes and
 * symbols of one and both polarities; circles and slanted round strokes
 * against their true outline; the rules of rows, slices, size filters and
 * adjustments; line intersection; refusals. */
#include <gtest/gtest.h>

#include <limits.h>
#include <math.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "mat/boolean/mat_raster.h"
#include "mat/boolean/raster_test_util.h"
#include "mat/mat_test_log.h"
#include "tov/tov_mem.h"

namespace {

using rt::line_t;
using rt::runs_t;

#ifdef __SANITIZE_ADDRESS__
constexpr int kRounds = 40;
#else
constexpr int kRounds = 300;
#endif

int open_raster(setup_st su)
{
    int rsd = -1;
    EXPECT_EQ(mat__raster_get(&su, &rsd), 0);
    return rsd;
}

std::vector<line_t> lines_of(int rsd)
{
    int st = 0;
    std::vector<line_t> l = rt::read_all(rsd, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(mat__raster_close(rsd), 0);
    return l;
}

void expect_same(const std::vector<line_t> &got, const std::vector<line_t> &want, const std::string &what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t k = 0; k < got.size(); k++) {
        ASSERT_EQ(got[k].y, want[k].y) << what << " line " << k;
        ASSERT_EQ(got[k].runs, want[k].runs) << what << " line " << k << " y " << got[k].y;
    }
}

raster_shape cont_input(mat_cont_struc *c, int pol)
{
    raster_shape r{};
    r.polarity = (uint8_t)pol;
    r.kind = 1;
    r.s.shape.type = MAT_SHAPE_CONT;
    r.s.shape.s.cont = c;
    return r;
}

raster_shape line_input(int x1, int y1, int x2, int y2, int r, int cap, int pol)
{
    raster_shape s{};
    s.polarity = (uint8_t)pol;
    s.kind = 1;
    s.s.shape.type = MAT_SHAPE_LINE;
    s.s.shape.s.line.seg = {{x1, y1}, {x2, y2}};
    s.s.shape.s.line.w = MAT_W_MAKE(r, cap);
    return s;
}

raster_shape circle_input(int x, int y, int r, int pol)
{
    raster_shape s{};
    s.polarity = (uint8_t)pol;
    s.kind = 1;
    s.s.shape.type = MAT_SHAPE_CIRCLE;
    s.s.shape.s.circle = {{x, y}, r};
    return s;
}

raster_shape instance(int sym, int x, int y, int pol)
{
    raster_shape s{};
    s.polarity = (uint8_t)pol;
    s.kind = 0;
    s.s.sym = {x, y, sym};
    return s;
}

/* A random simple-ish ring: a star polygon around a centre (may be
 * concave), vertices sometimes placed on row centres. */
rt::ring_t random_ring(std::mt19937 &rng, int cx, int cy, int rmax, int res, int y_min)
{
    std::uniform_int_distribution<int> nv(3, 9), rad(res, rmax), snap(0, 3);
    int n = nv(rng);
    rt::ring_t ring;
    for (int i = 0; i < n; i++) {
        double a = -2.0 * M_PI * i / n;
        int r = rad(rng);
        int x = cx + (int)(r * cos(a)), y = cy + (int)(r * sin(a));
        if (snap(rng) == 0)
            y = y_min + ((y - y_min) / res) * res + res / 2; /* on a row centre */
        ring.push_back({x, y});
    }
    return ring;
}

/* Rectangles, axis strokes, square-cap strokes and straight-edged contours
 * of both polarities, painted by the raster and by the reference. */
TEST(Raster, RandomInputsMatchScanlinePainter)
{
    std::mt19937 rng(20261215);
    for (int round = 0; round < kRounds; round++) {
        const int res = 2 * std::uniform_int_distribution<int>(20, 200)(rng);
        const int lps = std::uniform_int_distribution<int>(1, 12)(rng);
        const int rows = std::uniform_int_distribution<int>(4, 60)(rng);
        const int x0 = std::uniform_int_distribution<int>(-50000, 50000)(rng);
        const int y0 = std::uniform_int_distribution<int>(-50000, 50000)(rng);
        const int width = std::uniform_int_distribution<int>(10, 60)(rng) * res;
        const bool positive = round % 5 != 0;
        setup_st su = rt::make_setup(x0, y0, x0 + width, y0 + rows * res, res, lps, positive);
        int rsd = open_raster(su);
        std::vector<rt::ref_input> ref;
        std::vector<mat_cont_struc *> conts;
        const int n = std::uniform_int_distribution<int>(1, 12)(rng);
        std::uniform_int_distribution<int> px(x0 - 3 * res, x0 + width + 3 * res), py(y0 - 3 * res, y0 + rows * res + 3 * res);
        std::uniform_int_distribution<int> sz(res, 20 * res), kind(0, 5), polr(0, 3);
        for (int i = 0; i < n; i++) {
            const int pol = polr(rng) == 0 ? 0 : 1;
            rt::ref_input in;
            in.pol = pol;
            const int k = kind(rng);
            if (k <= 1) { /* rectangle or square */
                int x = px(rng), y = py(rng), w = sz(rng), h = k == 0 ? sz(rng) : w;
                raster_shape s = rt::rect_input(x, y, w, h, pol);
                if (k == 1) {
                    s.s.shape.type = MAT_SHAPE_SQUARE;
                    s.s.shape.s.square = {{x + w / 2, y + w / 2}, w / 2};
                    x = x + w / 2 - w / 2;
                    y = y + w / 2 - w / 2;
                    w = h = 2 * (w / 2);
                }
                ASSERT_EQ(mat__raster_shape(rsd, &s), 0);
                in.x = x, in.y = y, in.w = w, in.h = h, in.x_min = x;
            } else if (k <= 3) { /* axis strokes, round or square caps */
                int x = px(rng), y = py(rng), len = sz(rng), r = std::uniform_int_distribution<int>(res / 2, 4 * res)(rng);
                bool horiz = k == 2;
                int cap = MAT_CAP_SQUARE;
                raster_shape s = horiz ? line_input(x, y, x + len, y, r, cap, pol) : line_input(x, y, x, y + len, r, cap, pol);
                ASSERT_EQ(mat__raster_shape(rsd, &s), 0);
                if (horiz) {
                    in.x = x - r, in.y = y - r, in.w = len + 2LL * r, in.h = 2LL * r;
                } else {
                    in.x = x - r, in.y = y - r, in.w = 2LL * r, in.h = len + 2LL * r;
                }
                in.x_min = in.x;
            } else { /* contour: one to three rings, overlapping or nested */
                int cx = px(rng), cy = py(rng);
                int nr = std::uniform_int_distribution<int>(1, 3)(rng);
                std::vector<rt::ring_t> rings;
                for (int q = 0; q < nr; q++)
                    rings.push_back(random_ring(rng, cx + (q == 1 ? res * 3 : 0), cy, 12 * res, res, y0));
                mat_cont_struc *c = rt::contour_of(rings);
                conts.push_back(c);
                raster_shape s = cont_input(c, pol);
                ASSERT_EQ(mat__raster_shape(rsd, &s), 0);
                in.is_rect = false;
                in.rings = rings;
                long long xm = INT_MAX;
                for (auto &r : rings)
                    for (auto p : r)
                        xm = std::min(xm, (long long)p.x);
                in.x_min = xm;
            }
            ref.push_back(in);
        }
        /* Paint order: polarity group, then left edge, then input order. */
        std::vector<int> group(ref.size());
        for (size_t i = 0; i < ref.size(); i++)
            group[i] = i == 0 ? 0 : group[i - 1] + (ref[i].pol != ref[i - 1].pol);
        std::vector<size_t> order(ref.size());
        for (size_t i = 0; i < order.size(); i++)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return group[a] != group[b] ? group[a] < group[b] : ref[a].x_min < ref[b].x_min;
        });
        std::vector<rt::ref_input> sorted;
        for (size_t i : order)
            sorted.push_back(ref[i]);
        const int slices = (rows + lps - 1) / lps;
        const int nlines = std::min(rows + 1, slices * lps);
        std::vector<line_t> got = lines_of(rsd);
        expect_same(got, rt::paint(su, nlines, sorted), "round " + std::to_string(round));
        for (auto *c : conts)
            mat__cont_free(c);
        if (HasFatalFailure())
            return;
    }
}

/* Symbols of one and both polarities stamped at row-aligned places with
 * either polarity, among other inputs. */
TEST(Raster, SymbolsMatchScanlinePainter)
{
    std::mt19937 rng(7);
    for (int round = 0; round < kRounds / 3; round++) {
        const int res = 100;
        setup_st su = rt::make_setup(0, 0, 40000, 40000, res, 16);
        int rsd = open_raster(su);
        /* Symbol: a big rectangle, a contour ring, then a negative window. */
        const int both = round % 3; /* 0 positive only, 1 both, 2 negative only */
        std::vector<raster_shape> shapes;
        std::vector<rt::ref_input> sref;
        rt::ring_t tri = {{-1500, -1500}, {1500, -1500}, {0, 1800}};
        mat_cont_struc *tc = rt::contour_of({tri});
        int p_a = both == 2 ? 0 : 1;
        shapes.push_back(rt::rect_input(-2000, -2000, 4000, 1500, p_a));
        shapes.push_back(cont_input(tc, p_a));
        if (both != 0)
            shapes.push_back(rt::rect_input(-700, -1700, 1400, 2400, 0));
        raster_sym def{};
        def.sym = 3;
        def.num = (int)shapes.size();
        def.shapes = shapes.data();
        def.limits = {-2000, -2000, 2000, 2000};
        ASSERT_EQ(mat__raster_add_special(rsd, &def), 0);
        /* Reference maps: set area and cleared area on the symbol's rows. */
        setup_st ss = rt::make_setup(-2000, -2000, 2000, 2000, res, 100);
        std::vector<rt::ref_input> pos, neg;
        for (size_t i = 0; i < shapes.size(); i++) {
            rt::ref_input in;
            in.pol = shapes[i].polarity;
            if (shapes[i].s.shape.type == MAT_SHAPE_RECT) {
                const mat_rect &r = shapes[i].s.shape.s.rect;
                in.x = r.pll.x, in.y = r.pll.y, in.w = r.w, in.h = r.h, in.x_min = r.pll.x;
            } else {
                in.is_rect = false;
                in.rings = {tri};
                in.x_min = -1500;
            }
            pos.push_back(in);
            in.pol = 1 - in.pol;
            neg.push_back(in);
        }
        auto order = [](std::vector<rt::ref_input> v) {
            std::vector<int> g(v.size());
            for (size_t i = 0; i < v.size(); i++)
                g[i] = i == 0 ? 0 : g[i - 1] + (v[i].pol != v[i - 1].pol);
            std::vector<size_t> o(v.size());
            for (size_t i = 0; i < o.size(); i++)
                o[i] = i;
            std::stable_sort(o.begin(), o.end(),
                             [&](size_t a, size_t b) { return g[a] != g[b] ? g[a] < g[b] : v[a].x_min < v[b].x_min; });
            std::vector<rt::ref_input> out;
            for (size_t i : o)
                out.push_back(v[i]);
            return out;
        };
        std::vector<line_t> set = rt::paint(ss, 41, order(pos)), clr = rt::paint(ss, 41, order(neg));
        std::vector<rt::ref_input> ref;
        const int ninst = std::uniform_int_distribution<int>(1, 6)(rng);
        std::uniform_int_distribution<int> cx(0, 400), pr(0, 1);
        for (int i = 0; i < ninst; i++) {
            if (pr(rng)) {
                int x = cx(rng) * 100 - 1000, y = cx(rng) * 100 - 1000, w = 3000, h = 2500;
                raster_shape r = rt::rect_input(x, y, w, h, 1);
                ASSERT_EQ(mat__raster_shape(rsd, &r), 0);
                rt::ref_input in;
                in.x = x, in.y = y, in.w = w, in.h = h, in.x_min = x;
                ref.push_back(in);
            }
            const int ipol = pr(rng);
            const int x = cx(rng) * 100 + 37, y = cx(rng) * 100;
            raster_shape s = instance(3, x, y, ipol);
            ASSERT_EQ(mat__raster_shape(rsd, &s), 0);
            rt::ref_input in;
            in.is_sym = true;
            in.pol = ipol;
            in.sx = x;
            in.row0 = (long long)y - 2000 + res / 2;
            for (size_t k = 0; k < set.size(); k++) {
                in.sym_set.push_back(set[k].runs);
                in.sym_clear.push_back(both == 0 ? runs_t{} : clr[k].runs);
            }
            in.x_min = (long long)x - 2000;
            /* Effective polarity: the map's, inverted by a negative stamp;
             * both polarities always open their own group. */
            int mp = both == 1 ? 2 : (both == 2 ? 0 : 1);
            in.w = mp == 2 ? 2 : (ipol ? mp : 1 - mp); /* effective polarity kept in w */
            ref.push_back(in);
        }
        std::vector<int> group(ref.size());
        auto eff = [&](const rt::ref_input &in) { return in.is_sym ? (int)in.w : in.pol; };
        for (size_t i = 0; i < ref.size(); i++)
            group[i] = i == 0 ? 0
                              : group[i - 1] + (eff(ref[i]) != eff(ref[i - 1]) || eff(ref[i]) == 2 ? 1 : 0);
        std::vector<size_t> o(ref.size());
        for (size_t i = 0; i < o.size(); i++)
            o[i] = i;
        std::stable_sort(o.begin(), o.end(), [&](size_t a, size_t b) {
            return group[a] != group[b] ? group[a] < group[b] : ref[a].x_min < ref[b].x_min;
        });
        std::vector<rt::ref_input> sorted;
        for (size_t i : o)
            sorted.push_back(ref[i]);
        std::vector<line_t> got = lines_of(rsd);
        expect_same(got, rt::paint(su, 400, sorted), "symbol round " + std::to_string(round));
        mat__cont_free(tc);
        if (HasFatalFailure())
            return;
    }
}

/* Circles through the quantised cache, on exactly the rows of the row
 * rule: each run end within tolerance + 1 of the true circle, plus a table
 * step (the table row that serves a pixel row is sampled up to a step from
 * the row centre). */
TEST(Raster, CirclesWithinToleranceOfTrueOutline)
{
    std::mt19937 rng(99);
    for (int round = 0; round < kRounds; round++) {
        const int res = 2 * std::uniform_int_distribution<int>(50, 400)(rng);
        const int tol = res / 8;
        const int r = std::uniform_int_distribution<int>(res / 2, 60 * res)(rng);
        const int cx = std::uniform_int_distribution<int>(-100000, 100000)(rng);
        const int cy = std::uniform_int_distribution<int>(-100000, 100000)(rng);
        setup_st su = rt::make_setup(cx - r - res, cy - r - 2 * res, cx + r + res, cy + r + 2 * res, res,
                                     std::uniform_int_distribution<int>(1, 40)(rng));
        su.tolerance = tol;
        int rsd = open_raster(su);
        raster_shape s = circle_input(cx, cy, r, 1);
        ASSERT_EQ(mat__raster_shape(rsd, &s), 0);
        for (const line_t &l : lines_of(rsd)) {
            const double dy = (double)l.y - cy;
            const double true_w = fabs(dy) < r ? sqrt((double)r * r - dy * dy) : -1.0;
            /* Exactly the rows of the row rule: bottom < centre <= top. */
            const bool row = cy - r < l.y && l.y <= cy + r;
            ASSERT_EQ(!l.runs.empty(), row) << "round " << round << " y " << l.y << " true " << true_w;
            if (!row)
                continue;
            ASSERT_EQ(l.runs.size(), 1u);
            ASSERT_EQ(l.runs[0].first + l.runs[0].second, 2LL * cx);
            /* The end lies on the circle of the quantum's representative
             * radius (within half a quantum of r), sampled within a table
             * step of the row centre (half a step inside the table, a full
             * step in the top and bottom rows beyond its last row). */
            const long long q = r / tol, cr = q * tol + tol / 2;
            const double step = (q > 99 || res >= 2 * cr) ? res : tol;
            const double d = hypot((double)l.runs[0].second - cx, dy);
            ASSERT_LE(fabs(d - r), tol + 1 + step) << "round " << round << " y " << l.y << " r " << r;
        }
    }
}

/* Slanted round strokes: every run end lies within tolerance + 1 of the
 * true outline at the row centre (a run may reach 100 units further on
 * flat strokes, where consecutive rows are stretched to overlap). */
TEST(Raster, SlantedRoundStrokesFollowTrueOutline)
{
    std::mt19937 rng(5);
    for (int round = 0; round < kRounds; round++) {
        const int res = 254;
        const int tol = res / 8;
        const int r = std::uniform_int_distribution<int>(res / 2, 20 * res)(rng);
        const double ang = std::uniform_real_distribution<double>(0.08, 1.49)(rng) * (round % 2 ? 1 : -1);
        const double len = std::uniform_real_distribution<double>(0, 200 * res)(rng);
        const int x1 = 0, y1 = 0, x2 = (int)(len * cos(ang)), y2 = (int)(len * sin(ang));
        if (x2 == x1 || y2 == y1)
            continue;
        const int pad = r + 4 * res;
        setup_st su = rt::make_setup(std::min(x1, x2) - pad, std::min(y1, y2) - pad, std::max(x1, x2) + pad,
                                     std::max(y1, y2) + pad, res, 32);
        int rsd = open_raster(su);
        raster_shape s = line_input(x1, y1, x2, y2, r, MAT_CAP_ROUND, 1);
        ASSERT_EQ(mat__raster_shape(rsd, &s), 0);
        const double dx = x2 - x1, dy = y2 - y1, l2 = dx * dx + dy * dy;
        auto dist = [&](double x, double y) {
            double t = ((x - x1) * dx + (y - y1) * dy) / l2;
            t = std::clamp(t, 0.0, 1.0);
            return hypot(x - (x1 + t * dx), y - (y1 + t * dy));
        };
        /* The end circles' table rows may sit up to a table step off the
         * row centre; truncations add a unit or two. */
        const long long q = r / tol, cr = q * tol + tol / 2;
        const double step = (q > 99 || res >= 2 * cr) ? res : tol;
        const double slack = tol + 1 + step + 3.0;
        const bool flat = 0.9 * (2.0 * r / fabs(sin(ang))) < fabs(dx / dy * res);
        for (const line_t &l : lines_of(rsd)) {
            for (auto run : l.runs) {
                /* Both ends near the outline: inside or just outside by at
                 * most the slack (flat strokes: 100 more). */
                for (long long x : {run.first, run.second}) {
                    double d = dist((double)x, (double)l.y);
                    ASSERT_LE(d, r + slack + (flat ? 100 : 0))
                        << "round " << round << " y " << l.y << " x " << x << " r " << r << " end " << x2 << " " << y2
                        << " flat " << flat;
                }
            }
            /* The true chord at the row centre, shrunk by the slack, is
             * covered. */
            double lo = 1e300, hi = -1e300;
            const double R = r - slack, yy = l.y;
            for (int e = 0; e < 2; e++) { /* end discs */
                const double ex = e ? x2 : x1, ey = e ? y2 : y1;
                const double h2 = R * R - (yy - ey) * (yy - ey);
                if (h2 >= 0) {
                    lo = std::min(lo, ex - sqrt(h2));
                    hi = std::max(hi, ex + sqrt(h2));
                }
            }
            { /* the band: 0 <= t <= 1 and |distance| <= R, linear in x */
                const double L = sqrt(l2);
                double a = -1e300, b = 1e300;
                auto clamp_lin = [&](double c0, double c1, double vmin, double vmax) {
                    /* vmin <= c0 + c1 x <= vmax */
                    if (fabs(c1) < 1e-15) {
                        if (c0 < vmin || c0 > vmax)
                            a = 1e300;
                        return;
                    }
                    double u = (vmin - c0) / c1, v = (vmax - c0) / c1;
                    a = std::max(a, std::min(u, v));
                    b = std::min(b, std::max(u, v));
                };
                clamp_lin((-x1 * dx + (yy - y1) * dy) / l2, dx / l2, 0.0, 1.0);
                clamp_lin((-x1 * dy - (yy - y1) * dx) / L, dy / L, -R, R);
                if (a <= b) {
                    lo = std::min(lo, a);
                    hi = std::max(hi, b);
                }
            }
            if (lo > hi)
                continue;
            ASSERT_FALSE(l.runs.empty()) << "round " << round << " y " << l.y << " r " << r << " end " << x2 << " " << y2 << " chord " << lo << " " << hi;
            ASSERT_LE((double)l.runs.front().first, lo + 1) << "round " << round << " y " << l.y;
            ASSERT_GE((double)l.runs.back().second, hi - 1) << "round " << round << " y " << l.y;
            ASSERT_EQ(l.runs.size(), 1u) << "round " << round << " y " << l.y;
        }
    }
}

/* The edge cases of rows, slices, filters and adjustments. */
TEST(Raster, RowsSlicesAndAdjustments)
{
    /* No inputs: every line empty, or the whole box when negative. */
    for (int positive = 0; positive < 2; positive++) {
        int rsd = open_raster(rt::make_setup(0, 0, 1000, 100, 10, 0, positive));
        std::vector<line_t> l = lines_of(rsd);
        ASSERT_EQ(l.size(), 11u);
        EXPECT_EQ(l.back().y, 105); /* the last at y_max + res/2 */
        for (auto &x : l)
            EXPECT_EQ(x.runs, (positive ? runs_t{} : runs_t{{0, 1000}}));
    }
    /* A single full slice drops the line at y_max. */
    EXPECT_EQ(lines_of(open_raster(rt::make_setup(0, 0, 1000, 100, 10, 10))).size(), 10u);
    /* Rows for y 5..15 and 4..14 at res 10. */
    {
        int rsd = open_raster(rt::make_setup(0, 0, 100, 100, 10, 0));
        raster_shape a = rt::rect_input(0, 5, 20, 10, 1), b = rt::rect_input(50, 4, 20, 10, 1);
        ASSERT_EQ(mat__raster_shape(rsd, &a), 0);
        ASSERT_EQ(mat__raster_shape(rsd, &b), 0);
        std::vector<line_t> l = lines_of(rsd);
        EXPECT_EQ(l[0].runs, (runs_t{{50, 70}}));
        EXPECT_EQ(l[1].runs, (runs_t{{0, 20}}));
        EXPECT_EQ(l[2].runs, runs_t{});
    }
    /* Square, negative circle, positive dot: three runs through the dot. */
    {
        int rsd = open_raster(rt::make_setup(-20000, -20000, 20000, 20000, 254, 0));
        raster_shape sq{};
        sq.polarity = 1;
        sq.kind = 1;
        sq.s.shape.type = MAT_SHAPE_SQUARE;
        sq.s.shape.s.square = {{0, 0}, 10000};
        raster_shape hole = circle_input(0, 0, 6000, 0), dot = circle_input(0, 0, 1000, 1);
        ASSERT_EQ(mat__raster_shape(rsd, &sq), 0);
        ASSERT_EQ(mat__raster_shape(rsd, &hole), 0);
        ASSERT_EQ(mat__raster_shape(rsd, &dot), 0);
        for (auto &x : lines_of(rsd))
            if (abs(x.y) < 800) {
                EXPECT_EQ(x.runs.size(), 3u) << x.y;
            }
    }
    /* Touching rectangles give one run; [0, 300) minus [100, 200) two. */
    {
        int rsd = open_raster(rt::make_setup(-1000, 0, 1000, 100, 10, 0));
        raster_shape a = rt::rect_input(0, 0, 100, 100, 1), b = rt::rect_input(100, 0, 100, 100, 1);
        ASSERT_EQ(mat__raster_shape(rsd, &a), 0);
        ASSERT_EQ(mat__raster_shape(rsd, &b), 0);
        EXPECT_EQ(lines_of(rsd)[3].runs, (runs_t{{0, 200}}));
        rsd = open_raster(rt::make_setup(-1000, 0, 1000, 100, 10, 0));
        a = rt::rect_input(0, 0, 300, 100, 1), b = rt::rect_input(100, 0, 100, 100, 0);
        ASSERT_EQ(mat__raster_shape(rsd, &a), 0);
        ASSERT_EQ(mat__raster_shape(rsd, &b), 0);
        EXPECT_EQ(lines_of(rsd)[3].runs, (runs_t{{0, 100}, {200, 300}}));
    }
    /* The stroke (0,0)-(res/2,1000) is stored vertical at x = res/4; a
     * radius below res/4 is dropped and res/4 raised to res/2. */
    {
        const int res = 200;
        int rsd = open_raster(rt::make_setup(-2000, -2000, 2000, 2000, res, 0));
        raster_shape l = line_input(0, 0, res / 2, 1000, res, MAT_CAP_SQUARE, 1);
        ASSERT_EQ(mat__raster_shape(rsd, &l), 0);
        for (auto &x : lines_of(rsd))
            if (x.y > 0 && x.y < 1000) {
                EXPECT_EQ(x.runs, (runs_t{{res / 4 - res, res / 4 + res}})) << x.y;
            }
        rsd = open_raster(rt::make_setup(-2000, -2000, 2000, 2000, res, 0));
        raster_shape small = circle_input(0, 0, res / 4 - 1, 1), quarter = circle_input(1000, 100, res / 4, 1);
        ASSERT_EQ(mat__raster_shape(rsd, &small), 0);
        ASSERT_EQ(mat__raster_shape(rsd, &quarter), 0);
        int rows = 0;
        for (auto &x : lines_of(rsd)) {
            for (auto run : x.runs) {
                EXPECT_EQ(run.first + run.second, 2000); /* only the raised circle */
                EXPECT_GE(run.second - run.first, res / 2);
            }
            rows += !x.runs.empty();
        }
        EXPECT_GE(rows, 1);
    }
    /* The square-cap line (0,0)-(100,0) of half width 10 covers [-10, 110)
     * on the rows whose centre lies in (-10, 10]. */
    {
        int rsd = open_raster(rt::make_setup(-100, -100, 300, 100, 4, 0));
        raster_shape l = line_input(0, 0, 100, 0, 10, MAT_CAP_SQUARE, 1);
        ASSERT_EQ(mat__raster_shape(rsd, &l), 0);
        for (auto &x : lines_of(rsd))
            EXPECT_EQ(x.runs, ((x.y > -10 && x.y <= 10) ? runs_t{{-10, 110}} : runs_t{})) << x.y;
    }
    /* A vertex on a row centre is scanned 1 unit above it. */
    {
        int rsd = open_raster(rt::make_setup(-1000, 0, 1000, 100, 10, 0));
        /* A diamond with its right vertex at (100, 25), a row centre. */
        mat_cont_struc *c = rt::contour_of({{{0, 0}, {-100, 25}, {0, 50}, {100, 25}}});
        raster_shape s = cont_input(c, 1);
        ASSERT_EQ(mat__raster_shape(rsd, &s), 0);
        std::vector<line_t> l = lines_of(rsd);
        /* At y 26 the diamond spans (-96, 96), truncated toward zero. */
        EXPECT_EQ(l[2].y, 25);
        EXPECT_EQ(l[2].runs, (runs_t{{-96, 96}}));
        mat__cont_free(c);
    }
    /* Radii 1000 and 1010 at tolerance 100 draw the same half-chords. */
    {
        setup_st su = rt::make_setup(-3000, -3000, 3000, 3000, 200, 0);
        su.tolerance = 100;
        int rsd = open_raster(su);
        raster_shape a = circle_input(-1500, 100, 1000, 1);
        ASSERT_EQ(mat__raster_shape(rsd, &a), 0);
        std::vector<line_t> la = lines_of(rsd);
        rsd = open_raster(su);
        raster_shape b = circle_input(-1500, 100, 1010, 1);
        ASSERT_EQ(mat__raster_shape(rsd, &b), 0);
        std::vector<line_t> lb = lines_of(rsd);
        ASSERT_EQ(la.size(), lb.size());
        /* Both draw half-chords of the one table of quantum 10: the
         * representative radius 1050 cut at table rows 100 apart. */
        std::set<long long> table;
        for (int k = 0; k < 22; k++) {
            double dk = fabs(1050.0 - 50.0 - 100.0 * k);
            table.insert(dk < 1050 ? (long long)(1050.0 * sin(acos(dk / 1050.0))) : 0);
        }
        for (auto *lines : {&la, &lb})
            for (auto &x : *lines)
                for (auto run : x.runs) {
                    EXPECT_EQ(run.first + run.second, -3000);
                    EXPECT_EQ(table.count((run.second - run.first) / 2), 1u) << x.y;
                }
    }
}

/* A disc with a smaller negative disc inside: stamped positive it sets the
 * ring, stamped negative it clears the ring and sets the inner disc; a
 * definition smaller than a pixel draws nothing. */
TEST(Raster, SymbolPolaritiesAndTinySymbols)
{
    for (int ipol = 0; ipol < 2; ipol++) {
        setup_st su = rt::make_setup(-10000, -10000, 10000, 10000, 100, 0);
        int rsd = open_raster(su);
        raster_shape shapes[2] = {circle_input(0, 0, 4000, 1), circle_input(0, 0, 2000, 0)};
        raster_sym def{};
        def.sym = 0;
        def.num = 2;
        def.shapes = shapes;
        def.limits = {-4000, -4000, 4000, 4000};
        ASSERT_EQ(mat__raster_add_special(rsd, &def), 0);
        raster_shape bg = rt::rect_input(-9000, -9000, 18000, 18000, 1);
        if (ipol == 0) {
            ASSERT_EQ(mat__raster_shape(rsd, &bg), 0);
        }
        raster_shape st = instance(0, 0, 0, ipol);
        ASSERT_EQ(mat__raster_shape(rsd, &st), 0);
        for (auto &x : lines_of(rsd)) {
            if (x.y != 50)
                continue;
            if (ipol == 1) { /* the ring */
                ASSERT_EQ(x.runs.size(), 2u);
                EXPECT_NEAR((double)x.runs[0].first, -4000, 30);
                EXPECT_NEAR((double)x.runs[0].second, -2000, 30);
            } else { /* background with the ring cleared and the disc set */
                ASSERT_EQ(x.runs.size(), 3u);
                EXPECT_EQ(x.runs[0].first, -9000);
                EXPECT_NEAR((double)x.runs[1].first, -2000, 30);
                EXPECT_NEAR((double)x.runs[1].second, 2000, 30);
            }
        }
    }
    int rsd = open_raster(rt::make_setup(-10000, -10000, 10000, 10000, 100, 0));
    raster_shape tiny[1] = {circle_input(0, 0, 40, 1)};
    raster_sym def{};
    def.sym = 5;
    def.num = 1;
    def.shapes = tiny;
    def.limits = {-40, -40, 40, 40};
    ASSERT_EQ(mat__raster_add_special(rsd, &def), 0);
    raster_shape st = instance(5, 100, 100, 1);
    ASSERT_EQ(mat__raster_shape(rsd, &st), 0);
    for (auto &x : lines_of(rsd))
        EXPECT_TRUE(x.runs.empty());
}

TEST(Raster, IntersectionOfTwoLines)
{
    raster_run a1[] = {{0, 10}, {20, 30}}, b1[] = {{10, 20}};
    raster_line l1 = {0, a1, 2, 2}, l2 = {0, b1, 1, 1}, out{};
    ASSERT_EQ(mat__raster_int_line(&l1, &l2, &out), 0);
    EXPECT_EQ(out.num, 0);
    EXPECT_EQ(out.runs, nullptr);
    raster_run a2[] = {{0, 25}}, b2[] = {{5, 10}, {20, 40}};
    raster_line l3 = {0, a2, 1, 1}, l4 = {0, b2, 2, 2};
    ASSERT_EQ(mat__raster_int_line(&l3, &l4, &out), 0);
    ASSERT_EQ(out.num, 2);
    EXPECT_EQ(out.alloc, 2);
    EXPECT_EQ(out.runs[0].start, 5);
    EXPECT_EQ(out.runs[0].end, 10);
    EXPECT_EQ(out.runs[1].start, 20);
    EXPECT_EQ(out.runs[1].end, 25);
    tov__mem_free(out.runs, 1, __FILE__, __LINE__);
    /* Random lines against a direct overlap. */
    std::mt19937 rng(3);
    for (int round = 0; round < 500; round++) {
        auto make = [&](std::vector<raster_run> &v) {
            int x = std::uniform_int_distribution<int>(-50, 50)(rng);
            int n = std::uniform_int_distribution<int>(0, 8)(rng);
            for (int i = 0; i < n; i++) {
                x += std::uniform_int_distribution<int>(1, 20)(rng);
                int e = x + std::uniform_int_distribution<int>(1, 20)(rng);
                v.push_back({x, e});
                x = e;
            }
        };
        std::vector<raster_run> va, vb;
        make(va);
        make(vb);
        raster_line la = {0, va.data(), (int)va.size(), (int)va.size()}, lb = {0, vb.data(), (int)vb.size(), (int)vb.size()};
        ASSERT_EQ(mat__raster_int_line(&la, &lb, &out), 0);
        runs_t want;
        for (auto p : va)
            for (auto q : vb)
                if (std::max(p.start, q.start) < std::min(p.end, q.end))
                    want.push_back({std::max(p.start, q.start), std::min(p.end, q.end)});
        runs_t got;
        for (int i = 0; i < out.num; i++)
            got.push_back({out.runs[i].start, out.runs[i].end});
        EXPECT_EQ(got, want);
        if (out.runs != nullptr)
            tov__mem_free(out.runs, 1, __FILE__, __LINE__);
    }
}

TEST(Raster, RefusalsWriteTheirRecord)
{
    log_clear();
    int rsd = -1;
    setup_st su = rt::make_setup(0, 0, 100, 100, 10, 0);
    su.tolerance = 0;
    EXPECT_EQ(mat__raster_get(&su, &rsd), MAT_RASTER_ERR_ARG);
    su.tolerance = -1;
    EXPECT_EQ(mat__raster_get(&su, &rsd), MAT_RASTER_ERR_ARG);
    su.tolerance = 1;
    su.resolution = -1;
    EXPECT_EQ(mat__raster_get(&su, &rsd), MAT_RASTER_ERR_ARG);
    su.resolution = 0;
    EXPECT_EQ(mat__raster_get(&su, &rsd), MAT_RASTER_ERR_MEM);
    EXPECT_EQ(log_internal_count("setup_st->resolution != 0"), 1);
    EXPECT_EQ(mat__raster_get(nullptr, &rsd), MAT_RASTER_ERR_ARG);
    EXPECT_EQ(log_internal_count("((unsigned int)(setup_st) > 1000) && ((unsigned int)(rsd_p) > 1000)"), 1);

    /* A box with x_max below x_min has no uncovered parts to give: refused,
     * with its one record, whatever the lines would have been.  Covered
     * parts are clipped to it, so such a raster just stays empty. */
    for (int x_max : {-10, -1, INT_MIN}) {
        log_clear();
        setup_st inverted = rt::make_setup(0, 0, x_max, 100, 10, 0, false);
        rsd = -1;
        EXPECT_EQ(mat__raster_get(&inverted, &rsd), MAT_RASTER_ERR_ARG) << x_max;
        EXPECT_EQ(log_records().size(), 1u) << x_max;
        EXPECT_EQ(log_internal_count("setup_st->positive || setup_st->x_min <= setup_st->x_max"), 1) << x_max;
        inverted.positive = 1;
        rsd = open_raster(inverted);
        raster_shape cover = rt::rect_input(-50, 0, 100, 100, 1);
        ASSERT_EQ(mat__raster_shape(rsd, &cover), 0);
        const std::vector<line_t> lines = lines_of(rsd);
        EXPECT_FALSE(lines.empty());
        for (const line_t &l : lines)
            EXPECT_TRUE(l.runs.empty()) << x_max << " y " << l.y;
    }
    log_clear();

    rsd = open_raster(rt::make_setup(0, 0, 100, 100, 10, 0));
    raster_shape none[1] = {rt::rect_input(0, 0, 50, 50, 1)};
    raster_sym def{};
    def.num = 1;
    def.shapes = none;
    def.limits = {0, 0, 50, 50};
    for (int bad : {-1, (int)0xFFFFFFFF, 1 << 20}) {
        def.sym = bad;
        EXPECT_EQ(mat__raster_add_special(rsd, &def), MAT_RASTER_ERR_ARG) << bad;
    }
    raster_shape undefined = instance(4, 0, 0, 1), negative = instance(-1, 0, 0, 1);
    EXPECT_EQ(mat__raster_shape(rsd, &undefined), MAT_RASTER_ERR_ARG);
    EXPECT_EQ(mat__raster_shape(rsd, &negative), MAT_RASTER_ERR_ARG);
    def.sym = 4;
    ASSERT_EQ(mat__raster_add_special(rsd, &def), 0);
    EXPECT_EQ(mat__raster_add_special(rsd, &def), MAT_RASTER_ERR_ARG); /* defined twice */
    EXPECT_EQ(log_internal_count("!map->valid"), 1);
    raster_line *line = nullptr;
    ASSERT_EQ(mat__raster_get_line(rsd, &line), 0);
    raster_shape late = rt::rect_input(0, 0, 50, 50, 1);
    EXPECT_EQ(mat__raster_shape(rsd, &late), MAT_RASTER_ERR_ARG);
    EXPECT_EQ(log_internal_count("rs->cur_line == -1"), 1);
    ASSERT_EQ(mat__raster_close(rsd), 0);
    /* A closed handle is refused everywhere. */
    log_clear();
    EXPECT_EQ(mat__raster_shape(rsd, &late), MAT_RASTER_ERR_ARG);
    EXPECT_EQ(mat__raster_get_line(rsd, &line), MAT_RASTER_ERR_ARG);
    EXPECT_EQ(mat__raster_add_special(rsd, &def), MAT_RASTER_ERR_ARG);
    EXPECT_EQ(mat__raster_close(rsd), MAT_RASTER_ERR_ARG);
    EXPECT_EQ(log_internal_count("((rsd) >= 141090 && (rsd) < 141090 + rs_list_s_num)"), 2);
    /* A shape kind the raster cannot draw fails when its slice is drawn. */
    rsd = open_raster(rt::make_setup(0, 0, 100, 100, 10, 0));
    raster_shape seg{};
    seg.polarity = 1;
    seg.kind = 1;
    seg.s.shape.type = MAT_SHAPE_SEG;
    seg.s.shape.s.seg = {{0, 0}, {50, 50}};
    ASSERT_EQ(mat__raster_shape(rsd, &seg), 0);
    log_clear();
    EXPECT_EQ(mat__raster_get_line(rsd, &line), MAT_RASTER_ERR_ARG);
    EXPECT_EQ(log_internal_count("shape->shape.s.shape.type & 0"), 1);
    EXPECT_EQ(mat__raster_close(rsd), 0);
}

} // namespace
