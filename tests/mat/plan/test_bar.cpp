/*
 * Barcode artwork: the bars are rendered into a grey-scale image and read
 * back with zbarimg (zbar-tools), an independent Code 39 decoder; check
 * characters come from the public Code 39 value table typed here.  Widths,
 * ratios, width modes, refusals and ownership are checked on the RECTs.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "mat/mat_test_log.h"
#include "mat/plan/mat_bar.h"
#include "tov/tov_mem.h"

namespace {

// The position of a character is its value: "0" is 0, "A" is 10, "Z" is 35 and "%" is 42, which
// makes 43 values in all.
const char *code39_values = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";

/* Check character of an encoded Code 39 text by the public value table. */
char check_char(const std::string &encoded)
{
    // Adds the values and takes the remainder by 43. "ABC-123" gives 10 + 11 + 12 + 36 + 1 + 2 + 3
    // = 75, remainder 32, so "W". Each character must be in the table, since the result of strchr
    // is used without a check.
    int sum = 0;
    for (char c : encoded)
        sum += (int)(strchr(code39_values, c) - code39_values);
    return code39_values[sum % 43];
}

// Holds copies of what one request returned, so tests can keep it without owning library memory.
// After a refusal the bars and the text are empty.
struct Barcode {
    int status = -1;
    std::vector<shape> bars;
    std::string human;
    shape bb{};
};

Barcode make(const char *text, int code, int ratio = 3, bool check = false, bool substitute = false,
             int mode = 0, int value = 0, int height = 40000)
{
    barc req{code, height, mode, value, ratio, (unsigned char)check, (unsigned char)substitute};
    Barcode b;
    // The count starts at a value no barcode can have, so the refusal branch can tell whether it
    // was touched.
    int num = -7;
    shape *arr = nullptr;
    char human[100];
    // Filled with "x" so that the terminator of the readable text has to come from the call and
    // not from a buffer that happened to hold zeros.
    memset(human, 'x', sizeof human);
    b.status = mat__bar_create(text, &req, &num, &arr, human, &b.bb);
    if (b.status == 0) {
        // The bars are copied out and the array is freed at once, because the fixture compares the
        // number of live blocks after each test.
        b.bars.assign(arr, arr + num);
        b.human = human;
        tov__mem_free(arr, 1, __FILE__, __LINE__);
    } else {
        EXPECT_EQ(num, -7);
        EXPECT_EQ(arr, nullptr);
    }
    return b;
}

// Width of the narrowest bar, taken as the module. This works because a Code 39 symbol always has
// at least one narrow bar. Without bars the result is INT_MAX, so callers need a successful
// barcode.
int narrow_of(const Barcode &b)
{
    int n = INT_MAX;
    for (const shape &s : b.bars)
        n = std::min(n, s.s.rect.w);
    return n;
}

/* Renders the bars at 3 pixels per narrow module into a PGM file with a
 * white margin and returns zbarimg's reading ("" when nothing decodes). */
