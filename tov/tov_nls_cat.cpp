/*
 * tov_nls_cat.cpp -- the message catalogue and message keys.
 *
 * The catalogue is a table of modules sorted by the checksum of their
 * names; each module holds its entries sorted by the checksum of their
 * English text (as written in the file, escapes included).  English texts
 * and translations live in two pools of NUL-terminated texts.  A lookup is
 * two binary searches on checksums and a comparison of texts, without an
 * allocation: the key's English text is escaped on the fly while its
 * checksum is taken and while it is compared.  Every entry (and every
 * module) whose checksum equals the one searched is compared, so a checksum
 * shared by two texts hides neither.
 *
 * The catalogue is built once by the language start and only read
 * afterwards.  The ring of results is kept per thread.
 */
#include "tov/tov_nls.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "tov/tov_assert.h"
#include "tov/tov_fs.h"
#include "tov/tov_i18n.h"
#include "tov/tov_mem.h"
#include "tov/tov_str.h"
#include "tov/tov_unix.h"

static const char nls_marker[] = "@$@#";
enum {
    NLS_MARKER_LEN = sizeof(nls_marker) - 1,
    NLS_RING = 100,            /* results kept before a buffer is reused */
    NLS_RING_SMALL = 256,      /* bytes of a result buffer before it grows */
    NLS_NAME_MAX = 99,         /* module and group names */
    NLS_POOL_STEP = 50000,     /* pool growth beyond the text */
    NLS_GROW_MIN = 100,
    NLS_GROW_MAX = 1000000,
    NLS_FILE_PATH = 1024,
};

static const int nls_weights[10] = {7, 331, 551, 747, 991, 2121, 3331, 7701, 8701, 9703};

namespace {
struct nls_string {
    int text;     /* offset of the English text in the text pool */
    int trans;    /* offset of the translation in the translation pool, or -1 */
    int num;      /* the entry number */
    int checksum; /* of the English text */
    int group;    /* offset of the group in the text pool, or -1 */
};

struct nls_module {
    char name[NLS_NAME_MAX + 1];
    int checksum; /* of the name */
    nls_string *strings;
    int nls_strings_num;
    int alloc;
};

struct nls_pool {
    char *buf;
    int size;
    int used;
};

/* The buffers of the results, reused in turn.  Each starts as a small
 * array of its own and grows into a block of the memory service only for a
 * longer text, so short messages never leave blocks behind. */
struct nls_ring {
    char small[NLS_RING][NLS_RING_SMALL];
    char *buf[NLS_RING]; /* the grown block, or null */
    int cap[NLS_RING];   /* its capacity */
    int pos;
    ~nls_ring()
    {
        for (int i = 0; i < NLS_RING; i++)
            if (buf[i] != nullptr)
                tov__mem_free(buf[i], 0, __FILE__, __LINE__);
    }
};

/* Stepping through a catalogue file: by the characters of its set. */
struct nls_reader {
    int charset;
};
} // namespace

/* ---- the catalogue (process-wide, read-only after loading) ---- */
static nls_module *nls_table = nullptr;
static int nls_table_num = 0;
static nls_pool texts_buf;
static nls_pool trans_buf;

static thread_local nls_ring nls_ring_of_thread;
/* English only for one call of tov__nls_get_english_string. */
static thread_local bool nls_english_call = false;

/* ---- checksums and escaped texts ---- */

static inline unsigned int nls_weigh(unsigned char c, long long i)
{
    return (unsigned int)((int)(signed char)c * nls_weights[i % 10]);
}

/* tov__str_checksum of the first len bytes of s. */
static int nls_checksum_span(const char *s, int len)
{
    unsigned int sum = 0;
    for (int i = 0; i < len; i++)
        sum += nls_weigh((unsigned char)s[i], i);
    return (int)sum;
}

/* tov__str_checksum of the text with a backslash before each double quote. */
static int nls_escaped_checksum(const char *text)
{
    unsigned int sum = 0;
    long long i = 0;
    for (const char *p = text; *p != '\0'; p++) {
        if (*p == '"')
            sum += nls_weigh('\\', i++);
        sum += nls_weigh((unsigned char)*p, i++);
    }
    return (int)sum;
}

