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

/* The hits of the find near the operand.
 *
 * A long slanted operand has a box that holds many result edges far from
 * it, and the number grows with the board.  Before its walk, the location
 * pass asks the index for the edges whose entries meet the rectangles of
 * the strips of the operand's reach (mat_cop_reach.h): each strip's band
 * of the box (the end strips to the box's cells) by the cells of its
 * [lo, hi] (of [box, hi] when the operand's edges do not form closed
 * loops), neighbours that share their cells merged, and merged further
 * so that a walk asks at most one find per so many hits.  A hit not among
 * them is an edge whose box lies beside every range of its strips or
 * outside the operand's box (a hit through an entry of an earlier box):
 * each of its ends lies outside the widened box or is a far point of the
 * reach.  Its visit would find both ends outside without a test, set both
 * values to outside, touch nothing and break the chaining of the walk;
 * the intersection pass would skip it.  The walk does the last, flags it
 * far for that pass and leaves the record alone; the values it leaves
 * are those the result's untouched edges carry between steps (outside,
 * or an end on an earlier operand's boundary beside an outside one),
 * which every later reader takes as it takes outside on both ends.  That
 * holds for every edge but the conflicting ones (an inside and an outside
 * end) that earlier locations left and later steps did not resolve: the
 * fold hands those over (mat_cop_box_walk_keep_conflicts) and they are
 * marked near, so visited as before.
 *
 * A near set is marked in a per-edge array by a stamp; it stays valid
 * until the next mark. */
struct mat_cop_near_set {
    const unsigned char *mark; /* by pool index; null: every hit is near */
    unsigned char stamp;
    bool check; /* mode 2: the walk checks each hit it passes over */
};
/* Marks the edges of a's index near the operand of reach over the find's
 * cells (num_hits: the hits of that find).  Marks nothing (near_set->mark
 * null) without strips, in the reference mode 1, for a find of few hits,
 * outside a fold's location of the result, after conflicts that could
 * not be listed, or when the array cannot grow.
 * The finds leave the index as it was (the find before them folded its
 * queue) and use the engine's hit list, which the walk does not hold.
 * Statuses: the finds'. */
int mat_cop_box_walk_mark_near(const g_cont *a, const int cells[4], const struct mat_cop_reach *reach, int num_hits,
                               mat_cop_near_set *near_set);
static inline bool mat_cop_near_has(const mat_cop_near_set *near_set, int i)
{
    return near_set->mark == nullptr || near_set->mark[i] == near_set->stamp;
}
/* The fold's location of the result runs (on) or has ended (off): only
 * then are the result's conflicting edges those handed over. */
void mat_cop_box_walk_set_folding(bool on);
/* Edges a location left conflicting that the next step did not resolve:
 * the ones still conflicting are kept until forgotten (lost: some could
 * not be listed, and nothing is marked until forgotten). */
void mat_cop_box_walk_keep_conflicts(const int *edges, int num, bool lost);
/* A new result: nothing is kept. */
void mat_cop_box_walk_forget_conflicts(void);
/* Reference mode (test hook), per thread: 1 visits every hit of the box
 * (nothing is marked); 2 marks from finds of any number of hits with a
 * find per rectangle, and has the walk check each hit it passes over
 * (mat_cop_near_mismatches); 0 (the default) marks from finds of many
 * hits. */
void mat_cop_set_near_mode(int mode);
int mat_cop_near_mode(void);
/* Reference mode (test hook), per thread: on, the location walk and the
 * intersection pass read their hits one by one, the far ones among them,
 * as the near set and the per-hit flags are asked of each hit in turn;
 * off (the default), each lists the positions of the hits it must visit
 * first (one pass over the marks or the flags, looked up ahead), passes
 * the runs between them at once and reads the records of the listed ones
 * ahead of their visits: the same visits in the same order, and the same
 * breaks in the walk's chaining where it passed over a hit. */
void mat_cop_set_hits_literal(int on);
bool mat_cop_hits_literal(void);
/* Walks and intersection passes that listed their hits, on this thread
 * (test hook). */
long long mat_cop_hits_listed(void);
void mat_cop_count_hits_listed(void);
/* Hits passed over, and passed-over hits whose record broke the rule
 * above in mode 2, on this thread (test hooks). */
long long mat_cop_near_passed(void);
long long mat_cop_near_mismatches(void);
void mat_cop_count_near_passed(long long n);
void mat_cop_count_near_mismatch(void);

#endif
