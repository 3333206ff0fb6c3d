/*
 * sort_test_util.h -- shapes, filing and comparison helpers for the tests of
 * the families of repeated shape groups.
 */
#ifndef SORT_TEST_UTIL_H
#define SORT_TEST_UTIL_H

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "mat/plan/mat_sort.h"

inline shape sh_line(int x0, int y0, int x1, int y1, int r, int cap = 0)
{
    shape s;
    /* Clearing the whole struct first gives the fields not set below a fixed value, so shapes
       built from the same arguments do not differ by leftover stack contents. The other builders
       do the same. */
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_LINE;
    s.s.line.seg.ps = {x0, y0};
    s.s.line.seg.pe = {x1, y1};
    s.s.line.w = MAT_W_MAKE(r, cap);
    return s;
}

inline shape sh_circle(int x, int y, int r)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_CIRCLE;
    s.s.circle.pc = {x, y};
    s.s.circle.r = r;
    return s;
}

inline shape sh_square(int x, int y, int r)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_SQUARE;
    s.s.square.pc = {x, y};
    s.s.square.r = r;
    return s;
}

inline shape sh_arc(point ps, point pe, point pc, int cw, int r, int cap = 0)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_ARC;
    s.s.arc.ps = ps;
    s.s.arc.pe = pe;
    s.s.arc.pc = pc;
    /* Any non-zero cw sets the direction bit, so callers can pass a plain truth value. */
    s.s.arc.flags = cw ? MAT_CURVE_CW_BIT : 0;
    s.s.arc.w = MAT_W_MAKE(r, cap);
    return s;
}

/* Works on its by-value copy, so the caller's shape stays where it is. Each defining point has to
   move, the arc centre included, or the arc would change its form; widths and radii stay. A type
   not handled here comes back unmoved. */
inline shape sh_shift(shape s, int dx, int dy)
{
    switch (s.type) {
    case MAT_SHAPE_LINE:
        s.s.line.seg.ps.x += dx, s.s.line.seg.ps.y += dy;
        s.s.line.seg.pe.x += dx, s.s.line.seg.pe.y += dy;
        break;
    case MAT_SHAPE_CIRCLE:
        s.s.circle.pc.x += dx, s.s.circle.pc.y += dy;
        break;
    case MAT_SHAPE_SQUARE:
        s.s.square.pc.x += dx, s.s.square.pc.y += dy;
        break;
    case MAT_SHAPE_ARC:
        s.s.arc.ps.x += dx, s.s.arc.ps.y += dy;
        s.s.arc.pe.x += dx, s.s.arc.pe.y += dy;
        s.s.arc.pc.x += dx, s.s.arc.pc.y += dy;
        break;
    default:
        break;
    }
    return s;
}

/* Field-wise equality of the payload of the four filed types. */
inline bool sh_equal(const shape &a, const shape &b)
{
    if (a.type != b.type)
        return false;
    auto pe = [](point p, point q) { return p.x == q.x && p.y == q.y; };
    switch (a.type) {
    case MAT_SHAPE_LINE:
        return pe(a.s.line.seg.ps, b.s.line.seg.ps) && pe(a.s.line.seg.pe, b.s.line.seg.pe) &&
               a.s.line.w == b.s.line.w;
    case MAT_SHAPE_CIRCLE:
        return pe(a.s.circle.pc, b.s.circle.pc) && a.s.circle.r == b.s.circle.r;
    case MAT_SHAPE_SQUARE:
        return pe(a.s.square.pc, b.s.square.pc) && a.s.square.r == b.s.square.r;
    case MAT_SHAPE_ARC:
        return pe(a.s.arc.ps, b.s.arc.ps) && pe(a.s.arc.pe, b.s.arc.pe) && pe(a.s.arc.pc, b.s.arc.pc) &&
               a.s.arc.flags == b.s.arc.flags && a.s.arc.w == b.s.arc.w;
    default:
        /* Other types are compared byte by byte, so unused bytes and padding count as well. Two
           such shapes are equal only if they were filled alike, for instance after clearing. */
        return memcmp(&a, &b, sizeof a) == 0;
    }
}

