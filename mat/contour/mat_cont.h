/*
 * mat_cont.h -- contours: flat arrays of mat_cont_struc records.
 *
 * A polygon is the run [POLY][LIM][edge 0] .. [edge nedge-1]; a contour is
 * [HDR][LIM] followed by polygon runs, the first at record 2, possibly with
 * DEL records between them.  Operations that take "a contour" accept a
 * contour (record 0 HDR, record 1 LIM) or a free-standing polygon (record 0
 * POLY, record 1 LIM, is_checked set) unless stated otherwise.
 *
 * A contour is one block of the memory service taken with tracking 0, so it
 * carries a holder count: mat__cont_link adds a holder, mat__cont_free gives
 * one back and the block (with its hole index) goes with the last.
 *
 * Statuses: 0; 19001 a failed argument or record check (an INTERNAL record
 * with the check text is written); 19002 out of memory (the caller's
 * pointers are left untouched); a callee's status is traced and passed up.
 *
 * Damaged counts are record checks too, made before anything is read or
 * written, each refusal with one record: every operation that walks, copies
 * or appends answers 19001 for a contour whose nrec lies outside 2 ..
 * nalloc, or a free-standing polygon whose nedge is negative or whose run of
 * nedge + 2 records passes its nalloc.  Walks that step from polygon to
 * polygon or hand one out (the polygon list, counts, kinds, area, the first,
 * indexed and next polygon) and appends also refuse a polygon of a contour
 * whose run ends beyond the contour's used records; walks that go record by
 * record (edges, shapes, comparison) do not read nedge.
 */
#ifndef MAT_CONT_H
#define MAT_CONT_H

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define MAT_CONT_ERR_ARG 19001
#define MAT_CONT_ERR_MEM 19002

/* Kinds answered by mat__cont_get_type, decided in this order. */
#define MAT_CONT_KIND_EMPTY 1     /* a contour with nrec 2 */
#define MAT_CONT_KIND_POLY 2      /* a free-standing polygon */
#define MAT_CONT_KIND_ONE_POLY 3  /* exactly one polygon, island or hole */
#define MAT_CONT_KIND_ISLANDS 4   /* islands only */
#define MAT_CONT_KIND_INH_ONE 5   /* holes, is_inh, no hole index, one island */
#define MAT_CONT_KIND_INH_MANY 6  /* holes, is_inh, no hole index, other island counts */
#define MAT_CONT_KIND_IND_ONE 7   /* holes, hole index, one island */
#define MAT_CONT_KIND_IND_MANY 8  /* holes, hole index, other island counts */
#define MAT_CONT_KIND_MIXED 9     /* holes, no hierarchy, no hole index */

/* The two validity tests, and their check texts with a parameter name. */
static inline int mat_cont_is_cont(const mat_cont_struc *c)
{
    return MAT_REC_TYPE(&c[0]) == MAT_CONT_TYPE_HDR && MAT_REC_TYPE(&c[1]) == MAT_CONT_TYPE_LIM;
}
static inline int mat_cont_is_poly(const mat_cont_struc *c)
{
    return MAT_REC_TYPE(&c[0]) == MAT_CONT_TYPE_POLY && MAT_REC_TYPE(&c[1]) == MAT_CONT_TYPE_LIM &&
           MAT_POLY_GET_CHECKED(&c[0]);
}
#define MAT_CONT_TEST_TEXT(p) \
    "((((mat_cont_struc *) (" p "))->flags.type) == 0 && (((mat_cont_struc *) ((" p ")+1))->flags.type) == 2 )"
#define MAT_POLY_TEST_TEXT(p)                                                                          \
    "( ((((mat_cont_struc *) (" p "))->flags.type) == 1 && (((mat_cont_struc *) ((" p ")+1))->flags.type) " \
    "== 2 ) && (((mat_cont_struc *) (" p "))->e.poly.flags.is_checked))"
#define MAT_CONT_OR_POLY_TEXT(p) "(" MAT_CONT_TEST_TEXT(p) " || " MAT_POLY_TEST_TEXT(p) ")"

/* Entry of the list of mat__cont_get_sorted_poly. */
typedef struct mat_cont_poly_entry {
    int nr;        /* record index of the POLY record (0 for a polygon) */
    int is_island; /* 0 or 1 */
} mat_cont_poly_entry;

/* ---- life of a contour ---- */

/* New empty contour of `nalloc` records (>= 2, else 19001 "nalloc >=2"):
 * HDR {nrec 2, nalloc, h_ind_id -1, flags 0, ndel 0} and LIM {0, 0, empty
 * box}; the other records are unset.  19002 without memory. */
TOV_API int mat__cont_create_fn(int nalloc, mat_cont_struc **cont_p, const char *file, int line);
#define mat__cont_create(nalloc, cont_p) mat__cont_create_fn((nalloc), (cont_p), __FILE__, __LINE__)

/* Copy of exactly the used records (nrec of a contour, nedge + 2 of a
 * polygon) whose nalloc is that count; a contour copy gets h_ind_id -1 and
 * keeps is_inh, ndel and DEL records.  19002 without memory. */
TOV_API int mat__cont_dup_fn(const mat_cont_struc *cont, mat_cont_struc **dup_cont_p,
                             const char *file, int line);
