/*
 * fill_driver_util.h -- fixtures of the fill driver's tests: plates with
 * round clearance holes made by the boolean engine (native arcs), and
 * stand-in piece fillers for the classes that have no filler of their own
 * in this build (each lays one flash of the smallest round aperture at
 * the piece's first vertex), so that the driver's control paths can run
 * end to end.
 */
#ifndef FILL_DRIVER_UTIL_H
#define FILL_DRIVER_UTIL_H

#include <vector>

#include "mat/boolean/mat_cop.h"
#include "mat/fill/mat_fill.h"
#include "mat/fill/mat_fill_int.h"
#include "mat/mat_test_fixtures.h"
#include "support/cont_op_shapes.h"

/* Whether this build has its own filler for every class. */
inline bool &fill_fillers_are_stand_ins()
{
    static bool stand_ins = false;
    return stand_ins;
}

inline int fill_stand_in_filler(mat_cont_struc *poly, fill_lines *fill_lines)
{
    const point p = poly[2].e.seg.ps;
    int r = 0;
    const int st = mat_fill_min_aperture(&r, MAT_CAP_ROUND);
    if (st != 0)
        return st;
    return mat_fill_add_line(fill_lines, MAT_CAP_ROUND, &p, &p, r);
}

/* Installs the stand-ins where a class has no filler. */
inline void fill_test_fillers()
{
    for (int k = 0; k < MAT_FILL_NUM_CLASSES - 1; k++) {
        if (k == 19 || mat_fill_class_fillers[k] != nullptr)
            continue;
        mat_fill_class_fillers[k] = fill_stand_in_filler;
        fill_fillers_are_stand_ins() = true;
    }
    if (mat_fill_generic_filler == nullptr) {
        mat_fill_generic_filler = fill_stand_in_filler;
        fill_fillers_are_stand_ins() = true;
    }
}

/* A square plate of the given side at (x0, y0) less an m x m grid of
 * round holes of radius r (none for m 0). */
struct fill_plate {
    int x0, y0, side, m, r;
};

/* Plates (apart from one another) as one contour, through the boolean
 * engine. */
inline mat_cont_struc *fill_plates(const std::vector<fill_plate> &plates)
{
    std::vector<cont_op> ops;
    for (const fill_plate &p : plates)
        ops.push_back(rect_op(p.x0, p.y0, p.side, p.side, MAT_COP_OP_UNION));
    for (const fill_plate &p : plates) {
        const int pitch = p.m > 0 ? p.side / p.m : 0;
        for (int i = 0; i < p.m; i++)
            for (int j = 0; j < p.m; j++)
                ops.push_back(circle_op(p.x0 + pitch / 2 + i * pitch, p.y0 + pitch / 2 + j * pitch, p.r,
                                        MAT_COP_OP_DIFF));
    }
    mat_cont_struc *res = nullptr;
    if (mat__cop_do(ops.data(), (int)ops.size(), &res, nullptr) != 0)
        return nullptr;
    return res;
}

inline mat_cont_struc *fill_plate_with_holes(int x0, int y0, int side, int m, int r)
{
    return fill_plates({{x0, y0, side, m, r}});
}

/* A filler that fails every piece, to drive the driver through all its
 * attempts. */
inline int fill_failing_filler(mat_cont_struc *, fill_lines *) { return MAT_FILL_ERR_PIECE; }

/* Every class (and the generic filler) fails while it is alive. */
struct fill_all_failing {
    mat_fill_filler saved[MAT_FILL_NUM_CLASSES - 1];
    mat_fill_filler saved_generic;
    fill_all_failing()
    {
        for (int k = 0; k < MAT_FILL_NUM_CLASSES - 1; k++) {
            saved[k] = mat_fill_class_fillers[k];
            mat_fill_class_fillers[k] = fill_failing_filler;
        }
        saved_generic = mat_fill_generic_filler;
        mat_fill_generic_filler = fill_failing_filler;
    }
    ~fill_all_failing()
    {
        for (int k = 0; k < MAT_FILL_NUM_CLASSES - 1; k++)
            mat_fill_class_fillers[k] = saved[k];
        mat_fill_generic_filler = saved_generic;
    }
};

#endif