inline std::string sh_text(const shape &s)
{
    /* snprintf cuts off whatever would not fit, so the text stays terminated. The width is printed
       as the packed value, not split into its parts. */
    char buf[200];
    switch (s.type) {
    case MAT_SHAPE_LINE:
        snprintf(buf, sizeof buf, "LINE (%d,%d)-(%d,%d) w%u", s.s.line.seg.ps.x, s.s.line.seg.ps.y,
                 s.s.line.seg.pe.x, s.s.line.seg.pe.y, s.s.line.w);
        break;
    case MAT_SHAPE_CIRCLE:
        snprintf(buf, sizeof buf, "CIRCLE (%d,%d) r%d", s.s.circle.pc.x, s.s.circle.pc.y, s.s.circle.r);
        break;
    case MAT_SHAPE_SQUARE:
        snprintf(buf, sizeof buf, "SQUARE (%d,%d) r%d", s.s.square.pc.x, s.s.square.pc.y, s.s.square.r);
        break;
    case MAT_SHAPE_ARC:
        snprintf(buf, sizeof buf, "ARC (%d,%d)-(%d,%d) c(%d,%d) f%d w%u", s.s.arc.ps.x, s.s.arc.ps.y,
                 s.s.arc.pe.x, s.s.arc.pe.y, s.s.arc.pc.x, s.s.arc.pc.y, s.s.arc.flags, s.s.arc.w);
        break;
    default:
        snprintf(buf, sizeof buf, "type %d", s.type);
    }
    return buf;
}

/* One shape to be filed together with its key and attribute. Polarity comes last and has a
   default, so a test that does not care about it can leave it out of the braces. */
struct Filed {
    int key;
    int attr;
    shape s;
    unsigned char polarity = 0;
};

/* Result of one run: status and a copy of the families. */
struct SortRun {
    /* Starts at -1, so a run that was never made does not look like success. */
    int status = -1;
    /* Owned by the run and given back with sort_release. Copying a SortRun copies only the
       pointer, so just one of the copies may be released. */
    fam *families = nullptr;
    int num = 0;
};

/* Opens a table, files the shapes, processes it, and frees the table (the
 * families stay with the caller). */
inline SortRun sort_run(const std::vector<Filed> &shapes, int tol, int pos_tol, int mode)
{
    SortRun r;
    int sortd = 0;
    EXPECT_EQ(mat__sort_init(&sortd), 0);
    for (const Filed &f : shapes) {
        sort_shape in{f.key, f.attr, f.s, f.polarity};
        EXPECT_EQ(mat__sort_shape(sortd, tol, &in), 0);
    }
    /* Processing comes after all shapes are filed and before the table is freed. The status is
       stored rather than checked, so a test can also look at a run that is meant to fail. */
    r.status = mat__sort_process(sortd, tol, pos_tol, 0, &r.families, &r.num, mode);
    EXPECT_EQ(mat__sort_free(sortd), 0);
    return r;
}

inline void sort_release(SortRun &r)
{
    EXPECT_EQ(mat__sort_res_free(&r.families, &r.num), 0);
}

/* Deep equality of two results; the first difference goes to *why. */
inline bool families_equal(const SortRun &a, const SortRun &b, std::string *why)
{
    /* The comparison goes by position: the same families, shapes, groups or keys in another order
       count as a difference. With equal counts of zero, neither families pointer is read. *why is
       written only when something differs. */
    if (a.status != b.status || a.num != b.num) {
        *why = "status or count";
        return false;
    }
    for (int f = 0; f < a.num; f++) {
        const fam &x = a.families[f], &y = b.families[f];
        /* The counts must agree before the loops below use x's counts to index y's arrays.
           Allocated sizes are compared too, so equal contents with different capacity are reported
           as different. */
        if (x.num_shapes != y.num_shapes || x.num_groups != y.num_groups || x.alloc_groups != y.alloc_groups ||
            x.filled != y.filled) {
            *why = "family header " + std::to_string(f);
            return false;
        }
        for (int i = 0; i < x.num_shapes; i++) {
            const sort_shape &p = x.shapes[i], &q = y.shapes[i];
            if (p.key != q.key || p.attr != q.attr || p.polarity != q.polarity || !sh_equal(p.shape, q.shape)) {
                *why = "shape " + std::to_string(f) + "/" + std::to_string(i);
                return false;
            }
        }
        for (int g = 0; g < x.num_groups; g++) {
            const group &p = x.groups[g], &q = y.groups[g];
            /* num_keys is checked here so that the key loop cannot run past the end of q.keys. */
            if (p.attr != q.attr || p.num_keys != q.num_keys || p.alloc_keys != q.alloc_keys || p.x != q.x ||
                p.y != q.y) {
                *why = "group " + std::to_string(f) + "/" + std::to_string(g);
                return false;
            }
            for (int k = 0; k < p.num_keys; k++) {
                if (p.keys[k] != q.keys[k]) {
                    *why = "keys " + std::to_string(f) + "/" + std::to_string(g);
                    return false;
                }
            }
        }
    }
    return true;
}

#endif
