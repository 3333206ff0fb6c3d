/*
 * tov_err.cpp -- the error catalogue, the error sound, the system error text
 * and the extended error text.
 *
 * Catalogue texts are kept in two pools (English and translated) of
 * NUL-terminated texts laid end to end; a table of pages of 500 statuses
 * holds, per status, the offset of its text in each pool (-1 for none).
 */
#include "tov/tov_err.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "tov/tov_assert.h"
#include "tov/tov_cfg.h"
#include "tov/tov_fs.h"
#include "tov/tov_i18n.h"
#include "tov/tov_mem.h"
#include "tov/tov_nls.h"
#include "tov/tov_str.h"
#include "tov/tov_unix.h"

enum {
    ERR_EXT_BUF = 10000,
    ERR_PAGE = 500,          /* statuses per page */
    ERR_TEXT_MAX = 499,      /* longest catalogue text */
    ERR_MODULE_MAX = 99,     /* longest module name */
    ERR_POOL_STEP = 10000,   /* pool growth beyond the text */
    ERR_PAGE_STEP = 10,      /* page-table growth beyond the page */
    ERR_SLOT_STEP = 20,      /* slot growth beyond the entry */
    ERR_FOLDER_MAX = 1023,   /* longest translated error folder */
};

/* The extended-text slot of the calling thread: a failure's text is read
 * back on the thread that met it.  Its text goes back to the memory service
 * when the thread ends. */
namespace {
struct err_ext_slot {
    int status = -1;
    char *text = nullptr;
    ~err_ext_slot()
    {
        if (text != nullptr)
            TOV_FREE(text);
    }
};
} // namespace
static thread_local err_ext_slot err_ext_of_thread;

/* Set while the sound reads its setting: a check failing inside that read
 * must not sound again through itself. */
static thread_local bool err_sounding = false;

void tov__err_sound(void)
{
    if (err_sounding)
        return;
    err_sounding = true;
    char enabled = 1;
    int found = 0;
    int status = tov__cfg_get("error_sound_enable", &enabled, &found);
    err_sounding = false;
    if (status != 0) {
        status_check(__FILE__, __LINE__);
        return;
    }
    /* There is no sound player on this platform and no sound file is ever
     * set, so an enabled sound is silent too. */
}

void tov__err_toggle_sound_param(void)
{
    char enabled = 0;
    int found = 0;
    if (tov__cfg_get("error_sound_enable", &enabled, &found) != 0) {
        status_check(__FILE__, __LINE__);
        return;
    }
    if (!found)
        return;
    if (tov__cfg_save_param("error_sound_enable", enabled ? "no" : "yes", TOV_CFG_USER) != 0)
        status_check(__FILE__, __LINE__);
}

const char *tov__err_unix(void)
{
    return strerror(errno);
}

void tov__err_ext(int status, const char *format, ...)
{
    TOV_CHECK_PTR(format, );
    char buf[ERR_EXT_BUF];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof buf, tov__nls_nlst(format), ap);
    va_end(ap);
    if (strstr(buf, "@$@#") != nullptr)
        tov__log_assert("p == ((void *)0)", __FILE__, __LINE__);

    size_t len = strlen(buf) + 1;
    char *copy = (char *)TOV_MALLOC(len);
    err_ext_slot &slot = err_ext_of_thread;
    if (slot.text != nullptr)
        TOV_FREE(slot.text);
    slot.text = nullptr;
    if (!TOV_PTR_OK(copy)) {
        tov__log_assert("((unsigned int)(err_ext) > 1000)", __FILE__, __LINE__);
        return;
    }
    memcpy(copy, buf, len);
    slot.text = copy;
    slot.status = status;
}

const char *tov__err_ext_get(int status)
{
    const err_ext_slot &slot = err_ext_of_thread;
    return (status == slot.status && slot.text != nullptr) ? slot.text : nullptr;
}

void tov__err_ext_reset(void)
{
    err_ext_slot &slot = err_ext_of_thread;
    if (slot.text != nullptr)
        TOV_FREE(slot.text);
    slot.text = nullptr;
    slot.status = -1;
}

/* ---- the catalogue ---- */

