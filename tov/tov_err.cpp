/*
 * tov_err.cpp -- error sound, system error text and the extended error text.
 */
#include "tov/tov_err.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "tov/tov_assert.h"
#include "tov/tov_cfg.h"
#include "tov/tov_mem.h"
#include "tov/tov_nls.h"

enum { ERR_EXT_BUF = 10000 };

/* The one extended-text slot. */
static int err_ext_status = -1;
static char *err_ext_text = nullptr;

void tov__err_sound(void)
{
    char enabled = 1;
    int found = 0;
    if (tov__cfg_get("error_sound_enable", &enabled, &found) != 0) {
        status_check(__FILE__, __LINE__);
        return;
    }
    /* There is no sound player on this platform and no sound file is ever
     * set, so an enabled sound is silent too. */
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
    if (err_ext_text != nullptr)
        TOV_FREE(err_ext_text);
    err_ext_text = nullptr;
    if (!TOV_PTR_OK(copy)) {
        tov__log_assert("((unsigned int)(err_ext) > 1000)", __FILE__, __LINE__);
        return;
    }
    memcpy(copy, buf, len);
    err_ext_text = copy;
    err_ext_status = status;
}

const char *tov__err_ext_get(int status)
{
    return (status == err_ext_status && err_ext_text != nullptr) ? err_ext_text : nullptr;
}

void tov__err_ext_reset(void)
{
    if (err_ext_text != nullptr)
        TOV_FREE(err_ext_text);
    err_ext_text = nullptr;
    err_ext_status = -1;
}
