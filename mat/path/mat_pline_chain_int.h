/*
 * mat_pline_chain_int.h -- helpers shared by the chaining sources
 * (internal, C++).
 */
#ifndef MAT_PLINE_CHAIN_INT_H
#define MAT_PLINE_CHAIN_INT_H

#include "mat/path/mat_pline.h"

/* Look-ahead evaluations allowed in one chaining call. */
#define PL_LOOKAHEAD_BUDGET 100
/* Edges shorter than this never count as running back. */
#define PL_SHORT_EDGE 40.0

/* The five arrays of n edges (flags zeroed, ids -1, records zeroed);
 * 274002 with nothing held on a failure. */
int mat_pline_edge_set_alloc(edge_set *es, int n);
/* Box query of pt widened by r on the end-point index, hits ascending. */
int mat_pline_index_query(const pline_end_index *index, const point *pt, long long r, ind_list *list);
/* Adds a chain to the set (split with split_flag); the set takes it over,
 * or it is freed. */
int mat_pline_chain_to_set(plines *plines, pline *pl, int split_flag, int tol);

/* mat_pline_try_append of edge pos (id its orig_id), marking it used when
 * stored; a last edge the joint squeezed to a point and the append dropped
 * goes back to the pool. */
int mat_pline_chain_append(pline *pl, edge_set *es, int pos, int *added_p);

/* Test hook: the overlap search queries the index at every sample along
 * the last edge (the reference) instead of once per run of samples in the
 * same cells. */
void mat_pline_overlap_reference(int on);

#endif
