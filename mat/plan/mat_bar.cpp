/*
 * mat_bar.cpp -- barcode artwork (Code 39 and Code 39 full ASCII).
 *
 * Two code tables share the layout: each entry holds the current module
 * widths and flags of a request, its symbols, and the start, stop and gap
 * patterns.  A pattern is a run of elements (count x narrow or wide module,
 * bar or space) that the layout walks with a running x cursor, appending a
 * RECT for every bar unless it is only measuring.
 */
#include "mat/plan/mat_bar.h"

#include <limits.h>
#include <stdint.h>
#include <string.h>

#include <array>

#include "tov/tov_assert.h"
#include "tov/tov_mem.h"
#include "tov/tov_str.h"

enum {
    BAR_MAX_ELEMS = 20,
    BAR_TEXT_LEN = 100,      /* readable text buffer, NUL included */
    BAR_GROW_FLOOR = 15,
    BAR_GROW_CAP = 1000000,
    BAR_CODE39_SYMS = 43,
    BAR_MODULUS = 43,
    BAR_QUIET = 10,
    BAR_GAP = 2
};

/* count x (narrow or wide) long; a bar when bar > 0, else a space.  A
 * pattern ends at a count <= 0. */
typedef struct bar_elem {
    int count;
    int width;  /* 0 narrow, 1 wide */
    int bar;
} bar_elem;

typedef struct bar_sym {
    char character;
    int check_value;
    const char *expansion;  /* encoded in place of the character, or null */
    bar_elem pattern[BAR_MAX_ELEMS];
} bar_sym;

typedef struct bar_code bar_code;

typedef struct bar_code {
    int id;
    int narrow;
    int wide;
    char subst;        /* the substitution character */
    char check;
    char substitute;
    char measuring;    /* lay out without bars, only moving the cursor */
    int modulus;
    int sum;           /* check sum, kept reduced by the modulus */
    int height;
    int x;             /* running cursor; after a layout the total width */
    const bar_elem *gap;
    const bar_elem *start;
    const bar_elem *stop;
    const bar_sym *syms;
    int num_syms;
    int (*handler)(const char *text, const barc *request);
} bar_code;

/* ---- symbols ------------------------------------------------------------ */

/* The 43 Code 39 characters in check-value order, with their element widths
 * (bar, space, bar, ... ; 1 wide). */
struct code39_char {
    char c;
    const char *widths;
};

static constexpr code39_char code39[BAR_CODE39_SYMS] = {
    {'0', "000110100"}, {'1', "100100001"}, {'2', "001100001"}, {'3', "101100000"},
    {'4', "000110001"}, {'5', "100110000"}, {'6', "001110000"}, {'7', "000100101"},
    {'8', "100100100"}, {'9', "001100100"}, {'A', "100001001"}, {'B', "001001001"},
    {'C', "101001000"}, {'D', "000011001"}, {'E', "100011000"}, {'F', "001011000"},
    {'G', "000001101"}, {'H', "100001100"}, {'I', "001001100"}, {'J', "000011100"},
    {'K', "100000011"}, {'L', "001000011"}, {'M', "101000010"}, {'N', "000010011"},
    {'O', "100010010"}, {'P', "001010010"}, {'Q', "000000111"}, {'R', "100000110"},
    {'S', "001000110"}, {'T', "000010110"}, {'U', "110000001"}, {'V', "011000001"},
    {'W', "111000000"}, {'X', "010010001"}, {'Y', "110010000"}, {'Z', "011010000"},
    {'-', "010000101"}, {'.', "110000100"}, {' ', "011000100"}, {'$', "010101000"},
    {'/', "010100010"}, {'+', "010001010"}, {'%', "000101010"},
};

static constexpr const char *start_stop_widths = "010010100"; /* "*" */

/* Expansions of Code 39 full ASCII, by code; null where the character is a
 * Code 39 character that stands for itself. */
