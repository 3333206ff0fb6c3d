/*
 * tov_regexp.cpp -- regular expressions: compiler and backtracking matcher.
 *
 * The program is a sequence of nodes: an opcode byte, a two-byte offset to
 * the next node (high byte first, 0 for none; BACK counts backwards) and an
 * operand.  The compiler reads the expression twice: the first pass only
 * counts the bytes and checks the syntax, the second writes the nodes into a
 * block of exactly that size.
 *
 * The matcher's rules are those of a recursive descent over the nodes (an
 * alternative is tried, and on failure the next one; a group records its
 * bounds only after the rest of the program has matched, and only when the
 * entry is still empty, so the deepest repetition wins).  Recursing once per
 * node would put one C frame on the stack per text character for loops such
 * as "(ab)*", so the matcher keeps its choices and pending group marks on an
 * explicit stack from the memory manager instead.  The plain recursive form
 * is kept as a test-only reference.
 */
#include "tov/tov_regexp.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <atomic>

#include "tov/tov_assert.h"
#include "tov/tov_fs.h"
#include "tov/tov_i18n.h"
#include "tov/tov_mem.h"
#include "tov/tov_nls.h"
#include "tov/tov_str.h"

/* Opcodes. */
enum {
    RX_END = 0,      /* end of the program: match */
    RX_BOL = 1,      /* at the start of the text */
    RX_EOL = 2,      /* at the end of the text */
    RX_ANY = 3,      /* any one character */
    RX_ANYOF = 4,    /* one character of the NUL-terminated set */
    RX_ANYBUT = 5,   /* one character not in the set, not the end */
    RX_BRANCH = 6,   /* try the operand chain, else the next BRANCH */
    RX_BACK = 7,     /* jump back: loops of complex repeats */
    RX_EXACTLY = 8,  /* the NUL-terminated literal */
    RX_NOTHING = 9,  /* empty match */
    RX_STAR = 10,    /* the simple operand node, zero or more times */
    RX_PLUS = 11,    /* the simple operand node, one or more times */
    RX_OPEN = 20,    /* 21..29: start of group n */
    RX_CLOSE = 30    /* 31..39: end of group n */
};

/* Flags carried up by the compiler. */
enum {
    RX_WORST = 0,
    RX_HASWIDTH = 1, /* cannot match the empty text */
    RX_SIMPLE = 2,   /* one character wide: STAR and PLUS can take it */
    RX_SPSTART = 4   /* starts with "*" or "?" */
};

enum {
    RX_PROG_LIMIT = 32767, /* programs hold fewer bytes: offsets fit 15 bits */
    RX_NODE_LEN = 3,
    RX_FILE_PIECE = 300,   /* file pieces of at most 299 characters */
    RX_INLINE_FRAMES = 64  /* backtracking frames before the heap is needed */
};

static const char rx_meta[] = "^$.[()|?+*\\";
static const char rx_special[] = "$()*+.?[\\]^|";

#define RX_MSG_OUT_OF_SPACE "tov_regexp: out of space\n"

/* Byte or character mode: -1 until taken from the language.  Process-wide;
 * threads that take it at once take the same answer. */
static std::atomic<int> rx_mode{-1};
/* Test-only: match with the recursive reference form. */
static std::atomic<bool> rx_recursive{false};

static bool rx_take_mode(void)
{
    int mode = rx_mode.load(std::memory_order_relaxed);
    if (mode < 0) {
        mode = tov__nls_is_single_byte() ? 1 : 0;
        rx_mode.store(mode, std::memory_order_relaxed);
    }
    return mode == 1;
}

void tov_regexp_test_reset_mode(void) { rx_mode.store(-1, std::memory_order_relaxed); }

void tov_regexp_test_recursive(bool on) { rx_recursive.store(on, std::memory_order_relaxed); }

/* Bytes of the character at p in the engine's mode. */
static inline int rx_clen(bool single, const char *p)
{
    return single ? 1 : tov__i18n_mbLen(p);
}

static void rx_error(const char *message)
{
    tov__log_write("INTERNAL", message);
}

/* ---- nodes ------------------------------------------------------------ */

static inline int rx_op(const char *p) { return (unsigned char)p[0]; }
static inline const char *rx_operand(const char *p) { return p + RX_NODE_LEN; }

/* The node every first-pass call returns: chain operations ignore it. */
static char rx_dummy;

static const char *rx_next(const char *p)
{
    if (p == &rx_dummy)
        return nullptr;
    int offset = ((unsigned char)p[1] << 8) | (unsigned char)p[2];
    if (offset == 0)
        return nullptr;
    return rx_op(p) == RX_BACK ? p - offset : p + offset;
}

/* ---- compiler ----------------------------------------------------------- */

namespace {
struct rx_comp {
    const char *parse; /* cursor in the expression */
    int npar;          /* next group number */
    long size;         /* first pass: bytes counted */
    char *code;        /* second pass: where the next byte goes; null in the first */
    bool single;       /* byte mode */
};
} // namespace

static char *rx_fail(const char *message)
{
    rx_error(message);
    return nullptr;
}

static char *rx_node(rx_comp *c, int op)
{
    if (c->code == nullptr) {
        c->size += RX_NODE_LEN;
        return &rx_dummy;
    }
    char *node = c->code;
    node[0] = (char)op;
    node[1] = 0;
    node[2] = 0;
    c->code += RX_NODE_LEN;
    return node;
}

static void rx_byte(rx_comp *c, char b)
{
    if (c->code == nullptr)
        c->size++;
    else
        *c->code++ = b;
}

/* Puts a node of `op` in front of the already written operand at opnd. */
static void rx_insert(rx_comp *c, int op, char *opnd)
{
    if (c->code == nullptr) {
        c->size += RX_NODE_LEN;
        return;
    }
    memmove(opnd + RX_NODE_LEN, opnd, (size_t)(c->code - opnd));
    c->code += RX_NODE_LEN;
    opnd[0] = (char)op;
    opnd[1] = 0;
    opnd[2] = 0;
}