/* Whether escaped equals text with a backslash before each double quote. */
static bool nls_escaped_equal(const char *escaped, const char *text)
{
    for (const char *p = text; *p != '\0'; p++) {
        if (*p == '"' && *escaped++ != '\\')
            return false;
        if (*escaped++ != *p)
            return false;
    }
    return *escaped == '\0';
}

/* ---- conversions in texts ---- */

namespace {
/* Walks the printf arguments a format consumes, one type at a time: each
 * "*" width or precision, then the conversion's length modifier and kind.
 * Flags, literal widths and precisions are not part of a type. */
struct nls_arg_scan {
    const char *p;
    int queue[3];
    int queued;
    int next;
    bool refused; /* "%n" or a positional conversion */
};

enum {
    NLS_ARG_STAR = 1,
    NLS_ARG_LONE = 2, /* a "%" that ends the text */
    NLS_ARG_CONV = 16,
};
} // namespace

/* Kind of a conversion letter: arguments of the same kind are passed alike. */
static int nls_conv_kind(char c)
{
    switch (c) {
    case 'd':
    case 'i':
        return 1;
    case 'o':
    case 'u':
    case 'x':
    case 'X':
        return 2;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        return 3;
    case 'c':
        return 4;
    case 's':
        return 5;
    case 'p':
        return 6;
    case 'C':
        return 7;
    case 'S':
        return 8;
    default:
        return 0;
    }
}

static int nls_length_modifier(const char **pp)
{
    const char *p = *pp;
    int id = 0;
    if (p[0] == 'h' && p[1] == 'h')
        id = 1, p += 2;
    else if (p[0] == 'l' && p[1] == 'l')
        id = 2, p += 2;
    else if (p[0] != '\0' && strchr("hlLqjzZt", p[0]) != nullptr)
        id = 3 + (int)(strchr("hlLqjzZt", p[0]) - "hlLqjzZt"), p++;
    *pp = p;
    return id;
}

/* Skips a positional argument number ("<digits>$") at *pp; true when there
 * was one. */
static bool nls_positional(const char **pp)
{
    const char *p = *pp;
    if (*p < '0' || *p > '9')
        return false;
    while (*p >= '0' && *p <= '9')
        p++;
    if (*p != '$')
        return false;
    *pp = p + 1;
    return true;
}

/* Queues the types of the next conversion; false at the end of the text. */
static bool nls_scan_conversion(nls_arg_scan *s)
{
    for (;;) {
        const char *pct = strchr(s->p, '%');
        if (pct == nullptr)
            return false;
        const char *p = pct + 1;
        if (*p == '%') {
            s->p = p + 1;
            continue;
        }
        s->queued = s->next = 0;
        if (*p == '\0') {
            s->queue[s->queued++] = NLS_ARG_LONE;
            s->p = p;
            return true;
        }
        if (nls_positional(&p))
            s->refused = true;
        while (*p != '\0' && strchr("-+ #0'I", *p) != nullptr)
            p++;
        if (*p == '*') {
            p++;
            if (nls_positional(&p))
                s->refused = true;
            s->queue[s->queued++] = NLS_ARG_STAR;
        }
        while (*p >= '0' && *p <= '9')
            p++;
        if (*p == '.') {
            p++;
            if (*p == '*') {
                p++;
                if (nls_positional(&p))
                    s->refused = true;
                s->queue[s->queued++] = NLS_ARG_STAR;
            }
            while (*p >= '0' && *p <= '9')
                p++;
        }
        int length = nls_length_modifier(&p);
        char letter = *p;
        if (letter == 'n')
            s->refused = true;
        if (letter != '\0')
            p++;
        s->p = p;
        if (letter == 'm' && length == 0) {
            if (s->queued == 0)
                continue; /* the error text: no argument */
        } else {
            int kind = nls_conv_kind(letter);
            /* An unknown letter is a type of its own. */
            int type = kind != 0 ? kind : 32 + (unsigned char)letter;
            s->queue[s->queued++] = NLS_ARG_CONV + (type << 4) + length;
        }
        return true;
    }
}