static constexpr const char *full_ascii[128] = {
    "%U", "$A", "$B", "$C", "$D", "$E", "$F", "$G", "$H", "$I", "$J", "$K", "$L", "$M", "$N", "$O",
    "$P", "$Q", "$R", "$S", "$T", "$U", "$V", "$W", "$X", "$Y", "$Z", "%A", "%B", "%C", "%D", "%E",
    nullptr, "/A", "/B", "/C", "/D", "/E", "/F", "/G", "/H", "/I", "/J", "/K", "/L", nullptr, nullptr, "/O",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "/Z", "%F", "%G", "%H", "%I", "%J",
    "%V", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "%K", "%L", "%M", "%N", "%O",
    "%W", "+A", "+B", "+C", "+D", "+E", "+F", "+G", "+H", "+I", "+J", "+K", "+L", "+M", "+N", "+O",
    "+P", "+Q", "+R", "+S", "+T", "+U", "+V", "+W", "+X", "+Y", "+Z", "%P", "%Q", "%R", "%S", "%T",
};

/* Appends the nine elements of a width string to a pattern at *n. */
static constexpr void lay_widths(bar_elem *pattern, int *n, const char *widths)
{
    for (int i = 0; i < 9; i++)
        pattern[(*n)++] = {1, widths[i] == '1', i % 2 == 0};
}

static constexpr bar_sym make_sym(char c, int value, const char *widths, const char *expansion)
{
    bar_sym s{c, value, expansion, {}};
    int n = 0;
    if (widths != nullptr)
        lay_widths(s.pattern, &n, widths);
    return s;
}

static constexpr int code39_index(char c)
{
    for (int i = 0; i < BAR_CODE39_SYMS; i++)
        if (code39[i].c == c)
            return i;
    return -1;
}

/* Code 39: the 43 characters, then "a".."z" standing for "A".."Z". */
static constexpr std::array<bar_sym, 69> make_code39_table()
{
    constexpr const char *upper[26] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                       "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
    std::array<bar_sym, 69> t{};
    for (int i = 0; i < BAR_CODE39_SYMS; i++)
        t[i] = make_sym(code39[i].c, i, code39[i].widths, nullptr);
    for (int i = 0; i < 26; i++)
        t[BAR_CODE39_SYMS + i] = make_sym((char)('a' + i), 0, nullptr, upper[i]);
    return t;
}

/* Code 39 full ASCII: every code 0..127 in order. */
static constexpr std::array<bar_sym, 128> make_full_ascii_table()
{
    std::array<bar_sym, 128> t{};
    for (int c = 0; c < 128; c++) {
        int i = code39_index((char)c);
        if (i >= 0)
            t[c] = make_sym((char)c, i, code39[i].widths, full_ascii[c]);
        else
            t[c] = make_sym((char)c, 0, nullptr, full_ascii[c]);
    }
    return t;
}

static constexpr std::array<bar_sym, 69> code39_syms = make_code39_table();
static constexpr std::array<bar_sym, 128> full_ascii_syms = make_full_ascii_table();

static constexpr std::array<bar_elem, 11> make_start()
{
    std::array<bar_elem, 11> p{};
    int n = 0;
    p[n++] = {BAR_QUIET, 0, 0};
    lay_widths(p.data(), &n, start_stop_widths);
    return p;
}

static constexpr std::array<bar_elem, 11> make_stop()
{
    std::array<bar_elem, 11> p{};
    int n = 0;
    lay_widths(p.data(), &n, start_stop_widths);
    p[n++] = {BAR_QUIET, 0, 0};
    return p;
}

static constexpr std::array<bar_elem, 11> start_pattern = make_start();
static constexpr std::array<bar_elem, 11> stop_pattern = make_stop();
static constexpr bar_elem gap_pattern[2] = {{BAR_GAP, 0, 0}, {0, 0, 0}};

/* ---- module state ------------------------------------------------------- */

static int mat_bar_set_widths(const char *text, const barc *request);

static thread_local bar_code code_table[2] = {
    {1, 100, 300, ' ', 0, 0, 0, BAR_MODULUS, 0, 0, 0, gap_pattern, start_pattern.data(), stop_pattern.data(),
     code39_syms.data(), (int)code39_syms.size(), mat_bar_set_widths},
    {2, 100, 300, ' ', 0, 0, 0, BAR_MODULUS, 0, 0, 0, gap_pattern, start_pattern.data(), stop_pattern.data(),
     full_ascii_syms.data(), (int)full_ascii_syms.size(), mat_bar_set_widths},
};

static thread_local shape *bars = nullptr;
static thread_local int num_bars = 0;
static thread_local int alloc_bars = 0;
static thread_local char readable[BAR_TEXT_LEN];

