/*
 * tov_err.h -- error sound, system error text and the extended error text.
 */
#ifndef TOV_ERR_H
#define TOV_ERR_H

#include "tov/tov_api.h"

TOV_BEGIN_DECLS

/* The error sound given after every assertion record.  This platform has no
 * sound player and no sound file is ever set, so it only honours the
 * "error_sound_enable" key and is otherwise silent. */
TOV_API void tov__err_sound(void);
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

#endif
