/*
 * log_recorder.h -- a log callback for tests that records every record.
 *
 * The library keeps a callback once installed, so the recorder is global:
 * call log_recorder::install() in each test (idempotent) and clear() to start
 * from an empty list.
 */
#ifndef TESTS_LOG_RECORDER_H
#define TESTS_LOG_RECORDER_H

#include <stdarg.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "tov/tov_log.h"
#include "tov/tov_mem.h"
#include "tov/tov_nls.h"

struct log_record_seen {
    int level;
    bool has_type;
    std::string type;
    std::string format; /* as handed to the callback, untranslated */
    std::string text;   /* the translated format filled with the arguments */
    std::string check;  /* the check text of an assertion record, else "" */
};

class log_recorder {
  public:
    static std::vector<log_record_seen> &records()
    {
        static std::vector<log_record_seen> seen;
        return seen;
    }

    static void install() { tov__log_set_log_cb(&log_recorder::callback); }
    static void clear() { records().clear(); }

    /* Records whose text contains `needle`. */
    static int count_text(const std::string &needle)
    {
        int n = 0;
        for (const auto &r : records())
            n += r.text.find(needle) != std::string::npos;
        return n;
    }

    /* The INTERNAL assertion records' check texts, in order. */
    static std::vector<std::string> checks()
    {
        std::vector<std::string> out;
        for (const auto &r : records())
            if (r.type == "INTERNAL" && r.format == "(%s) at %s %d\n")
                out.push_back(r.check);
        return out;
    }

    /* Assertion records holding exactly this check text. */
    static int count_check(const std::string &check)
    {
        int n = 0;
        for (const auto &r : records())
            n += r.type == "INTERNAL" && r.format == "(%s) at %s %d\n" && r.check == check;
        return n;
    }

    static int count_type(const std::string &type)
    {
        int n = 0;
        for (const auto &r : records())
            n += r.type == type;
        return n;
    }

  private:
    static void callback(int level, const char *type, const char *format, va_list args)
    {
        char text[20000];
        va_list copy;
        va_copy(copy, args);
        vsnprintf(text, sizeof text, tov__nls_nlst(format), copy);
        va_end(copy);
        log_record_seen r{level, type != nullptr, type ? type : "", format, text, ""};
        if (r.type == "INTERNAL" && r.format == "(%s) at %s %d\n") {
            va_list first;
            va_copy(first, args);
            r.check = va_arg(first, const char *);
            va_end(first);
        }
        records().push_back(r);
    }
};

/* Live tracked blocks of the memory service. */
inline int live_blocks()
{
    tov_mem_info info;
    tov__mem_get_info(&info);
    return info.alloc_num;
}

#endif
