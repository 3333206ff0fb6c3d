/*
 * mat_test_log.h -- the geometry tests' view of the shared log recorder: tests
 * clear it and look for the INTERNAL record of a failed check by its text.
 */
#ifndef MAT_TEST_LOG_H
#define MAT_TEST_LOG_H

#include <string>
#include <vector>

#include "support/log_recorder.h"

using LogRecord = log_record_seen;

inline std::vector<LogRecord> &log_records() { return log_recorder::records(); }

/* Installs the recorder (once) and empties it. */
inline void log_clear()
{
    log_recorder::install();
    log_recorder::clear();
}

/* Number of INTERNAL records "(<check>) at <file> <line>\n" for a check text. */
inline int log_internal_count(const std::string &check) { return log_recorder::count_check(check); }

#endif
