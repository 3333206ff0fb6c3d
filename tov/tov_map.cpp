/*
 * tov_map.cpp -- name maps.
 *
 * A map keeps its entries in file order and two case-insensitive text
 * tables from the orig and the new values to the entry's index.  Merging
 * adds a pair only when its orig value is new (the first line wins);
 * reloading appends every line and builds the tables at the end, where a
 * text added twice keeps its last index (the last line wins).
 */
#include "tov/tov_map.h"

#include <stdio.h>
#include <string.h>

#include "tov/tov_assert.h"
#include "tov/tov_fs.h"
#include "tov/tov_mem.h"
#include "tov/tov_nls.h"
#include "tov/tov_sort.h"
#include "tov/tov_str.h"

enum {
    MAP_CHAINS = 2048,
    MAP_GROW_STEP = 2000,
    MAP_GROW_CAP = 1000000,
};

/* ---- tables ---- */

static int map_destroy_tables(map *m)
{
    int status = 0;
    if (m->orig_td > 0)
        status = tov__sort_tdestroy(m->orig_td);
    if (m->new_td > 0 && tov__sort_tdestroy(m->new_td) != 0 && status == 0)
        status = TOV_SORT_ERR;
    m->orig_td = m->new_td = 0;
    return TOV_TRACED(status);
}

/* Creates both tables: the orig table under the map's name, the other under
 * "<name>_opp". */
static int map_create_tables(map *m, const char *name)
{
    char opp_name[128];
    snprintf(opp_name, sizeof opp_name, "%.100s_opp", name);
    int orig_td = 0, new_td = 0;
    TOV_TRY(tov__sort_tcreate(&orig_td, name, MAP_CHAINS, 0));
    int status = tov__sort_tcreate(&new_td, opp_name, MAP_CHAINS, 0);
    if (status != 0) {
        tov__sort_tdestroy(orig_td);
        return TOV_TRACED(status);
    }
    m->orig_td = orig_td;
    m->new_td = new_td;
    return 0;
}

/* Creates the tables and adds every entry not marked deleted, in order. */
static int map_build_tables(map *m, const char *name)
{
    TOV_TRY(map_create_tables(m, name));
    for (int i = 0; i < m->num_entries; i++) {
        const map_entry *e = &m->entries[i];
        if (e->deleted)
            continue;
        int status = tov__sort_tadd(m->orig_td, e->orig_value, i);
        if (status == 0)
            status = tov__sort_tadd(m->new_td, e->new_value, i);
        if (status != 0) {
            map_destroy_tables(m);
            return TOV_TRACED(status);
        }
    }
    return 0;
}

/* ---- entries ---- */

/* Frees every entry and both tables; the record stays. */
static int map_empty(map *m)
{
    for (int i = 0; i < m->num_entries; i++) {
        TOV_FREE(m->entries[i].orig_value);
        TOV_FREE(m->entries[i].new_value);
    }
    if (m->entries != nullptr)
        TOV_FREE(m->entries);
    m->entries = nullptr;
    m->num_entries = m->alloc_entries = 0;
    return TOV_TRACED(map_destroy_tables(m));
}

void tov_map_free(map *m)
{
    if (!TOV_PTR_OK(m))
        return;
    map_empty(m);
    TOV_FREE(m);
}

static int map_grow(map *m)
{
    if (m->num_entries < m->alloc_entries)
        return 0;
    long long want = 2LL * m->num_entries;
    if (want < (long long)m->num_entries + MAP_GROW_STEP)
        want = (long long)m->num_entries + MAP_GROW_STEP;
    long long doubled = 2LL * m->alloc_entries;
    if (doubled > MAP_GROW_CAP)
        doubled = MAP_GROW_CAP;
    if (want < doubled)
        want = doubled;
    map_entry *grown = (map_entry *)TOV_REALLOC(m->entries, want * (long long)sizeof(map_entry));
    TOV_CHECK(grown != nullptr, "map->entries != ((void *)0)", TOV_MAP_ERR_MEM);
    m->entries = grown;
    m->alloc_entries = (int)want;
    return 0;
}

/* Appends an entry with copies of both values. */
static int map_append(map *m, const char *orig_value, const char *new_value)
{
    TOV_TRY(map_grow(m));
    map_entry *entry = &m->entries[m->num_entries];
    entry->orig_value = TOV_STR_DUP(orig_value);
    TOV_CHECK(entry->orig_value != nullptr, "(entry->orig_value) != ((void *)0)", 2);
    entry->new_value = TOV_STR_DUP(new_value);
    if (entry->new_value == nullptr) {
        TOV_FREE(entry->orig_value);
        tov__log_assert("(entry->new_value) != ((void *)0)", __FILE__, __LINE__);
        return 2;
    }
    entry->deleted = 0;
    m->num_entries++;
    return 0;
}