/* The next argument type, or 0 at the end. */
static int nls_next_arg(nls_arg_scan *s)
{
    if (s->next >= s->queued && !nls_scan_conversion(s))
        return 0;
    return s->queue[s->next++];
}

bool tov_nls_same_arguments(const char *english, const char *translation)
{
    nls_arg_scan a = {english, {0, 0, 0}, 0, 0, false};
    nls_arg_scan b = {translation, {0, 0, 0}, 0, 0, false};
    for (;;) {
        int ta = nls_next_arg(&a);
        int tb = nls_next_arg(&b);
        if (b.refused || ta != tb)
            return false;
        if (ta == 0)
            return true;
    }
}

/* ---- pools and tables ---- */

/* Appends len bytes of text and a NUL; false when the pool cannot grow. */
static bool nls_pool_add(nls_pool *pool, const char *text, int len, int *offset)
{
    if ((long long)pool->used + len + 1 > pool->size) {
        long long want = (long long)pool->size + len + NLS_POOL_STEP;
        if (want > INT_MAX)
            return false;
        char *grown = (char *)TOV_REALLOC(pool->buf, want);
        if (grown == nullptr)
            return false;
        memset(grown + pool->size, 0, (size_t)(want - pool->size));
        pool->buf = grown;
        pool->size = (int)want;
    }
    memcpy(pool->buf + pool->used, text, (size_t)len);
    pool->buf[pool->used + len] = '\0';
    *offset = pool->used;
    pool->used += len + 1;
    return true;
}

static void nls_pool_free(nls_pool *pool)
{
    if (pool->buf != nullptr)
        TOV_FREE(pool->buf);
    pool->buf = nullptr;
    pool->size = pool->used = 0;
}

static void nls_free_table(nls_module *table, int num)
{
    if (table == nullptr)
        return;
    for (int i = 0; i < num; i++)
        if (table[i].strings != nullptr)
            TOV_FREE(table[i].strings);
    TOV_FREE(table);
}

void tov_nls_free_catalogue(void)
{
    nls_free_table(nls_table, nls_table_num);
    nls_table = nullptr;
    nls_table_num = 0;
    nls_pool_free(&texts_buf);
    nls_pool_free(&trans_buf);
}

static bool nls_string_less(const nls_string &a, const nls_string &b)
{
    /* Equal checksums keep file order (text offsets rise with it). */
    return a.checksum != b.checksum ? a.checksum < b.checksum : a.text < b.text;
}

static bool nls_module_less(const nls_module &a, const nls_module &b)
{
    return a.checksum != b.checksum ? a.checksum < b.checksum
                                    : tov__str_strcmp(a.name, b.name) < 0;
}

/* ---- reading a catalogue file ---- */

static int nls_add_english(nls_module *mod, int num, const char *group, int group_len,
                           const char *text, int len)
{
    if (mod->nls_strings_num == mod->alloc) {
        long long step = std::clamp(2LL * mod->alloc, (long long)NLS_GROW_MIN,
                                    (long long)NLS_GROW_MAX);
        long long want = mod->alloc + step;
        nls_string *grown =
            (nls_string *)TOV_REALLOC(mod->strings, want * (long long)sizeof(nls_string));
        TOV_CHECK(grown != nullptr, "p->nls_strings != ((void *)0)", TOV_NLS_ERR_MEM);
        mod->strings = grown;
        mod->alloc = (int)want;
    }
    nls_string *e = &mod->strings[mod->nls_strings_num];
    TOV_CHECK(nls_pool_add(&texts_buf, text, len, &e->text), "texts_buf != ((void *)0)",
              TOV_NLS_ERR_MEM);
    e->group = -1;
    if (group_len > 0)
        TOV_CHECK(nls_pool_add(&texts_buf, group, group_len, &e->group),
                  "texts_buf != ((void *)0)", TOV_NLS_ERR_MEM);
    e->trans = -1;
    e->num = num;
    e->checksum = nls_checksum_span(text, len);
    mod->nls_strings_num++;
    return 0;
}

/* The English entries of a module ordered by number (then by their place),
 * for pairing the translations. */
namespace {
struct nls_by_number {
    const nls_module *mod;
    int *order;
};
} // namespace