std::string decode(const Barcode &b)
{
    const int px = 3, margin = 30, rows = 60;
    int n = narrow_of(b);
    // The product is formed in 64 bits because a barcode close to the int limit times 3 would
    // overflow. Dividing by the module then makes the image size independent of the real width.
    int cols = (int)((long long)b.bb.s.rect.w * px / n) + 2 * margin;
    std::vector<unsigned char> img((size_t)cols * rows, 255);
    for (const shape &s : b.bars) {
        int x0 = margin + (int)((long long)s.s.rect.pll.x * px / n);
        // Both edges are scaled from absolute positions, so rounding does not add up along the
        // row. With a module of 100, a bar at 1000 of width 300 covers pixels 60 up to, but not
        // including, 69.
        int x1 = margin + (int)((long long)(s.s.rect.pll.x + s.s.rect.w) * px / n);
        for (int y = 10; y < rows - 10; y++)
            for (int x = x0; x < x1; x++)
                img[(size_t)y * cols + x] = 0;
    }
    // mkstemp replaces the six X in place and needs them at the end of the name, so the .pgm
    // suffix is added later by renaming the file.
    char path[] = "/tmp/bar_test_XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    std::string head = "P5\n" + std::to_string(cols) + " " + std::to_string(rows) + "\n255\n";
    EXPECT_EQ(write(fd, head.data(), head.size()), (ssize_t)head.size());
    EXPECT_EQ(write(fd, img.data(), img.size()), (ssize_t)img.size());
    close(fd);
    std::string pgm = std::string(path) + ".pgm";
    rename(path, pgm.c_str());
    // All symbologies are switched off before Code 39 is switched on, so no other reading can pass
    // for a result. Raw output leaves out the type prefix. If zbarimg cannot be run, the reading
    // is empty and the comparison fails.
    std::string cmd = "zbarimg --raw -q -Sdisable -Scode39.enable " + pgm + " 2>/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    std::string out;
    if (p != nullptr) {
        char buf[4096];
        size_t got;
        while ((got = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, got);
        pclose(p);
    }
    unlink(pgm.c_str());
    // zbarimg ends its reading with a newline that is not part of the barcode.
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

/* Full ASCII reading of a plain Code 39 text, by the rules of the public
 * table: $A-$Z codes 1-26, %A-%E 27-31, %F-%J 59-63, %K-%O 91-95, %P-%T
 * 123-127, %U NUL, %V "@", %W "`", /A-/O 33-47, /Z ":", +A-+Z "a"-"z". */
std::string full_ascii_reading(const std::string &plain)
{
    std::string out;
    for (size_t i = 0; i < plain.size(); i++) {
        char c = plain[i];
        // A shift character with nothing after it stands for itself; otherwise it is used up
        // together with the letter that follows.
        if (strchr("$%/+", c) == nullptr || i + 1 == plain.size()) {
            out += c;
            continue;
        }
        int k = plain[++i] - 'A';
        switch (c) {
        case '$': out += (char)(1 + k); break;
        case '+': out += (char)('a' + k); break;
        case '/': out += k == 25 ? ':' : (char)(33 + k); break;
        default: {
            // Each base is the first code of a run of five letters. For "%G", k is 6, so the
            // second base 59 plus 1 gives 60, which is "<". The letters from U on do not follow
            // the runs and are handled apart.
            const int base[4] = {27, 59, 91, 123};
            if (k < 20)
                out += (char)(base[k / 5] + k % 5);
            else
                out += k == 20 ? '\0' : (k == 21 ? '@' : '`');
        }
        }
    }
    return out;
}

// Total width in narrow modules, quiet zones included. It is also the amount by which the total
// grows when the module grows by one unit.
long long modules_of(const Barcode &b) { return b.bb.s.rect.w / narrow_of(b); }

// Checks each test for leaked blocks: the count of live blocks is taken after the log is cleared
// and must be the same at the end. A test that calls the library directly therefore has to free
// the array itself.
class BarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_clear();
        baseline = live_blocks();
    }
    void TearDown() override { EXPECT_EQ(live_blocks(), baseline); }
    int baseline = 0;
};

TEST_F(BarTest, DecodesWithCheckCharacter)
{
    Barcode b = make("ABC-123", 1, 3, true);
    ASSERT_EQ(b.status, 0);
    std::string want = std::string("ABC-123") + check_char("ABC-123");
    EXPECT_EQ(b.human, want);
    EXPECT_EQ(decode(b), want);
}

TEST_F(BarTest, EveryCode39CharacterDecodes)
{
    // In plain Code 39 the four shift characters are ordinary data, so the readable text must
    // equal the input at both ratios.
    for (int ratio : {2, 3}) {
        Barcode b = make(code39_values, 1, ratio);
        ASSERT_EQ(b.status, 0);
        EXPECT_EQ(b.human, code39_values);
        EXPECT_EQ(decode(b), code39_values) << "ratio " << ratio;
    }
    /* Full ASCII: the same characters stand for themselves, except the four
     * that shift ("$" "%" "+" "/"), which are written as sequences. */
    Barcode b = make("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. ", 2, 3, true);
    ASSERT_EQ(b.status, 0);
    std::string base = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. ";
    // The values 0 to 38 add up to 741, remainder 10, so the check character is "A".
    EXPECT_EQ(decode(b), base + check_char(base));
}

