/*
 * mat_test_log.h -- a log recorder for the geometry tests.
 *
 * The log callback cannot be removed once installed, so one global recorder
 * keeps every record; tests clear it and look for the INTERNAL record of a
 * failed check by its check text.
 */
#ifndef MAT_TEST_LOG_H
#define MAT_TEST_LOG_H

#include <stdarg.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "tov/tov_log.h"
#include "tov/tov_mem.h"

struct LogRecord {
    int level;
    std::string type;
    std::string text;
};

inline std::vector<LogRecord> &log_records()
{
    static std::vector<LogRecord> records;
    return records;
}

inline void log_recorder(int level, const char *type, const char *format, va_list args)
{
    char buf[2048];
    va_list copy;
    va_copy(copy, args);
    vsnprintf(buf, sizeof buf, format, copy);
    va_end(copy);
    log_records().push_back({level, type ? type : "", buf});
}

/* Installs the recorder (once) and empties it. */
inline void log_clear()
{
    static bool installed = false;
    if (!installed) {
        tov__log_set_log_cb(log_recorder);
        installed = true;
    }
    log_records().clear();
}

/* Number of INTERNAL records "(<check>) at <file> <line>\n" for a check text. */
inline int log_internal_count(const std::string &check)
{
    int n = 0;
    std::string head = "(" + check + ") at ";
    for (const LogRecord &r : log_records())
        if (r.type == "INTERNAL" && r.text.compare(0, head.size(), head) == 0)
            n++;
    return n;
}

inline int live_blocks()
{
    tov_mem_info info;
    tov__mem_get_info(&info);
    return info.alloc_num;
}

#endif