static void mat_bar_reset(void)
{
    if (bars != nullptr)
        TOV_FREE(bars);
    bars = nullptr;
    num_bars = 0;
    alloc_bars = 0;
}

/* The entry of a code id, or null. */
static bar_code *mat_bar_entry(int id)
{
    for (size_t i = 0; i < sizeof(code_table) / sizeof(code_table[0]); i++)
        if (code_table[i].id == id)
            return &code_table[i];
    return nullptr;
}

/* ---- layout ------------------------------------------------------------- */

static int mat_bar_add_rect(int x, int y, int w, int h)
{
    if (num_bars == alloc_bars) {
        long long step = 2LL * alloc_bars;
        if (step < BAR_GROW_FLOOR)
            step = BAR_GROW_FLOOR;
        if (step > BAR_GROW_CAP)
            step = BAR_GROW_CAP;
        long long next = (long long)alloc_bars + step;
        shape *grown = (shape *)TOV_REALLOC(bars, next * (long long)sizeof(shape));
        TOV_CHECK_PTR(grown, MAT_BAR_ERR_MEM);
        bars = grown;
        alloc_bars = (int)next;
    }
    shape *s = &bars[num_bars++];
    memset(s, 0, sizeof *s);
    s->type = MAT_SHAPE_RECT;
    s->s.rect.pll = {x, y};
    s->s.rect.w = w;
    s->s.rect.h = h;
    return 0;
}

static int mat_bar_element(const bar_elem *elem, bar_code *bc)
{
    long long w = (long long)elem->count * (elem->width ? bc->wide : bc->narrow);
    TOV_CHECK((long long)bc->x + w <= INT_MAX, "bar position within the int range", MAT_BAR_ERR);
    if (!bc->measuring && elem->bar > 0)
        TOV_TRY(mat_bar_add_rect(bc->x, 0, (int)w, bc->height));
    bc->x += (int)w;
    return 0;
}

static int mat_bar_pattern(const bar_elem *pattern, bar_code *bc)
{
    for (const bar_elem *e = pattern; e->count > 0; e++)
        TOV_TRY(mat_bar_element(e, bc));
    return 0;
}

/* Linear search by character, compared as signed bytes; -1 when none. */
static int mat_bar_find_symbol(const bar_code *bc, char ch)
{
    for (int i = 0; i < bc->num_syms; i++)
        if ((signed char)bc->syms[i].character == (signed char)ch)
            return i;
    return -1;
}

static int mat_bar_encode_text(const char *text, bar_code *bc, int expand)
{
    for (const char *c = text; *c != '\0'; c++) {
        int si = mat_bar_find_symbol(bc, *c);
        if (si < 0) {
            if (!bc->substitute)
                return MAT_BAR_ERR_CHAR;
            si = mat_bar_find_symbol(bc, bc->subst);
            TOV_ASSERT(si >= 0, MAT_BAR_ERR);
        }
        const bar_sym *sym = &bc->syms[si];
        if (expand && sym->expansion != nullptr) {
            TOV_TRY(mat_bar_encode_text(sym->expansion, bc, 0));
            continue;
        }
        /* Only the remainder counts, so the sum is kept reduced and a long
         * text cannot overflow it. */
        bc->sum = (bc->sum + sym->check_value) % bc->modulus;
        TOV_TRY(mat_bar_pattern(sym->pattern, bc));
        char one[2] = {sym->character, '\0'};
        tov__str_ncat(readable, one, BAR_TEXT_LEN - 1);
        TOV_TRY(mat_bar_pattern(bc->gap, bc));
    }
    return 0;
}

static int mat_bar_layout(bar_code *bc, const char *text)
{
    bc->x = 0;
    bc->sum = 0;
    TOV_TRY(mat_bar_pattern(bc->start, bc));
    TOV_TRY(mat_bar_pattern(bc->gap, bc));
    readable[0] = '\0';
    TOV_TRY(mat_bar_encode_text(text, bc, 1));
    if (bc->check) {
        int rem = bc->sum % bc->modulus;
        int i = 0;
        for (; i < bc->num_syms; i++)
            if (bc->syms[i].pattern[0].count > 0 && bc->syms[i].check_value == rem)
                break;
        TOV_CHECK(i < bc->num_syms, "i<bc->num_syms", MAT_BAR_ERR);
        char one[2] = {bc->syms[i].character, '\0'};
        TOV_TRY(mat_bar_encode_text(one, bc, 0));
    }
    TOV_TRY(mat_bar_pattern(bc->stop, bc));
    return 0;
}