static int nls_find_number(const nls_by_number *index, int num)
{
    const nls_string *s = index->mod->strings;
    int n = index->mod->nls_strings_num;
    int *first = std::lower_bound(index->order, index->order + n, num,
                                  [s](int i, int value) { return s[i].num < value; });
    return (first != index->order + n && s[*first].num == num) ? *first : -1;
}

static int nls_add_translation(nls_module *mod, const nls_by_number *index, int num,
                               char *text, int len, const nls_reader *rd)
{
    /* Unescape: a backslash character followed by a double quote goes. */
    int w = 0;
    for (int r = 0; r < len;) {
        int clen = tov_i18n_charset_len(text + r, rd->charset);
        if (clen == 1 && text[r] == '\\' && r + 1 < len && text[r + 1] == '"')
            r++, clen = 1;
        if (r + clen > len)
            clen = len - r;
        memmove(text + w, text + r, (size_t)clen);
        w += clen;
        r += clen;
    }
    int start = 0;
    while (start < w && text[start] == ' ')
        start++;

    int i = nls_find_number(index, num);
    if (i < 0) {
        char shown[512];
        snprintf(shown, sizeof shown, "%.*s", w - start > 500 ? 500 : w - start, text + start);
        tov__log_assert("i < p->nls_strings_num", __FILE__, __LINE__);
        tov__log_write("ERROR", TOV_MSG("GENERAL", "Unable to locate source string - %s. Number is - %d"),
                       shown, num);
        return 0;
    }
    int offset;
    TOV_CHECK(nls_pool_add(&trans_buf, text + start, w - start, &offset),
              "trans_buf != ((void *)0)", TOV_NLS_ERR_MEM);
    nls_string *e = &mod->strings[i];
    /* A translation must take exactly the arguments its English text
     * takes; otherwise the entry keeps only its English text. */
    if (!tov_nls_same_arguments(texts_buf.buf + e->text, trans_buf.buf + offset)) {
        tov__log_write("ERROR",
                       TOV_MSG("GENERAL", "Wrong match of string fields in module - %s, Line number - %d"),
                       mod->name, num);
        e->trans = -1;
        return 0;
    }
    e->trans = offset;
    return 0;
}

/* The closing quote of a text starting at p: a double quote preceded by a
 * backslash belongs to the text, unless two backslashes precede it. */
static const char *nls_closing_quote(const char *p, const nls_reader *rd)
{
    bool prev_bs = false, prev2_bs = false;
    while (*p != '\0') {
        int clen = tov_i18n_charset_len(p, rd->charset);
        if (clen == 1 && *p == '"' && !(prev_bs && !prev2_bs))
            return p;
        prev2_bs = prev_bs;
        prev_bs = clen == 1 && *p == '\\';
        p += clen;
    }
    return nullptr;
}

/* Parses the entries $@<number>,<group>,"<text>" of a whole file. */
static int nls_parse(char *buf, nls_module *mod, bool english, const nls_by_number *index,
                     const nls_reader *rd)
{
    char *p = buf;
    for (;;) {
        char *entry = strstr(p, "$@");
        if (entry == nullptr)
            return 0;
        char *end;
        long value = strtol(entry + 2, &end, 10);
        int num = value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : (int)value;
        if (num <= 0) {
            tov__log_assert("num > 0", __FILE__, __LINE__);
            return 0;
        }
        char *comma = strchr(end, ',');
        char *open = strchr(end, '"');
        if (comma == nullptr || open == nullptr)
            return 0;
        const char *close = nls_closing_quote(open + 1, rd);
        if (close == nullptr)
            return 0;
        const char *group = comma + 1;
        int group_len = 0;
        if (comma < open) {
            const char *group_end = strchr(group, ',');
            if (group_end == nullptr || group_end > open)
                group_end = open;
            group_len = std::min((int)(group_end - group), (int)NLS_NAME_MAX);
        }
        int len = (int)(close - (open + 1));
        int status = english ? nls_add_english(mod, num, group, group_len, open + 1, len)
                             : nls_add_translation(mod, index, num, open + 1, len, rd);
        if (status != 0)
            return status;
        p = (char *)close + 1;
    }
}