/* Links the last node of the chain starting at p to val. */
static void rx_tail(char *p, const char *val)
{
    if (p == &rx_dummy)
        return;
    char *scan = p;
    for (;;) {
        char *temp = (char *)rx_next(scan);
        if (temp == nullptr)
            break;
        scan = temp;
    }
    long offset = rx_op(scan) == RX_BACK ? scan - val : val - scan;
    scan[1] = (char)((offset >> 8) & 0xff);
    scan[2] = (char)(offset & 0xff);
}

/* rx_tail on the operand chain of a BRANCH; anything else is left alone. */
static void rx_optail(char *p, const char *val)
{
    if (p == nullptr || p == &rx_dummy || rx_op(p) != RX_BRANCH)
        return;
    rx_tail(p + RX_NODE_LEN, val);
}

static char *rx_reg(rx_comp *c, bool paren, int *flagp);

static inline bool rx_is_mult(char ch) { return ch == '*' || ch == '+' || ch == '?'; }

/* "[" set "]": the cursor is on the "[". */
static char *rx_set(rx_comp *c, int *flagp)
{
    c->parse++;
    char *ret;
    if (*c->parse == '^') {
        ret = rx_node(c, RX_ANYBUT);
        c->parse++;
    } else {
        ret = rx_node(c, RX_ANYOF);
    }
    int prev_len = 1; /* bytes of the member before a "-" */
    if (*c->parse == ']' || *c->parse == '-')
        rx_byte(c, *c->parse++);
    while (*c->parse != '\0' && *c->parse != ']') {
        if (*c->parse != '-') {
            int len = rx_clen(c->single, c->parse);
            for (int i = 0; i < len; i++)
                rx_byte(c, *c->parse++);
            prev_len = len;
            continue;
        }
        c->parse++;
        if (*c->parse == ']' || *c->parse == '\0') {
            rx_byte(c, '-');
            continue;
        }
        /* A byte range: the member before the "-" is already in the set. */
        int from = (unsigned char)c->parse[-2];
        int to = (unsigned char)c->parse[0];
        if (prev_len != 1 || rx_clen(c->single, c->parse) != 1 || to <= from)
            return rx_fail("tov_regexp: invalid [] range\n");
        for (int b = from + 1; b <= to; b++)
            rx_byte(c, (char)b);
        c->parse++;
        prev_len = 1;
    }
    rx_byte(c, '\0');
    if (*c->parse != ']')
        return rx_fail("tov_regexp: unmatched []\n");
    c->parse++;
    *flagp |= RX_HASWIDTH | RX_SIMPLE;
    return ret;
}

/* A run of literal characters, cut before the character that a following
 * repeat applies to. */
static char *rx_literal(rx_comp *c, int *flagp)
{
    const char *start = c->parse;
    size_t len = c->single ? strcspn(start, rx_meta) : tov_i18n_strcspn(start, rx_meta);
    if (len == 0)
        return rx_fail("tov_regexp: internal disaster\n");
    /* Offsets of the first two and of the last character of the run. */
    size_t first_len = (size_t)rx_clen(c->single, start);
    size_t last = 0;
    if (c->single)
        last = len - 1;
    else
        for (size_t at = 0; at < len; at += (size_t)tov__i18n_mbLen(start + at))
            last = at;
    if (first_len < len && rx_is_mult(start[len]))
        len = last; /* the repeat takes the last character alone */
    *flagp |= RX_HASWIDTH;
    if (len == first_len)
        *flagp |= RX_SIMPLE;
    char *ret = rx_node(c, RX_EXACTLY);
    for (size_t i = 0; i < len; i++)
        rx_byte(c, *c->parse++);
    rx_byte(c, '\0');
    return ret;
}

static char *rx_atom(rx_comp *c, int *flagp)
{
    *flagp = RX_WORST;
    char *ret;
    int flags;
    switch (*c->parse) {
    case '^':
        c->parse++;
        return rx_node(c, RX_BOL);
    case '$':
        c->parse++;
        return rx_node(c, RX_EOL);
    case '.':
        c->parse++;
        *flagp |= RX_HASWIDTH | RX_SIMPLE;
        return rx_node(c, RX_ANY);
    case '[':
        return rx_set(c, flagp);
    case '(':
        c->parse++;
        ret = rx_reg(c, true, &flags);
        if (ret == nullptr)
            return nullptr;
        *flagp |= flags & (RX_HASWIDTH | RX_SPSTART);
        return ret;
    case '\0':
    case '|':
    case ')':
        return rx_fail("tov_regexp: internal urp\n");
    case '?':
    case '+':
    case '*':
        return rx_fail("tov_regexp: ?+* follows nothing\n");
    case '\\': {
        c->parse++;
        if (*c->parse == '\0')
            return rx_fail("tov_regexp: trailing \\\n");
        ret = rx_node(c, RX_EXACTLY);
        int len = rx_clen(c->single, c->parse);
        for (int i = 0; i < len; i++)
            rx_byte(c, *c->parse++);
        rx_byte(c, '\0');
        *flagp |= RX_HASWIDTH | RX_SIMPLE;
        return ret;
    }
    default:
        return rx_literal(c, flagp);
    }
}

