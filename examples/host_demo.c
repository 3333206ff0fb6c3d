/*
 * host_demo.c -- a host program using the library: it installs a log
 * callback, allocates and frees through the library's memory manager, writes
 * a few log records and prints the memory summary.
 */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "tov/tov_log.h"
#include "tov/tov_mem.h"
#include "tov/tov_nls.h"

static int records_seen = 0;

static void host_log(int level, const char *type, const char *format, va_list args)
{
    char text[1024];
    /* Formats arrive untouched: message keys are translated by the host. */
    vsnprintf(text, sizeof text, tov__nls_nlst(format), args);
    records_seen++;
    printf("[host log] level %d type \"%s\": %s", level, type ? type : "(none)", text);
    size_t n = strlen(text);
    if (n == 0 || text[n - 1] != '\n')
        putchar('\n');
}

int main(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    char summary[128];

    printf("== records to the standard error stream (no callback yet)\n");
    fflush(stdout);
    tov__log_set_version(1, 0, 1, "2026-12-14", "12:00:00", "a", "Linux");
    tov__log_write("WARNING", "a warning before the host installs its callback");

    tov__log_set_log_cb(host_log);
    printf("== records through the host's callback\n");
    tov__log_write("ACTION", "host demo started");

    void *blocks[10];
    for (int i = 0; i < 10; i++)
        blocks[i] = tov__mem_malloc(100 * (i + 1), 1, __FILE__, __LINE__);
    mem_log_summary(summary);
    printf("after 10 allocations: %s", summary);

    tov__mem_link_add(blocks[0]);
    int holders = 0;
    tov__mem_link_get(blocks[0], &holders);
    printf("block 0 is shared by %d holders\n", holders);

    for (int i = 0; i < 10; i++)
        tov__mem_free(blocks[i], 1, __FILE__, __LINE__);
    tov__mem_free(blocks[0], 1, __FILE__, __LINE__);

    tov__mem_free(NULL, 1, __FILE__, __LINE__); /* a host mistake: logged, harmless */
    status_check(__FILE__, __LINE__);

    mem_log_summary(summary);
    printf("after freeing: %s", summary);
    printf("log records received: %d\n", records_seen);
    return 0;
}
