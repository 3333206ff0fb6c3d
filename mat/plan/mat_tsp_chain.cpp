/*
 * mat_tsp_chain.cpp -- drill-path ordering: the interval chain.
 *
 * A trial tour is a cyclic list of intervals of positions of a fixed base
 * route, each read forward or backward.  Breaking a tour edge splits one
 * interval; reversing a stretch of the tour flips a run of intervals; the
 * base route is rewritten only when a move is accepted, and then only
 * outside the longest stretch that is already in place.
 */
#include <string.h>

#include "mat/plan/mat_tsp_int.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

/* Reading order of an interval. */
static inline int first_of(const tsp_inter *I) { return I->dir == MAT_TSP_FORWARD ? I->start : I->end; }
static inline int last_of(const tsp_inter *I) { return I->dir == MAT_TSP_FORWARD ? I->end : I->start; }

#define CHECK_ID(chain, id) \
    TOV_CHECK((id) >= 0 && (id) < (chain)->n_int, "id >= 0 && id < chain->n_int", MAT_TSP_ERR)

// Hands out the next slot with its fields unset; the caller fills and links it. The array may move
// when it grows, so pointers into `c->inters` taken before the call must be fetched again, while
// ids stay valid.
int mat_tsp_chain_new_inter(chain *c, int *id)
{
    TOV_CHECK_PTR(c, MAT_TSP_ERR);
    TOV_CHECK_PTR(id, MAT_TSP_ERR);
    if (c->n_int + 1 >= c->capacity || c->inters == NULL) {
        // Adds twice the old capacity, held between 100 and 1000000 slots: 0 becomes 100, 100
        // becomes 300, 300 becomes 900. The sum is done in long long so that doubling a large
        // capacity cannot overflow.
        long long grow = 2LL * c->capacity;
        grow = grow < 100 ? 100 : grow > 1000000 ? 1000000 : grow;
        long long cap = (long long)c->capacity + grow;
        void *_new_buf = TOV_REALLOC(c->inters, cap * (long long)sizeof(tsp_inter));
        TOV_CHECK_PTR(_new_buf, MAT_TSP_ERR);
        c->inters = (tsp_inter *)_new_buf;
        c->capacity = (int)cap;
    }
    *id = c->n_int++;
    return 0;
}

// Starts from the base route unchanged: one forward interval that is its own neighbour on both
// sides. The array of an earlier use is kept and refilled, so `inters` and `capacity` must already
// be valid or zero.
int mat_tsp_chain_init(chain *c, const rout *r)
{
    TOV_CHECK_PTR(c, MAT_TSP_ERR);
    TOV_CHECK_PTR(r, MAT_TSP_ERR);
    c->n_int = 0;
    int id;
    TOV_TRY(mat_tsp_chain_new_inter(c, &id));
    tsp_inter *I = &c->inters[id];
    I->start = 0;
    I->end = r->num - 1;
    I->len = r->num;
    I->dir = MAT_TSP_FORWARD;
    I->next = id;
    I->prev = id;
    c->closed = 1;
    c->first_pos = 0;
    c->last_pos = r->num - 1;
    c->head = id;
    c->hint = id;
    return 0;
}

// Deep copy that reuses the target's array, growing it only when the source's intervals do not
// fit. For 450 intervals and a capacity of 100, the doubled step of 200 is raised to the shortfall
// of 350, giving 450 slots.
int mat_tsp_chain_copy(const chain *from, chain *to)
{
    TOV_CHECK_PTR(from, MAT_TSP_ERR);
    TOV_CHECK_PTR(to, MAT_TSP_ERR);
    if (from->n_int > to->capacity || to->inters == NULL) {
        long long shortfall = (long long)from->n_int - to->capacity;
        long long grow = 2LL * to->capacity;
        grow = grow > 1000000 ? 1000000 : grow;
        if (grow < shortfall)
            grow = shortfall;
        if (grow < 100)
            grow = 100;
        long long cap = (long long)to->capacity + grow;
        void *_new_buf = TOV_REALLOC(to->inters, cap * (long long)sizeof(tsp_inter));
        TOV_CHECK_PTR(_new_buf, MAT_TSP_ERR);
        to->inters = (tsp_inter *)_new_buf;
        to->capacity = (int)cap;
    }
    // The struct assignment overwrites these two fields with the source's. Without putting them
    // back both chains would share one array, and the target's own would be lost.
    tsp_inter *keep = to->inters;
    int cap = to->capacity;
    *to = *from;
    to->inters = keep;
    to->capacity = cap;
    memcpy(to->inters, from->inters, (size_t)from->n_int * sizeof(tsp_inter));
    return 0;
}

