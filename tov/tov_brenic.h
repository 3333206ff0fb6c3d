/*
 * tov_brenic.h -- where the installation lives, and which names its
 * entities may carry.
 *
 * Folders come from the environment at their first use and are kept for the
 * life of the process (the temporary-folder override and the current design
 * center excepted).  Each is a text of at most 512 characters with "/"
 * separators; an environment value that would not fit is refused (an
 * assertion record) and the next source is used, never a cut value.
 *
 *   install root   BRENIC_DIR, else AMBRIX_DIR, else "/ambrix"
 *   product folder BRENIC_EDIR, else AMBRIX_EDIR ("$AMBRIX_EDIR is not
 *                  defined" and the empty text when neither is set); a value
 *                  not starting with "/" is taken below the root
 *   product level  <product folder>/all
 *   system folder  <root>/sys, made (mode 0755) when missing
 *   host folder    <root>/hosts/<computer name>
 *   design centers BRENIC_DC_DIR, else <root>/sys/design_centers (not kept)
 *   user folder    <BRENIC_HOME or HOME, else the password database's home
 *                  folder>/.ambrix, made with its parents when missing
 *   temporary      the override, else AMBRIX_TMP, else <root>/tmp when it
 *                  exists, else the system's temporary folder, else "/tmp"
 *
 * Values from the environment (BRENIC_DC_DIR excepted) pass through
 * tov__unix_adjust_path.
 *
 * Entity names: 1 to 64 characters of "abcdefghijklmnopqrstuvwxyz0123456789
 * +-_.", not starting with "." or "-", not ending with ".".
 *
 * Statuses: 12501 bad argument or internal fault, 12504 illegal name.
 */
#ifndef TOV_BRENIC_H
#define TOV_BRENIC_H

#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define TOV_BRENIC_ERR 12501
#define TOV_BRENIC_ERR_NAME 12504

/* Search levels, searched in this order whatever the order of the bits. */
#define TOV_BRENIC_DIR_USER 0x10
#define TOV_BRENIC_DIR_DC 0x08
#define TOV_BRENIC_DIR_HOST 0x04
#define TOV_BRENIC_DIR_SYS 0x02
#define TOV_BRENIC_DIR_PRODUCT 0x01

#define TOV_BRENIC_DC_BUF 80     /* a design-center name and its terminator */
#define TOV_BRENIC_PATH_BUF 513  /* a folder and its terminator */

/* The product folder (kept). */
TOV_API const char *tov__brenic_get_epath(void);
/* Status of tov__unix_putenv("AMBRIX_EDIR", folder); reaches the product
 * folder only before its first use, and only while BRENIC_EDIR is unset. */
TOV_API int tov__brenic_set_epath(const char *folder);
/* The temporary folder. */
TOV_API const char *tov__brenic_get_tmp(void);
/* 0; keeps a private copy of folder as the temporary folder, or drops it
 * for null; 2 when the copy cannot be made. */
TOV_API int tov__brenic_set_tmp(const char *folder);
/* The system folder, made when missing. */
TOV_API const char *tov__brenic_get_sys(void);
/* The user folder, made with its parents when missing. */
TOV_API const char *tov__brenic_get_user_dir(void);
/* The computer's name (at most 99 characters; empty when there is none),
 * read anew at each call into a static buffer. */
TOV_API const char *tov__brenic_get_host_name(void);

/* 0; copies the current design center's name (empty when none) into name,
 * a buffer of TOV_BRENIC_DC_BUF bytes. */
TOV_API int tov__brenic_get_current_dc(char *name);
/* Status; sets the current design center.  The name must be one path
 * component (not empty, ".", "..", no "/" or "\") of at most 79
 * characters, else 12501. */
TOV_API int tov__brenic_set_current_dc(const char *name);
/* Status; the design-center folder into path (TOV_BRENIC_PATH_BUF bytes). */
TOV_API int tov__brenic_get_dc_dir(char *path);
/* Status; "<design-center folder>/<name>" into path (TOV_BRENIC_PATH_BUF
 * bytes).  The name must be one path component, else 12501; a path that
 * does not fit is refused with 12501 and path holds the empty text. */
TOV_API int tov__brenic_get_dc_path(const char *name, char *path);
/* Status; the sorted names of the sub-folders of the design-center folder;
 * (null, 0) when the folder is missing.  The caller frees the list. */
TOV_API int tov__brenic_get_dc_list(char ***list, int *num);

/*
 * Level search.  For each level of mode (TOV_BRENIC_DIR_* bits), in the
 * order user, design center (only while one is set), host, system,
 * product, the candidate "<level folder>/<name>" (the folder alone for a
 * null or empty name) is tested; the first that exists ends the search with
 * *found (optional) = 1.  tov__brenic_get_dir gives that candidate, or the
 * candidate of the last level tried (the empty text when none was);
 * tov__brenic_get_containing_dir gives the level folder, or the product
 * level when no level holds the name.  The name must not be absolute and
 * must not hold a ".." segment.  A result of more than path_size - 1
 * characters is refused: path holds the empty text and the status is
 * 12501, as for a bad mode or buffer.
 */
TOV_API int tov__brenic_get_dir(int mode, const char *name, char *path, int path_size, int *found);
TOV_API int tov__brenic_get_containing_dir(int mode, const char *name, char *path, int path_size,
                                           int *found);

/* 0 legal, 12504 illegal, 12501 invalid pointer. */
TOV_API int tov__brenic_val_name(const char *name);
/* Repairs an illegal name in place: lower-cased, every illegal character
 * replaced by fill (for fill 0, by a legal character derived from the byte),
 * a bad first or last character replaced.  Returns the status of the repaired
 * name; 12504 without change when the length is not 1 to 64.  fill must be a
 * legal character or 0. */
TOV_API int tov__brenic_make_name_valid(char *name, char fill);
/* 0 for a legal name; otherwise the name is repaired with fill "_" when the
 * setting "ent_name_correct" is on, else 12504. */
TOV_API int tov__brenic_get_correct_name(char *name);
/* 0; in place: double quotes dropped, white space and bytes below 32 or
 * above 127 turned into "_", "," into "." and ";" into ":".  Null does
 * nothing. */
TOV_API int tov__brenic_legalize_name(char *name);

TOV_END_DECLS

#ifdef CORELUMETH_BUILD
TOV_BEGIN_DECLS
/* The install root (null sub_path), or the root followed directly by
 * sub_path in a second static buffer (null when it does not fit). */
const char *tov__brenic_get_root(const char *sub_path);
TOV_END_DECLS
#if defined(__cplusplus)
/* Test hook: forgets every kept folder, the override and the current design
 * center, so the next use reads the environment again. */
void tov__brenic_test_reset(void);
#endif
#endif

#endif
