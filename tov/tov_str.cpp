/*
 * tov_str.cpp -- compare, copy and date functions and the growing string
 * pool.
 *
 * The copies follow the mode byte: in multibyte mode they copy whole
 * characters only (tov_i18n.h).  The other parts of the toolbox live in the
 * tov_str_*.cpp files.
 */
#include "tov/tov_str.h"

#include <stdint.h>
#include <string.h>
#include <time.h>

#include "tov/tov_assert.h"
#include "tov/tov_i18n.h"
#include "tov/tov_mem.h"
#include "tov/tov_sort.h"

enum {
    STR_POOL_FIRST = 1000,      /* first size of a string pool */
    STR_POOL_STEP_CAP = 1000000,
    STR_SHARE_CHAINS = 1000,    /* hash chains of a pool's sharing table */
    STR_DATE_LEN = 20
};

int tov__str_strcmp(const char *s1, const char *s2)
{
    /* Texts collate in unsigned byte order in both modes. */
    return tov_i18n_strcmp(s1, s2);
}

bool tov__str_eq(const char *s1, const char *s2)
{
    if (!TOV_PTR_OK(s1) || !TOV_PTR_OK(s2)) {
        tov__log_assert("((unsigned int)(s1) > 1000) && ((unsigned int)(s2) > 1000)",
                        __FILE__, __LINE__);
        return !TOV_PTR_OK(s1) && !TOV_PTR_OK(s2);
    }
    return strcmp(s1, s2) == 0;
}

void tov__str_ncpy(char *dst, const char *src, int n)
{
    TOV_CHECK_PTR(dst, );
    int i = 0;
    if (TOV_PTR_OK(src) && tov_str_single_byte()) {
        for (; i < n && src[i] != '\0'; i++)
            dst[i] = src[i];
    } else if (TOV_PTR_OK(src)) {
        while (src[i] != '\0') {
            int len = tov__i18n_mbLen(src + i);
            if (i + len > n)
                break;
            memmove(dst + i, src + i, (size_t)len);
            i += len;
        }
    }
    dst[i] = '\0';
}

char *tov__str_ncat(char *str, const char *src, int n)
{
    TOV_CHECK_PTR(str, str);
    if (!TOV_PTR_OK(src))
        src = "";
    long long len = (long long)strlen(str);
    long long src_len = (long long)strlen(src);
    if (n < 0)
        n = 0;
    if (src_len > (long long)n - len)
        tov__log_assert("((s2)?(int)strlen(s2):0) <= n-len", __FILE__, __LINE__);
    if (len >= n) {
        /* Nothing fits behind the text: it is only cut to n bytes. */
        str[n] = '\0';
        return str + n;
    }
    char *end = str + len;
    tov__str_strncpy(end, src, (size_t)(n - len));
    str[n] = '\0';
    return end;
}