/* An atom and its repeat. */
static char *rx_piece(rx_comp *c, int *flagp)
{
    int flags;
    char *ret = rx_atom(c, &flags);
    if (ret == nullptr)
        return nullptr;
    char op = *c->parse;
    if (!rx_is_mult(op)) {
        *flagp = flags;
        return ret;
    }
    if (!(flags & RX_HASWIDTH) && op != '?')
        return rx_fail("tov_regexp: *+ operand could be empty\n");
    *flagp = op != '+' ? (RX_WORST | RX_SPSTART) : (RX_WORST | RX_HASWIDTH);

    if (op == '*' && (flags & RX_SIMPLE)) {
        rx_insert(c, RX_STAR, ret);
    } else if (op == '*') {
        /* x* as (x&|), where & loops back to the BRANCH. */
        rx_insert(c, RX_BRANCH, ret);
        rx_optail(ret, rx_node(c, RX_BACK));
        rx_optail(ret, ret);
        rx_tail(ret, rx_node(c, RX_BRANCH));
        rx_tail(ret, rx_node(c, RX_NOTHING));
    } else if (op == '+' && (flags & RX_SIMPLE)) {
        rx_insert(c, RX_PLUS, ret);
    } else if (op == '+') {
        /* x+ as x(&|), where & loops back to x. */
        char *next = rx_node(c, RX_BRANCH);
        rx_tail(ret, next);
        rx_tail(rx_node(c, RX_BACK), ret);
        rx_tail(next, rx_node(c, RX_BRANCH));
        rx_tail(ret, rx_node(c, RX_NOTHING));
    } else {
        /* x? as (x|). */
        rx_insert(c, RX_BRANCH, ret);
        rx_tail(ret, rx_node(c, RX_BRANCH));
        char *next = rx_node(c, RX_NOTHING);
        rx_tail(ret, next);
        rx_optail(ret, next);
    }
    c->parse++;
    if (rx_is_mult(*c->parse))
        return rx_fail("tov_regexp: nested *?+\n");
    return ret;
}

/* One alternative: a BRANCH node and the chain of its pieces. */
static char *rx_branch(rx_comp *c, int *flagp)
{
    *flagp = RX_WORST;
    char *ret = rx_node(c, RX_BRANCH);
    char *chain = nullptr;
    while (*c->parse != '\0' && *c->parse != '|' && *c->parse != ')') {
        int flags;
        char *latest = rx_piece(c, &flags);
        if (latest == nullptr)
            return nullptr;
        *flagp |= flags & RX_HASWIDTH;
        if (chain == nullptr)
            *flagp |= flags & RX_SPSTART;
        else
            rx_tail(chain, latest);
        chain = latest;
    }
    if (chain == nullptr)
        rx_node(c, RX_NOTHING);
    return ret;
}

/* The whole expression, or the inside of a group (the "(" is passed). */
static char *rx_reg(rx_comp *c, bool paren, int *flagp)
{
    *flagp = RX_HASWIDTH;
    char *ret = nullptr;
    int parno = 0;
    if (paren) {
        if (c->npar >= TOV_REGEXP_NSUBEXP)
            return rx_fail("tov_regexp: too many ()\n");
        parno = c->npar++;
        ret = rx_node(c, RX_OPEN + parno);
    }
    int flags;
    char *br = rx_branch(c, &flags);
    if (br == nullptr)
        return nullptr;
    if (ret != nullptr)
        rx_tail(ret, br);
    else
        ret = br;
    if (!(flags & RX_HASWIDTH))
        *flagp &= ~RX_HASWIDTH;
    *flagp |= flags & RX_SPSTART;
    while (*c->parse == '|') {
        c->parse++;
        br = rx_branch(c, &flags);
        if (br == nullptr)
            return nullptr;
        rx_tail(ret, br);
        if (!(flags & RX_HASWIDTH))
            *flagp &= ~RX_HASWIDTH;
        *flagp |= flags & RX_SPSTART;
    }
    char *ender = rx_node(c, paren ? RX_CLOSE + parno : RX_END);
    rx_tail(ret, ender);
    for (char *b = ret; b != nullptr; b = (char *)rx_next(b))
        rx_optail(b, ender);
    if (paren) {
        if (*c->parse != ')')
            return rx_fail("tov_regexp: unmatched ()\n");
        c->parse++;
    } else if (*c->parse != '\0') {
        return rx_fail(*c->parse == ')' ? "tov_regexp: unmatched ()\n"
                                        : "tov_regexp: junk on end\n");
    }
    return ret;
}

int tov__regexp_comp(const char *expr, prog **prog_p)
{
    TOV_CHECK_PTR(prog_p, TOV_REGEXP_ERR);
    *prog_p = nullptr;
    if (!TOV_PTR_OK(expr)) {
        rx_error("tov_regexp: NULL argument\n");
        return TOV_REGEXP_ERR_COMP;
    }
    bool single = rx_take_mode();

    /* First pass: syntax and size. */
    rx_comp c = {expr, 1, 0, nullptr, single};
    int flags;
    rx_byte(&c, (char)TOV_REGEXP_MAGIC);
    if (rx_reg(&c, false, &flags) == nullptr)
        return TOV_REGEXP_ERR_COMP;
    if (c.size >= RX_PROG_LIMIT) {
        rx_error("tov_regexp: regexp too big\n");
        return TOV_REGEXP_ERR_COMP;
    }
    prog *r = (prog *)TOV_MALLOC(sizeof(prog) + (size_t)c.size);
    if (r == nullptr) {
        rx_error(RX_MSG_OUT_OF_SPACE);
        return TOV_REGEXP_ERR_COMP;
    }
    memset(r, 0, sizeof(prog));

    /* Second pass: the nodes. */
    c = {expr, 1, 0, r->program, single};
    rx_byte(&c, (char)TOV_REGEXP_MAGIC);
    if (rx_reg(&c, false, &flags) == nullptr) {
        TOV_FREE(r);
        return TOV_REGEXP_ERR_COMP;
    }

    /* What every match must begin with or contain, for a single top-level
     * alternative. */
    const char *scan = r->program + 1; /* the first BRANCH */
    if (rx_op(rx_next(scan)) == RX_END) {
        scan = rx_operand(scan);
        if (rx_op(scan) == RX_EXACTLY)
            r->regstart = *rx_operand(scan);
        else if (rx_op(scan) == RX_BOL)
            r->reganch = 1;
        if (flags & RX_SPSTART) {
            const char *longest = nullptr;
            size_t len = 0;
            for (; scan != nullptr; scan = rx_next(scan)) {
                if (rx_op(scan) == RX_EXACTLY && strlen(rx_operand(scan)) >= len) {
                    longest = rx_operand(scan);
                    len = strlen(longest);
                }
            }
            r->regmust = (char *)longest;
            r->regmlen = (int)len;
        }
    }
    *prog_p = r;
    return 0;
}