#define mat__cont_dup(cont, dup_p) mat__cont_dup_fn((cont), (dup_p), __FILE__, __LINE__)

/* Adds one holder to a contour or polygon block (19001 for anything else;
 * the memory service's 1002/1003 passed up). */
TOV_API int mat__cont_link(mat_cont_struc *contour_p);

/* Gives back one hold.  A pointer of 1000 or less does nothing (0).  A
 * polygon (POLY then LIM) is freed as a polygon.  A contour whose last
 * holder frees it loses its hole index too; a failure to read the holder
 * count or delete the index is returned and the block is then kept. */
TOV_API int mat__cont_free(mat_cont_struc *cont);

/* Appends a copy of the polygon's nedge + 2 records at the end of the
 * contour, widens its box and clears is_inh.  When the array is too small it
 * grows to nalloc + nedge + 2 + 100 records (*cont_p may move); a failed
 * growth is 19002 with everything left as it was. */
TOV_API int mat__cont_add_phys_poly(const mat_cont_struc *poly, mat_cont_struc **cont_p);

/* Appends a copy of the polygon at record `index` of the same contour
 * (0 < index < nrec, a checked polygon) to its end and clears is_inh; the
 * box is not touched.  Growth as mat__cont_add_phys_poly. */
int mat_cont_copy_poly_to_end(int index, mat_cont_struc **cont_p);

/* ---- access and iteration ---- */

/* nrec of a contour, nedge + 2 of a polygon. */
TOV_API int mat__cont_get_nrec(const mat_cont_struc *cont, int *nrec_p);
/* The box of record 1. */
TOV_API int mat__cont_get_cont_limits(const mat_cont_struc *cont, limits *limits_p);
/* New list (caller frees with tov__mem_free) of every POLY record in record
 * order; a polygon gives {0, is_island}; no polygon gives null and 0. */
TOV_API int mat__cont_get_sorted_poly(const mat_cont_struc *cont, mat_cont_poly_entry **poly_list_p,
                                      int *poly_num_p);
/* Number of POLY records (1 for a polygon). */
TOV_API int mat__cont_count_poly(const mat_cont_struc *cont, int *count);
/* Polygon at record np of a contour (np -1: null, status 0); a polygon
 * answers itself whatever np is. */
TOV_API int mat__cont_get_poly(const mat_cont_struc *cont, int np, mat_cont_struc **poly_p);
/* First polygon of a contour (19001 "nr < nrec" when none); a polygon
 * answers itself. */
TOV_API int mat__cont_get_first_poly(const mat_cont_struc *cont, mat_cont_struc **poly_p);
/* Next POLY record after *index (start with 0); none: null and -1.  A
 * polygon answers itself for index 0 and null after; index grows by one. */
TOV_API int mat__cont_get_next_poly(const mat_cont_struc *cont, int *index, mat_cont_struc **poly_p);
/* Copies the next SEG or CURVE record at or after *serial_p into *edge and
 * sets *serial_p past it; -1 at the end or for a start outside 0..nrec-1. */
TOV_API int mat__cont_get_next_edge(const mat_cont_struc *cont, int *serial_p, mat_cont_struc *edge);
/* The start point of the next edge, as mat__cont_get_next_edge. */
TOV_API int mat__cont_get_next_point(const mat_cont_struc *cont, int *serial_p, point *pt);
/* SEG -> MAT_SHAPE_SEG, CURVE -> MAT_SHAPE_CURVE; other kinds 19001. */
TOV_API int mat__cont_edge2shape(const mat_cont_struc *edge, shape *shp);
/* New array (caller frees) of one shape per edge: r 0 SEG/CURVE shapes,
 * r > 0 LINE/ARC strokes with round caps and half width r; r < 0 is 19001. */
TOV_API int mat__cont_edges2shapes(const mat_cont_struc *cont, int r, shape **edges_p, int *n_edges_p);
/* Counts of holes, islands and edges; every output is optional. */
TOV_API int mat__cont_holes_isls(const mat_cont_struc *cont, int *nholes, int *nislands, int *nedges);
/* Sum of the signed polygon areas (islands positive, holes negative). */
TOV_API int mat__cont_calc_area(const mat_cont_struc *cont, double *area_p);
/* Record-by-record comparison within `tolerance`; *equal_p 1 or 0. */
TOV_API int mat__cont_compare(const mat_cont_struc *cont1, const mat_cont_struc *cont2, double tolerance,
                              char *equal_p);
/* One of MAT_CONT_KIND_*. */
TOV_API int mat__cont_get_type(const mat_cont_struc *cont, int *type_p);
/* 1 for a contour with is_inh set and a hole index, else 0. */
TOV_API int mat__cont_is_ind_inh(const mat_cont_struc *cont, char *is_ind_inh);

/* ---- orderings for qsort ---- */
/* doubles ascending */
int mat_cont_cmp_double(const void *a, const void *b);
/* ints ascending */
int mat_cont_cmp_int(const void *a, const void *b);
/* pairs of ints by their second int ascending */
int mat_cont_cmp_int2_second(const void *a, const void *b);
/* polygon pointers (mat_cont_struc *) by their box: x_min, then y_min */
int mat_cont_cmp_poly_box(const void *a, const void *b);

TOV_END_DECLS

#endif
