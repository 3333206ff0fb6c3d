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