/* ---- matcher ------------------------------------------------------------ */

namespace {

enum rx_frame_kind : unsigned char { RX_F_OPEN, RX_F_CLOSE, RX_F_BRANCH, RX_F_STAR };

/*
 * One entry of the backtracking stack, 16 bytes: long loops push one per
 * repetition, so the size is what a deep match costs.
 *   OPEN/CLOSE  a group mark waiting for success: pos, count = group
 *   BRANCH      a choice: pos = where its alternatives start, node = the
 *               BRANCH being tried
 *   STAR        a repeat: pos = after `count` repetitions, node = the node
 *               after the repeat, info = fewest repetitions (bit 0) and the
 *               bytes of one repetition (bits 1-2; 0 when they differ, their
 *               lengths then being the top `count` entries of the length
 *               stack)
 */
struct rx_frame {
    const char *pos;
    uint32_t count;
    uint16_t node; /* offset of the node in the program, 0 for none */
    rx_frame_kind kind;
    unsigned char info;
};
static_assert(sizeof(rx_frame) == 16, "backtracking frames stay small");

struct rx_match {
    prog *rx;
    const char *bol;  /* start of the text */
    bool single;
    bool failed;      /* a fault or no memory: no match at all */
    rx_frame *frames;
    int nframes;
    int frames_cap;
    unsigned char *lens; /* character mode: lengths of repeated characters */
    int nlens;
    int lens_cap;
    const char *input;   /* recursive reference: the text cursor */
    long len;            /* bytes of the program's block from program[0] */
    long last_nul;       /* the last NUL byte among them (strings end there at the latest) */
    rx_frame inline_frames[RX_INLINE_FRAMES];
};

} // namespace

static inline uint16_t rx_offset(const rx_match *m, const char *node)
{
    return node == nullptr ? 0 : (uint16_t)(node - m->rx->program);
}

static inline const char *rx_at(const rx_match *m, uint16_t offset)
{
    return offset == 0 ? nullptr : m->rx->program + offset;
}

/* A program is the caller's block and may be damaged: every node the
 * matcher moves to is checked to lie inside the block before it is read. */

static void rx_corrupt(rx_match *m)
{
    if (!m->failed)
        rx_error("tov_regexp: corrupted pointers\n");
    m->failed = true;
}

static inline bool rx_reads_string(int op)
{
    return op == RX_ANYOF || op == RX_ANYBUT || op == RX_EXACTLY;
}

/* Whether the node `at` bytes into the program lies inside it: its header,
 * and the start of the string it reads (a set or a literal, its own or that
 * of the node a repeat takes) before the program's last NUL. */
static bool rx_node_ok(const rx_match *m, long at)
{
    if (at < 1 || at + RX_NODE_LEN > m->len)
        return false;
    int op = rx_op(m->rx->program + at);
    if (op == RX_STAR || op == RX_PLUS) {
        at += RX_NODE_LEN;
        if (at + RX_NODE_LEN > m->len)
            return false;
        op = rx_op(m->rx->program + at);
    }
    return !rx_reads_string(op) || at + RX_NODE_LEN <= m->last_nul;
}

/* The node after p (null for none), or null and a failed match when its
 * offset leads outside the program. */
static const char *rx_follow(rx_match *m, const char *p)
{
    int offset = ((unsigned char)p[1] << 8) | (unsigned char)p[2];
    if (offset == 0)
        return nullptr;
    long at = (long)(p - m->rx->program) + (rx_op(p) == RX_BACK ? -offset : offset);
    if (!rx_node_ok(m, at)) {
        rx_corrupt(m);
        return nullptr;
    }
    return m->rx->program + at;
}

/* The node chain a BRANCH holds, or the node a repeat takes: the node after
 * p's header, or null and a failed match when it is not inside. */
static const char *rx_inner(rx_match *m, const char *p)
{
    long at = (long)(p - m->rx->program) + RX_NODE_LEN;
    if (!rx_node_ok(m, at)) {
        rx_corrupt(m);
        return nullptr;
    }
    return m->rx->program + at;
}

/* The byte the rest of the program must start with after a repeat, or 0. */
static inline char rx_next_char(const char *next)
{
    return next != nullptr && rx_op(next) == RX_EXACTLY ? *rx_operand(next) : '\0';
}

static void rx_out_of_space(rx_match *m)
{
    if (!m->failed)
        rx_error(RX_MSG_OUT_OF_SPACE);
    m->failed = true;
}

/* Doubles a stack; false when the memory manager refuses. */
static bool rx_grow(rx_match *m, void **block, int *cap, int elem, bool is_inline)
{
    long long want = (long long)*cap * 2;
    if (want < 64)
        want = 64;
    if (want * elem > 0x7fffffffLL) {
        rx_out_of_space(m);
        return false;
    }
    void *grown;
    if (is_inline || *block == nullptr) {
        grown = TOV_MALLOC(want * elem);
        if (grown != nullptr && *cap > 0)
            memcpy(grown, *block, (size_t)*cap * (size_t)elem);
    } else {
        grown = TOV_REALLOC(*block, want * elem);
    }
    if (grown == nullptr) {
        rx_out_of_space(m);
        return false;
    }
    *block = grown;
    *cap = (int)want;
    return true;
}

static inline bool rx_push(rx_match *m, const char *pos, uint32_t count, uint16_t node,
                           rx_frame_kind kind, unsigned char info)
{
    if (m->nframes == m->frames_cap) {
        void *block = m->frames;
        if (!rx_grow(m, &block, &m->frames_cap, (int)sizeof(rx_frame),
                     m->frames == m->inline_frames))
            return false;
        m->frames = (rx_frame *)block;
    }
    m->frames[m->nframes++] = {pos, count, node, kind, info};
    return true;
}

