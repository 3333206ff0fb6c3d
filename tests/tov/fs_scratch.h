/*
 * fs_scratch.h -- scratch folders, file helpers and oracle commands for the
 * tests of the operating-system and file layers.
 */
#ifndef TESTS_TOV_FS_SCRATCH_H
#define TESTS_TOV_FS_SCRATCH_H

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

/* A fresh folder, removed with everything in it (links are not followed). */
class scratch_dir {
  public:
    scratch_dir()
    {
        const char *tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && tmp[0] ? tmp : "/tmp") + "/tovfsXXXXXX";
        char buf[4096];
        snprintf(buf, sizeof buf, "%s", pattern.c_str());
        if (mkdtemp(buf) != nullptr)
            path_ = buf;
    }
    ~scratch_dir()
    {
        std::error_code ec;
        /* Folders made read-only by a test must be writable to be emptied. */
        if (!path_.empty()) {
            for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
                 !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
                if (it->is_directory(ec) && !it->is_symlink(ec))
                    chmod(it->path().c_str(), 0755);
            std::filesystem::remove_all(path_, ec);
        }
    }
    scratch_dir(const scratch_dir &) = delete;
    scratch_dir &operator=(const scratch_dir &) = delete;
    const std::string &path() const { return path_; }
    std::string operator/(const std::string &rel) const { return path_ + "/" + rel; }

  private:
    std::string path_;
};

inline void write_file(const std::string &path, const std::string &bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}

inline std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

inline bool exists_nofollow(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

/* Quotes a text for the test's own shell command lines. */
inline std::string sh_quote(const std::string &text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

/* Runs an oracle command through the shell and gives its standard output
 * with one trailing newline removed; *code gets the exit status. */
inline std::string run_oracle(const std::string &cmd, int *code = nullptr)
{
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int st = pclose(p);
    if (code != nullptr)
        *code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

/* Runs a python3 program given as text with its arguments. */
inline std::string run_python(const std::string &program, const std::string &args = "",
                              int *code = nullptr)
{
    return run_oracle("python3 -c " + sh_quote(program) + " " + args, code);
}

#endif
