/*
 * mat_vec_boxtree.cpp -- boxes of a sequence of records by index, searched
 * highest index first (contract in mat_vec_boxtree.h).
 */
#include "mat/boolean/mat_vec_boxtree.h"

static limits box_union(const limits &a, const limits &b)
{
    limits u;
    u.x_min = a.x_min < b.x_min ? a.x_min : b.x_min;
    u.y_min = a.y_min < b.y_min ? a.y_min : b.y_min;
    u.x_max = a.x_max > b.x_max ? a.x_max : b.x_max;
    u.y_max = a.y_max > b.y_max ? a.y_max : b.y_max;
    return u;
}

/* Records the tree has room for: a power of two, the top level one node. */
static size_t tree_room(const mat_vec_box_tree *t)
{
    return t->start.size() < 2 ? t->start.size() : t->start[1];
}

/* Room for at least `need` records.  The levels above the records' boxes
 * are laid out anew and hold no unions yet. */
static void tree_reserve(mat_vec_box_tree *t, size_t need)
{
    size_t room = tree_room(t);
    if (room >= need)
        return;
    if (room < 64)
        room = 64;
    while (room < need)
        room *= 2;
    t->start.clear();
    size_t total = 0;
    for (size_t width = room; width > 0; width >>= 1) {
        t->start.push_back(total);
        total += width;
    }
    t->node.resize(total);
    t->fresh = 0;
}

void mat_vec_box_tree_clear(mat_vec_box_tree *t, int room)
{
    tree_reserve(t, room > 0 ? (size_t)room : 1);
    t->fresh = 0;
}

void mat_vec_box_tree_set(mat_vec_box_tree *t, int i, const limits &b)
{
    if ((size_t)i >= tree_room(t))
        tree_reserve(t, (size_t)i + 1);
    t->node[(size_t)i] = b;
    if (i < t->fresh)
        t->fresh = i;
}

/* The closed nodes over records below num that changed since their union
 * was taken, made anew bottom up.  Above the lowest level where no node
 * lies between `fresh` and num, none does. */
static void tree_close(mat_vec_box_tree *t, int num)
{
    const size_t n = (size_t)num, fresh = (size_t)t->fresh;
    limits *node = t->node.data();
    for (size_t j = 1; (fresh >> j) < (n >> j); j++) {
        const limits *below = node + t->start[j - 1];
        limits *here = node + t->start[j];
        for (size_t k = fresh >> j; k < (n >> j); k++)
            here[k] = box_union(below[2 * k], below[2 * k + 1]);
    }
    t->fresh = num;
}

void mat_vec_box_tree_meeting(mat_vec_box_tree *t, int num, const limits &q, int grow, std::vector<int> *found)
{
    found->clear();
    if (num <= 0)
        return;
    if (t->fresh < num)
        tree_close(t, num);
    const long long x0 = (long long)q.x_min - grow, x1 = (long long)q.x_max + grow;
    const long long y0 = (long long)q.y_min - grow, y1 = (long long)q.y_max + grow;
    auto meets = [&](const limits &b) { return b.x_min <= x1 && b.x_max >= x0 && b.y_min <= y1 && b.y_max >= y0; };
    const limits *node = t->node.data();
    const size_t *start = t->start.data();
    const size_t last = (size_t)num - 1;
    if (meets(node[last]))
        found->push_back((int)last);
    /* The node holding the last record at level j is last >> j; when it is
     * a right child (bit j of last set), its left sibling holds the records
     * just below it, all closed.  Below a node that meets, both children
     * are tested before going down the right one; a left one that meets
     * waits on a stack, at most one per level. */
    struct visit {
        size_t level;
        size_t node;
    } stack[64];
    for (size_t bits = last; bits != 0; bits &= bits - 1) {
        size_t j = (size_t)__builtin_ctzll((unsigned long long)bits);
        size_t k = (last >> j) - 1;
        if (!meets(node[start[j] + k]))
            continue;
        int depth = 0;
        for (;;) {
            if (j == 0) {
                found->push_back((int)k);
            } else {
                const limits *child = node + start[j - 1] + 2 * k;
                const bool right = meets(child[1]), left = meets(child[0]);
                j--;
                k *= 2;
                if (right) {
                    if (left)
                        stack[depth++] = {j, k};
                    k++;
                    continue;
                }
                if (left)
                    continue;
            }
            if (depth == 0)
                break;
            const visit v = stack[--depth];
            j = v.level;
            k = v.node;
        }
    }
}
