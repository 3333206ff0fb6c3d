/*
 * tov_unix_tree.cpp -- reading a folder tree into an array of parse_dir
 * entries for the file layer's tree reads.
 *
 * The path named by the caller is followed when it is a link; every entry
 * found inside the tree is examined with lstat, so a symbolic link is an
 * entry of its own and is never descended into: a tree with a link cycle is
 * read once.  One path buffer serves the whole walk.
 */
#include <string.h>

#include "tov/tov_assert.h"
#include "tov/tov_fs.h"
#include "tov/tov_mem.h"
#include "tov/tov_unix.h"

enum {
    TREE_PATH_BUF = 1000,      /* built paths of at most 999 characters */
    TREE_MAX_ENTRIES = 32767,  /* ids are 16 bits */
    TREE_STEP_MIN = 200,
    TREE_STEP_MAX = 1000000,
};

struct tree_walk {
    char path[TREE_PATH_BUF];
    size_t len;
    parse_dir **array;
    int *num;
    int *capacity;
    int limit;
    bool debug;
};

static int32_t tree_sat_add(int32_t a, int32_t b)
{
    long long sum = (long long)a + b;
    return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : (int32_t)sum;
}

static int tree_grow(tree_walk *w)
{
    if (*w->num < *w->capacity)
        return 0;
    long long step = 2LL * *w->capacity;
    if (step < TREE_STEP_MIN)
        step = TREE_STEP_MIN;
    if (step > TREE_STEP_MAX)
        step = TREE_STEP_MAX;
    long long grown = *w->capacity + step;
    parse_dir *_new_buf = (parse_dir *)TOV_REALLOC(*w->array, grown * (long long)sizeof(parse_dir));
    TOV_CHECK_PTR(_new_buf, TOV_FS_ERR_MEM);
    *w->array = _new_buf;
    *w->capacity = (int)grown;
    return 0;
}

/* The leaf name of the walk's path: after the last "/" or "\", cut to 99
 * characters after the assertion record. */
static void tree_leaf_name(const tree_walk *w, char *name, size_t size)
{
    char *slash = nullptr;
    tov__unix_find_last_slash_pointer(w->path, &slash);
    const char *leaf = slash != nullptr ? slash + 1 : w->path;
    size_t len = strlen(leaf);
    if (len > size - 1) {
        tov__log_assert("((name)?(int)strlen(name):0) <= (sizeof(p->name)-1)", __FILE__, __LINE__);
        len = size - 1;
    }
    memcpy(name, leaf, len);
    name[len] = '\0';
}

/* Classifies the walk's path (the top through stat, entries inside through
 * lstat) with its size and times. */
static int tree_classify(const tree_walk *w, bool top, int *size, int *atime, int *mtime)
{
    if (!top) {
        int kind = tov__unix_lclassify(w->path, size, atime, mtime, nullptr);
        return kind == -3 ? -2 : kind;
    }
    int kind = -1;
    tov__unix_path_is_dir(w->path, &kind);
    if (kind != -1)
        tov__unix_file_info(w->path, size, nullptr, atime, mtime, nullptr);
    return kind;
}

static int tree_entry(tree_walk *w, int level, int id, int parent_id, bool top);

/* Appends "/" and name to the walk's path; false (after the record) when
 * the result would pass 999 characters. */
static bool tree_push(tree_walk *w, const char *name)
{
    size_t name_len = strlen(name);
    if (w->len + 1 + name_len > TREE_PATH_BUF - 1) {
        tov__log_assert("len <= (sizeof(new_path)-1)", __FILE__, __LINE__);
        return false;
    }
    w->path[w->len] = '/';
    memcpy(w->path + w->len + 1, name, name_len + 1);
    w->len += 1 + name_len;
    return true;
}

static void tree_pop(tree_walk *w, size_t len)
{
    w->len = len;
    w->path[len] = '\0';
}

/* Reads the contents of the folder at the walk's path, entry `self`: the
 * files in the first pass, the folders in the second. */
