/*
 * tsp_test_util.h -- inputs and independent measures for the drill-path
 * tests and benchmarks: hole layouts, TSPLIB instances, permutation checks
 * and route lengths recomputed from scratch.
 */
#ifndef TSP_TEST_UTIL_H
#define TSP_TEST_UTIL_H

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "mat/plan/mat_tsp.h"

namespace tsp_test {

/* Equal axis speeds and the Euclidean metric. */
inline space equal_space(unsigned char euclid = 1)
{
    space s;
    memset(&s, 0, sizeof s);
    s.euclid = euclid;
    s.v_max_x = 1000;
    s.v_max_y = 1000;
    return s;
}

/* No start and end points. */
inline constr free_ends(int tol)
{
    constr c;
    memset(&c, 0, sizeof c);
    c.start_pnt = {2147483647, 2147483647};
    c.end_pnt = {2147483647, 2147483647};
    c.tol = tol;
    return c;
}

inline std::vector<tsp_points> from_xy(const std::vector<point> &xy)
{
    std::vector<tsp_points> out(xy.size());
    for (size_t i = 0; i < xy.size(); i++) {
        memset(&out[i], 0, sizeof out[i]);
        out[i].p = xy[i];
    }
    return out;
}

/* Uniform random holes in a square of `side` units. */
inline std::vector<point> uniform(int n, unsigned seed, int side = 400000000)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(-side / 2, side / 2);
    std::vector<point> out((size_t)n);
    for (auto &p : out)
        p = {d(rng), d(rng)};
    return out;
}

/* A board-like layout: a 50-mil via grid with gaps, plus connector rows of
 * 2.54 mm pitch along x and y (as a host would send them, rows shuffled
 * into the rest). */
inline std::vector<point> board(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<point> out;
    out.reserve((size_t)n);
    const int pitch = 1016000, via = 508000;
    int side = (int)sqrt((double)n) + 2;
    while ((int)out.size() < n) {
        int kind = (int)(rng() % 10);
        int cx = (int)(rng() % (unsigned)side) * via, cy = (int)(rng() % (unsigned)side) * via;
        if (kind < 2) {
            int len = 4 + (int)(rng() % 37);
            bool along_x = rng() % 2 == 0;
            for (int k = 0; k < len && (int)out.size() < n; k++)
                out.push_back(along_x ? point{cx + k * pitch, cy} : point{cx, cy + k * pitch});
        } else {
            out.push_back({cx + (int)(rng() % 2001) - 1000, cy + (int)(rng() % 2001) - 1000});
        }
    }
    std::shuffle(out.begin(), out.end(), rng);
    return out;
}

/* Clustered holes: dense spots of a few hundred holes on an empty board. */
inline std::vector<point> clustered(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0.0, 2000000.0);
    std::uniform_int_distribution<int> c(-150000000, 150000000);
    std::vector<point> out;
    out.reserve((size_t)n);
    while ((int)out.size() < n) {
        point centre = {c(rng), c(rng)};
        int k = 50 + (int)(rng() % 400);
        for (int i = 0; i < k && (int)out.size() < n; i++)
            out.push_back({centre.x + (int)g(rng), centre.y + (int)g(rng)});
    }
    return out;
}

/* True when r lists every number 0..n-1 exactly once. */
inline bool is_permutation(const rout &r, int n)
{
    if (r.num != n || (n > 0 && r.rout == nullptr))
        return false;
    std::vector<char> seen((size_t)n, 0);
    for (int i = 0; i < n; i++) {
        int v = r.rout[i];
        if (v < 0 || v >= n || seen[(size_t)v])
            return false;
        seen[(size_t)v] = 1;
    }
    return true;
}

/* Closed-cycle length in inches: each leg sqrt + 0.5, the closing leg
 * included. */
inline double closed_inches(const std::vector<tsp_points> &pts, const int *order, int n)
{
    long double sum = 0;
    for (int i = 0; i < n; i++) {
        const point a = pts[(size_t)order[i]].p, b = pts[(size_t)order[(i + 1) % n]].p;
        long double dx = (long double)b.x - a.x, dy = (long double)b.y - a.y;
        sum += sqrtl(dx * dx + dy * dy) + 0.5L;
    }
    return (double)(sum / 10160000.0L);
}

inline double closed_inches_identity(const std::vector<tsp_points> &pts)
{
    std::vector<int> id(pts.size());
    for (size_t i = 0; i < id.size(); i++)
        id[i] = (int)i;
    return closed_inches(pts, id.data(), (int)id.size());
}

/* ---- TSPLIB ---- */

struct instance {
    std::string name;
    std::vector<double> x, y;
    long optimum;
};

inline std::string data_dir()
{
    const char *d = getenv("CORELUMETH_TEST_DATA");
    return d != nullptr ? d : "data";
}

/* Reads NODE_COORD_SECTION of a TSPLIB file; empty on failure. */
inline bool read_tsplib(const std::string &path, instance *out)
{
    FILE *f = fopen(path.c_str(), "r");
    if (f == nullptr)
        return false;
    char line[512];
    bool coords = false;
    while (fgets(line, sizeof line, f) != nullptr) {
        if (strncmp(line, "NODE_COORD_SECTION", 18) == 0) {
            coords = true;
            continue;
        }
        if (strncmp(line, "EOF", 3) == 0)
            break;
        if (!coords)
            continue;
        int id;
        double x, y;
        if (sscanf(line, "%d %lf %lf", &id, &x, &y) == 3) {
            out->x.push_back(x);
            out->y.push_back(y);
        }
    }
    fclose(f);
    return !out->x.empty();
}

struct known {
    const char *name;
    long optimum;
};
inline const std::vector<known> &drilling_instances()
{
    static const std::vector<known> all = {
        {"pcb442", 50778}, {"pcb1173", 56892}, {"d493", 35002}, {"u2152", 64253}, {"pcb3038", 137694}};
    return all;
}

inline bool load(const known &k, instance *out)
{
    out->name = k.name;
    out->optimum = k.optimum;
    return read_tsplib(data_dir() + "/tsplib/" + k.name + ".tsp", out);
}

/* The instance as holes: coordinates x 10,160 (mils to units). */
inline std::vector<point> as_units(const instance &in)
{
    std::vector<point> out(in.x.size());
    for (size_t i = 0; i < out.size(); i++)
        out[i] = {(int)lround(in.x[i] * 10160.0), (int)lround(in.y[i] * 10160.0)};
    return out;
}

inline long euc2d(const instance &in, int a, int b)
{
    double dx = in.x[(size_t)a] - in.x[(size_t)b], dy = in.y[(size_t)a] - in.y[(size_t)b];
    return (long)(sqrt(dx * dx + dy * dy) + 0.5);
}

/* The closed tour's EUC_2D length on the original coordinates. */
inline long euc2d_tour(const instance &in, const int *order, int n)
{
    long sum = 0;
    for (int i = 0; i < n; i++)
        sum += euc2d(in, order[i], order[(i + 1) % n]);
    return sum;
}

} // namespace tsp_test

#endif
