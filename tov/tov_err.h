/*
 * tov_err.h -- the error catalogue, the extended error text, the error
 * sound and the system error text.
 *
 * The catalogue files statuses by pages of 500 (page = status / 500, entry =
 * status % 500), one page per catalogue file, with an English text and, for
 * the multibyte languages, a translated one per status.  Two file forms are
 * read, line by line, each line trimmed of blanks and tabs, empty lines and
 * lines starting with "#" skipped:
 *   - a per-module file (its base name without extension is the module
 *     name): "$<status> <text>" starts an entry;
 *   - the combined file "ALL_ERRS": "$<module> $<status> <text>" starts an
 *     entry (module names have at least two characters).
 * Any other line continues the open entry with a line break.  Texts are cut
 * to 499 characters; a status added twice keeps the later text.
 *
 * The catalogue is process-wide: load it before other threads look statuses
 * up.  Texts returned stay valid until the next load.
 */
#ifndef TOV_ERR_H
#define TOV_ERR_H

#include "tov/tov_api.h"

TOV_BEGIN_DECLS

/* Size of the buffer tov__err_mess writes: a 99-character module name, the
 * status, a 499-character text, the hyphens and the terminator. */
#define TOV_ERR_MESS_BUF 1024

/*
 * Loads the catalogue of folder: its "ALL_ERRS" file when there is one,
 * else every file matching wildcard (a file that cannot be read is logged
 * and skipped).  For a multibyte language the translated catalogue of the
 * language's error folder is then read the same way.  0; -1 for a null
 * argument or when a combined file cannot be read; the status of listing
 * the folder.
 */
TOV_API int tov__err_read(const char *folder, const char *wildcard);

/*
 * The catalogue text of status (the translation for a multibyte language
 * when there is one), or null after an assertion record; *module (when
 * module is valid) gets the page's module name, the empty text when there
 * is none.  Status 0 gives "OK" and leaves *module alone.
 */
TOV_API const char *tov__err_get(int status, const char **module);

/*
 * Writes "<module>-<status>-<text>" into buffer (TOV_ERR_MESS_BUF bytes);
 * without a catalogue text the translated "Error status = %d".  Status 0
 * gives "-0-OK".
 */
TOV_API void tov__err_mess(int status, char *buffer);

/* The error sound given after every assertion record.  This platform has no
 * sound player and no sound file is ever set, so it only honours the
 * "error_sound_enable" key and is otherwise silent.  It never sounds again
 * from inside itself. */
TOV_API void tov__err_sound(void);

/* When "error_sound_enable" is registered, stores its opposite at the user
 * level and saves the user level (whose file has no path, so the save fails
 * with 172001 after the value changed in memory; the failure is traced). */
TOV_API void tov__err_toggle_sound_param(void);

/* The C library's text of its last error number (errno). */
TOV_API const char *tov__err_unix(void);
/* Keeps the translated, formatted text as the extended text of `status`,
 * replacing the previous one.  Each thread has its own slot, so the text of
 * a failure is read back on the thread that met it. */
TOV_API void tov__err_ext(int status, const char *format, ...);
/* The extended text when the slot holds `status`, else null. */
TOV_API const char *tov__err_ext_get(int status);
/* Empties the slot: status -1, no text. */
TOV_API void tov__err_ext_reset(void);

TOV_END_DECLS

#if defined(__cplusplus) && defined(CORELUMETH_BUILD)
/* Test hook: empties the catalogue. */
void tov_err_test_reset(void);
#endif

#endif