/* Width of the barcode of `text` at the current module widths. */
static int mat_bar_measure(bar_code *bc, const char *text, int *width)
{
    bc->measuring = 1;
    int status = mat_bar_layout(bc, text);
    bc->measuring = 0;
    if (status != 0)
        return TOV_TRACED(status);
    *width = bc->x;
    return 0;
}

/* The table handler: flags, height and module widths of the request. */
static int mat_bar_set_widths(const char *text, const barc *request)
{
    bar_code *bc = mat_bar_entry(request->code_id);
    TOV_CHECK_PTR(bc, MAT_BAR_ERR);
    bc->height = request->height;
    bc->check = (char)request->check;
    bc->substitute = (char)request->substitute;
    long long c = request->ratio <= 0 ? 3 : request->ratio;
    TOV_CHECK(100 * c <= INT_MAX, "wide module within the int range", MAT_BAR_ERR);
    bc->narrow = 100;
    bc->wide = (int)(100 * c);

    long long n = 0;
    int measured = 0;
    switch (request->width_mode) {
    case 0:
        n = 100;
        break;
    case 1:
        TOV_TRY(mat_bar_measure(bc, text, &measured));
        n = (long long)request->width_value * 100 / measured;
        break;
    case 2:
        TOV_TRY(mat_bar_measure(bc, "1", &measured));
        n = (long long)request->width_value * 100 / measured;
        break;
    case 3:
        n = request->width_value;
        break;
    case 4:
        n = request->width_value;
        TOV_CHECK(n > 0, "barc->width_value > 0", MAT_BAR_ERR);
        break;
    default:
        TOV_ASSERT(0, MAT_BAR_ERR);
    }
    if (request->width_mode != 4 && n <= 80)
        n = 80;
    TOV_CHECK(c * n <= INT_MAX, "wide module within the int range", MAT_BAR_ERR);
    bc->narrow = (int)n;
    bc->wide = (int)(c * n);
    return 0;
}

/* ---- interface ---------------------------------------------------------- */

int mat__bar_create(const char *text, const barc *barc, int *num_shape_p, shape **shape_p, char *human_text,
                    shape *bb_r)
{
    TOV_CHECK_PTR(text, MAT_BAR_ERR);
    TOV_CHECK_PTR(barc, MAT_BAR_ERR);
    TOV_CHECK(TOV_PTR_OK(num_shape_p) && TOV_PTR_OK(shape_p),
              "((unsigned int)(num_shape_p) > 1000) && ((unsigned int)(shape_p) > 1000)", MAT_BAR_ERR);
    TOV_CHECK_PTR(bb_r, MAT_BAR_ERR);
    TOV_CHECK(human_text == nullptr || TOV_PTR_OK(human_text),
              "human_text == ((void *)0) || ((unsigned int)(human_text) > 1000)", MAT_BAR_ERR);

    size_t i = 0;
    for (; i < sizeof(code_table) / sizeof(code_table[0]); i++)
        if (code_table[i].id == barc->code_id)
            break;
    TOV_CHECK(i < sizeof(code_table) / sizeof(code_table[0]),
              "i<(sizeof((code_table))/sizeof((code_table)[0]))", MAT_BAR_ERR);
    bar_code *bc = &code_table[i];

    mat_bar_reset();
    int status = bc->handler(text, barc);
    if (status == 0)
        status = mat_bar_layout(bc, text);
    if (status != 0) {
        mat_bar_reset();
        return TOV_TRACED(status);
    }

    *num_shape_p = num_bars;
    *shape_p = bars;
    if (human_text != nullptr)
        memcpy(human_text, readable, strlen(readable) + 1);
    memset(bb_r, 0, sizeof *bb_r);
    bb_r->type = MAT_SHAPE_RECT;
    bb_r->s.rect.pll = {0, 0};
    bb_r->s.rect.w = bc->x;
    bb_r->s.rect.h = bc->height;
    /* The array now belongs to the caller. */
    bars = nullptr;
    num_bars = 0;
    alloc_bars = 0;
    return 0;
}