/* Merge mode: the pair is added only when its orig value is new. */
static int map_add_pair(map *m, const char *name, const char *orig_value, const char *new_value)
{
    if (m->orig_td <= 0 || m->new_td <= 0) {
        map_destroy_tables(m);
        TOV_TRY(map_create_tables(m, name));
    }
    int index = 0;
    unsigned char found = 0;
    TOV_TRY(tov__sort_tfind(m->orig_td, orig_value, &index, &found));
    if (found)
        return 0;
    TOV_TRY(map_append(m, orig_value, new_value));
    index = m->num_entries - 1;
    TOV_TRY(tov__sort_tadd(m->orig_td, orig_value, index));
    TOV_TRY(tov__sort_tadd(m->new_td, new_value, index));
    return 0;
}

/* ---- reading ---- */

/* One line, already in the native encoding and without its line end.
 * *kept counts the lines that were not skipped. */
static int map_line(map *m, const char *name, const char *path, char *line, unsigned char reload,
                    int *kept)
{
    if (line[0] == '\0' || line[0] == '#')
        return 0;
    int line_no = (*kept)++;
    char **values = nullptr;
    int num = 0;
    TOV_TRY(tov__str_list_complete_text(line, "\t|", &values, &num));
    int status = 0;
    if (num != 2) {
        tov__log_write("ERROR",
                       TOV_MSG("GENERAL", "In file %s, line %d does not contain exactly 2 "
                                          "values(separated by | or tab)"),
                       path, line_no);
        status = TOV_MAP_ERR_LINE;
    } else if (reload) {
        status = map_append(m, values[0], values[1]);
    } else {
        status = map_add_pair(m, name, values[0], values[1]);
    }
    tov__str_list_text_free(values, num);
    return TOV_TRACED(status);
}

static int map_read_lines(FILE *fp, map *m, const char *name, const char *path,
                          unsigned char reload)
{
    bool convert = !tov__nls_native_encoding();
    char *line = nullptr;
    int len = 0;
    int kept = 0;
    int status = 0;
    for (;;) {
        status = tov__fs_read_line(fp, &line, &len);
        if (status != 0 || line[0] == '\0')
            break;
        char *work = line;
        char *converted = nullptr;
        if (convert) {
            status = tov__nls_global2native(line, &converted);
            if (status != 0)
                break;
            work = converted;
        }
        tov__str_rmnl(work);
        status = map_line(m, name, path, work, reload, &kept);
        if (converted != nullptr)
            TOV_FREE(converted);
        if (status != 0)
            break;
    }
    if (line != nullptr)
        TOV_FREE(line);
    return TOV_TRACED(status);
}

int tov__map_read_map(const char *name, const char *path, map **map_p, unsigned char reload)
{
    TOV_CHECK(TOV_PTR_OK(name) && TOV_PTR_OK(path) && TOV_PTR_OK(map_p),
              "((unsigned int)(name) > 1000) && ((unsigned int)(path) > 1000) && "
              "((unsigned int)(map_p) > 1000)",
              TOV_MAP_ERR);
    map *m = *map_p;
    TOV_CHECK(m == nullptr || TOV_PTR_OK(m), "((unsigned int)(map) > 1000)", TOV_MAP_ERR);
    if (reload && m != nullptr)
        TOV_TRY(map_empty(m));
    bool created = m == nullptr;
    if (created) {
        m = (map *)TOV_CALLOC(1, sizeof(map));
        TOV_CHECK(m != nullptr, "map != ((void *)0)", TOV_MAP_ERR_MEM);
    }

    FILE *fp = tov__fs_fopen(path, "r", __FILE__, __LINE__);
    if (fp == nullptr) {
        tov__log_write("ERROR", TOV_MSG("GENERAL", "unable to open file - %s"), path);
        tov__log_assert("fp != ((void *)0)", __FILE__, __LINE__);
        if (created)
            TOV_FREE(m);
        return TOV_MAP_ERR;
    }
    int status = map_read_lines(fp, m, name, path, reload);
    tov__fs_fclose(fp, __FILE__, __LINE__);
    if (status == 0 && reload)
        status = map_build_tables(m, name);
    if (status != 0) {
        /* A map this call made is not handed out; the caller's map is left
         * empty. */
        if (created)
            tov_map_free(m);
        else
            map_empty(m);
        return TOV_TRACED(status);
    }
    if (strlen(name) > sizeof m->name - 1)
        tov__log_assert("((name)?(int)strlen(name):0) <= (sizeof(map->name)-1)", __FILE__,
                        __LINE__);
    tov__str_ncpy(m->name, name, (int)sizeof m->name - 1);
    *map_p = m;
    return 0;
}

int tov__map_find_value(map *map, const char *orig_name, const char **new_name)
{
    TOV_CHECK(TOV_PTR_OK(map) && TOV_PTR_OK(orig_name),
              "((unsigned int)(map) > 1000) && ((unsigned int)(orig_name) > 1000)", TOV_MAP_ERR);
    TOV_CHECK_PTR(new_name, TOV_MAP_ERR);
    *new_name = nullptr;
    if (map->orig_td <= 0 || map->new_td <= 0) {
        map_destroy_tables(map);
        TOV_TRY(map_build_tables(map, map->name));
    }
    int index = 0;
    unsigned char found = 0;
    TOV_TRY(tov__sort_tfind(map->orig_td, orig_name, &index, &found));
    if (found && index >= 0 && index < map->num_entries)
        *new_name = map->entries[index].new_value;
    return 0;
}