TEST_F(BarTest, FullAsciiShiftSequences)
{
    Barcode b = make("abc", 2);
    ASSERT_EQ(b.status, 0);
    EXPECT_EQ(b.human, "+A+B+C");
    EXPECT_EQ(decode(b), "+A+B+C");

    /* Every code 1-127, read back with the full ASCII rules. */
    std::string all;
    for (int c = 1; c < 128; c++)
        all += (char)c;
    // Pieces of 24 characters keep each barcode to at most 48 data symbols, as a character may
    // need two. The 127 codes make six pieces, the last with 7. NUL is left out because it would
    // end the text.
    for (size_t at = 0; at < all.size(); at += 24) {
        std::string chunk = all.substr(at, 24);
        Barcode p = make(chunk.c_str(), 2);
        ASSERT_EQ(p.status, 0);
        std::string plain = decode(p);
        EXPECT_EQ(plain, p.human);
        EXPECT_EQ(full_ascii_reading(plain), chunk) << plain;
    }
    /* Control characters and DEL through the plain reading. */
    struct { char c; const char *seq; } ctl[] = {{1, "$A"}, {26, "$Z"}, {27, "%A"}, {31, "%E"}, {127, "%T"}};
    for (auto &t : ctl) {
        char text[2] = {t.c, 0};
        Barcode p = make(text, 2);
        ASSERT_EQ(p.status, 0);
        EXPECT_EQ(p.human, t.seq);
        EXPECT_EQ(decode(p), t.seq);
    }
}

TEST_F(BarTest, LowerCaseInCode39IsUpperCase)
{
    Barcode b = make("abc", 1, 3, true);
    ASSERT_EQ(b.status, 0);
    std::string want = std::string("ABC") + check_char("ABC");
    EXPECT_EQ(b.human, want);
    EXPECT_EQ(decode(b), want);
}

TEST_F(BarTest, CharacterWithoutSymbol)
{
    Barcode refused = make("A#B", 1);
    EXPECT_EQ(refused.status, MAT_BAR_ERR_CHAR);
    // Full ASCII stops at 127, so a byte above that has no symbol even with shift sequences.
    Barcode high = make("A\xe9", 2);
    EXPECT_EQ(high.status, MAT_BAR_ERR_CHAR);

    Barcode subst = make("A#B", 1, 3, false, true);
    ASSERT_EQ(subst.status, 0);
    EXPECT_EQ(subst.human, "A B");
    Barcode space = make("A B", 1);
    ASSERT_EQ(space.status, 0);
    // A substituted character must give the very bars of a typed space, not just a space in the
    // readable text.
    ASSERT_EQ(subst.bars.size(), space.bars.size());
    for (size_t i = 0; i < space.bars.size(); i++)
        EXPECT_EQ(memcmp(&subst.bars[i], &space.bars[i], sizeof(shape)), 0);
}

TEST_F(BarTest, EmptyTextWidthsAndRatio)
{
    for (int ratio : {0, 2, 3, 4, 7}) {
        int c = ratio <= 0 ? 3 : ratio;
        Barcode b = make("", 1, ratio);
        ASSERT_EQ(b.status, 0);
        EXPECT_EQ(b.bars.size(), 10u);
        EXPECT_EQ(b.human, "");
        EXPECT_EQ(b.bb.type, MAT_SHAPE_RECT);
        EXPECT_EQ(b.bb.s.rect.pll.x, 0);
        EXPECT_EQ(b.bb.s.rect.pll.y, 0);
        EXPECT_EQ(b.bb.s.rect.h, 40000);
        // Only start and stop are drawn. Each side has 10 quiet modules and a symbol of three wide
        // and six narrow elements, with two modules between the symbols. At ratio 3 that is 100 *
        // (2 * 25 + 2) = 5200.
        EXPECT_EQ(b.bb.s.rect.w, 100 * (2 * (10 + 3 * c + 6) + 2)) << "ratio " << ratio;
        /* measured ratio: the two bar widths found */
        std::set<int> widths;
        for (const shape &s : b.bars)
            widths.insert(s.s.rect.w);
        ASSERT_EQ(widths.size(), 2u);
        // The set is ordered, so its first entry is the narrow width and its last the wide one.
        EXPECT_EQ(*widths.rbegin(), c * *widths.begin());
    }
}

TEST_F(BarTest, BarsLieInsideTheQuietZones)
{
    Barcode b = make("LOT 42/7", 1, 3, true, false, 3, 254, 12345);
    ASSERT_EQ(b.status, 0);
    int n = 254, prev_end = 0;
    for (const shape &s : b.bars) {
        EXPECT_EQ(s.type, MAT_SHAPE_RECT);
        EXPECT_EQ(s.s.rect.pll.y, 0);
        EXPECT_EQ(s.s.rect.h, 12345);
        EXPECT_TRUE(s.s.rect.w == n || s.s.rect.w == 3 * n);
        // Strictly greater means that bars come in rising order and that neighbours never touch or
        // overlap.
        EXPECT_GT(s.s.rect.pll.x, prev_end);
        prev_end = s.s.rect.pll.x + s.s.rect.w;
    }
    EXPECT_EQ(b.bars.front().s.rect.pll.x, 10 * n);
    EXPECT_EQ(prev_end, b.bb.s.rect.w - 10 * n);
    EXPECT_EQ(decode(b), "LOT 42/7" + std::string(1, check_char("LOT 42/7")));
}

