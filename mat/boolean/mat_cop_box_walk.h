/*
 * mat_cop_box_walk.h -- the result edges in an operand's box, found once
 * per step.  Internal to the engine.
 *
 * A step of the fold walks the result edges whose box-index entries meet
 * the operand's box twice: the location pass (mat_cop_locate_vertices)
 * and the intersection pass (mat_cop_intersect_graphs) ask the index for
 * the same box.  Between the two, the index changes only when an edge is
 * filed, dropped or the index cleared (mat_cop_state.index_changes); while
 * it has not, a repeated find gives the same hits in the same order, so
 * the location pass keeps its hits for the intersection pass.  With them
 * it keeps, per hit, whether the edge lay beside the operand's reach
 * (mat_cop_reach.h) after its vertices were located: such an edge is not
 * moved or split before the intersection pass (no vertex of it lies near
 * the operand), so that pass skips it without reading its record.
 *
 * In the reach's reference mode 1 nothing is kept and every pass finds;
 * in mode 2 the intersection pass finds as well and counts the kept lists
 * that differ from the find (mat_cop_box_walk_mismatches).  The reach of
 * the operand is kept the same way, so that it is built once per step.
 */
#ifndef MAT_COP_BOX_WALK_H
#define MAT_COP_BOX_WALK_H

#include "mat/boolean/mat_cop_graph.h"
#include "mat/boolean/mat_cop_reach.h"

/* The list the location pass fills with the find of graph a over the
 * cells {xmin, ymin, xmax, ymax}, in *list: the kept list, or the
 * engine's hit list in mode 1.  Drops what was kept before.  Statuses:
 * mat_cop_engine_init's (which makes the list). */
int mat_cop_box_walk_list(ind_list **list);
/* After the find into that list: records the index state and the reach
 * the walk uses (null: none), and makes room for the per-hit flags.  A
 * refused growth: "((unsigned int)(_new_buf) > 1000)", 21002. */
int mat_cop_box_walk_found(const g_cont *a, const int cells[4], const struct mat_cop_reach *reach);
/* After mat_cop_box_walk_found, the per-hit flags the walk fills: entry h
 * 1 when hit h's edge lay beside the reach after its vertices were
 * located, else 0; one per hit of the find.  Null when nothing is kept
 * (reference mode 1, or a refused growth). */
unsigned char *mat_cop_box_walk_flags(void);
/* The walk ended without a failure: the list is kept for the step. */
void mat_cop_box_walk_done(void);

/* Fills the engine's hit list with the hits of the find of g's index over
 * cells (from the kept list when it is still what the find gives, else
 * by the find).  *far gets the per-hit flags of the first *num_far hits,
 * or null when there are none.  *reach gets the location pass's reach of
 * the operand when that pass ran in this step over the same box (the
 * operand's edges changed since only by splits and by moves onto the
 * result's boundary, far below MAT_COP_REACH), else its k is 0.  Drops
 * what was kept.  Statuses: the find's. */
int mat_cop_box_walk_take(const g_cont *g, const int cells[4], const unsigned char **far, int *num_far,
                          struct mat_cop_reach *reach);

/* Kept lists that differed from the find in mode 2, and kept lists used,
 * on this thread (test hooks). */
long long mat_cop_box_walk_mismatches(void);
long long mat_cop_box_walk_used(void);

#endif