int mat_tsp_chain_free(chain *c)
{
    TOV_CHECK_PTR(c, MAT_TSP_ERR);
    if (TOV_PTR_OK(c->inters))
        TOV_FREE(c->inters);
    // Zeroed fields let the chain be used again: a null `inters` makes the next request for an
    // interval allocate an array.
    memset(c, 0, sizeof *c);
    return 0;
}

int mat_tsp_inter_contains(const tsp_inter *I, int *ok, int pos)
{
    TOV_CHECK_PTR(I, MAT_TSP_ERR);
    TOV_CHECK_PTR(ok, MAT_TSP_ERR);
    *ok = I->start <= pos && pos <= I->end;
    return 0;
}

/* The interval of a position: the hint, its neighbours, then all. */
static inline int chain_locate(const chain *c, int pos, int hint)
{
    // The intervals do not overlap, so the hint affects only the speed, not the answer. A poor
    // hint costs a scan over the whole array; -1 means that no interval holds the position.
    const tsp_inter *in = c->inters;
    if (hint >= 0 && hint < c->n_int) {
        const tsp_inter *I = &in[hint];
        if (I->start <= pos && pos <= I->end)
            return hint;
        if (in[I->next].start <= pos && pos <= in[I->next].end)
            return I->next;
        if (in[I->prev].start <= pos && pos <= in[I->prev].end)
            return I->prev;
    }
    for (int id = 0; id < c->n_int; id++) {
        if (in[id].start <= pos && pos <= in[id].end)
            return id;
    }
    return -1;
}

int mat_tsp_chain_find(int pos, const chain *c, int hint, int *id)
{
    TOV_CHECK_PTR(c, MAT_TSP_ERR);
    TOV_CHECK_PTR(id, MAT_TSP_ERR);
    *id = chain_locate(c, pos, hint);
    TOV_CHECK(*id >= 0, "i >= 0", MAT_TSP_ERR);
    return 0;
}

int mat_tsp_chain_split(chain *c, int pos, int side, int *ok, int *other)
{
    TOV_CHECK_PTR(c, MAT_TSP_ERR);
    TOV_CHECK_PTR(ok, MAT_TSP_ERR);
    TOV_CHECK_PTR(other, MAT_TSP_ERR);
    int id = chain_locate(c, pos, c->hint);
    TOV_CHECK(id >= 0, "i >= 0", MAT_TSP_ERR);
    *ok = 0;
    {
        const tsp_inter *I = &c->inters[id];
        // An interval boundary already lies here, so nothing is split. `*ok` stays 0 and `*other`
        // is left unwritten; the caller must not read it in this case. It also keeps empty
        // intervals from arising.
        if ((side == 0 && pos == last_of(I)) || (side != 0 && pos == first_of(I)))
            return 0;
    }
    int nid;
    TOV_TRY(mat_tsp_chain_new_inter(c, &nid));
    // Fetched only now because the request for a new interval may have moved the array.
    tsp_inter *I = &c->inters[id], *N = &c->inters[nid];
    const int forward = I->dir == MAT_TSP_FORWARD;
    /* I keeps the part read first; N takes the rest. */
    if (side == 0) {
        if (forward) {
            N->start = pos + 1;
            N->end = I->end;
            I->end = pos;
        } else {
            N->start = I->start;
            N->end = pos - 1;
            I->start = pos;
        }
        *other = forward ? pos + 1 : pos - 1;
    } else {
        if (forward) {
            N->start = pos;
            N->end = I->end;
            I->end = pos - 1;
        } else {
            N->start = I->start;
            N->end = pos;
            I->start = pos + 1;
        }
        *other = forward ? pos - 1 : pos + 1;
    }
    N->dir = I->dir;
    I->len = I->end - I->start + 1;
    N->len = N->end - N->start + 1;
    // N goes in directly after I. The old `I->next` is read twice before it is overwritten; this
    // order also works for a lone interval linked to itself, where N ends up as both neighbours of
    // I.
    N->next = I->next;
    N->prev = id;
    c->inters[I->next].prev = nid;
    I->next = nid;
    // The hint is left on the interval that holds `*other`, so a lookup of that position succeeds
    // at the first test.
    c->hint = side == 0 ? nid : id;
    *ok = 1;
    return 0;
}