TEST_F(BarTest, WidthModes)
{
    /* Mode 1: at most V long, short of it by less than one module count,
     * also where V * 100 leaves 32 bits. */
    for (int value : {400000, 4000000, 22000000, 60000000, 2000000000}) {
        for (bool check : {false, true}) {
            Barcode b = make("SN-000123", 1, 3, check, false, 1, value);
            ASSERT_EQ(b.status, 0);
            long long total = b.bb.s.rect.w;
            EXPECT_LE(total, value);
            // One more unit per module would add modules_of(b) to the total, so a smaller
            // shortfall proves that the module is the largest that still fits.
            EXPECT_LT(value - total, modules_of(b)) << value;
        }
    }
    /* Mode 1 never goes below the 80-unit module. */
    Barcode tiny = make("SN-000123", 1, 3, false, false, 1, 1000);
    ASSERT_EQ(tiny.status, 0);
    // The lower limit on the module wins over the requested length, so this barcode is longer than
    // the 1000 asked for.
    EXPECT_EQ(narrow_of(tiny), 80);

    /* Mode 2: the barcode of "1" at these widths is at most V long. */
    Barcode two = make("12345", 1, 3, false, false, 2, 1000000);
    ASSERT_EQ(two.status, 0);
    // The module found for the five-character text is used again, through mode 3, to build the
    // barcode of one character, whose length is the one that value limits.
    Barcode one = make("1", 1, 3, false, false, 3, narrow_of(two));
    ASSERT_EQ(one.status, 0);
    EXPECT_LE(one.bb.s.rect.w, 1000000);
    EXPECT_LT(1000000 - one.bb.s.rect.w, modules_of(one));

    /* Modes 3 and 4: the value itself; only mode 4 goes below 80. */
    EXPECT_EQ(narrow_of(make("A", 1, 3, false, false, 3, 500)), 500);
    EXPECT_EQ(narrow_of(make("A", 1, 3, false, false, 3, 50)), 80);
    EXPECT_EQ(narrow_of(make("A", 1, 3, false, false, 4, 50)), 50);
    // Mode 0 ignores the value and uses a module of 100.
    EXPECT_EQ(narrow_of(make("A", 1, 3, false, false, 0, 50)), 100);
}

TEST_F(BarTest, CheckSumMultipleOf43GivesZero)
{
    /* Z (35) + 8 (8) = 43 */
    for (int code : {1, 2}) {
        // Both characters stand for themselves in full ASCII, so the two codes must agree.
        Barcode b = make("Z8", code, 3, true);
        ASSERT_EQ(b.status, 0);
        EXPECT_EQ(b.human, "Z80");
        EXPECT_EQ(decode(b), "Z80");
    }
    Barcode empty = make("", 1, 3, true);
    ASSERT_EQ(empty.status, 0);
    EXPECT_EQ(empty.human, "0");
    /* Full ASCII check characters are counted over the shift sequences. */
    Barcode shifted = make("a$", 2, 3, true);
    ASSERT_EQ(shifted.status, 0);
    // The sequences have the values 41 + 10 + 40 + 13 = 104, remainder 18, which is "I".
    EXPECT_EQ(shifted.human, std::string("+A/D") + check_char("+A/D"));
    EXPECT_EQ(decode(shifted), shifted.human);
}

TEST_F(BarTest, ReadableTextHolds99Characters)
{
    std::string text(120, '7');
    Barcode b = make(text.c_str(), 1, 3, false, false, 0, 0, 100);
    ASSERT_EQ(b.status, 0);
    // The buffer in make holds 100 bytes, so 99 characters and the terminator fill it.
    EXPECT_EQ(b.human, std::string(99, '7'));
    /* every character is still encoded: start + stop and 120 characters */
    EXPECT_EQ(b.bars.size(), 10u + 120u * 5u);
}

