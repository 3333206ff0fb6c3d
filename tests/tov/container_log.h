/*
 * container_log.h -- a log recorder for the container tests: installs one
 * callback (it cannot be removed) that keeps every record, formatted, so a
 * test can look for exact assertion texts.
 */
#ifndef CONTAINER_LOG_H
#define CONTAINER_LOG_H

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "tov/tov_log.h"
#include "tov/tov_mem.h"
#include "tov/tov_nls.h"

struct LoggedRecord {
    int level;
    std::string type;
    std::string format;
    std::string text;
    std::string check;  /* the expression of an assertion record, else "" */
};

inline std::vector<LoggedRecord> &logged()
{
    static std::vector<LoggedRecord> records;
    return records;
}

inline void record_log(int level, const char *type, const char *format, va_list args)
{
    LoggedRecord r;
    r.level = level;
    r.type = type != nullptr ? type : "";
    r.format = format != nullptr ? format : "";
    char buf[4096];
    va_list copy;
    va_copy(copy, args);
    vsnprintf(buf, sizeof buf, tov__nls_nlst(format), copy); /* keys read as English */
    va_end(copy);
    r.text = buf;
    if (r.type == "INTERNAL" && r.format == "(%s) at %s %d\n") {
        va_list first;
        va_copy(first, args);
        r.check = va_arg(first, const char *);
        va_end(first);
    }
    logged().push_back(r);
}

inline void log_start()
{
    tov__log_set_log_cb(record_log);
    logged().clear();
}

/* Number of assertion records holding exactly this check text. */
inline int checks_logged(const char *check)
{
    int n = 0;
    for (const LoggedRecord &r : logged())
        n += r.check == check;
    return n;
}

inline int internal_records()
{
    int n = 0;
    for (const LoggedRecord &r : logged())
        n += r.type == "INTERNAL";
    return n;
}

inline int live_blocks()
{
    tov_mem_info info;
    tov__mem_get_info(&info);
    return info.alloc_num;
}

#endif
