/* Protected files under a host memory manager that records the largest
 * request and refuses one allocation after another: damaged and forged
 * containers never make the reader allocate more than the container holds,
 * and every refusal leaves no block and no partial file behind. */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "support/log_recorder.h"
#include "tov/fs_scratch.h"
#include "tov/tov_brenic.h"
#include "tov/tov_crypt.h"
#include "tov/tov_fs.h"
#include "tov/tov_mem.h"

namespace {

namespace manager {
int refuse_after = -1;
int live = 0;
long long largest = 0;

bool refuse(int size)
{
    if (size > largest)
        largest = size;
    if (refuse_after < 0)
        return false;
    if (refuse_after-- == 0) {
        refuse_after = -1;
        return true;
    }
    return false;
}
void *host_malloc(int size, int, const char *, int)
{
    if (size < 0 || refuse(size))
        return nullptr;
    live++;
    return malloc((size_t)size + 1);
}
void *host_calloc(int n, int size, int, const char *, int)
{
    if (n < 0 || size < 0 || refuse(n * size))
        return nullptr;
    live++;
    return calloc((size_t)n * (size_t)size + 1, 1);
}
void *host_realloc(void *p, int size, int, const char *, int)
{
    if (size < 0 || refuse(size))
        return nullptr;
    if (p == nullptr)
        live++;
    return realloc(p, (size_t)size + 1);
}
void host_free(void *p, int, const char *, int)
{
    if (p != nullptr)
        live--;
    free(p);
}
int host_link_add(void *) { return 0; }
int host_link_get(void *, int *count)
{
    *count = 1;
    return 0;
}
struct install_first {
    install_first()
    {
        static const tov_mem_manager host = {host_malloc, host_calloc,   host_realloc,
                                             host_free,   host_link_add, host_link_get};
        tov__mem_set_external_manager(&host);
    }
} installed;
} // namespace manager

std::string text(int lines, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string out;
    for (int i = 0; i < lines; i++)
        out += "X" + std::to_string(rng() % 100000) + "Y" + std::to_string(rng() % 100000) +
               "D01*\n";
    return out;
}

int ru8(int x)
{
    return (x + 7) & ~7;
}

class CryptMemory : public ::testing::Test {
  protected:
    void SetUp() override
    {
        log_recorder::install();
        log_recorder::clear();
        setenv("BRENIC_DIR", root.path().c_str(), 1);
        setenv("AMBRIX_TMP", root.path().c_str(), 1);
        tov__brenic_test_reset();
        tov__crypt_test_forget_keys();
    }
    scratch_dir root;
    scratch_dir dir;
};

/* Containers cut, flipped, stretched and forged: the reader refuses them or
 * reads them, and never asks for more memory than the container's length
 * rounded up to 8.  Read as files in the compressed form, a damaged one
 * gives found 0 or the original data, except for the rare damage that hits
 * the compressed form's marker. */
TEST_F(CryptMemory, DamagedContainersStayInBounds)
{
    std::mt19937 rng(77);
    std::vector<std::string> plains = {text(40, 1), text(300, 2), std::string(400, '\n'),
                                       "short"};
    std::vector<std::string> containers;
    std::vector<int> flags_of;
    for (int k = 0; k < 12; k++) {
        int flags = (k % 7) | (k % 2 ? TOV_CRYPT_TEXT : 0) | (k % 3 == 0 ? TOV_CRYPT_RANDOM : 0);
        const std::string &plain = plains[k % plains.size()];
        int room = 0, len = 0;
        ASSERT_EQ(tov__crypt_encrypted_size(flags, (int)plain.size(), &room), 0);
        std::string c(room, '\0');
        ASSERT_EQ(tov__crypt_encrypt_buffer(flags, plain.data(), (int)plain.size(), room, c.data(),
                                            &len),
                  0);
        c.resize(len);
        containers.push_back(c);
        flags_of.push_back(flags);
    }
    int rounds = 10000, read_ok = 0;
    for (int round = 0; round < rounds; round++) {
        size_t which = rng() % containers.size();
        std::string c = containers[which];
        switch (rng() % 4) {
        case 0:
            c.resize(rng() % c.size());
            break;
        case 1:
            for (int n = 1 + rng() % 4; n > 0; n--)
                c[rng() % c.size()] ^= (char)(1 << (rng() % 8));
            break;
        case 2:
            c.insert(rng() % c.size(), std::string(1 + rng() % 9, (char)rng()));
            break;
        default:
            c.erase(4 + rng() % (c.size() - 4), 1 + rng() % 16);
            break;
        }
        std::vector<char> out(c.size() + 10);
        int len = 0;
        manager::largest = 0;
        int st = tov__crypt_decrypt_buffer(0, c.data(), (int)c.size(), (int)out.size(), out.data(),
                                           &len);
        ASSERT_LE(manager::largest, ru8((int)c.size())) << round;
        if (st == 0) {
            read_ok++;
            ASSERT_LE(len, (int)c.size());
        } else {
            ASSERT_TRUE(st == TOV_CRYPT_ERR) << st;
        }
        if (round % 500 == 0)
            log_recorder::clear();
    }
    EXPECT_LT(read_ok, rounds / 2);

    /* The same through files in the compressed form. */
    std::string data = text(150, 5);
    std::string path = dir / "job";
    ASSERT_EQ(tov__fs_write_protected_file(2, 0x2000, 0x100, data.data(), (int)data.size(),
                                           path.c_str(), 0),
              0);
    std::string good = read_file(path);
    int found_rounds = 0, garbled_rounds = 0;
    int live = manager::live;
    rounds = 2000;
    for (int round = 0; round < rounds; round++) {
        std::string c = good;
        if (rng() % 2)
            c.resize(rng() % c.size());
        else
            for (int n = 1 + rng() % 3; n > 0; n--)
                c[4 + rng() % (c.size() - 4)] ^= (char)(1 << (rng() % 8));
        write_file(path, c);
        char *buf = nullptr;
        int len = -1;
        unsigned char found = 9;
        ASSERT_EQ(tov__fs_read_protected_file(0, 0, 0, path.c_str(), &buf, &len, &found), 0);
        if (found) {
            /* The container has no checksum of its own: damage that garbles
             * the marker of the compressed form reads as plain data. */
            if (c.empty()) /* an empty file */
                ASSERT_TRUE(buf == nullptr && len == 0);
            else if (std::string(buf, len) == data)
                found_rounds++;
            else
                garbled_rounds++;
            tov__mem_free(buf, 1, __FILE__, __LINE__);
        } else {
            ASSERT_EQ(buf, nullptr);
        }
        if (round % 500 == 0)
            log_recorder::clear();
    }
    /* Each container starts with random bytes, so the counts vary from run
     * to run: garbled reads average about 0.5 % and reach 1 % now and then. */
    EXPECT_LT(found_rounds, rounds / 10);
    EXPECT_LT(garbled_rounds, rounds / 25);
    EXPECT_EQ(manager::live, live);
}

/* A forged N of INT_MAX (python's writer) does not size the block buffer. */
TEST_F(CryptMemory, ForgedNDoesNotSizeTheBuffer)
{
    std::string data = text(100, 3);
    write_file(dir / "plain", data);
    const char *src = getenv("CORELUMETH_SOURCE_DIR");
    int code = -1;
    run_oracle("python3 " + sh_quote(std::string(src ? src : ".") + "/tests/tov/crypt_oracle.py") +
                   " write - " + sh_quote("0003:" + dir / "plain" + ":" + dir / "forged:2147483647"),
               &code);
    ASSERT_EQ(code, 0);
    std::string c = read_file(dir / "forged");
    std::vector<char> out(c.size() + 10);
    int len = 0;
    manager::largest = 0;
    ASSERT_EQ(tov__crypt_decrypt_buffer(0, c.data(), (int)c.size(), (int)out.size(), out.data(),
                                        &len),
              0);
    EXPECT_EQ(std::string(out.data(), len), data);
    EXPECT_LE(manager::largest, ru8((int)c.size()));
}

/* Each allocation of a write and of a read refused in turn. */
TEST_F(CryptMemory, RefusedAllocations)
{
    std::string data = text(2000, 9);
    std::string path = dir / "job";
    ASSERT_EQ(tov__fs_write_protected_file(1, 0, 0, "previous", 8, path.c_str(), 0), 0);
    std::string previous = read_file(path);
    bool capacity_seen = false;
    for (int k = 0;; k++) {
        ASSERT_LT(k, 100);
        int live = manager::live;
        log_recorder::clear();
        manager::refuse_after = k;
        int st = tov__fs_write_protected_file(1, 0x2000, 0x100, data.data(), (int)data.size(),
                                              path.c_str(), 0);
        bool refused = manager::refuse_after == -1;
        manager::refuse_after = -1;
        EXPECT_EQ(manager::live, live) << k;
        EXPECT_EQ(run_oracle("ls -A " + sh_quote(dir.path())), "job") << k;
        if (st != 0) {
            EXPECT_TRUE(refused);
            EXPECT_TRUE(read_file(path) == previous) << k;
            continue;
        }
        if (log_recorder::count_text("QMX++ job disk capacity is larger than usual") == 1)
            capacity_seen = true;
        char *buf = nullptr;
        int len = 0;
        unsigned char found = 0;
        ASSERT_EQ(tov__fs_read_protected_file(0, 0, 0, path.c_str(), &buf, &len, &found), 0);
        ASSERT_EQ(found, 1) << k;
        EXPECT_TRUE(std::string(buf, len) == data);
        tov__mem_free(buf, 1, __FILE__, __LINE__);
        if (!refused)
            break;
        ASSERT_EQ(tov__fs_write_protected_file(1, 0, 0, "previous", 8, path.c_str(), 0), 0);
        previous = read_file(path);
    }
    /* A refusal inside the compression stores the data plain. */
    EXPECT_TRUE(capacity_seen);

    ASSERT_EQ(tov__fs_write_protected_file(1, 0x2000, 0x100, data.data(), (int)data.size(),
                                           path.c_str(), 0),
              0);
    for (int k = 0;; k++) {
        ASSERT_LT(k, 100);
        int live = manager::live;
        manager::refuse_after = k;
        char *buf = nullptr;
        int len = 0;
        unsigned char found = 9;
        ASSERT_EQ(tov__fs_read_protected_file(0, 0, 0, path.c_str(), &buf, &len, &found), 0);
        bool refused = manager::refuse_after == -1;
        manager::refuse_after = -1;
        if (found) {
            EXPECT_TRUE(std::string(buf, len) == data);
            tov__mem_free(buf, 1, __FILE__, __LINE__);
        } else {
            EXPECT_EQ(buf, nullptr);
        }
        EXPECT_EQ(manager::live, live) << k;
        if (!refused) {
            EXPECT_EQ(found, 1);
            break;
        }
        EXPECT_EQ(found, 0) << k;
    }
}

} // namespace
