/*
 * case_count.h -- how many random cases a test runs: the sanitizers slow
 * the code down several times, so a sanitized build runs fewer.
 */
#ifndef TEST_CASE_COUNT_H
#define TEST_CASE_COUNT_H

#if defined(__SANITIZE_ADDRESS__)
#define TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TEST_SANITIZED 1
#endif
#endif
#ifndef TEST_SANITIZED
#define TEST_SANITIZED 0
#endif

/* release cases in a plain build, sanitized cases under the sanitizers. */
inline int test_case_count(int release, int sanitized) { return TEST_SANITIZED ? sanitized : release; }

#endif