static int tree_folder(tree_walk *w, int level, int self)
{
    const size_t base = w->len;
    unix_dir *dir = tov__unix_opendir(w->path);
    if (dir == nullptr) {
        TOV_FS_REPORT("dir != ((void *)0)", "opendir", w->path);
        return TOV_FS_ERR_ARG;
    }
    for (int pass = 0; pass < 2; pass++) {
        if (pass == 1) {
            tov__unix_closedir(dir);
            dir = tov__unix_opendir(w->path);
            if (dir == nullptr)
                break;
        }
        for (unix_dirent *e = tov__unix_readdir(dir); e != nullptr; e = tov__unix_readdir(dir)) {
            if (strcmp(e->name, ".") == 0 || strcmp(e->name, "..") == 0)
                continue;
            if (!tree_push(w, e->name)) {
                tov__unix_closedir(dir);
                tree_pop(w, base);
                return TOV_FS_ERR_ARG;
            }
            int kind = tov__unix_lclassify(w->path, nullptr, nullptr, nullptr, nullptr);
            if (kind == -1 && strchr(e->name, '?') != nullptr) {
                tree_pop(w, base);
                continue;
            }
            if (kind == -1) {
                TOV_FS_REPORT("result != -1", "stat", w->path);
                tov__unix_closedir(dir);
                tree_pop(w, base);
                return TOV_UNIX_ERR_ENTRY;
            }
            if ((kind == 2) != (pass == 1)) {
                tree_pop(w, base);
                continue;
            }
            int child = *w->num;
            int status = tree_entry(w, level + 1, child, self, false);
            tree_pop(w, base);
            if (status != 0) {
                tov__unix_closedir(dir);
                status_check(__FILE__, __LINE__);
                return status;
            }
            parse_dir *me = &(*w->array)[self];
            me->size = tree_sat_add(me->size, (*w->array)[child].size);
            if (w->debug)
                tov__log_write_severity(2, "2: Add from %d - %s (%d) - Now %d", child,
                                        (*w->array)[child].name, (int)(*w->array)[child].size,
                                        (int)me->size);
        }
    }
    if (dir != nullptr)
        tov__unix_closedir(dir);
    return 0;
}

static int tree_entry(tree_walk *w, int level, int id, int parent_id, bool top)
{
    int size = 0, atime = 0, mtime = 0;
    int result = tree_classify(w, top, &size, &atime, &mtime);
    if (w->debug)
        tov__log_write_severity(0, "tov__unix_do_parse_dir %s id=%d parent_id=%d result=%d",
                                w->path, id, parent_id, result);
    TOV_CHECK(result != -1, "result != -1", TOV_FS_ERR_STAT);
    TOV_TRY(tree_grow(w));
    TOV_CHECK(id == *w->num, "id == *parse_dir_len_p", TOV_FS_ERR_ARG);
    TOV_CHECK(*w->num < TREE_MAX_ENTRIES, "*parse_dir_len_p < 32767", TOV_FS_ERR_ARG);

    parse_dir *e = &(*w->array)[id];
    memset(e, 0, sizeof *e);
    e->id = (int16_t)id;
    e->level = (int16_t)level;
    e->parent_id = (int16_t)parent_id;
    tree_leaf_name(w, e->name, sizeof e->name);
    e->is_dir = result == 2;
    if (!e->is_dir) {
        e->size = size;
        e->atime = atime;
        e->mtime = mtime;
    }
    (*w->num)++;
    if (w->debug)
        tov__log_write_severity(0, "1: (%s %d) %s - %d level=%d(%d)", w->path, id, e->name,
                                (int)e->is_dir, level, w->limit);

    if (!e->is_dir)
        return 0;
    if (w->limit >= 0 && level >= w->limit)
        return 0;
    if (w->limit < 0 && (long long)*w->num > -(long long)w->limit)
        return 0;

    /* The folder's own size first, then what its subtree adds. */
    int own = tov__fs_file_size(w->path);
    (*w->array)[id].size = own < 0 ? 0 : own;
    int status = tree_folder(w, level, id);
    if (status != 0)
        return status;
    e = &(*w->array)[id];
    e->atime = atime;
    e->mtime = mtime;
    if (w->debug)
        tov__log_write_severity(2, "3: (dir %d) %s - %d", id, w->path, (int)e->size);
    return 0;
}

int tov__unix_do_parse_dir(const char *path, parse_dir **parse_dir_p, int *parse_dir_len_p,
                           int *capacity_p, int level, int limit, int id, int parent_id)
{
    TOV_CHECK(TOV_PTR_OK(path) && TOV_PTR_OK(parse_dir_p) && TOV_PTR_OK(parse_dir_len_p) &&
                  TOV_PTR_OK(capacity_p),
              "((unsigned int)(path) > 1000) && ((unsigned int)(parse_dir_p) > 1000) && "
              "((unsigned int)(parse_dir_len_p) > 1000) && ((unsigned int)(capacity_p) > 1000)",
              TOV_FS_ERR_ARG);
    tree_walk *w = (tree_walk *)TOV_MALLOC(sizeof(tree_walk));
    TOV_CHECK(w != nullptr, "w != ((void *)0)", TOV_FS_ERR_MEM);
    size_t len = strlen(path);
    if (len > TREE_PATH_BUF - 1) {
        TOV_FREE(w);
        TOV_CHECK(false, "len <= (sizeof(new_path)-1)", TOV_FS_ERR_ARG);
    }
    memcpy(w->path, path, len + 1);
    w->len = len;
    w->array = parse_dir_p;
    w->num = parse_dir_len_p;
    w->capacity = capacity_p;
    w->limit = limit;
    w->debug = tov__log_print_debug("fs_parse_dir") != 0;
    int status = tree_entry(w, level, id, parent_id, true);
    TOV_FREE(w);
    return TOV_TRACED(status);
}
