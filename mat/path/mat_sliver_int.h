/*
 * mat_sliver_int.h -- internals of the sliver detection, shared by its
 * source files and reached by the tests through the static archive.
 *
 * Statuses as in mat_sliver.h.
 */
#ifndef MAT_SLIVER_INT_H
#define MAT_SLIVER_INT_H

#include "mat/path/mat_sliver.h"
#include "mat/query/mat_dist.h"
#include "mat/shape/mat_dipoly.h"
#include "tov/tov_sort.h"

TOV_BEGIN_DECLS

/* One island of the input. */
typedef struct dicont {
    int index; /* 2-D index over its polygons' boxes; 0 with one polygon */
    int n_dipoly;
    dpoly *dipoly_arr;    /* outline first, then the holes */
    limits limits;        /* the island's box */
    ind_list ind_list;    /* results of queries of index (constructed with it) */
    mat_cont_struc *cont; /* the island with its holes, owned */
    int first_key;        /* key of dipoly_arr[0]; the others follow */
} dicont;

/* Two edges of one polygon and the shorter way between them. */
typedef struct sliver_perim {
    dedge *edge1; /* the earlier edge */
    dedge *edge2; /* the later edge */
    dpoly *dipoly;
    double approx_perim_dist; /* way between the inner ends of the edges */
    int dir;                  /* 1 forward edge1 -> edge2, 2 backward, 0 none */
    int key;                  /* per-call serial of dipoly, > 0 */
} sliver_perim;

/* ---- entry, preparation, search ---- */
int mat_sliver_preprocess(mat_cont_struc **cont_p_arr, int num_conts, dicont **dc_arr_p, int *n_dc_p,
                          int *window_index_p);
/* Dicont of island n of cont; *next_key is the first key, advanced past the
 * polygons. */
int mat_sliver_build_diconts(mat_cont_struc *cont, int n, dicont *dc, int *next_key);
int mat_sliver_search(dicont *dc_arr, int n_dc, int window_index, const sliver_param *param_p, sliver_list *slivers_p,
                      sliver_list *report_p);
/* Frees the diconts (and the array), the window index and the key arrays
 * of the lists; every pointer may be null. */
int mat_sliver_free(dicont **dc_arr_p, int n_dc, int *window_index_p, sliver_list *slivers_p, sliver_list *report_p);
/* Frees a list's payload: CONT contours, arr, gap and key; zeroes it. */
void mat_sliver_list_release(sliver_list *list);

/* ---- candidates between edges ---- */
int mat_sliver_edge_near_poly(const dedge *edge_p, int s, dpoly *dipoly_p, int *near_p, mat_dist *near_rec);
int mat_sliver_edge_near_dicont(const dedge *edge_p, int s, dicont *dicont_p, int *near_p, mat_dist *near_rec);
/* Records of B's edges near A (ps on B's edge, pe on A); *recs_p a new array
 * (tov__mem_free) or null. */
int mat_sliver_dicont_near_edges(dicont *dicont1_p, dicont *neighbor_p, int s, mat_dist **recs_p, int *n_p);
/* Records of K's edges near H. */
int mat_sliver_poly_near_edges(dpoly *h_p, dpoly *k_p, int s, mat_dist **recs_p, int *n_p);
int mat_sliver_dicont_pair(dicont *dicont1_p, dicont *dicont2_p, const sliver_param *param_p, sliver_list *slivers_p,
                           sliver_list *report_p);
int mat_sliver_dicont_search(dicont *dicont_p, const sliver_param *param_p, sliver_list *slivers_p,
                             sliver_list *report_p);
int mat_sliver_hole_pair(dicont *dicont_p, int h, int k, const sliver_param *param_p, sliver_list *slivers_p,
                         sliver_list *report_p);
int mat_sliver_self_search(dpoly *dipoly_p, int hole, int key, const sliver_param *param_p, sliver_list *slivers_p,
                           sliver_list *report_p);
int mat_sliver_self_pair(dpoly *dipoly_p, int q, int r, int hole, sliver_perim *perim, const sliver_param *param_p,
                         sliver_list *slivers_p, sliver_list *report_p);
