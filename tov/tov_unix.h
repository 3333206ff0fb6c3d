/*
 * tov_unix.h -- the operating-system layer: environment, clock, process id,
 * elapsed-time stack.
 */
#ifndef TOV_UNIX_H
#define TOV_UNIX_H

#include <stdint.h>

#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define TOV_UNIX_ERR 14501

typedef struct unix_timeval {
    int32_t tv_sec;   /* seconds since 1970 */
    int32_t tv_usec;  /* microseconds (the clock's milliseconds x 1000) */
} unix_timeval;

/* Value of the variable, or null when the name is empty, unset or set to an
 * empty value. */
TOV_API const char *tov__unix_getenv(const char *name);
TOV_API int tov__unix_getpid(void);
TOV_API int tov__unix_get_time(unix_timeval *tv);
/* Nested stopwatches: start pushes the current time (30 deep), end pops the
 * latest and gives the elapsed microseconds less the measured overhead.
 * Each thread has its own stack. */
TOV_API int tov__unix_start_time(void);
TOV_API int tov__unix_end_time(int *elapsed_us);

TOV_END_DECLS

#endif