static inline bool rx_push_len(rx_match *m, int len)
{
    if (m->nlens == m->lens_cap) {
        void *block = m->lens;
        if (!rx_grow(m, &block, &m->lens_cap, 1, false))
            return false;
        m->lens = (unsigned char *)block;
    }
    m->lens[m->nlens++] = (unsigned char)len;
    return true;
}

/* True when the character at p (len bytes) is one of the set's. */
static bool rx_in_set(const rx_match *m, const char *set, const char *p, int len)
{
    if (m->single)
        return strchr(set, *p) != nullptr;
    for (const char *q = set; *q != '\0';) {
        int l = tov__i18n_mbLen(q);
        if (l == len && memcmp(p, q, (size_t)len) == 0)
            return true;
        q += l;
    }
    return false;
}

/*
 * Takes as many repetitions of the simple node as the text allows from
 * `input`.  Returns the count and the position after them; *step is the
 * bytes per repetition, or 0 when they differ (their lengths are then pushed
 * on the length stack).  -1 for a node that cannot repeat or no memory.
 */
static long long rx_repeat(rx_match *m, const char *node, const char *input, const char **end,
                           int *step)
{
    const char *opnd = rx_operand(node);
    const char *p = input;
    long long count = 0;
    *step = 1;
    if (m->single) {
        switch (rx_op(node)) {
        case RX_ANY:
            p += strlen(p);
            break;
        case RX_EXACTLY:
            while (*p == *opnd)
                p++;
            break;
        case RX_ANYOF:
            while (*p != '\0' && strchr(opnd, *p) != nullptr)
                p++;
            break;
        case RX_ANYBUT:
            while (*p != '\0' && strchr(opnd, *p) == nullptr)
                p++;
            break;
        default:
            rx_error("tov_regexp: internal foulup\n");
            m->failed = true;
            return -1;
        }
        *end = p;
        return p - input;
    }
    if (rx_op(node) == RX_EXACTLY) {
        size_t len = strlen(opnd);
        while (memcmp(p, opnd, len) == 0) {
            p += len;
            count++;
        }
        *step = (int)len;
        *end = p;
        return count;
    }
    *step = 0;
    while (*p != '\0') {
        int len = tov__i18n_mbLen(p);
        bool ok;
        switch (rx_op(node)) {
        case RX_ANY:
            ok = true;
            break;
        case RX_ANYOF:
            ok = rx_in_set(m, opnd, p, len);
            break;
        case RX_ANYBUT:
            ok = !rx_in_set(m, opnd, p, len);
            break;
        default:
            rx_error("tov_regexp: internal foulup\n");
            m->failed = true;
            return -1;
        }
        if (!ok)
            break;
        if (!rx_push_len(m, len))
            return -1;
        p += len;
        count++;
    }
    *end = p;
    return count;
}

/* Gives back one repetition of a repeat at *pos with *count repetitions. */
static inline void rx_give_back(rx_match *m, unsigned char info, const char **pos,
                                uint32_t *count)
{
    int step = info >> 1;
    *pos -= step != 0 ? step : m->lens[--m->nlens];
    (*count)--;
}

/*
 * Starts a repeat: takes the longest run and gives back until the rest can
 * start (the byte after it equals next_char, when there is one).  Returns
 * false when no count from the longest down to `min` can; otherwise
 * *pos, *count and *info describe the repeat.
 */
static bool rx_start_repeat(rx_match *m, const char *scan, const char *input, char next_char,
                            const char **pos, uint32_t *count, unsigned char *info)
{
    int min = rx_op(scan) == RX_STAR ? 0 : 1;
    int step = 1;
    const char *node = rx_inner(m, scan);
    if (node == nullptr)
        return false;
    long long taken = rx_repeat(m, node, input, pos, &step);
    if (taken < 0)
        return false;
    if (taken > 0xffffffffLL) {
        rx_out_of_space(m);
        return false;
    }
    *count = (uint32_t)taken;
    *info = (unsigned char)(min | step << 1);
    bool viable = *count >= (uint32_t)min;
    while (viable && next_char != '\0' && **pos != next_char) {
        viable = *count > (uint32_t)min;
        if (viable)
            rx_give_back(m, *info, pos, count);
    }
    if (!viable && step == 0)
        m->nlens -= (int)*count;
    return viable;
}

/*
 * The one-node steps shared by both forms of the matcher: BOL, EOL, ANY,
 * ANYOF, ANYBUT, EXACTLY, NOTHING and BACK.  Advances *input and gives 1,
 * gives 0 when the node does not match, -1 for a node of another kind.
 */
static inline int rx_step(const rx_match *m, const char *scan, const char **input)
{
    const char *in = *input;
    switch (rx_op(scan)) {
    case RX_BOL:
        return in == m->bol;
    case RX_EOL:
        return *in == '\0';
    case RX_ANY:
        if (*in == '\0')
            return 0;
        *input = in + rx_clen(m->single, in);
        return 1;
    case RX_ANYOF:
    case RX_ANYBUT: {
        if (*in == '\0')
            return 0;
        int len = rx_clen(m->single, in);
        bool member = rx_in_set(m, rx_operand(scan), in, len);
        if (member != (rx_op(scan) == RX_ANYOF))
            return 0;
        *input = in + len;
        return 1;
    }
    case RX_EXACTLY: {
        const char *opnd = rx_operand(scan);
        if (*opnd != *in)
            return 0;
        size_t len = strlen(opnd);
        if (len > 1 && strncmp(opnd, in, len) != 0)
            return 0;
        *input = in + len;
        return 1;
    }
    case RX_NOTHING:
    case RX_BACK:
        return 1;
    default:
        return -1;
    }
}

/* Success: the pending marks of the path set the group bounds, the
 * deepest first, each only while its entry is empty. */