namespace {
/* The buffer each file is read into whole. */
struct nls_file_buf {
    char *buf;
    int alloc;
};
} // namespace

static int nls_read_file(const char *path, nls_module *mod, bool english, nls_file_buf *fb)
{
    int exists = 0;
    tov__unix_check_existance(path, &exists);
    if (!exists) {
        if (english || tov_nls_report_missing()) {
            tov__log_write("ERROR", TOV_MSG("GENERAL", "Unable to find file - %s"), path);
            return TOV_NLS_ERR;
        }
        return 0;
    }
    int file_size = tov__fs_file_size(path);
    if (file_size == 0) {
        tov__log_write("NONE", TOV_MSG("GENERAL", "File %s is empty"), path);
        return 0;
    }
    if (file_size < 0)
        file_size = 0;
    if ((long long)file_size + 1 > fb->alloc) {
        char *grown = (char *)TOV_REALLOC(fb->buf, (long long)file_size + 1);
        TOV_CHECK(grown != nullptr, "file_buf != ((void *)0)", TOV_NLS_ERR_MEM);
        fb->buf = grown;
        fb->alloc = file_size + 1;
    }
    FILE *fp = tov__fs_fopen(path, "r", __FILE__, __LINE__);
    if (fp == nullptr) {
        int err = errno;
        tov__log_write("ERROR", TOV_MSG("GENERAL", "Unable to open strings file - %s"), path);
        errno = err;
        tov__log_syserr("fopen", __FILE__, __LINE__);
        return TOV_NLS_ERR;
    }
    size_t actual = fread(fb->buf, 1, (size_t)file_size, fp);
    tov__fs_fclose(fp, __FILE__, __LINE__);
    TOV_CHECK(actual == (size_t)file_size, "actual == file_size", TOV_NLS_ERR);
    fb->buf[file_size] = '\0';

    /* Stored Japanese texts are EUC-JP; a Shift-JIS host reads them
     * converted.  Unconverted EUC-JP has no byte below 0x80 inside a
     * character, so it is stepped byte by byte. */
    nls_reader rd = {tov_nls_charset()};
    char *text = fb->buf;
    char *converted = nullptr;
    if (!tov__nls_native_encoding()) {
        TOV_TRY(tov__nls_global2native(fb->buf, &converted));
        text = converted;
    } else if (tov__nls_lang() == TOV_NLS_LANG_JA) {
        rd.charset = TOV_NLS_CS_SINGLE;
    }

    int status = 0;
    nls_by_number index = {mod, nullptr};
    if (!english && mod->nls_strings_num > 0) {
        index.order = (int *)TOV_MALLOC((long long)mod->nls_strings_num * (long long)sizeof(int));
        if (index.order == nullptr) {
            tov__log_assert("order != ((void *)0)", __FILE__, __LINE__);
            status = TOV_NLS_ERR_MEM;
        } else {
            for (int i = 0; i < mod->nls_strings_num; i++)
                index.order[i] = i;
            const nls_string *s = mod->strings;
            std::sort(index.order, index.order + mod->nls_strings_num, [s](int a, int b) {
                return s[a].num != s[b].num ? s[a].num < s[b].num : a < b;
            });
        }
    }
    if (status == 0)
        status = nls_parse(text, mod, english, &index, &rd);
    if (index.order != nullptr)
        TOV_FREE(index.order);
    if (converted != nullptr)
        TOV_FREE(converted);
    if (english && mod->nls_strings_num > 0)
        std::sort(mod->strings, mod->strings + mod->nls_strings_num, nls_string_less);
    return TOV_TRACED(status);
}

/* The module name of a catalogue file: its name without the last extension. */
static void nls_module_name(const char *file_name, char *name)
{
    tov__str_ncpy(name, file_name, NLS_NAME_MAX);
    char *dot = strrchr(name, '.');
    if (dot != nullptr)
        *dot = '\0';
}

