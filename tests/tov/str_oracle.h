/*
 * str_oracle.h -- what the string toolbox tests share: running the python3
 * reference (tests/tov/str_oracle.py), reading its hex fields, and a fixture
 * that starts each test in English and returns to it afterwards.
 */
#ifndef STR_ORACLE_H
#define STR_ORACLE_H

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "tov/container_log.h"
#include "tov/tov_nls.h"
#include "tov/tov_str.h"

/* Smaller random workloads under the sanitizers. */
#if defined(__SANITIZE_ADDRESS__)
#define STR_TEST_SCALE 4
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STR_TEST_SCALE 4
#endif
#endif
#ifndef STR_TEST_SCALE
#define STR_TEST_SCALE 1
#endif

/* Language numbers and encoding modes of the four double-byte codecs. */
struct str_codec {
    const char *codec; /* python3 codec name */
    int lang;
    int encoding;
};
static const str_codec str_codecs[] = {
    {"cp932", TOV_NLS_LANG_JA, TOV_NLS_ENC_SJIS},
    {"cp950", TOV_NLS_LANG_BIG5, TOV_NLS_ENC_BIG5},
    {"gbk", TOV_NLS_LANG_GB, TOV_NLS_ENC_GB2312},
    {"cp949", TOV_NLS_LANG_KO, TOV_NLS_ENC_EUCKR},
};

inline std::string unhex(const std::string &h)
{
    std::string out;
    if (h == "-")
        return out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out.push_back((char)std::stoi(h.substr(i, 2), nullptr, 16));
    return out;
}

inline std::string to_hex(const std::string &s)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out.empty() ? "-" : out;
}

inline std::vector<std::string> split_fields(const std::string &line, char sep = ' ')
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, sep))
        fields.push_back(field);
    return fields;
}

/* Runs a python3 reference script of tests/tov with the given arguments
 * (env_prefix, e.g. "TZ=UTC0 ", goes before the command) and gives its
 * lines split into fields.  An empty result means the reference failed,
 * which the caller reports. */
inline std::vector<std::vector<std::string>> run_oracle_script(const std::string &name,
                                                              const std::string &args,
                                                              const std::string &env_prefix = "")
{
    const char *src = getenv("CORELUMETH_SOURCE_DIR");
    std::string script = std::string(src ? src : ".") + "/tests/tov/" + name;
    /* The system interpreter starts fastest; any python3 will do. */
    const char *python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    std::string cmd = env_prefix + python + " " + script + " " + args;
    std::vector<std::vector<std::string>> rows;
    FILE *pipe = popen(cmd.c_str(), "r");
    if (pipe == nullptr)
        return rows;
    std::string line;
    char buf[65536];
    while (fgets(buf, sizeof buf, pipe) != nullptr) {
        line += buf;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            rows.push_back(split_fields(line));
            line.clear();
        }
    }
    if (pclose(pipe) != 0)
        rows.clear();
    return rows;
}

/* The string toolbox's reference, tests/tov/str_oracle.py. */
inline std::vector<std::vector<std::string>> run_oracle(const std::string &args,
                                                       const std::string &env_prefix = "")
{
    return run_oracle_script("str_oracle.py", args, env_prefix);
}

/* Each test starts in English with an empty log and ends in English. */
class StrLangTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_start();
        tov_nls_set_lang(TOV_NLS_LANG_EN, TOV_NLS_ENC_NONE);
    }
    void TearDown() override { tov_nls_set_lang(TOV_NLS_LANG_EN, TOV_NLS_ENC_NONE); }
};

#endif
