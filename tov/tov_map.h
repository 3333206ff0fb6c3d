/*
 * tov_map.h -- name maps: two-column text files mapping an orig value to a
 * new value, looked up by the orig value without regard to ASCII case.
 *
 * File format (stored encoding: Japanese text in EUC-JP, converted to
 * Shift-JIS when that is the native encoding), one mapping per line:
 *   - a line whose first character is "#", and an empty line, are skipped;
 *   - every other line holds exactly two values separated by a tab or "|";
 *     blanks and tabs around each value are removed; two adjacent
 *     separators, or one at the start, delimit an empty value; a separator
 *     at the end of the line adds no value.
 *
 * Statuses: 248001 bad argument or a file that cannot be opened, 248002 no
 * memory for a map record or its entries, 248003 a line without exactly two
 * values, 2 a value copy failed; statuses of the text tables and of the
 * line split are passed up.
 */
#ifndef TOV_MAP_H
#define TOV_MAP_H

#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define TOV_MAP_ERR 248001
#define TOV_MAP_ERR_MEM 248002
#define TOV_MAP_ERR_LINE 248003

typedef struct map_entry {
    char *orig_value; /* owned by the map */
    char *new_value;  /* owned by the map */
    int deleted;      /* 0 for every entry read from a file */
} map_entry;

/* A map, allocated by the module and owned by the caller. */
typedef struct map {
    char name[19];      /* the map's name, at most 18 characters */
    map_entry *entries; /* in file order */
    int num_entries;
    int alloc_entries;
    int orig_td;        /* text table orig value -> entry index; <= 0 when not built */
    int new_td;         /* text table new value -> entry index ("<name>_opp") */
} map;

/*
 * Reads the file into *map_p.  A null *map_p gets a new map.  With reload
 * set an existing map is emptied first and, when a value appears twice,
 * the last line wins; otherwise the lines are merged into the map and the
 * first line for an orig value wins.  A bad line (248003) or a failure
 * while reading empties the map; a map this call created is freed again,
 * so *map_p is changed only on success.  0 or a status.
 */
TOV_API int tov__map_read_map(const char *name, const char *path, map **map_p,
                              unsigned char reload);

/* *new_name = the new value of the entry whose orig value equals orig_name
 * (ignoring ASCII case), or null; the text belongs to the map.  0 or a
 * status. */
TOV_API int tov__map_find_value(map *map, const char *orig_name, const char **new_name);

TOV_END_DECLS

#ifdef CORELUMETH_BUILD
TOV_BEGIN_DECLS
/* Frees the map's entries, tables and record; null does nothing. */
void tov_map_free(map *map);
TOV_END_DECLS
#endif

#endif
