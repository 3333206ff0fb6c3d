/*
 * cont_op_shapes.h -- boolean-engine operands from plain shapes (a line
 * with its cap, a circle, a rectangle, a contour), for the tests of the
 * engine and of the modules built on it.
 */
#ifndef TEST_CONT_OP_SHAPES_H
#define TEST_CONT_OP_SHAPES_H

#include <string.h>

#include "mat/boolean/mat_cop.h"
#include "mat/mat_types.h"

inline cont_op line_op(int x1, int y1, int x2, int y2, int r, int cap, int op)
{
    cont_op c;
    memset(&c, 0, sizeof c);
    c.shape.type = MAT_SHAPE_LINE;
    c.shape.s.line.seg.ps = {x1, y1};
    c.shape.s.line.seg.pe = {x2, y2};
    c.shape.s.line.w = MAT_W_MAKE(r, cap);
    c.op = (int16_t)op;
    return c;
}

inline cont_op circle_op(int x, int y, int r, int op)
{
    cont_op c;
    memset(&c, 0, sizeof c);
    c.shape.type = MAT_SHAPE_CIRCLE;
    c.shape.s.circle.pc = {x, y};
    c.shape.s.circle.r = r;
    c.op = (int16_t)op;
    return c;
}

inline cont_op rect_op(int x, int y, int w, int h, int op)
{
    cont_op c;
    memset(&c, 0, sizeof c);
    c.shape.type = MAT_SHAPE_RECT;
    c.shape.s.rect.pll = {x, y};
    c.shape.s.rect.w = w;
    c.shape.s.rect.h = h;
    c.op = (int16_t)op;
    return c;
}

inline cont_op cont_shape_op(mat_cont_struc *cont, int op)
{
    cont_op c;
    memset(&c, 0, sizeof c);
    c.shape.type = MAT_SHAPE_CONT;
    c.shape.s.cont = cont;
    c.op = (int16_t)op;
    return c;
}

#endif
