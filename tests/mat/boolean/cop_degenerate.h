/*
 * Degenerate arrangements of two or more operands for the boolean
 * operations (shared sides, corners on edges, coincident and tangent
 * shapes, repeated strokes, traces ending on pad centres), each with its
 * expected island and hole counts and area, placed at (x, y).  The tests check them; the benchmark times them
 * one by one so that the cost of a retry is not averaged away.
 */
#ifndef COP_DEGENERATE_H
#define COP_DEGENERATE_H

#include <math.h>

#include <vector>

#include "cop_test_util.h"

struct degenerate_row {
    const char *name;
    std::vector<cont_op> ops;
    int islands, holes;
    double area;
    double rel; /* relative tolerance of the area */
};

inline std::vector<degenerate_row> degenerate_rows(int x, int y)
{
    const double pi = M_PI;
    return {
        {"side by side", {rect_op(x, y, 10000, 10000, 1), rect_op(x + 10000, y, 10000, 10000, 1)}, 1, 0, 2e8, 0},
        {"half side", {rect_op(x, y, 10000, 10000, 1), rect_op(x + 10000, y + 5000, 10000, 10000, 1)}, 1, 0, 2e8, 0},
        {"corner on edge", {rect_op(x, y, 10000, 10000, 1), rect_op(x + 10000, y + 5000, 10000, 10000, 3)}, 1, 0, 1e8, 0},
        {"coincident union", {rect_op(x, y, 10000, 10000, 1), rect_op(x, y, 10000, 10000, 1)}, 1, 0, 1e8, 0},
        {"coincident intersection", {rect_op(x, y, 10000, 10000, 1), rect_op(x, y, 10000, 10000, 2)}, 1, 0, 1e8, 0},
        {"coincident difference", {rect_op(x, y, 10000, 10000, 1), rect_op(x, y, 10000, 10000, 3)}, 0, 0, 0, 0},
        {"corner touch", {rect_op(x, y, 10000, 10000, 1), rect_op(x + 10000, y + 10000, 10000, 10000, 1)}, 2, 0, 2e8, 0},
        {"triplicated strokes",
         {line_op(x, y, x + 100000, y, 1000, 0, 1), line_op(x, y, x + 100000, y, 1000, 0, 1),
          line_op(x, y, x + 100000, y, 1000, 0, 1)},
         1, 0, 2 * 1000.0 * 100000 + pi * 1e6, 1e-6},
        {"external tangent",
         {circle_op(x, y, 10000, 1), circle_op(x + 20000, y, 10000, 1)}, 2, 0, 2 * pi * 1e8, 1e-6},
        {"internal tangent difference",
         {circle_op(x, y, 20000, 1), circle_op(x + 10000, y, 10000, 3)}, 1, 0, pi * (4e8 - 1e8), 1e-6},
        {"concentric ring", {circle_op(x, y, 20000, 1), circle_op(x, y, 10000, 3)}, 1, 1, pi * 3e8, 1e-6},
        {"trace on pad centre",
         {circle_op(x, y, 5000, 1), line_op(x, y, x + 50000, y, 1000, 0, 1)}, 1, 0, 0, -1},
        /* two traces meeting at one centre with one width after a third
         * has cut the first one's cap: the cap's rounded ends move its
         * circle off the second cap's (a failed first pass, retried) */
        {"equal caps about one centre after a crossing",
         {line_op(x - 4903600, y + 4900800, x + 7440800, y - 7443600, 35500, 0, 1),
          line_op(x - 5080000, y + 125600, x + 2286000, y + 125600, 41500, 0, 1),
          line_op(x - 9347200, y, x, y, 87000, 0, 1), line_op(x, y, x, y - 6654800, 87000, 0, 1)},
         1, 0, 0, -1},
    };
}

#endif
