/*
 * mat_vec_boxtree.h -- boxes of a sequence of records by index, for a
 * sequence that changes mostly at its tail (records appended, or changed
 * or dropped from some index on), and the records whose boxes meet a query
 * box, highest index first.  Internal to the offset engine: the crossing
 * search of the offset line (mat_vec_join.cpp) asks it which records a new
 * edge may cross.
 *
 * Level 0 holds the records' boxes.  Node k of level j >= 1 covers records
 * [k * 2^j, (k + 1) * 2^j) and holds the union of their boxes once all of
 * them lie below the count searched ("closed" nodes).  A search tests the
 * last record, then, level by level upwards, the closed node just left of
 * the one holding the last record, descending right child first into the
 * nodes whose boxes meet: the records come out highest index first, with
 * neither hashing nor duplicates nor a sort, at O(log n) per record met.
 * Nodes holding a changed record are made anew from their children by the
 * next search that needs them; as the changes lie near the tail, that is
 * a few nodes per search.
 *
 * The tree is owned by its caller (one per thread in the engine); its
 * arrays keep their room from one sequence to the next.
 */
#ifndef MAT_VEC_BOXTREE_H
#define MAT_VEC_BOXTREE_H

#include <vector>

#include "mat/mat_types.h"

struct mat_vec_box_tree {
    std::vector<limits> node;  /* all levels, level 0 (the records' boxes) first */
    std::vector<size_t> start; /* per level: its first node in `node` */
    int fresh = 0; /* closed nodes lying wholly below this record hold their union */
};

/* Forgets every record; `room` (records) is a hint of the sequence's
 * length, so that a long sequence does not grow the arrays step by step. */
void mat_vec_box_tree_clear(mat_vec_box_tree *t, int room);

/* Record i's box becomes b (i >= 0).  Every record whose box changes is
 * set again before the next search; the others need not be. */
void mat_vec_box_tree_set(mat_vec_box_tree *t, int i, const limits &b);

/* Record i's box as last set. */
static inline const limits &mat_vec_box_tree_box(const mat_vec_box_tree *t, int i)
{
    return t->node[(size_t)i];
}

/* Into *found (emptied first), highest index first, the records below
 * `num` whose boxes meet q grown by `grow` units on every side: those i for
 * which box_i.x_min - grow <= q.x_max, q.x_min - grow <= box_i.x_max, and
 * likewise in y.  Every record below num has been set since the clear. */
void mat_vec_box_tree_meeting(mat_vec_box_tree *t, int num, const limits &q, int grow, std::vector<int> *found);

#endif