TEST_F(BarTest, Refusals)
{
    barc req{1, 100, 0, 0, 3, 0, 0};
    int num = 0;
    shape *arr = nullptr;
    shape bb;
    char human[100];
    // Each case spoils exactly one argument, so the logged check shows which one was refused. The
    // count and array pointers share a single check and therefore the same text.
    struct Case {
        const char *text;
        const barc *r;
        int *num;
        shape **arr;
        shape *bb;
        const char *check;
    } cases[] = {
        {nullptr, &req, &num, &arr, &bb, "((unsigned int)(text) > 1000)"},
        {"A", nullptr, &num, &arr, &bb, "((unsigned int)(barc) > 1000)"},
        {"A", &req, nullptr, &arr, &bb, "((unsigned int)(num_shape_p) > 1000) && ((unsigned int)(shape_p) > 1000)"},
        {"A", &req, &num, nullptr, &bb, "((unsigned int)(num_shape_p) > 1000) && ((unsigned int)(shape_p) > 1000)"},
        {"A", &req, &num, &arr, nullptr, "((unsigned int)(bb_r) > 1000)"},
    };
    for (const Case &c : cases) {
        log_clear();
        EXPECT_EQ(mat__bar_create(c.text, c.r, c.num, c.arr, human, c.bb), MAT_BAR_ERR);
        EXPECT_EQ(log_internal_count(c.check), 1) << c.check;
    }
    log_clear();
    // The readable text may be null, but a non-null address of 1000 or less is refused.
    EXPECT_EQ(mat__bar_create("A", &req, &num, &arr, (char *)999, &bb), MAT_BAR_ERR);
    EXPECT_EQ(log_internal_count("human_text == ((void *)0) || ((unsigned int)(human_text) > 1000)"), 1);
    barc bad_code = req;
    bad_code.code_id = 3;
    log_clear();
    EXPECT_EQ(mat__bar_create("A", &bad_code, &num, &arr, human, &bb), MAT_BAR_ERR);
    EXPECT_EQ(log_internal_count("i<(sizeof((code_table))/sizeof((code_table)[0]))"), 1);

    EXPECT_EQ(make("A", 1, 3, false, false, 5, 100).status, MAT_BAR_ERR);
    EXPECT_EQ(make("A", 1, 3, false, false, -1, 100).status, MAT_BAR_ERR);
    EXPECT_EQ(make("A", 1, 3, false, false, 4, 0).status, MAT_BAR_ERR);
    EXPECT_EQ(make("A", 1, 3, false, false, 4, -5).status, MAT_BAR_ERR);
    /* widths or a total width beyond the int range */
    EXPECT_EQ(make("A", 1, 30000000, false, false, 0, 0).status, MAT_BAR_ERR);
    // Bars of 20000000 and 60000000 fit an int; it is the total over ten symbols that does not.
    EXPECT_EQ(make("ABCDEFGH", 1, 3, false, false, 3, 20000000).status, MAT_BAR_ERR);
    // Refused calls leave the caller's count and array as they were, so there is nothing to free.
    EXPECT_EQ(num, 0);
    EXPECT_EQ(arr, nullptr);
}

TEST_F(BarTest, HumanTextIsOptional)
{
    barc req{1, 100, 0, 0, 3, 1, 0};
    int num = 0;
    shape *arr = nullptr;
    shape bb;
    ASSERT_EQ(mat__bar_create("X1", &req, &num, &arr, nullptr, &bb), 0);
    // Start and stop bring ten bars, and "X", "1" and the check character five each; leaving out
    // the readable text does not drop the check character.
    EXPECT_EQ(num, 10 + 3 * 5);
    tov__mem_free(arr, 1, __FILE__, __LINE__);
}

TEST_F(BarTest, BarArrayThatCannotGrow)
{
    barc req{1, 100, 0, 0, 3, 0, 0};
    int num = -1;
    shape *arr = nullptr;
    shape bb;
    /* The first growth of the bar array and its one retry fail. */
    tov__mem_test_fail_heap(2);
    EXPECT_EQ(mat__bar_create("A", &req, &num, &arr, nullptr, &bb), MAT_BAR_ERR_MEM);
    // Must be switched off before the next request, which is expected to get its memory.
    tov__mem_test_fail_heap(0);
    EXPECT_EQ(num, -1);
    EXPECT_EQ(arr, nullptr);
    /* A later request starts clean. */
    Barcode b = make("A", 1);
    ASSERT_EQ(b.status, 0);
    // Three symbols of five bars: start, "A" and stop, with nothing left over from the failed
    // request.
    EXPECT_EQ(b.bars.size(), 15u);
}

} // namespace