/* *crosses 1 when the segment ps-pe, shortened by 10 at both ends, meets
 * poly.  The self pair of a hole does not ask it for a connection lying
 * along one straight edge of the hole (within a unit) between two edges
 * that run against each other there (within 10 degrees): that is the end
 * of a slot, not a way through the polygon. */
int mat_sliver_crosses_poly(const point *ps, const point *pe, const mat_cont_struc *poly, int *crosses);

/* ---- perimeter test ---- */
int mat_sliver_touch_edge(const dseg *seg, const dedge *edge, int *code, dpt *pt);
/* flag 1: from the edge's start to p; 0: from p to its end. */
int mat_sliver_edge_part(const dedge *edge, const dpt *p, int flag, dedge *part, double *len);
/* end 1: at the start, 2: ending at the end. */
int mat_sliver_edge_stub(const dedge *edge, int end, dedge *stub);
/* The extent of edge's projection on cand (an arc's end points and its
 * extremes along the axes and along cand); 10160000 for a cand shorter than
 * 1. */
int mat_sliver_edge_shadow(const dedge *edge, const mat_seg *cand, double *shadow);
int mat_sliver_parallel_edges(const dedge *e1, const dedge *e2, const mat_seg *cand, int *pf, mat_seg *alt);
/* The perimeter test; key_p, rec1, rec2 optional. */
int mat_sliver_eval_candidate(shape *sliver_shape_p, int gap, int hole, int total, const sliver_param *param_p,
                              sliver_perim *sliver_perim, char *sliver_candidate, int *key_p, dedge *rec1, dedge *rec2);

/* ---- regions and lists ---- */
/* The box of the report window of rec. */
void mat_sliver_window_box(const mat_dist *rec, const sliver_param *param_p, limits *box);
int mat_sliver_window(const mat_dist *rec, const sliver_param *param_p, mat_cont_struc **window_p);
int mat_sliver_pair_record(const mat_dist *rec, mat_cont_struc *cont1_p, mat_cont_struc *cont2_p,
                           const sliver_param *param_p, sliver_list *slivers_p, sliver_list *report_p);
int mat_sliver_self_record(const mat_dist *rec, const mat_cont_struc *poly, int hole, int total,
                           const sliver_param *param_p, sliver_list *slivers_p, sliver_list *report_p,
                           sliver_perim *perim);
/* region may be null; takes no ownership of it. */
int mat_sliver_region(mat_cont_struc *region, const mat_dist *rec, const sliver_param *param_p, sliver_list *slivers_p,
                      sliver_list *report_p, int error, int hole, int total, sliver_perim *perim);
/* Adds shape (owned by the list when kept; a CONT not kept is freed).
 * Within one polygon (perim given, a non-zero key) a place already listed
 * keeps the narrower gap, the earlier position on a tie.  cand is the
 * candidate segment a region or line was made for (null for a SEG shape):
 * the perimeter test and the comparison with earlier SEG entries run on
 * it, and a region or line entry of the same polygon that it meets is the
 * same place, so one place gives one region or line in every mode. */
int mat_sliver_add_place(shape *sliver_shape_p, const mat_seg *cand, int gap, int hole, int total,
                         sliver_list *slivers_p, const sliver_param *param_p, sliver_perim *perim);
/* mat_sliver_add_place without a candidate segment. */
int mat_sliver_make_slivers(shape *sliver_shape_p, int gap, int hole, int total, sliver_list *slivers_p,
                            const sliver_param *param_p, sliver_perim *perim);

/* Tests: 1 runs the region analysis of an island pair on the whole
 * islands instead of on the polygons whose boxes meet its window (the same
 * results, as polygons apart from the window cannot meet it). */
extern thread_local int mat_sliver_literal_windows;

/* Tests and benchmarks: the boolean operations of the region analysis since
 * the last reset, and the seconds spent in them and in its enlargements. */
extern thread_local long mat_sliver_bool_calls;
extern thread_local double mat_sliver_region_seconds;

TOV_END_DECLS

#endif
