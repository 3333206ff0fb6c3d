/*
 * pim_ver.h -- version texts, the operating-system name, product titles and
 * the installation folders under the version module's names.
 *
 * The host sets its version texts once at start; until then they are empty.
 * The operating-system name is computed at its first successful request and
 * kept.  The title is chosen anew at every call from the product identity
 * that the environment names (a variable counts as set when it has a
 * non-empty value):
 *
 *   BRENIC_PRODUCT   a product word below, compared without regard to case;
 *                    it decides alone when it names a row
 *   BRENIC_AMBRIX, BRENIC_MERIDAN, BRENIC_DORSK, BRENIC_LUMETH, BRENIC_ZQ
 *                    used when BRENIC_PRODUCT names no row
 *
 * Product words, codes and titles:
 *   "LUMETH"  1  PIM_VER_TITLE_LUMETH
 *   "MERIDAN" 2  PIM_VER_TITLE_MERIDAN (shared with "DORSK")
 *   "DORSK"   3  PIM_VER_TITLE_MERIDAN
 *   "ZQ"      4  PIM_VER_TITLE_ZQ
 *   BRENIC_AMBRIX set: PIM_VER_TITLE_AMBRIX
 *
 * The version texts are process-wide: the host sets them before other
 * threads read them.  The operating-system name, the shaped titles and the
 * window title are kept in buffers of the calling thread.
 *
 * Status 99001: an invalid pointer (with the assertion record).
 */
#ifndef PIM_VER_H
#define PIM_VER_H

#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define PIM_VER_ERR 99001

#define PIM_VER_TITLE_LUMETH "lumeth CAM Station"
#define PIM_VER_TITLE_MERIDAN "viaMeridan Dorsk"
#define PIM_VER_TITLE_ZQ "ZQ Panel Planner"
#define PIM_VER_TITLE_AMBRIX "Ambrix Board CAM"

/* Stores the five texts, each cut to 19 characters (a longer one writes the
 * assertion record first).  0, or 99001 when a text is not given. */
TOV_API int pim__ver_set_version(const char *major, const char *minor, const char *local,
                                 const char *date, const char *time);

/* Every valid text pointer gets the stored text; every valid number pointer
 * the number that "%d" reads from the major, minor or local text (left
 * unchanged when that text holds none).  0. */
TOV_API int pim__ver_get_version(const char **major, const char **minor, const char **local,
                                 const char **date, const char **time, int *major_num,
                                 int *minor_num, int *local_num);

/* The patch identifier: always empty.  0 or 99001. */
TOV_API int pim__ver_get_patch_id(const char **patch_id_p);

/* The operating-system name, "Linux " followed by the kernel release (at
 * most 127 characters).  0, 99001, or 14501 (traced) for a kernel this
 * build does not know; that request is made again at the next call. */
TOV_API int pim__ver_get_os(const char **os_name_p);

/* The product title shaped by type: 1 the title itself; 0 without blanks;
 * 2 the first character upper-cased when it is a lower-case letter other
 * than "v"; 3 every letter upper-cased; any other type unchanged.  Except
 * for type 1 the text is a buffer (per thread) overwritten by the next call. */
TOV_API const char *pim__ver_get_title(int type);

/* 1 when the product is LUMETH: BRENIC_PRODUCT names it, or, when that
 * names no row, BRENIC_LUMETH is set. */
TOV_API int pim__ver_is_lumeth(void);

/* The message key translated into the current language, in a 200-byte
 * buffer of the calling thread (a longer translation is cut after the
 * assertion record). */
TOV_API const char *pim__ver_get_win_title(const char *key);

/* The installation folders (tov_brenic.h): the root (null sub_path) or the
 * root followed by sub_path, the temporary folder and the product folder. */
TOV_API const char *pim__ver_get_root(const char *sub_path);
TOV_API const char *pim__ver_get_tmp(void);
TOV_API const char *pim__ver_get_epath(void);

TOV_END_DECLS

#ifdef __cplusplus
/* Internal, for tests: the kernel name the next operating-system request
 * sees instead of the system's (null: the system's again), and forgetting
 * the name computed so far. */
void pim_ver_test_set_kernel(const char *sysname);
#endif

#endif