int tov_nls_load_catalogue(void)
{
    if (tov__nls_lang() == TOV_NLS_LANG_EN)
        return 0;
    char english_dir[NLS_FILE_PATH], lang_dir[NLS_FILE_PATH];
    snprintf(english_dir, sizeof english_dir, "%s", tov_nls_strings_dir(true));
    snprintf(lang_dir, sizeof lang_dir, "%s", tov_nls_strings_dir(false));
    if (english_dir[0] == '\0')
        return 0; /* no usable product folder */

    char **list = nullptr;
    int num = 0;
    TOV_TRY(tov__fs_dir(english_dir, "*.str", &list, &num, 1));
    if (num == 0)
        return 0;
    nls_module *table = (nls_module *)TOV_CALLOC((long long)num + 1, sizeof(nls_module));
    if (table == nullptr) {
        tov__str_list_text_free(list, num);
        tov__log_assert("nls_table != ((void *)0)", __FILE__, __LINE__);
        return TOV_NLS_ERR_MEM;
    }
    /* A failed load leaves the pools as they were. */
    int texts_used = texts_buf.used, trans_used = trans_buf.used;
    nls_file_buf fb = {nullptr, 0};
    int count = 0;
    int status = 0;
    for (int i = 0; i < num; i++) {
        nls_module *mod = &table[count];
        nls_module_name(list[i], mod->name);
        mod->checksum = nls_checksum_span(mod->name, (int)strlen(mod->name));
        char path[NLS_FILE_PATH * 2];
        snprintf(path, sizeof path, "%s/%s", english_dir, list[i]);
        status = nls_read_file(path, mod, true, &fb);
        count++;
        if (status != 0) {
            tov__log_write("NONE", TOV_MSG("GENERAL", "Error reading string file - %s"), path);
            break;
        }
        snprintf(path, sizeof path, "%s/%s", lang_dir, list[i]);
        if (nls_read_file(path, mod, false, &fb) != 0)
            tov__log_write("NONE", TOV_MSG("GENERAL", "Error reading translation file - %s"), path);
    }
    if (fb.buf != nullptr)
        TOV_FREE(fb.buf);
    tov__str_list_text_free(list, num);
    if (status != 0) {
        nls_free_table(table, count);
        texts_buf.used = texts_used;
        trans_buf.used = trans_used;
        if (texts_used == 0)
            nls_pool_free(&texts_buf);
        if (trans_used == 0)
            nls_pool_free(&trans_buf);
        return TOV_TRACED(status);
    }
    std::sort(table, table + count, nls_module_less);
    nls_free_table(nls_table, nls_table_num);
    nls_table = table;
    nls_table_num = count;
    return 0;
}

/* ---- keys ---- */

namespace {
struct nls_key {
    const char *module; /* the module's name, module_len bytes */
    int module_len;
    const char *english; /* the English text, to the end of the key */
};
} // namespace

/* Cuts a key apart; false when a marker or the module's "." is missing. */
static bool nls_cut(const char *key, nls_key *out)
{
    const char *path = key + NLS_MARKER_LEN;
    const char *group = strstr(path, nls_marker);
    if (group == nullptr)
        return false;
    const char *line = strstr(group + NLS_MARKER_LEN, nls_marker);
    if (line == nullptr)
        return false;
    const char *text = strstr(line + NLS_MARKER_LEN, nls_marker);
    if (text == nullptr)
        return false;
    const char *base = path;
    for (const char *p = path; p < group; p++)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    const char *dot = strchr(base, '.');
    if (dot == nullptr)
        return false;
    int len = (int)(dot - base);
    if (dot[1] == 'h')
        len += 2;
    out->module = base;
    out->module_len = len;
    out->english = text + NLS_MARKER_LEN;
    return true;
}