int mat_tsp_chain_reaches(const chain *c, int from, int to, int *yes)
{
    TOV_CHECK_PTR(c, MAT_TSP_ERR);
    TOV_CHECK_PTR(yes, MAT_TSP_ERR);
    int a = chain_locate(c, from, c->hint), b = chain_locate(c, to, c->hint);
    int ok = a >= 0 && b >= 0;
    TOV_ASSERT(ok, MAT_TSP_ERR);
    *yes = 0;
    // The chain may consist of two separate cycles, and then the walk never meets `b` from the
    // wrong one. Bounding it by the number of intervals ends it after at least one full round.
    for (int id = a, steps = 0; steps < c->n_int; steps++, id = c->inters[id].next) {
        if (id == b) {
            *yes = 1;
            break;
        }
    }
    return 0;
}

/* Flips every interval of the run from `from` to `to` (following next):
 * direction and links. */
static int chain_flip_run(chain *c, int from, int to)
{
    int id = from;
    for (int steps = 0;; steps++) {
        // Stops the walk when `to` is not on the same cycle as `from`; otherwise it would circle
        // for ever.
        TOV_CHECK(steps < c->n_int, "steps < chain->n_int", MAT_TSP_ERR);
        tsp_inter *I = &c->inters[id];
        // Saved before the swap, which turns `I->next` into the way back. Inside the run the
        // swapped links are right, but the two outer ones still point at the old neighbours on the
        // wrong sides, so callers reset them unless the run is a whole cycle.
        int next = I->next;
        I->next = I->prev;
        I->prev = next;
        I->dir = I->dir == MAT_TSP_FORWARD ? 1 : MAT_TSP_FORWARD;
        if (id == to)
            return 0;
        id = next;
    }
}

// The run from `id` to its predecessor is the entire cycle, so swapping the links leaves a
// complete ring and no end needs repair. A closed chain is required because with two cycles only
// the one holding `id` would turn round.
int mat_tsp_chain_reverse_all(chain *c, int id)
{
    TOV_CHECK_PTR(c, MAT_TSP_ERR);
    TOV_CHECK(c->closed, "chain->closed", MAT_TSP_ERR);
    CHECK_ID(c, id);
    TOV_TRY(chain_flip_run(c, id, c->inters[id].prev));
    return 0;
}

// Exchanges edges by relinking whole intervals, without touching the route. Cuts must therefore
// have been made beforehand, so that the named positions lie at interval ends. `c->closed` is read
// but not updated here; the caller has to keep it in step with the result.
int mat_tsp_chain_link(chain *c, int edge_start, int edge_end, int tour_start, int tour_end, int close)
{
    TOV_CHECK_PTR(c, MAT_TSP_ERR);
    int A = chain_locate(c, tour_start, c->hint), T = chain_locate(c, tour_end, c->hint);
    int B = chain_locate(c, edge_start, c->hint), E = chain_locate(c, edge_end, c->hint);
    TOV_CHECK(A >= 0 && T >= 0, "id0 >= 0", MAT_TSP_ERR);
    TOV_CHECK(B >= 0, "id_edge_start >= 0", MAT_TSP_ERR);
    TOV_CHECK(E >= 0, "id_edge_end >= 0", MAT_TSP_ERR);
    tsp_inter *in = c->inters;
    TOV_CHECK(first_of(&in[A]) == tour_start, "first_pos(chain->inters[id_tour_start]) == tour_start", MAT_TSP_ERR);
    TOV_CHECK(last_of(&in[T]) == tour_end, "last_pos(chain->inters[id_tour_end]) == tour_end", MAT_TSP_ERR);
    TOV_CHECK(first_of(&in[B]) == edge_start || last_of(&in[B]) == edge_start,
              "first_pos(chain->inters[id_edge_start]) == edge_start || last_pos(chain->inters[id_edge_start]) == edge_start",
              MAT_TSP_ERR);

    if (!close) {
        /* tour_start .. edge_start becomes a cycle of its own, closed by the
         * new edge tour_start - edge_start; the rest closes through
         * tour_end - edge_end. */
        TOV_TRY(chain_flip_run(c, A, B));
        // With tour 0..9, start 0, end 9 and broken edge 3-4, this leaves the cycles 3, 2, 1, 0
        // and 4..9. All four outer links are set, since the flip left those of A and B stale.
        in[A].next = B;
        in[B].prev = A;
        in[T].next = E;
        in[E].prev = T;
        return 0;
    }
    int reachable = 1;
    // On a closed chain every position is reachable, so the walk is needed only while two cycles
    // may exist.
    if (!c->closed)
        TOV_TRY(mat_tsp_chain_reaches(c, tour_start, edge_start, &reachable));
    if (reachable) {
        /* Reverse tour_start .. edge_start; new edge tour_start - edge_end,
         * closing link tour_end -> edge_start. */
        TOV_TRY(chain_flip_run(c, A, B));
        // The same tour 0..9 with broken edge 3-4 becomes 3, 2, 1, 0, 4, ..., 9 and then back to
        // 3, so `edge_start` is where the tour now begins.
        in[A].next = E;
        in[E].prev = A;
        in[T].next = B;
        in[B].prev = T;
    } else {
        /* The broken edge lies on the other cycle: reverse that cycle from
         * edge_end round to edge_start and splice it in before tour_start. */
        TOV_TRY(chain_flip_run(c, E, B));
        // Take cycles 3, 2, 1, 0 and 4..9 with start 4, end 9 and broken edge 2-1. The first cycle
        // is reversed to 2, 3, 0, 1 and put in front, giving 2, 3, 0, 1, 4, ..., 9 as a single
        // cycle.
        in[E].next = A;
        in[A].prev = E;
        in[T].next = B;
        in[B].prev = T;
    }
    return 0;
}