namespace {
/* NUL-terminated texts laid end to end. */
struct err_pool {
    char *buf;
    int size;
    int used;
};

struct page_errs {
    char module[ERR_MODULE_MAX + 1]; /* every entry added to the page overwrites it */
    int *errs;                       /* offsets into the English pool, -1 for none */
    int *trans;                      /* offsets into the translated pool, -1 for none */
    int num_errs;
    int num_trans;
};

/* The entry being read: it is added when the next entry starts or the file
 * ends. */
struct err_open_entry {
    bool open;
    int status;
    char module[ERR_MODULE_MAX + 1];
    char text[ERR_TEXT_MAX + 1];
};
} // namespace

static err_pool errs_pool;
static err_pool trans_pool;
static page_errs *errs_table = nullptr;
static int num_errs_table = 0;

/* Appends text to the pool; its offset goes to *offset.  False when the
 * pool cannot grow. */
static bool err_pool_add(err_pool *pool, const char *text, int *offset)
{
    long long len = (long long)strlen(text);
    if ((long long)pool->used + len + 1 > pool->size) {
        long long want = (long long)pool->size + len + ERR_POOL_STEP;
        char *grown = (char *)TOV_REALLOC(pool->buf, want);
        if (grown == nullptr)
            return false;
        memset(grown + pool->size, 0, (size_t)(want - pool->size));
        pool->buf = grown;
        pool->size = (int)want;
    }
    memcpy(pool->buf + pool->used, text, (size_t)len + 1);
    *offset = pool->used;
    pool->used += (int)len + 1;
    return true;
}

/* Grows a slot array to hold entry err_num, the new slots empty. */
static bool err_grow_slots(int **slots, int *num, int err_num)
{
    int want = err_num + ERR_SLOT_STEP;
    int *grown = (int *)TOV_REALLOC(*slots, (long long)want * (long long)sizeof(int));
    if (grown == nullptr)
        return false;
    for (int i = *num; i < want; i++)
        grown[i] = -1;
    *slots = grown;
    *num = want;
    return true;
}

static int err_add(int status, const char *module, const char *mess, bool translated)
{
    int page_num = status / ERR_PAGE;
    int err_num = status % ERR_PAGE;
    TOV_CHECK(status >= 0 && mess != nullptr,
              "page_num >= 0 && ((err_num) >= 0 && (err_num) < (500)) && mess != ((void *)0)", -1);
    int offset;
    if (!err_pool_add(translated ? &trans_pool : &errs_pool, mess, &offset)) {
        tov__log_assert(translated ? "trans_buf != ((void *)0)" : "errs_buf != ((void *)0)",
                        __FILE__, __LINE__);
        return -1;
    }
    if (page_num >= num_errs_table) {
        long long want = (long long)page_num + ERR_PAGE_STEP;
        page_errs *grown =
            (page_errs *)TOV_REALLOC(errs_table, want * (long long)sizeof(page_errs));
        TOV_CHECK(grown != nullptr, "errs_table != ((void *)0)", -1);
        memset(grown + num_errs_table, 0,
               (size_t)(want - num_errs_table) * sizeof(page_errs));
        errs_table = grown;
        num_errs_table = (int)want;
    }
    page_errs *page = &errs_table[page_num];
    if (strlen(module) > ERR_MODULE_MAX)
        tov__log_assert("((module)?(int)strlen(module):0) <= (sizeof(page_errs->module)-1)",
                        __FILE__, __LINE__);
    tov__str_ncpy(page->module, module, ERR_MODULE_MAX);
    int **slots = translated ? &page->trans : &page->errs;
    int *num = translated ? &page->num_trans : &page->num_errs;
    if (err_num >= *num && !err_grow_slots(slots, num, err_num)) {
        tov__log_assert(translated ? "page_errs->trans != ((void *)0)"
                                   : "page_errs->errs != ((void *)0)",
                        __FILE__, __LINE__);
        return -1;
    }
    (*slots)[err_num] = offset;
    return 0;
}

/* Cuts the text in place to at most max bytes, at a character start. */
static void err_cut(char *text, int max)
{
    if ((long long)strlen(text) <= max)
        return;
    int pos = 0;
    while (text[pos] != '\0') {
        int len = tov__i18n_mbLen(text + pos);
        if (pos + len > max) {
            text[pos] = '\0';
            return;
        }
        pos += len;
    }
}

/* Adds the open entry, its final line break removed. */
static int err_close_entry(err_open_entry *entry, bool translated)
{
    if (!entry->open)
        return 0;
    entry->open = false;
    size_t len = strlen(entry->text);
    if (len > 0 && entry->text[len - 1] == '\n')
        entry->text[len - 1] = '\0';
    return err_add(entry->status, entry->module, entry->text, translated);
}