/* Copies the text into the next ring buffer; null when it cannot grow. */
static const char *nls_ring_copy(const char *text)
{
    nls_ring &ring = nls_ring_of_thread;
    int slot = ring.pos;
    long long need = (long long)strlen(text) + 1;
    char *dst = ring.small[slot];
    if (need > NLS_RING_SMALL) {
        if (need > ring.cap[slot]) {
            long long cap = ring.cap[slot] > 0 ? ring.cap[slot] : NLS_RING_SMALL;
            long long step = std::max(need, std::min(2 * cap, (long long)NLS_GROW_MAX));
            long long want = cap + step;
            char *grown = want > INT_MAX ? nullptr
                                         : (char *)tov__mem_realloc(ring.buf[slot], (int)want, 0,
                                                                    __FILE__, __LINE__);
            if (grown == nullptr) {
                if (ring.buf[slot] != nullptr)
                    tov__mem_free(ring.buf[slot], 0, __FILE__, __LINE__);
                ring.buf[slot] = nullptr;
                ring.cap[slot] = 0;
                tov__log_assert("cut_buf != ((void *)0)", __FILE__, __LINE__);
                return nullptr;
            }
            ring.buf[slot] = grown;
            ring.cap[slot] = (int)want;
        }
        dst = ring.buf[slot];
    }
    memcpy(dst, text, (size_t)need);
    ring.pos = (slot + 1) % NLS_RING;
    return dst;
}

/* The module of the catalogue with this name, or null (after its note). */
static const nls_module *nls_find_module(const char *name, int len)
{
    int cs = nls_checksum_span(name, len);
    const nls_module *end = nls_table + nls_table_num;
    const nls_module *m = std::lower_bound(
        (const nls_module *)nls_table, end, cs, [](const nls_module &a, int value) { return a.checksum < value; });
    if (m == end || m->checksum != cs) {
        tov__log_assert_quiet("f_p != ((void *)0)", __FILE__, __LINE__);
        return nullptr;
    }
    for (; m != end && m->checksum == cs; m++)
        if ((int)strlen(m->name) == len && memcmp(m->name, name, (size_t)len) == 0)
            return m;
    if (m == end)
        tov__log_assert_quiet("found", __FILE__, __LINE__);
    return nullptr;
}

/* The translation of an English text in a module, else the English text. */
static const char *nls_lookup(const char *module, int module_len, const char *english, bool force)
{
    if (tov_nls_english_only() || nls_english_call)
        return english;
    if (tov__nls_lang() == TOV_NLS_LANG_EN && !force)
        return english;
    const nls_module *mod = nls_find_module(module, module_len);
    if (mod == nullptr || mod->nls_strings_num == 0)
        return english;
    int cs = nls_escaped_checksum(english);
    const nls_string *end = mod->strings + mod->nls_strings_num;
    const nls_string *s = std::lower_bound(
        (const nls_string *)mod->strings, end, cs, [](const nls_string &a, int value) { return a.checksum < value; });
    if (s == end || s->checksum != cs) {
        tov__log_assert_quiet("s_p != ((void *)0)", __FILE__, __LINE__);
        return english;
    }
    for (; s != end && s->checksum == cs; s++)
        if (nls_escaped_equal(texts_buf.buf + s->text, english))
            return s->trans >= 0 ? trans_buf.buf + s->trans : english;
    if (s == end)
        tov__log_assert("found", __FILE__, __LINE__);
    return english;
}

/* Cuts the key and copies its English text into the ring; null after the
 * records of a failed cut. */
static const char *nls_cut_key(const char *key, nls_key *k)
{
    const char *english = nls_cut(key, k) ? nls_ring_copy(k->english) : nullptr;
    if (english == nullptr) {
        tov__log_assert("status == 0", __FILE__, __LINE__);
        tov__log_write("ERROR", "Problems to cut string - %s", key);
    }
    return english;
}

static bool nls_is_key(const char *text)
{
    return TOV_PTR_OK(text) && strncmp(text, nls_marker, NLS_MARKER_LEN) == 0;
}

const char *tov__nls_nlst(const char *text)
{
    if (!nls_is_key(text))
        return text;
    nls_key k;
    const char *english = nls_cut_key(text, &k);
    if (english == nullptr)
        return text;
    return nls_lookup(k.module, k.module_len, english, false);
}

const char *tov__nls_nlst_qmx(const char *text)
{
    if (!TOV_PTR_OK(text))
        return text;
    return nls_lookup("prog", 4, text, true);
}

const char *tov__nls_get_english_string(const char *text)
{
    if (!nls_is_key(text))
        return text;
    nls_key k;
    bool previous = nls_english_call;
    nls_english_call = true;
    const char *english = nls_cut_key(text, &k);
    nls_english_call = previous;
    return english != nullptr ? english : text;
}