// Writes out the cycle that holds `pos` as a new route, starting at the first position of that
// interval rather than at `pos` itself. If the chain has two cycles the other is left out.
// `*new_rout` is replaced only on success; its old array is not freed, and the new one belongs to
// the caller.
int mat_tsp_chain_to_rout(rout *new_rout, const chain *c, int pos, const rout *base)
{
    TOV_CHECK_PTR(new_rout, MAT_TSP_ERR);
    TOV_CHECK_PTR(c, MAT_TSP_ERR);
    TOV_CHECK_PTR(base, MAT_TSP_ERR);
    int start = chain_locate(c, pos, c->hint);
    TOV_CHECK(start >= 0, "i >= 0", MAT_TSP_ERR);
    long long total = 0;
    int id = start, steps = 0;
    do {
        // A first round adds up the lengths and proves that the links close, so the copying round
        // below can neither overrun the array nor loop endlessly.
        total += c->inters[id].len;
        id = c->inters[id].next;
        TOV_CHECK(++steps <= c->n_int, "steps <= chain->n_int", MAT_TSP_ERR);
    } while (id != start);
    TOV_CHECK(total <= base->num, "c_v < rout_p->num", MAT_TSP_ERR);
    rout out;
    TOV_TRY(mat_tsp_rout_init(&out));
    out.rout = (int *)TOV_MALLOC((total > 0 ? total : 1) * (long long)sizeof(int));
    TOV_CHECK(TOV_PTR_OK(out.rout), "((unsigned int)(_new_buf) > 1000)", MAT_TSP_ERR);
    out.num = (int)total;
    int c_v = 0;
    id = start;
    do {
        const tsp_inter *I = &c->inters[id];
        if (I->dir == MAT_TSP_FORWARD) {
            for (int p = I->start; p <= I->end; p++)
                out.rout[c_v++] = base->rout[p];
        } else {
            for (int p = I->end; p >= I->start; p--)
                out.rout[c_v++] = base->rout[p];
        }
        id = I->next;
    } while (id != start);
    *new_rout = out;
    return 0;
}