/* Starts an entry whose text is `rest` cut and trimmed. */
static void err_open(err_open_entry *entry, int status, const char *module, const char *rest)
{
    entry->open = true;
    entry->status = status;
    tov__str_ncpy(entry->module, module, ERR_MODULE_MAX);
    tov__str_ncpy(entry->text, rest, ERR_TEXT_MAX);
    tov__str_trim(entry->text);
}

/*
 * One catalogue line (trimmed, its line end "\n" kept).  An entry line ends
 * the open entry and starts a new one; any other line continues the open
 * entry.  -1 when the ended entry cannot be added.
 */
static int err_line(char *line, const char *module, bool combined, bool translated,
                    err_open_entry *entry)
{
    tov__str_trim(line);
    if (line[0] == '\0' || line[0] == '\n' || line[0] == '#')
        return 0;
    int number = 0;
    if (combined) {
        char name[ERR_MODULE_MAX + 1];
        int consumed = 0;
        if (sscanf(line, "$%99s $%d%n", name, &number, &consumed) == 2 && strlen(name) >= 2) {
            TOV_TRY(err_close_entry(entry, translated));
            const char *rest = line + consumed;
            err_open(entry, number, name, rest[0] == ' ' ? rest + 1 : "");
            return 0;
        }
    } else if (sscanf(line, "$%d", &number) == 1) {
        TOV_TRY(err_close_entry(entry, translated));
        const char *blank = strchr(line, ' ');
        err_open(entry, number, module, blank != nullptr ? blank : "");
        return 0;
    }
    if (entry->open) {
        int len = (int)strlen(entry->text);
        tov__str_ncpy(entry->text + len, line, ERR_TEXT_MAX - len);
    }
    return 0;
}

/* Reads one catalogue file: a per-module file under `module`, or the
 * combined file (module null). */
static int err_read_file(const char *path, const char *module, bool translated)
{
    bool combined = module == nullptr;
    FILE *fp = tov__fs_fopen(path, "r", __FILE__, __LINE__);
    if (fp == nullptr) {
        int err = errno;
        tov__log_write("ERROR", TOV_MSG("GENERAL", "unable to open errors file - %s"), path);
        errno = err;
        tov__log_syserr("fopen", __FILE__, __LINE__);
        return -1;
    }
    bool convert = combined && !tov__nls_native_encoding();
    err_open_entry entry;
    entry.open = false;
    char *line = nullptr;
    int len = 0;
    int status = 0;
    for (;;) {
        if (tov__fs_read_line(fp, &line, &len) != 0) {
            status_check(__FILE__, __LINE__);
            status = -1;
            break;
        }
        if (line[0] == '\0')
            break;
        tov__str_rmcr(line);
        char *work = line;
        char *converted = nullptr;
        if (convert) {
            if (tov__nls_global2native(line, &converted) != 0) {
                status_check(__FILE__, __LINE__);
                status = -1;
                break;
            }
            err_cut(converted, ERR_TEXT_MAX);
            work = converted;
        }
        status = err_line(work, module, combined, translated, &entry);
        if (converted != nullptr)
            TOV_FREE(converted);
        if (status != 0)
            break;
    }
    if (status == 0)
        status = err_close_entry(&entry, translated);
    if (line != nullptr)
        TOV_FREE(line);
    tov__fs_fclose(fp, __FILE__, __LINE__);
    return TOV_TRACED(status);
}

/* "folder/name" in a new block, or null after the assertion record. */
static char *err_join(const char *folder, const char *name)
{
    size_t a = strlen(folder), b = strlen(name);
    char *path = (char *)TOV_MALLOC((long long)a + (long long)b + 2);
    TOV_CHECK(path != nullptr, "path != ((void *)0)", nullptr);
    memcpy(path, folder, a);
    path[a] = '/';
    memcpy(path + a + 1, name, b + 1);
    return path;
}

/* The module name of a per-module file: its name without the extension. */
static void err_module_name(const char *file_name, char *module)
{
    tov__str_ncpy(module, file_name, ERR_MODULE_MAX);
    char *dot = strrchr(module, '.');
    if (dot != nullptr && dot != module)
        *dot = '\0';
}