static void rx_commit(rx_match *m)
{
    prog *rx = m->rx;
    for (int i = m->nframes - 1; i >= 0; i--) {
        const rx_frame &f = m->frames[i];
        if (f.kind == RX_F_OPEN && rx->startp[f.count] == nullptr)
            rx->startp[f.count] = (char *)f.pos;
        else if (f.kind == RX_F_CLOSE && rx->endp[f.count] == nullptr)
            rx->endp[f.count] = (char *)f.pos;
    }
}

/* Matches the program from `start` at `input`; on success *end is where the
 * match ends.  Returns 1 or 0. */
static int rx_run(rx_match *m, const char *start, const char *input, const char **end)
{
    m->nframes = 0;
    m->nlens = 0;
    const char *scan = start;
    for (;;) {
        /* Forward: follow the nodes until END or a failure. */
        for (;;) {
            if (scan == nullptr) {
                rx_corrupt(m);
                return 0;
            }
            const char *next = rx_follow(m, scan);
            if (m->failed)
                return 0;
            int stepped = rx_step(m, scan, &input);
            if (stepped == 0)
                break;
            if (stepped < 0) {
                int op = rx_op(scan);
                bool pushed = true;
                if (op == RX_END) {
                    rx_commit(m);
                    *end = input;
                    return 1;
                } else if (op > RX_OPEN && op < RX_OPEN + TOV_REGEXP_NSUBEXP) {
                    pushed = rx_push(m, input, (uint32_t)(op - RX_OPEN), 0, RX_F_OPEN, 0);
                } else if (op > RX_CLOSE && op < RX_CLOSE + TOV_REGEXP_NSUBEXP) {
                    pushed = rx_push(m, input, (uint32_t)(op - RX_CLOSE), 0, RX_F_CLOSE, 0);
                } else if (op == RX_BRANCH) {
                    /* A lone alternative is no choice. */
                    if (next != nullptr && rx_op(next) == RX_BRANCH)
                        pushed = rx_push(m, input, 0, rx_offset(m, scan), RX_F_BRANCH, 0);
                    next = rx_inner(m, scan);
                } else if (op == RX_STAR || op == RX_PLUS) {
                    uint32_t count = 0;
                    unsigned char info = 0;
                    if (!rx_start_repeat(m, scan, input, rx_next_char(next), &input, &count,
                                         &info)) {
                        if (m->failed)
                            return 0;
                        break;
                    }
                    pushed = rx_push(m, input, count, rx_offset(m, next), RX_F_STAR, info);
                } else {
                    rx_error("tov_regexp: memory corruption\n");
                    m->failed = true;
                    return 0;
                }
                if (!pushed)
                    return 0;
            }
            scan = next;
        }

        /* Back: resume the latest choice that has another way to go. */
        for (;;) {
            if (m->nframes == 0)
                return 0;
            rx_frame *f = &m->frames[m->nframes - 1];
            if (f->kind == RX_F_BRANCH) {
                const char *alt = rx_follow(m, rx_at(m, f->node));
                if (m->failed)
                    return 0;
                if (alt == nullptr || rx_op(alt) != RX_BRANCH) {
                    m->nframes--;
                    continue;
                }
                input = f->pos;
                scan = rx_inner(m, alt);
                const char *after = rx_follow(m, alt);
                if (m->failed)
                    return 0;
                if (after == nullptr || rx_op(after) != RX_BRANCH)
                    m->nframes--; /* the last alternative: no choice left */
                else
                    f->node = rx_offset(m, alt);
                break;
            }
            if (f->kind == RX_F_STAR) {
                const char *next = rx_at(m, f->node);
                char next_char = rx_next_char(next);
                uint32_t min = f->info & 1;
                bool resumed = false;
                while (f->count > min) {
                    rx_give_back(m, f->info, &f->pos, &f->count);
                    if (next_char == '\0' || *f->pos == next_char) {
                        resumed = true;
                        break;
                    }
                }
                if (resumed) {
                    input = f->pos;
                    scan = next;
                    break;
                }
                if ((f->info >> 1) == 0)
                    m->nlens -= (int)f->count;
            }
            m->nframes--; /* a mark on a failed path, or a spent choice */
        }
    }
}

/* The recursive reference form of the same rules (tests only). */
static int rx_match_rec(rx_match *m, const char *scan)
{
    while (scan != nullptr) {
        const char *next = rx_follow(m, scan);
        if (m->failed)
            return 0;
        int op = rx_op(scan);
        int stepped = rx_step(m, scan, &m->input);
        if (stepped == 0)
            return 0;
        if (stepped > 0) {
            scan = next;
            continue;
        }
        if (op == RX_END)
            return 1;
        if (op > RX_OPEN && op < RX_OPEN + TOV_REGEXP_NSUBEXP) {
            const char *save = m->input;
            if (!rx_match_rec(m, next))
                return 0;
            if (m->rx->startp[op - RX_OPEN] == nullptr)
                m->rx->startp[op - RX_OPEN] = (char *)save;
            return 1;
        }
        if (op > RX_CLOSE && op < RX_CLOSE + TOV_REGEXP_NSUBEXP) {
            const char *save = m->input;
            if (!rx_match_rec(m, next))
                return 0;
            if (m->rx->endp[op - RX_CLOSE] == nullptr)
                m->rx->endp[op - RX_CLOSE] = (char *)save;
            return 1;
        }
        if (op == RX_BRANCH) {
            if (next == nullptr || rx_op(next) != RX_BRANCH) {
                scan = rx_inner(m, scan);
                continue;
            }
            do {
                const char *save = m->input;
                if (rx_match_rec(m, rx_inner(m, scan)))
                    return 1;
                if (m->failed)
                    return 0;
                m->input = save;
                scan = rx_follow(m, scan);
            } while (scan != nullptr && rx_op(scan) == RX_BRANCH);
            return 0;
        }
        if (op == RX_STAR || op == RX_PLUS) {
            char next_char = rx_next_char(next);
            uint32_t min = op == RX_STAR ? 0 : 1;
            const char *pos = nullptr;
            uint32_t count = 0;
            unsigned char info = 0;
            if (!rx_start_repeat(m, scan, m->input, next_char, &pos, &count, &info))
                return 0;
            for (;;) {
                m->input = pos;
                if (rx_match_rec(m, next))
                    return 1;
                bool viable = false;
                while (count > min) {
                    rx_give_back(m, info, &pos, &count);
                    if (next_char == '\0' || *pos == next_char) {
                        viable = true;
                        break;
                    }
                }
                if (!viable)
                    break;
            }
            if ((info >> 1) == 0)
                m->nlens -= (int)count;
            return 0;
        }
        rx_error("tov_regexp: memory corruption\n");
        m->failed = true;
        return 0;
    }
    rx_corrupt(m);
    return 0;
}