// Rewrites `rout_p` in place to the chain's cyclic order, with `help_rout` as scratch space of the
// same size. Positions in the chain refer to the route as it was before the call, so the chain
// must be set up anew before it is used with a changed route. The `index` fields must match
// `rout_p` on entry, because unmoved points are not updated.
int mat_tsp_chain_apply(chain *c, tsp_points *points, int n, rout *help_rout, rout *rout_p)
{
    TOV_CHECK_PTR(c, MAT_TSP_ERR);
    TOV_CHECK_PTR(points, MAT_TSP_ERR);
    TOV_CHECK_PTR(help_rout, MAT_TSP_ERR);
    TOV_CHECK_PTR(rout_p, MAT_TSP_ERR);
    TOV_ASSERT(rout_p->num == help_rout->num, MAT_TSP_ERR);
    TOV_ASSERT(help_rout->num <= n, MAT_TSP_ERR);
    // The chain's positions must span the full route, since the wrapping below takes the route
    // length as its period.
    TOV_CHECK(c->last_pos - c->first_pos + 1 == rout_p->num, "c_v < rout_p->num", MAT_TSP_ERR);
    tsp_inter *in = c->inters;

    /* The longest stretch already in place; the first such wins. */
    int winner = -1;
    long long best = -1;
    for (int id = 0; id < c->n_int; id++) {
        const tsp_inter *I = &in[id];
        long long value = I->len;
        // The route is cyclic, so an interval at its beginning and one at its end count as one
        // stretch when they are read in succession in the same direction.
        if (I->start == c->first_pos) {
            if (I->dir == MAT_TSP_FORWARD) {
                const tsp_inter *P = &in[I->prev];
                if (I->prev != id && P->dir == MAT_TSP_FORWARD && P->end == c->last_pos)
                    value += P->len;
            } else {
                const tsp_inter *N = &in[I->next];
                if (I->next != id && N->dir != MAT_TSP_FORWARD && N->end == c->last_pos)
                    value += N->len;
            }
        }
        if (value > best) {
            best = value;
            winner = id;
        }
    }
    TOV_CHECK(winner >= 0, "id0 >= 0", MAT_TSP_ERR);
    // A closed tour has the same length either way round, so the whole chain is turned until the
    // winner reads forward and can stay where it is.
    if (in[winner].dir != MAT_TSP_FORWARD)
        TOV_TRY(mat_tsp_chain_reverse_all(c, winner));
    const tsp_inter *W = &in[winner];
    const int n_pos = rout_p->num;
    auto wrap = [c, n_pos](long long w) {
        long long r = (w - c->first_pos) % n_pos;
        // The remainder of a negative number is negative or zero in C++: for positions 0..9, -1
        // gives -1 and becomes 9.
        if (r < 0)
            r += n_pos;
        return (int)(r + c->first_pos);
    };

    /* Save what is to be moved: all but the winner and, when it is in place
     * too, the forward interval just before it. */
    const tsp_inter *P = &in[W->prev];
    // This test must agree with the one that skips intervals in the write loop: an interval not
    // saved here must not be read from `help_rout` later.
    int keep_prev = W->prev != winner && P->dir == MAT_TSP_FORWARD &&
                    (P->end == W->start - 1 || (P->end == c->last_pos && W->start == c->first_pos));
    for (int id = W->next; id != winner; id = in[id].next) {
        if (id == W->prev && keep_prev)
            continue;
        const tsp_inter *I = &in[id];
        // Saved at the same offsets, because the writing below may overwrite positions whose old
        // contents are still to be placed.
        memcpy(help_rout->rout + I->start, rout_p->rout + I->start, (size_t)I->len * sizeof(int));
    }

    /* Write backward from the winner's start. */
    int w = wrap((long long)W->start - 1);
    for (int id = W->prev; id != winner; id = in[id].prev) {
        const tsp_inter *I = &in[id];
        // Already in its final place, so only the write position moves past it. Take 0..2 forward,
        // 3..6 backward, 7..9 forward: 0..2 wins with value 6, writing starts at 9, and 7..9 is
        // skipped, leaving 6.
        if (I->dir == MAT_TSP_FORWARD && I->end == w) {
            w = wrap((long long)w - I->len);
            continue;
        }
        if (I->dir == MAT_TSP_FORWARD) {
            // The tour is laid down from back to front, so the position read last goes first.
            for (int p = I->end; p >= I->start; p--) {
                int node = help_rout->rout[p];
                TOV_CHECK(node >= 0 && node < n, "c_v < rout_p->num && c_v >= 0", MAT_TSP_ERR);
                rout_p->rout[w] = node;
                points[node].index = w;
                w = wrap((long long)w - 1);
            }
        } else {
            // A backward interval is read last at its start, hence the upward loop. In the example
            // above, old positions 3, 4, 5, 6 go to 6, 5, 4, 3.
            for (int p = I->start; p <= I->end; p++) {
                int node = help_rout->rout[p];
                TOV_CHECK(node >= 0 && node < n, "c_v < rout_p->num && c_v >= 0", MAT_TSP_ERR);
                rout_p->rout[w] = node;
                points[node].index = w;
                w = wrap((long long)w - 1);
            }
        }
    }
    return 0;
}