static int err_read_folder(const char *folder, const char *wildcard, bool translated)
{
    char *all = err_join(folder, "ALL_ERRS");
    if (all == nullptr)
        return -1;
    if (tov__fs_file_type(all) == 1) {
        int status = err_read_file(all, nullptr, translated);
        TOV_FREE(all);
        return TOV_TRACED(status);
    }
    TOV_FREE(all);

    char **list = nullptr;
    int num = 0;
    TOV_TRY(tov__fs_dir(folder, wildcard, &list, &num, 1));
    for (int i = 0; i < num; i++) {
        char *path = err_join(folder, list[i]);
        char module[ERR_MODULE_MAX + 1];
        err_module_name(list[i], module);
        if (path == nullptr || err_read_file(path, module, translated) != 0) {
            const char *shown = path != nullptr ? path : list[i];
            if (translated)
                tov__log_write("ERROR",
                               TOV_MSG("GENERAL", "error while reading translated errors file - %s"),
                               shown);
            else
                tov__log_write("ERROR", TOV_MSG("GENERAL", "error while reading errors file - %s"),
                               shown);
        }
        if (path != nullptr)
            TOV_FREE(path);
    }
    tov__str_list_text_free(list, num);
    return 0;
}

int tov__err_read(const char *folder, const char *wildcard)
{
    TOV_CHECK(TOV_PTR_OK(folder) && TOV_PTR_OK(wildcard),
              "path != ((void *)0) && wild != ((void *)0)", -1);
    TOV_TRY(err_read_folder(folder, wildcard, false));
    if (tov__nls_is_single_byte())
        return 0;
    const char *err_path = tov__nls_err_path();
    /* No folder (the product folder could not be taken whole), or one that
     * would have to be cut: nothing is read, English stays. */
    if (err_path[0] == '\0')
        return 0;
    TOV_CHECK(strlen(err_path) <= ERR_FOLDER_MAX,
              "((path)?(int)strlen(path):0) <= (sizeof(err_path)-1)", 0);
    return TOV_TRACED(err_read_folder(err_path, wildcard, true));
}

const char *tov__err_get(int status, const char **module)
{
    if (status == 0)
        return "OK";
    if (TOV_PTR_OK(module))
        *module = "";
    int page_num = status / ERR_PAGE;
    int err_num = status % ERR_PAGE;
    TOV_CHECK(page_num >= 0 && page_num < num_errs_table,
              "((page_num) >= 0 && (page_num) < (num_errs_table))", nullptr);
    const page_errs *page = &errs_table[page_num];
    const char *text = nullptr;
    if (err_num >= 0) {
        if (!tov__nls_is_single_byte() && err_num < page->num_trans && page->trans[err_num] >= 0)
            text = trans_pool.buf + page->trans[err_num];
        else if (err_num < page->num_errs && page->errs[err_num] >= 0)
            text = errs_pool.buf + page->errs[err_num];
    }
    TOV_CHECK(text != nullptr,
              "page_errs->errs != ((void *)0) && ((err_num) >= 0 && (err_num) < "
              "(page_errs->num_errs)) && page_errs->errs[err_num] >= 0",
              nullptr);
    if (TOV_PTR_OK(module))
        *module = page->module;
    return text;
}

void tov__err_mess(int status, char *buffer)
{
    char *mess_p = buffer;
    TOV_CHECK_PTR(mess_p, );
    const char *module = "";
    const char *err_text = tov__err_get(status, &module);
    if (err_text != nullptr) {
        snprintf(mess_p, TOV_ERR_MESS_BUF, "%s-%d-%s", module, status, err_text);
        return;
    }
    tov__log_assert_quiet("((unsigned int)(err_text) > 1000)", __FILE__, __LINE__);
    snprintf(mess_p, TOV_ERR_MESS_BUF, tov__nls_nlst(TOV_MSG("GENERAL", "Error status = %d")),
             status);
}

static void err_pool_free(err_pool *pool)
{
    if (pool->buf != nullptr)
        TOV_FREE(pool->buf);
    pool->buf = nullptr;
    pool->size = pool->used = 0;
}

void tov_err_test_reset(void)
{
    for (int i = 0; i < num_errs_table; i++) {
        if (errs_table[i].errs != nullptr)
            TOV_FREE(errs_table[i].errs);
        if (errs_table[i].trans != nullptr)
            TOV_FREE(errs_table[i].trans);
    }
    if (errs_table != nullptr)
        TOV_FREE(errs_table);
    errs_table = nullptr;
    num_errs_table = 0;
    err_pool_free(&errs_pool);
    err_pool_free(&trans_pool);
}