/* One try at `at`: clears the bounds and matches from there. */
static bool rx_try(rx_match *m, const char *at)
{
    prog *rx = m->rx;
    const char *end = at;
    int ok;
    if (rx_recursive.load(std::memory_order_relaxed)) {
        /* The recursive form sets bounds on the way back from every
         * success, so each try starts from empty ones.  The stack form
         * writes them only when the whole program has matched, and the
         * search starts with them empty. */
        for (int i = 0; i < TOV_REGEXP_NSUBEXP; i++) {
            rx->startp[i] = nullptr;
            rx->endp[i] = nullptr;
        }
        m->input = at;
        m->nlens = 0;
        ok = rx_match_rec(m, rx->program + 1);
        end = m->input;
    } else {
        ok = rx_run(m, rx->program + 1, at, &end);
    }
    if (!ok || m->failed)
        return false;
    rx->startp[0] = (char *)at;
    rx->endp[0] = (char *)end;
    return true;
}

/* The bytes a match can begin with: a superset, or `any` when a match may
 * begin with any byte or be empty. */
namespace {
struct rx_first {
    uint64_t bits[4];
    bool any;
    int steps; /* node visits left before giving up (a damaged program may loop) */
    void add(unsigned char b) { bits[b >> 6] |= 1ULL << (b & 63); }
    bool has(unsigned char b) const { return any || ((bits[b >> 6] >> (b & 63)) & 1); }
};
} // namespace

static void rx_first_of(rx_match *m, const char *scan, rx_first *f, int depth)
{
    while (!f->any) {
        if (scan == nullptr || depth > 16 || --f->steps < 0) {
            f->any = true;
            return;
        }
        int op = rx_op(scan);
        switch (op) {
        case RX_EXACTLY:
            f->add((unsigned char)rx_operand(scan)[0]);
            return;
        case RX_ANYOF:
            for (const char *b = rx_operand(scan); *b != '\0'; b++)
                f->add((unsigned char)*b);
            return;
        case RX_EOL:
            f->add(0);
            return;
        case RX_BOL:
        case RX_NOTHING:
        case RX_BACK:
            scan = rx_follow(m, scan);
            continue;
        case RX_BRANCH: {
            const char *next = rx_follow(m, scan);
            if (next == nullptr || rx_op(next) != RX_BRANCH) {
                scan = rx_inner(m, scan);
                continue;
            }
            for (const char *alt = scan; alt != nullptr && rx_op(alt) == RX_BRANCH && !f->any;
                 alt = rx_follow(m, alt))
                rx_first_of(m, rx_inner(m, alt), f, depth + 1);
            return;
        }
        case RX_STAR:
            rx_first_of(m, rx_inner(m, scan), f, depth + 1);
            scan = rx_follow(m, scan);
            continue;
        case RX_PLUS:
            scan = rx_inner(m, scan);
            continue;
        default:
            if (op > RX_OPEN && op < RX_CLOSE + TOV_REGEXP_NSUBEXP && op != RX_CLOSE) {
                scan = rx_follow(m, scan);
                continue;
            }
            f->any = true; /* ANY, ANYBUT, END, or anything unexpected */
            return;
        }
    }
}

static bool rx_search(rx_match *m, const char *text)
{
    prog *rx = m->rx;
    if (rx->regmust != nullptr) {
        const char *found = m->single ? strstr(text, rx->regmust) : tov_i18n_strstr(text, rx->regmust);
        if (found == nullptr)
            return false;
    }
    if (rx->reganch)
        return rx_try(m, text);
    unsigned char first = (unsigned char)rx->regstart;
    if (first != 0 && first < 0x80) {
        for (const char *s = text;; s++) {
            s = m->single ? strchr(s, first) : tov_i18n_strchr(s, first);
            if (s == nullptr || m->failed)
                return false;
            if (rx_try(m, s))
                return true;
        }
    }
    rx_first starts = {{0, 0, 0, 0}, false, 1000};
    rx_first_of(m, rx->program + 1, &starts, 0);
    if (m->failed)
        return false;
    for (const char *s = text;; s += rx_clen(m->single, s)) {
        if (m->single)
            while (*s != '\0' && !starts.has((unsigned char)*s))
                s++;
        if (starts.has((unsigned char)*s) && rx_try(m, s))
            return true;
        if (*s == '\0' || m->failed)
            return false;
    }
}

/* The bounds of the program: the bytes of its block from program[0] on and
 * the last NUL among them.  A program is one block of the memory manager;
 * when a host manager cannot tell its size, offsets are held to the largest
 * program and strings are taken as they are. */
static void rx_measure(rx_match *m)
{
    int block = tov__mem_block_bytes(m->rx);
    if (block < 0) {
        m->len = RX_PROG_LIMIT;
        m->last_nul = RX_PROG_LIMIT;
        return;
    }
    const long len = (long)block - (long)offsetof(prog, program), limit = RX_PROG_LIMIT;
    m->len = len < limit ? len : limit;
    const void *nul = m->len > 0 ? memrchr(m->rx->program, 0, (size_t)m->len) : nullptr;
    m->last_nul = nul != nullptr ? (long)((const char *)nul - m->rx->program) : -1;
}

