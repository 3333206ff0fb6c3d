/*
 * nls_scratch.h -- what the configuration, catalogue and language tests
 * share: the python3 reference (tests/tov/nls_oracle.py), hex fields, a
 * product folder of their own and a clean language state.
 */
#ifndef TESTS_TOV_NLS_SCRATCH_H
#define TESTS_TOV_NLS_SCRATCH_H

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/log_recorder.h"
#include "tov/fs_scratch.h"
#include "tov/tov_brenic.h"
#include "tov/tov_cfg.h"
#include "tov/tov_err.h"
#include "tov/tov_nls.h"

/* Smaller workloads under the sanitizers. */
#if defined(__SANITIZE_ADDRESS__)
#define NLS_TEST_SCALE 4
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NLS_TEST_SCALE 4
#endif
#endif
#ifndef NLS_TEST_SCALE
#define NLS_TEST_SCALE 1
#endif

inline std::string nls_unhex(const std::string &h)
{
    std::string out;
    if (h == "-")
        return out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out.push_back((char)std::stoi(h.substr(i, 2), nullptr, 16));
    return out;
}

/* Runs the reference with its arguments; one vector of fields per line.
 * Empty when the reference failed. */
inline std::vector<std::vector<std::string>> nls_oracle(const std::string &args)
{
    const char *src = getenv("CORELUMETH_SOURCE_DIR");
    std::string script = std::string(src ? src : ".") + "/tests/tov/nls_oracle.py";
    const char *python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    int code = 0;
    std::string out = run_oracle(std::string(python) + " " + script + " " + args, &code);
    std::vector<std::vector<std::string>> rows;
    if (code != 0)
        return rows;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream words(line);
        std::string w;
        while (words >> w)
            fields.push_back(w);
        rows.push_back(fields);
    }
    return rows;
}

/* A message key of module path `path`, as TOV_MSG builds them. */
inline std::string nls_key(const std::string &path, const std::string &english, int line = 12)
{
    return "@$@#" + path + "@$@#GENERAL@$@#" + std::to_string(line) + "@$@#" + english;
}

/* Environment of the language start, cleared by every test. */
inline void nls_clear_env()
{
    for (const char *name : {"AMBRIX_LANG", "LANG", "BRENIC_NLS_MSG", "AMBRIX_LANG_SUPPORT",
                             "BRENIC_DEBUG_VALUES", "BRENIC_EDIR", "AMBRIX_EDIR", "BRENIC_DIR",
                             "AMBRIX_DIR"})
        unsetenv(name);
}

/*
 * Each test gets a product folder of its own (AMBRIX_EDIR), English, an
 * empty log and an empty error catalogue; the language state is reset
 * afterwards.
 */
class NlsTest : public ::testing::Test {
  protected:
    scratch_dir edir;

    void SetUp() override
    {
        log_recorder::install();
        nls_clear_env();
        tov_nls_test_reset();
        tov_err_test_reset();
        setenv("AMBRIX_EDIR", edir.path().c_str(), 1);
        tov__brenic_test_reset();
        log_recorder::clear();
    }
    void TearDown() override
    {
        nls_clear_env();
        tov_nls_test_reset();
        tov_err_test_reset();
        tov__cfg_free();
        tov__brenic_test_reset();
    }

    /* <edir>/all/lang/<lang>/<leaf>/<name> */
    std::string lang_file(const std::string &lang, const std::string &leaf,
                          const std::string &name = "") const
    {
        std::string p = edir.path() + "/all/lang/" + lang + "/" + leaf;
        return name.empty() ? p : p + "/" + name;
    }

    /* Starts the language with AMBRIX_LANG and LANG (null: unset). */
    int start(const char *ambrix_lang, const char *lang)
    {
        if (ambrix_lang != nullptr)
            setenv("AMBRIX_LANG", ambrix_lang, 1);
        else
            unsetenv("AMBRIX_LANG");
        if (lang != nullptr)
            setenv("LANG", lang, 1);
        else
            unsetenv("LANG");
        return tov__nls_init();
    }
};

#endif
