/*
 * mat_sliver.h -- sliver and neck detection over the contours of a copper
 * layer.
 *
 * A sliver is a gap between copper narrower than param->search_dist: two
 * islands facing each other, or two parts of one island's boundary (a notch
 * of the outline, a narrow part of a hole).  A neck is copper narrower than
 * search_dist between two parts of one island's boundary.  mat__sliver finds
 * either across all input contours and returns marker shapes in two lists:
 * the slivers confirmed by a region analysis (the gap area around a
 * candidate, closed by search_dist / 2, must reach param->size) and the
 * candidates to review (necks, island pairs measured without analysis, gaps
 * whose analysis failed or found only small areas).  Reports of the same
 * place within one polygon are merged, keeping the narrowest.
 *
 * Statuses: 0; 670000 a failed check (an INTERNAL record with its text),
 * also mode 3 with a diff_net_mode other than 1 or 2 at the first pair of
 * islands within search_dist; 670001 memory.  Statuses of the contour,
 * boolean, distance and index calls are passed up after a trace.
 *
 * Not re-entrant on one thread's scratch state, and the boolean engine it
 * calls is not safe to run on several threads at once.  No cancel: the
 * progress frames "Local Minimum Detection", "Local Minimum - preprocess"
 * and "Local Minimum - search" are shown, a stop answer is not read.
 */
#ifndef MAT_SLIVER_H
#define MAT_SLIVER_H

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define MAT_SLIVER_ERR 670000
#define MAT_SLIVER_ERR_MEM 670001

/* sliver_param.mode 3: necks instead of gaps. */
#define MAT_SLIVER_FIND_BOTTLENECKS 3
/* sliver_param.diff_net_mode: island pairs reported from their nearest
 * points without region analysis (1), or not searched (2). */
#define MAT_SLIVER_DIFF_NET_MEASURE 1
#define MAT_SLIVER_DIFF_NET_IGNORE 2

typedef struct sliver_param {
    int mode;               /* 0 SEG, 1 CONT region, 2 square-capped LINE; 3 necks */
    int diff_net_mode;      /* MAT_SLIVER_DIFF_NET_*, other values: region analysis */
    int search_dist;        /* largest gap or neck width looked for */
    int min_perim_dist;     /* smallest perimeter way within one polygon */
    int size;               /* smallest extent of a confirmed sliver */
    int window;             /* written: round(1.2 * size) */
    int enlarge;            /* confirmed regions are grown by enlarge + 1016 */
    double dist2sliver_min; /* smallest way / gap ratio within one polygon; 0: none */
} sliver_param;

typedef struct sliver_list {
    shape *arr; /* num shapes: SEG, CONT (mode 1) or LINE (mode 2) */
    int *gap;   /* num gaps: the distance of the two nearest points */
    int *key;   /* used during the search; null on return */
    int num;
} sliver_list;

/*
 * Searches the num_conts contours of cont_p_arr (each put into island/hole
 * order in place by mat__cont_make_inh, so a pointer of the array may be
 * replaced; the contours' coordinates are not changed) for slivers
 * (mode 0..2) or necks (mode 3).  param_p->window is written first, even
 * when the search fails later.  slivers_p and report_p may be null (<= 1000):
 * results meant for a null list are dropped.  Both lists are zeroed first;
 * on a failure they stay zeroed.  The host frees arr and gap of each list
 * with tov__mem_free and the contour of every CONT entry with mat__cont_free.
 * num_conts 0 gives two empty lists.
 * 670000 "((unsigned int)(cont_p_arr) > 1000)", "((unsigned int)(param_p) > 1000)".
 */
TOV_API int mat__sliver(mat_cont_struc **cont_p_arr, int num_conts, sliver_param *param_p, sliver_list *slivers_p,
                        sliver_list *report_p);

TOV_END_DECLS

#endif