/* Whether the must-contain text, when there is one, is a string inside the
 * program. */
static bool rx_must_ok(const rx_match *m)
{
    if (m->rx->regmust == nullptr)
        return true;
    uintptr_t at = (uintptr_t)m->rx->regmust - (uintptr_t)m->rx->program;
    return at >= 1 && at <= (uintptr_t)m->last_nul;
}

int tov__regexp_exec(prog *rx, const char *text, int *success)
{
    TOV_CHECK_PTR(success, TOV_REGEXP_ERR);
    *success = 0;
    if (!TOV_PTR_OK(rx) || !TOV_PTR_OK(text)) {
        rx_error("tov_regexp: NULL parameter\n");
        return 0;
    }
    /* No bounds of an earlier text survive a failed search. */
    for (int i = 0; i < TOV_REGEXP_NSUBEXP; i++) {
        rx->startp[i] = nullptr;
        rx->endp[i] = nullptr;
    }
    rx_match m;
    m.rx = rx;
    rx_measure(&m);
    if (m.len < 1 || (unsigned char)rx->program[0] != TOV_REGEXP_MAGIC || !rx_must_ok(&m)) {
        rx_error("tov_regexp: corrupted program\n");
        return 0;
    }
    if (!rx_node_ok(&m, 1)) {
        rx_error("tov_regexp: corrupted pointers\n");
        return 0;
    }
    m.bol = text;
    m.single = rx_take_mode();
    m.failed = false;
    m.frames = m.inline_frames;
    m.nframes = 0;
    m.frames_cap = RX_INLINE_FRAMES;
    m.lens = nullptr;
    m.nlens = 0;
    m.lens_cap = 0;
    m.input = text;
    bool found = rx_search(&m, text);
    if (m.frames != m.inline_frames)
        TOV_FREE(m.frames);
    if (m.lens != nullptr)
        TOV_FREE(m.lens);
    if (!found || m.failed) {
        for (int i = 0; i < TOV_REGEXP_NSUBEXP; i++) {
            rx->startp[i] = nullptr;
            rx->endp[i] = nullptr;
        }
        return 0;
    }
    *success = 1;
    return 0;
}

/* ---- helpers ------------------------------------------------------------ */

int tov__regexp_get(prog *rx, const char *source, int n, char *dest, int size)
{
    TOV_CHECK_PTR(rx, TOV_REGEXP_ERR);
    TOV_CHECK_PTR(source, TOV_REGEXP_ERR);
    TOV_CHECK_PTR(dest, TOV_REGEXP_ERR);
    TOV_CHECK(n >= 0 && n < TOV_REGEXP_NSUBEXP, "n >= 0 && n < 10", TOV_REGEXP_ERR);
    const char *from = rx->startp[n];
    const char *to = rx->endp[n];
    long long len = 0;
    if (from != nullptr && to != nullptr)
        len = to - from;
    TOV_CHECK(len >= 0 && len < (long long)size - 1, "len < size - 1", TOV_REGEXP_ERR);
    if (len > 0)
        memcpy(dest, from, (size_t)len);
    dest[len] = '\0';
    return 0;
}

int tov__regexp_special_char(char ch, bool *is_special)
{
    TOV_CHECK_PTR(is_special, TOV_REGEXP_ERR);
    *is_special = ch != '\0' && strchr(rx_special, ch) != nullptr;
    return 0;
}

int tov__regexp_protect_str(char *str)
{
    TOV_CHECK_PTR(str, TOV_REGEXP_ERR);
    bool single = rx_take_mode();
    size_t n = strlen(str);
    char *work = (char *)TOV_MALLOC(2 * n + 1);
    TOV_CHECK(work != nullptr, "work != ((void *)0)", TOV_REGEXP_ERR);
    char *out = work;
    for (const char *p = str; *p != '\0';) {
        int len = rx_clen(single, p);
        if (len == 1 && strchr(rx_special, *p) != nullptr)
            *out++ = '\\';
        for (int i = 0; i < len; i++)
            *out++ = *p++;
    }
    *out = '\0';
    memcpy(str, work, (size_t)(out - work) + 1);
    TOV_FREE(work);
    return 0;
}

int tov__regexp_parenthesize(char *str)
{
    TOV_CHECK_PTR(str, TOV_REGEXP_ERR);
    size_t n = strlen(str);
    char *copy = (char *)TOV_MALLOC(n + 1);
    TOV_CHECK(copy != nullptr, "copy != ((void *)0)", TOV_REGEXP_ERR);
    memcpy(copy, str, n + 1);
    str[0] = '(';
    memcpy(str + 1, copy, n);
    str[n + 1] = ')';
    str[n + 2] = '\0';
    TOV_FREE(copy);
    return 0;
}

int tov__regexp_find_regexp_in_file(prog *rx, const char *path, int *success)
{
    TOV_CHECK_PTR(rx, TOV_REGEXP_ERR);
    TOV_CHECK_PTR(path, TOV_REGEXP_ERR);
    TOV_CHECK_PTR(success, TOV_REGEXP_ERR);
    *success = 0;
    FILE *fp = tov__fs_fopen(path, "r", __FILE__, __LINE__);
    TOV_CHECK(fp != nullptr, "fp != ((void *)0)", TOV_REGEXP_ERR);
    char piece[RX_FILE_PIECE];
    int status = 0;
    while (fgets(piece, sizeof piece, fp) != nullptr) {
        tov__str_upr(piece);
        status = tov__regexp_exec(rx, piece, success);
        if (status != 0 || *success)
            break;
    }
    tov__fs_fclose(fp, __FILE__, __LINE__);
    /* The bounds would point into the piece buffer, which is gone. */
    for (int i = 0; i < TOV_REGEXP_NSUBEXP; i++) {
        rx->startp[i] = nullptr;
        rx->endp[i] = nullptr;
    }
    return TOV_TRACED(status);
}
