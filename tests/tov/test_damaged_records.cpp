/*
 * Damaged records that a host owns and passes back in -- index lists and
 * string pools -- and quanta the 2-D index cannot use: every call that
 * takes one answers a status and exactly one record, writes nothing, and
 * leaves every tracked block sound.  A seeded random mix of damaged and
 * valid calls is checked against plain models (a vector for index lists, a
 * string for pools).
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/log_recorder.h"
#include "tov/tov_2d.h"
#include "tov/tov_mem.h"
#include "tov/tov_sort.h"
#include "tov/tov_str.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizer builds run each round much more slowly, so they get a tenth of the rounds. The random
// test's lower bound on refusals is derived from this constant and scales with it.
const int k_random_rounds = 20000;
#else
const int k_random_rounds = 200000;
#endif

// Each test runs between two readings of live_blocks(), so a test must release every list, pool,
// table and index it makes, including those whose damage it has repaired, or TearDown reports a
// leak.
class DamagedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_recorder::install();
        /* The tables' descriptor arrays are made on first use and kept. */
        int id = 0, td = 0, ix = 0;
        // One table of each kind is made and dropped before the baseline is read. Without this,
        // the arrays that stay behind would count as leaked blocks in the first test that uses a
        // table.
        tov__sort_icreate(0, &id);
        tov__sort_tcreate(&td, "warm-up", 1, 1);
        tov__2d_create(nullptr, 0, nullptr, &ix);
        tov__sort_idestroy(id);
        tov__sort_tdestroy(td);
        tov__2d_delete(ix);
        log_recorder::clear();
        // Read last, when the warm-up tables are gone and only the blocks that are kept remain.
        blocks_before = live_blocks();
    }
    void TearDown() override
    {
        // The block count is compared before the tracker is validated, and the log is emptied last
        // because the validation writes records too.
        EXPECT_EQ(live_blocks(), blocks_before) << "leaked blocks";
        EXPECT_EQ(tov__mem_validate(), 0);
        log_recorder::clear();
    }
    int blocks_before = 0;
};

/* The outcome every refusal must have: a non-zero status, one INTERNAL
 * record and nothing else, and a memory tracker that finds no damaged block
 * (asked after counting: the validation writes records of its own). */
void expect_refused(int status, const std::string &what, const char *check = nullptr)
{
    // EXPECT rather than ASSERT, so one failing combination is reported with its label and the
    // remaining ones still run.
    EXPECT_NE(status, 0) << what;
    EXPECT_EQ(log_recorder::records().size(), 1u) << what;
    EXPECT_EQ(log_recorder::count_type("INTERNAL"), 1) << what;
    // A null check skips only the comparison of the check text; the status, the single record and
    // the tracker are still tested.
    if (check != nullptr) {
        EXPECT_EQ(log_recorder::count_check(check), 1) << what << " (check text)";
    }
    EXPECT_EQ(tov__mem_validate(), 0) << what;
    // Drops the records the validation wrote, so a caller can make several refused calls in a row
    // after a single clear of its own.
    log_recorder::clear();
}