int tov__str_lower_copy(char *dst, const char *src)
{
    TOV_CHECK_PTR(dst, 0);
    TOV_CHECK_PTR(src, 0);
    size_t i = 0;
    if (tov_i18n_bytewise()) {
        for (; src[i] != '\0'; i++) {
            unsigned char c = (unsigned char)src[i];
            dst[i] = (char)(c < 0x80 && c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
    } else {
        /* Whole characters: a second byte is never lower-cased. */
        while (src[i] != '\0') {
            int len = tov__i18n_mbLen(src + i);
            if (len == 1)
                tov__str_tolower(dst + i, src + i);
            else
                memcpy(dst + i, src + i, (size_t)len);
            i += (size_t)len;
        }
    }
    dst[i] = '\0';
    return 0;
}

const char *tov__str_cur_date(bool four_digit_year)
{
    static thread_local char date[STR_DATE_LEN];
    time_t now = time(nullptr);
    struct tm local;
    date[0] = '\0';
    if (localtime_r(&now, &local) == nullptr)
        return date;
    if (strftime(date, sizeof date, four_digit_year ? "%d%b%Y.%H%M" : "%d%b%y.%H%M", &local) == 0)
        date[0] = '\0';
    return date;
}

int tov__str_init_sprintf(str_sprintf *rec)
{
    TOV_CHECK_PTR(rec, TOV_STR_ERR_ARG);
    memset(rec, 0, sizeof *rec);
    return 0;
}

int tov__str_free_sprintf(str_sprintf *rec)
{
    if (!TOV_PTR_OK(rec))
        return 0;
    if (rec->line != nullptr)
        TOV_FREE(rec->line);
    if (rec->tree != 0 && tov__sort_tdestroy2(&rec->tree) != 0)
        status_check(__FILE__, __LINE__);
    memset(rec, 0, sizeof *rec);
    return 0;
}

/* Opens an empty pool: offset 0 holds the empty text. */
static int str_pool_start(str_sprintf *rec)
{
    char *line = (char *)TOV_CALLOC(STR_POOL_FIRST, 1);
    if (!TOV_PTR_OK(line))
        return TOV_STR_ERR_MEM;
    if (rec->share_len > 0) {
        int tree = 0;
        int status = tov__sort_tcreate(&tree, "Strings", STR_SHARE_CHAINS, 1);
        if (status != 0) {
            TOV_FREE(line);
            return TOV_TRACED(status);
        }
        rec->tree = tree;
        /* Kept one above the caller's limit so "length < share_len" tests it. */
        rec->share_len++;
    }
    rec->line = line;
    rec->len = 1;
    rec->alloc = STR_POOL_FIRST;
    return 0;
}

/* The door check of a pool writer: the offset of the next free byte lies
 * inside the buffer, and a started pool (len > 0) has its buffer while an
 * unstarted one has none, so that starting it loses nothing.  0, or 1 after
 * one record naming the failed condition. */
static int str_pool_check(const str_sprintf *rec)
{
    TOV_CHECK(rec->len >= 0 && rec->len <= rec->alloc, "rec->len >= 0 && rec->len <= rec->alloc",
              TOV_STR_ERR_ARG);
    TOV_CHECK(rec->len > 0 ? TOV_PTR_OK(rec->line) : rec->line == nullptr,
              "rec->len > 0 ? ((unsigned int)(rec->line) > 1000) : rec->line == ((void *)0)",
              TOV_STR_ERR_ARG);
    return 0;
}

int tov__str_add_str(str_sprintf *rec, const char *str, int *ix_p)
{
    TOV_CHECK_PTR(rec, TOV_STR_ERR_ARG);
    TOV_CHECK_PTR(ix_p, TOV_STR_ERR_ARG);
    int damaged = str_pool_check(rec); /* its record is the only one */
    if (damaged != 0)
        return damaged;
    if (rec->len == 0)
        TOV_TRY(str_pool_start(rec));
    if (!TOV_PTR_OK(str) || str[0] == '\0') {
        *ix_p = 0;
        return 0;
    }
    size_t length = strlen(str);
    if (length >= 0x7fffffffu)
        return TOV_STR_ERR_ARG;
    bool shared = rec->share_len > 0 && (long long)length < rec->share_len;
    if (shared) {
        int offset = 0;
        unsigned char found = 0;
        TOV_TRY(tov__sort_tfind(rec->tree, str, &offset, &found));
        if (found) {
            *ix_p = offset;
            return 0;
        }
    }
    long long need = (long long)rec->len + (long long)length + 1;
    if (need >= rec->alloc) {
        long long step = 2LL * rec->alloc;
        if (step > STR_POOL_STEP_CAP)
            step = STR_POOL_STEP_CAP;
        long long least = (long long)length + 1 > (long long)STR_POOL_FIRST ? (long long)length + 1 : (long long)STR_POOL_FIRST;
        if (step < least)
            step = least;
        long long new_alloc = (long long)rec->alloc + step;
        if (new_alloc > 0x7fffffffLL)
            return TOV_STR_ERR_MEM;
        /* A text taken from this pool itself moves with the buffer. */
        uintptr_t str_at = (uintptr_t)str - (uintptr_t)rec->line;
        bool inside = (uintptr_t)str >= (uintptr_t)rec->line && str_at < (uintptr_t)rec->alloc;
        char *line = (char *)TOV_REALLOC(rec->line, new_alloc);
        if (!TOV_PTR_OK(line))
            return TOV_STR_ERR_MEM;
        rec->line = line;
        if (inside)
            str = line + str_at;
        rec->alloc = (int)new_alloc;
    }
    int offset = rec->len;
    memcpy(rec->line + offset, str, length + 1);
    rec->len = offset + (int)length + 1;
    if (shared)
        TOV_TRY(tov__sort_tadd(rec->tree, str, offset));
    *ix_p = offset;
    return 0;
}