// Replaces every occurrence of from, which must not be empty. The search resumes behind the
// inserted text, so a replacement that contains from cannot loop forever.
std::string renamed(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

/* ---- index lists ---------------------------------------------------- */

const char *const k_count_text = "ind_list->num >= 0 && ind_list->num <= ind_list->num_alloc";
// These texts must match the library's conditions as they are logged, with macros already
// expanded: a null pointer reads ((void *)0). Rewording a check in the library means changing its
// text here.
const char *const k_step_text = "ind_list->add_alloc > 0";
// A list with room needs a pointer whose value is above 1000, which rejects both null and tiny
// addresses such as 8; a list without room must have a null pointer.
const char *const k_storage_text =
    "ind_list->num_alloc > 0 ? ((unsigned int)(ind_list->ind) > 1000) : ind_list->ind == ((void *)0)";
const char *const k_magic_text = "ind_list != ((void *)0) && ind_list->magic == 12121212";

// One way to damage a list: a label for failure messages, the check expected to refuse it, and the
// function that does the damage to a sound list.
struct ListDamage {
    const char *name;
    const char *check;
    // A plain function pointer, so the lambdas in the table cannot capture anything. The spare
    // block is passed in for the row that needs a real array address.
    void (*apply)(ind_list *l, int *other_block);
};

// Each row names the check that must report it. As exactly one record is allowed, a row that
// breaks two rules also fixes which check comes first: "negative room" keeps its array and so
// breaks the storage rule too, yet the count check has to answer.
const ListDamage k_list_damage[] = {
    {"negative num", k_count_text, [](ind_list *l, int *) { l->num = -1; }},
    {"most negative num", k_count_text, [](ind_list *l, int *) { l->num = INT_MIN; }},
    {"num past the room", k_count_text, [](ind_list *l, int *) { l->num = l->num_alloc + 1; }},
    {"num at INT_MAX", k_count_text, [](ind_list *l, int *) { l->num = INT_MAX; }},
    {"negative room", k_count_text,
     [](ind_list *l, int *) {
         // With num at 0 the lower bound holds, and it is the upper bound that fails: 0 <= -4 is
         // false.
         l->num = 0;
         l->num_alloc = -4;
     }},
    {"growth step 0", k_step_text, [](ind_list *l, int *) { l->add_alloc = 0; }},
    {"negative growth step", k_step_text, [](ind_list *l, int *) { l->add_alloc = INT_MIN; }},
    {"room claimed, no array", k_storage_text, [](ind_list *l, int *) { l->ind = nullptr; }},
    {"room claimed, small pointer", k_storage_text, [](ind_list *l, int *) { l->ind = (int *)8; }},
    {"an array without room", k_storage_text,
     [](ind_list *l, int *other) {
         // Both counts go to 0 so that the count check passes (0 <= 0) and the storage check is
         // the one left to object to the pointer.
         l->ind = other;
         l->num = 0;
         l->num_alloc = 0;
     }},
    {"no magic", k_magic_text, [](ind_list *l, int *) { l->magic = 12121213; }},
};

/* A sound list of capacity 4 holding 3, 1, 3. */
void sound_list(ind_list *l)
{
    // The ASSERTs end only this helper, not the calling test; gtest still records the failure.
    ASSERT_EQ(tov__sort_ind_list_construct(l, 4, 10), 0);
    for (int v : {3, 1, 3})
        ASSERT_EQ(tov__sort_ind_list_add(l, v), 0);
}

// Runs every kind of list damage against every call that takes a list, then against a copy and a
// 2-D search. After each refusal the saved fields are put back and the list is used again, which
// shows that the refused call did not touch its array.
TEST_F(DamagedTest, IndexListsAreRefusedAtTheDoor)
{
    int id = 0, ix = 0;
    ASSERT_EQ(tov__sort_icreate(4, &id), 0);
    // Gives the searches below a filled table, with keys 0, 10, 20 and 30, so that a search which
    // got past the list check would have entries to work on.
    for (int k = 0; k < 4; k++)
        ASSERT_EQ(tov__sort_iadd(id, k * 10, k), 0);
    ASSERT_EQ(tov__sort_isort(id), 0);
    ASSERT_EQ(tov__2d_create(nullptr, 0, nullptr, &ix), 0);
    // The same box is searched for further down, so the index holds an object there when it is
    // handed a damaged list.
    ASSERT_EQ(tov__2d_update(ix, 0, 0, 10, 10, 0), 0);
    // A real tracked block for the "array without room" row. No refused call may free it or write
    // to it; the test itself frees it at the end.
    int *other = (int *)TOV_MALLOC(4 * sizeof(int));
    log_recorder::clear();

    // Wraps the calls in one signature so a single loop can drive them; the table id is used only
    // by the two searches.
    const struct {
        const char *name;
        int (*fn)(ind_list *, int, int);
    } calls[] = {
        {"clear", [](ind_list *l, int, int) { return tov__sort_ind_list_clear(l); }},
        {"add", [](ind_list *l, int, int) { return tov__sort_ind_list_add(l, 5); }},
        {"del", [](ind_list *l, int, int) { return tov__sort_ind_list_del(l, 3); }},
        {"destruct", [](ind_list *l, int, int) { return tov__sort_ind_list_destruct(l); }},
        {"ifind", [](ind_list *l, int id, int) { return tov__sort_ifind(id, 10, 0, 5, l); }},
        {"ifind appending", [](ind_list *l, int id, int) { return tov__sort_ifind(id, 10, 1, 5, l); }},
    };
    for (const ListDamage &d : k_list_damage) {
        for (const auto &c : calls) {
            const std::string what = std::string(c.name) + ": " + d.name;
            ind_list l;
            sound_list(&l);
            // A copy of the fields only: it shares the array with l. Putting it back therefore
            // repairs the list only if the refused call left the array alone.
            const ind_list sound = l;
            // Kept apart because the damage may replace l.ind with null, 8 or the spare block, and
            // the array must still be readable afterwards.
            int *storage = l.ind;
            d.apply(&l, other);
            // Taken after the damage, so the comparison shows that the refused call neither
            // changed nor repaired any field.
            const ind_list before = l;
            log_recorder::clear();
            expect_refused(c.fn(&l, id, ix), what, d.check);
            EXPECT_EQ(memcmp(&l, &before, sizeof l), 0) << what;
            EXPECT_EQ(std::vector<int>(storage, storage + 3), (std::vector<int>{3, 1, 3})) << what;
            l = sound; /* repaired, the list is whole again */
            // The list holds three values in a capacity of 4, so the 7 takes the last free slot
            // and must land right behind the old contents.
            ASSERT_EQ(tov__sort_ind_list_add(&l, 7), 0) << what;
            EXPECT_EQ(std::vector<int>(l.ind, l.ind + l.num), (std::vector<int>{3, 1, 3, 7})) << what;
            // Frees the array for good. Had the refused destruct above released it already, this
            // would be a second free of the same block.
            ASSERT_EQ(tov__sort_ind_list_destruct(&l), 0) << what;
        }

        /* A damaged source of a copy: the destination is left alone. */
        ind_list src, dst;
        sound_list(&src);
        const ind_list sound = src;
        d.apply(&src, other);
        // The destination is never constructed. Filling it with a fixed byte pattern makes any
        // write by the refused copy show up in the comparison below.
        memset(&dst, 0x5a, sizeof dst);
        const ind_list dst_before = dst;
        log_recorder::clear();
        // The copy names its argument src_list, so the expected text is adapted:
        // "ind_list->add_alloc > 0" becomes "src_list->add_alloc > 0". The magic text is written
        // out because the copy's version has no null test. Comparing pointers is enough here,
        // since the table stores k_magic_text itself.
        const std::string text = d.check == k_magic_text ? std::string("src_list->magic == 12121212")
                                                         : renamed(d.check, "ind_list", "src_list");
        expect_refused(tov__sort_ind_list_dup(&src, &dst), std::string("dup: ") + d.name, text.c_str());
        EXPECT_EQ(memcmp(&dst, &dst_before, sizeof dst), 0) << d.name;

        /* The 2-D index hands its hits over in the list: refused by the
         * list's own check (the index traces it). */
        const ind_list before = src;
        // expect_refused cannot be used for this call: the index adds a trace to the list's
        // INTERNAL record, so the total is no longer one. Only the INTERNAL records are counted.
        EXPECT_NE(tov__2d_find(ix, 0, 0, 10, 10, 1, &src), 0) << d.name;
        EXPECT_EQ(log_recorder::count_type("INTERNAL"), 1) << d.name;
        EXPECT_EQ(log_recorder::count_check(d.check), 1) << d.name;
        EXPECT_EQ(memcmp(&src, &before, sizeof src), 0) << d.name;
        log_recorder::clear();
        // The sound fields must be back before the destruct, which would otherwise refuse the list
        // and leave its array allocated.
        src = sound;
        ASSERT_EQ(tov__sort_ind_list_destruct(&src), 0);
    }
    TOV_FREE(other);
    ASSERT_EQ(tov__2d_delete(ix), 0);
    ASSERT_EQ(tov__sort_idestroy(id), 0);
}

/* ---- string pools ------------------------------------------------------- */

struct PoolDamage {
    const char *name;
    const char *check;
    // Unlike the list version this needs no spare block: the pool's own buffer serves for the row
    // that has a buffer but no length.
    void (*apply)(str_sprintf *p);
};

// Shared by pools and formatted buffers. A negative alloc fails here as well, because no len can
// be both at least 0 and at most -100.
const char *const k_len_text = "rec->len >= 0 && rec->len <= rec->alloc";
// For a pool the length decides whether a buffer must exist; the formatted writers test the same
// field against alloc instead.
const char *const k_buffer_text = "rec->len > 0 ? ((unsigned int)(rec->line) > 1000) : rec->line == ((void *)0)";

// The rows assume a pool that has been started, with len above 0 and a real buffer. On a pool not
// yet started "started, no buffer" would change nothing.
const PoolDamage k_pool_damage[] = {
    {"negative len", k_len_text, [](str_sprintf *p) { p->len = -1; }},
    {"most negative len", k_len_text, [](str_sprintf *p) { p->len = INT_MIN; }},
    {"len past the buffer", k_len_text, [](str_sprintf *p) { p->len = p->alloc + 1; }},
    {"len at INT_MAX", k_len_text, [](str_sprintf *p) { p->len = INT_MAX; }},
    {"negative size", k_len_text, [](str_sprintf *p) { p->alloc = -100; }},
    {"started, no buffer", k_buffer_text, [](str_sprintf *p) { p->line = nullptr; }},
    {"started, small pointer", k_buffer_text, [](str_sprintf *p) { p->line = (char *)16; }},
    {"not started, with a buffer", k_buffer_text, [](str_sprintf *p) { p->len = 0; }},
};

TEST_F(DamagedTest, StringPoolsAreRefusedAtTheDoor)
{
    // Runs everything with share_len at 0 and at 8, so a pool that looks for texts it already
    // holds must refuse damage just as a plain one does.
    for (int share : {0, 8}) {
        for (const PoolDamage &d : k_pool_damage) {
            const std::string what = std::string(d.name) + (share ? " (sharing)" : "");
            str_sprintf pool;
            ASSERT_EQ(tov__str_init_sprintf(&pool), 0);
            pool.share_len = share;
            int at = 0;
            ASSERT_EQ(tov__str_add_str(&pool, "board", &at), 0);
            // The first text starts at 1, not 0: byte 0 holds the terminator that stands for the
            // empty text.
            ASSERT_EQ(at, 1);
            const str_sprintf sound = pool;
            // Built with an explicit length because the pool contains zero bytes between its
            // texts; a plain C string copy would stop at byte 0.
            const std::string text(sound.line, (size_t)sound.len);
            d.apply(&pool);
            const str_sprintf before = pool;
            // A value no successful add returns, so a refused call that writes the index is
            // noticed.
            int ix = -77;
            log_recorder::clear();
            // A new short text, one the pool already holds, and one longer than 8 characters: none
            // of them may get past the check.
            for (const char *s : {"outline", "board", "a longer text than the sharing limit"}) {
                expect_refused(tov__str_add_str(&pool, s, &ix), what + ": " + s, d.check);
                EXPECT_EQ(ix, -77) << what;
                EXPECT_EQ(memcmp(&pool, &before, sizeof pool), 0) << what;
                EXPECT_EQ(std::string(sound.line, (size_t)sound.len), text) << what;
            }
            pool = sound;
            ASSERT_EQ(tov__str_add_str(&pool, "outline", &ix), 0) << what;
            EXPECT_STREQ(pool.line + ix, "outline") << what;
            ASSERT_EQ(tov__str_free_sprintf(&pool), 0);
        }
    }
}

/* The same record as a formatted-append buffer: every writer refuses a
 * damaged one the same way. */
TEST_F(DamagedTest, FormattedBuffersAreRefusedAtTheDoor)
{
    // Keyed on alloc rather than len, since a formatted buffer may own room while its text is
    // empty. This is why the rows here differ from those for pools.
    const char *buffer_text = "rec->alloc > 0 ? ((unsigned int)(rec->line) > 1000) : rec->line == ((void *)0)";
    // A null check in a row stands for buffer_text, which is put in where expect_refused is
    // called; it must not reach that function as null, or the text would go untested.
    const struct {
        const char *name;
        const char *check;
        void (*apply)(str_sprintf *p);
    } damage[] = {
        {"negative len", k_len_text, [](str_sprintf *p) { p->len = -3; }},
        {"len past the buffer", k_len_text, [](str_sprintf *p) { p->len = p->alloc + 1; }},
        {"room claimed, no buffer", nullptr, [](str_sprintf *p) { p->line = nullptr; }},
        {"room claimed, small pointer", nullptr, [](str_sprintf *p) { p->line = (char *)16; }},
        {"a buffer without room",
         nullptr,
         [](str_sprintf *p) {
             // Clearing both counts satisfies the length check (0 <= 0), so the pointer that
             // remains is what gets refused.
             p->alloc = 0;
             p->len = 0;
         }},
    };
    const struct {
        const char *name;
        int (*fn)(str_sprintf *);
    } calls[] = {
        {"add_sprintf", [](str_sprintf *p) { return tov__str_add_sprintf(p, "%s %d", "pad", 7); }},
        {"add_sprintf_dynamic", [](str_sprintf *p) { return tov__str_add_sprintf_dynamic(p, 10, "%d", 42); }},
        {"reinit_sprintf", [](str_sprintf *p) { return tov__str_reinit_sprintf(p); }},
    };
    for (const auto &d : damage) {
        for (const auto &c : calls) {
            const std::string what = std::string(c.name) + ": " + d.name;
            str_sprintf buf;
            ASSERT_EQ(tov__str_init_sprintf(&buf), 0);
            ASSERT_EQ(tov__str_add_sprintf(&buf, "%s", "ring 12"), 0);
            const str_sprintf sound = buf;
            d.apply(&buf);
            const str_sprintf before = buf;
            log_recorder::clear();
            expect_refused(c.fn(&buf), what, d.check != nullptr ? d.check : buffer_text);
            EXPECT_EQ(memcmp(&buf, &before, sizeof buf), 0) << what;
            // Read through the saved record, because the damaged one may hold null or a pointer
            // that cannot be followed.
            EXPECT_STREQ(sound.line, "ring 12") << what;
            buf = sound;
            // The digit must follow "ring 12" directly and give "ring 123", which proves that the
            // restored length still marks the end of the text.
            ASSERT_EQ(tov__str_add_sprintf(&buf, "%d", 3), 0) << what;
            EXPECT_STREQ(buf.line, "ring 123") << what;
            ASSERT_EQ(tov__str_free_sprintf(&buf), 0);
        }
    }
}

/* ---- quanta of the 2-D index -------------------------------------------------- */

TEST_F(DamagedTest, QuantaTheIndexCannotUseAreRefusedWhenSet)
{
    // The last two quanta are element counts. The limit keeps count times element size within an
    // int, so the size of an allocation cannot overflow.
    const char *create_text =
        "quanta[2] <= INT_MAX / (int)sizeof(ix_obj) && quanta[3] <= INT_MAX / (int)sizeof(ix_entry)";
    // INT_MAX / 4 is 536870911, over the limit for any ix_obj larger than 4 bytes; INT_MAX / 2 is
    // over it for any ix_entry larger than 2. The last row shows that unusable first quanta do not
    // hide a bad fourth one.
    const int bad[][4] = {
        {200, 200, INT_MAX, 200}, {200, 200, 1000, INT_MAX}, {200, 200, INT_MAX / 4, 200}, {0, 0, 1000, INT_MAX / 2},
    };
    for (const auto &q : bad) {
        int id = -5;
        log_recorder::clear();
        expect_refused(tov__2d_create(nullptr, 0, q, &id), "create " + std::to_string(q[2]) + " " +
                                                               std::to_string(q[3]),
                       create_text);
        EXPECT_EQ(id, -5);
    }
    /* Large but usable quanta, and the negative or zero ones the index
     * holds at one, are taken. */
    const int good[][4] = {{200, 200, 1000000, 1000000}, {-3, -3, 0, -10}, {1, 1, 1, 0}};
    for (const auto &q : good) {
        int id = 0;
        log_recorder::clear();
        // Accepting the quanta is not enough: the update and the clear put them to use, and all of
        // it must stay silent in the log.
        ASSERT_EQ(tov__2d_create(nullptr, 0, q, &id), 0);
        ASSERT_EQ(tov__2d_update(id, 0, 0, 5, 5, 3), 0);
        ASSERT_EQ(tov__2d_clear(id), 0);
        EXPECT_TRUE(log_recorder::records().empty());
        ASSERT_EQ(tov__2d_delete(id), 0);
    }

    int id = 0;
    ASSERT_EQ(tov__2d_create(nullptr, 0, nullptr, &id), 0);
    ASSERT_EQ(tov__2d_set_init_quant(id, 250), 0);
    // Values at the top of the int range and at half of it, each refused while the 250 set above
    // is in force.
    for (int quant : {INT_MAX, INT_MAX - 99, INT_MAX / 2}) {
        log_recorder::clear();
        expect_refused(tov__2d_set_init_quant(id, quant), "init quant " + std::to_string(quant),
                       "init_quant <= INT_MAX / (int)sizeof(ix_obj)");
    }
    /* The quantum set before stays: updates and clears keep working. */
    ASSERT_EQ(tov__2d_update(id, 0, 0, 5, 5, 7), 0);
    ASSERT_EQ(tov__2d_clear(id), 0);
    tov_2d_info info;
    ASSERT_EQ(tov__2d_get_info(id, &info), 0);
    ASSERT_EQ(tov__2d_update(id, 0, 0, 5, 5, 1), 0);
    ASSERT_EQ(tov__2d_set_init_quant(id, -250), 0); /* held at 0 */
    ASSERT_EQ(tov__2d_clear(id), 0);
    // The last refusal emptied the log, so this covers the updates, clears and the negative
    // quantum since then: none of them may write a record.
    EXPECT_TRUE(log_recorder::records().empty());
    ASSERT_EQ(tov__2d_delete(id), 0);
}

/* ---- random mix ------------------------------------------------------------- */

/* Index lists and pools under a seeded mix of valid calls, checked against
 * a vector and a string, and damaged calls, each refused with one record and
 * no change; the damage is then repaired and the work goes on. */
TEST_F(DamagedTest, RandomMixOfDamagedAndValidCalls)
{
    // The fixed seed makes a build repeat the same sequence on each run, so a failing round can be
    // reproduced. Adding or removing a pick() changes everything that follows it.
    std::mt19937 rng(20240611);
    // Returns 0 to n - 1. The argument must be above 0, as the remainder by zero is undefined;
    // callers that pass a size check first that it is not empty.
    auto pick = [&rng](int n) { return (int)(rng() % (unsigned)n); };
    const int k_lists = 4, k_pools = 3;
    ind_list lists[k_lists];
    std::vector<int> list_models[k_lists];
    str_sprintf pools[k_pools];
    std::string pool_models[k_pools];               /* the bytes of line[0 .. len) */
    // The start index and text of each non-empty add, used to pick texts that are already in the
    // pool.
    std::vector<std::pair<int, std::string>> added[k_pools];
    // Initial capacities are 0, 2 or 4, so both lists without an array and lists that soon have to
    // grow take part.
    for (int i = 0; i < k_lists; i++)
        ASSERT_EQ(tov__sort_ind_list_construct(&lists[i], pick(3) * 2, 1 + pick(20)), 0);
    for (int i = 0; i < k_pools; i++)
        ASSERT_EQ(tov__str_init_sprintf(&pools[i]), 0);
    int *other = (int *)TOV_MALLOC(8);
    int refused = 0;

    for (int round = 0; round < k_random_rounds; round++) {
        const bool on_list = pick(2) == 0;
        // One round in eight asks for damage.
        const bool damaged = pick(8) == 0;
        if (on_list) {
            const int i = pick(k_lists);
            ind_list &l = lists[i];
            std::vector<int> &model = list_models[i];
            if (damaged) {
                const ind_list sound = l;
                const ListDamage &d = k_list_damage[pick((int)(sizeof k_list_damage / sizeof *k_list_damage))];
                d.apply(&l, other);
                const ind_list before = l;
                log_recorder::clear();
                int st;
                switch (pick(4)) {
                case 0: st = tov__sort_ind_list_add(&l, pick(100)); break;
                case 1: st = tov__sort_ind_list_del(&l, pick(100)); break;
                case 2: st = tov__sort_ind_list_clear(&l); break;
                default: st = tov__sort_ind_list_destruct(&l); break;
                }
                // These checks repeat expect_refused without the tracker validation, which is left
                // to TearDown instead of being run in every damaged round.
                ASSERT_NE(st, 0) << d.name;
                ASSERT_EQ(log_recorder::records().size(), 1u) << d.name;
                ASSERT_EQ(memcmp(&l, &before, sizeof l), 0) << d.name;
                l = sound;
                refused++;
            } else {
                // Six of the ten outcomes reach the default branch and add a value, so lists grow
                // between the clears and deletions.
                switch (pick(10)) {
                case 0:
                    ASSERT_EQ(tov__sort_ind_list_clear(&l), 0);
                    model.clear();
                    break;
                case 1: {
                    const int v = pick(60);
                    // Deleting removes every occurrence of the value and also succeeds when there
                    // is none, which is what std::erase does to the model. With only 60 different
                    // values, duplicates are common.
                    ASSERT_EQ(tov__sort_ind_list_del(&l, v), 0);
                    std::erase(model, v);
                    break;
                }
                case 2: {
                    ind_list copy;
                    ASSERT_EQ(tov__sort_ind_list_dup(&l, &copy), 0);
                    ASSERT_EQ(std::vector<int>(copy.ind, copy.ind + copy.num), model);
                    ASSERT_EQ(copy.num_alloc, l.num_alloc);
                    // The original is destroyed and the work goes on with the copy, so a copy that
                    // shared its array with the source would soon be caught using freed memory.
                    ASSERT_EQ(tov__sort_ind_list_destruct(&l), 0);
                    l = copy;
                    break;
                }
                case 3:
                    // Rebuilds only long lists, which keeps the full comparison after each valid
                    // call affordable; a shorter list passes through this case unchanged.
                    if (model.size() > 2000) {
                        ASSERT_EQ(tov__sort_ind_list_destruct(&l), 0);
                        ASSERT_EQ(tov__sort_ind_list_construct(&l, pick(8), 1 + pick(50)), 0);
                        model.clear();
                    }
                    break;
                default: {
                    const int v = pick(60);
                    ASSERT_EQ(tov__sort_ind_list_add(&l, v), 0);
                    model.push_back(v);
                    break;
                }
                }
                ASSERT_EQ(std::vector<int>(l.ind, l.ind + l.num), model);
            }
        } else {
            const int i = pick(k_pools);
            str_sprintf &p = pools[i];
            // A pool with len 0 has nothing to damage, so a damaged round on it falls through to
            // the valid calls below.
            if (damaged && p.len > 0) {
                const str_sprintf sound = p;
                const PoolDamage &d = k_pool_damage[pick((int)(sizeof k_pool_damage / sizeof *k_pool_damage))];
                d.apply(&p);
                const str_sprintf before = p;
                int ix = -1;
                log_recorder::clear();
                ASSERT_EQ(tov__str_add_str(&p, "damaged", &ix), 1) << d.name;
                ASSERT_EQ(log_recorder::records().size(), 1u) << d.name;
                ASSERT_EQ(memcmp(&p, &before, sizeof p), 0) << d.name;
                ASSERT_EQ(ix, -1);
                p = sound;
                refused++;
            } else if (pick(200) == 0 || p.len > 200000) {
                // The pool is used again without a new init: after the free its length counts from
                // 0, and the emptied model expects the next add to start it afresh.
                ASSERT_EQ(tov__str_free_sprintf(&p), 0);
                pool_models[i].clear();
                added[i].clear();
            } else {
                /* a new text, or one taken from the pool itself */
                std::string text;
                // Takes the tail of an earlier text, so "abc" from position 1 gives "bc". Stored
                // texts are never empty, so pick() gets a size above 0.
                if (!added[i].empty() && pick(4) == 0) {
                    const auto &old = added[i][(size_t)pick((int)added[i].size())];
                    text = old.second.substr((size_t)pick((int)old.second.size()));
                } else {
                    // One text in six has 1 to 3000 characters and forces large growth; the others
                    // have 0 to 11, where 0 gives the empty text.
                    const int n = pick(6) == 0 ? 1 + pick(3000) : pick(12);
                    for (int k = 0; k < n; k++)
                        text.push_back((char)('a' + pick(26)));
                }
                int ix = -1;
                const char *src = text.c_str();
                if (!added[i].empty() && p.line != nullptr && pick(4) == 0)
                    src = p.line + added[i].back().first; /* a text inside the pool */
                // Copied before the call, because src may point into the pool's own buffer, and
                // the add may move that buffer while growing it.
                const std::string expect = src;
                ASSERT_EQ(tov__str_add_str(&p, src, &ix), 0);
                if (pool_models[i].empty())
                    pool_models[i].push_back('\0'); /* the first call starts the pool */
                // The empty text always has index 0 and adds no bytes. Any other text starts at
                // the old length: in a new pool "abc" gets index 1, and the length becomes 1 + 3 +
                // 1 = 5.
                if (expect.empty()) {
                    ASSERT_EQ(ix, 0);
                } else {
                    ASSERT_EQ(ix, (int)pool_models[i].size());
                    pool_models[i] += expect;
                    pool_models[i].push_back('\0');
                    added[i].push_back({ix, expect});
                }
                ASSERT_EQ(p.len, (int)pool_models[i].size());
                if (p.len > 0) {
                    ASSERT_EQ(memcmp(p.line, pool_models[i].data(), pool_models[i].size()), 0);
                }
            }
        }
    }
    // About an eighth of the rounds should be refusals, some 25000 of 200000, so a floor of 10000
    // shows that the damaged branches really ran.
    EXPECT_GT(refused, k_random_rounds / 20);
    for (ind_list &l : lists)
        ASSERT_EQ(tov__sort_ind_list_destruct(&l), 0);
    for (str_sprintf &p : pools)
        ASSERT_EQ(tov__str_free_sprintf(&p), 0);
    TOV_FREE(other);
    log_recorder::clear();
}

} // namespace
