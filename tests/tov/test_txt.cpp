/*
 * Table-driven text files: a record with every kind of member written (byte
 * for byte as a python3 writer of the grammar lays it out), read back, and
 * the reader's rules and refusals on hand-made files.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tov/str_oracle.h"
#include "tov/tov_fs.h"
#include "tov/tov_mem.h"
#include "tov/tov_nls.h"
#include "tov/tov_txt.h"

namespace {

// The element record behind three members of layer: the growing pts, the fixed array and the
// nested origin all go through point_fields. The 8 given there for tag is the size of this buffer,
// so the two must change together.
struct point {
    int x;
    double y;
    char tag[8];
};

// The record under test. Each array has its count in a member of its own (npts for pts, nfixed for
// fixed), and radius and width are the two alternatives chosen by shape_kind.
struct layer {
    int id;
    double thickness;
    int side;
    char name[32];
    point *pts;
    int npts;
    point fixed[3];
    int nfixed;
    point origin;
    int shape_kind;
    double radius;
    int width;
    char polarity;
};

// These two objects serve for their addresses alone. A table row holds the address of a member and
// of the model around it, and the distance between the two places that member inside whatever
// record a call is given.
point point_model;
layer layer_model;

// Each macro fills two neighbouring columns, the member and the start of its model. A member
// paired with the wrong model would give a meaningless distance, so PT belongs in point_fields and
// LY in layer_fields.
#define PT(member) (void *)&point_model.member, (void *)&point_model
#define LY(member) (void *)&layer_model.member, (void *)&layer_model

// Pairs of stored code and file text. The reader turns the text into the code ("bottom" gives 1)
// and the writer goes the other way; a code with no pair, such as side 9, makes the write fail.
const opts sides[] = {{0, "Top"}, {1, "Bottom"}, {2, "Both"}};
const opts shapes[] = {{0, "Circle"}, {1, "Rect"}};
// The codes here are characters, because the member is a single char. Its row is therefore
// TOV_TXT_CHAR_OPTION and not TOV_TXT_OPTION, which fills the int member side.
const opts polarity[] = {{'+', "Positive"}, {'-', "Negative"}};

// Defaults are given as text, like values in a file. The row with a null name ends the table, so
// new rows must go before it.
const fields point_fields[] = {
    {"x", TOV_TXT_INT, "0", PT(x), 0, 0, nullptr, nullptr, nullptr, nullptr},
    {"y", TOV_TXT_DOUBLE, "0", PT(y), 0, 0, nullptr, nullptr, nullptr, nullptr},
    {"tag", TOV_TXT_STRING, "", PT(tag), 8, 0, nullptr, nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr},
};

// A value check: non-zero refuses the value. It looks at the text and not at the parsed number, so
// "-2" is refused and "-0" would be too.
int no_negative(const char *value) { return value[0] == '-'; }

// Row order matters after shape_kind: its two options stand for the two rows that follow, Circle
// for radius and Rect for width. The number after the size is the count of options for side,
// shape_kind and polarity, but the capacity for fixed. Arrays give the size of one element and
// name their count member in the column before point_fields.
const fields layer_fields[] = {
    {"id", TOV_TXT_INT, "-1", LY(id), 0, 0, nullptr, nullptr, nullptr, nullptr},
    {"thickness", TOV_TXT_DOUBLE, "1.5", LY(thickness), 0, 0, nullptr, no_negative, nullptr,
     nullptr},
    {"side", TOV_TXT_OPTION, "top", LY(side), 0, 3, sides, nullptr, nullptr, nullptr},
    {"name", TOV_TXT_STRING, "unnamed", LY(name), 32, 0, nullptr, nullptr, nullptr, nullptr},
    {"pts", TOV_TXT_ARRAY, nullptr, LY(pts), (int)sizeof(point), 0, nullptr, nullptr,
     (void *)&layer_model.npts, point_fields},
    {"fixed", TOV_TXT_FIXED_ARRAY, nullptr, LY(fixed), (int)sizeof(point), 3, nullptr, nullptr,
     (void *)&layer_model.nfixed, point_fields},
    {"origin", TOV_TXT_RECORD, nullptr, LY(origin), (int)sizeof(point), 0, nullptr, nullptr,
     nullptr, point_fields},
    {"shape_kind", TOV_TXT_SELECT, "circle", LY(shape_kind), 0, 2, shapes, nullptr, nullptr,
     nullptr},
    {"radius", TOV_TXT_DOUBLE, "1", LY(radius), 0, 0, nullptr, nullptr, nullptr, nullptr},
    {"width", TOV_TXT_INT, "5", LY(width), 0, 0, nullptr, nullptr, nullptr, nullptr},
    {"polarity", TOV_TXT_CHAR_OPTION, "positive", LY(polarity), 0, 2, polarity, nullptr, nullptr,
     nullptr},
    {nullptr, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr},
};

/* The record the python writer knows too (tests/tov/txt_oracle.py). */
layer fixture_record(std::vector<point> &pts)
{
    // Starts from zeros, so the members not set below, among them fixed[2], have known contents.
    layer r{};
    r.id = 42;
    r.thickness = 0.0175;
    r.side = 2;
    strcpy(r.name, "Inner Layer 3");
    // The values cover a negative number, one small enough for an exponent, an empty text and
    // texts of mixed case, which the three case modes must treat differently.
    pts = {{1, 0.5, "aA"}, {-2, 1e-7, ""}, {3, -2.25, "Zz"}};
    // The record borrows the vector's storage. The caller must keep the vector alive and unresized
    // while the record is in use, and must not pass this pointer to TOV_FREE.
    r.pts = pts.data();
    r.npts = 3;
    r.fixed[0] = {7, 3.75, "f1"};
    r.fixed[1] = {8, 4.125, "F2"};
    // One less than the capacity of three, so a writer that went by the capacity instead of the
    // count would put out an extra block.
    r.nfixed = 2;
    r.origin = {10, 20.5, "Org"};
    // Selects Rect, so width is written and the radius of 2.5 set below stays out of the file.
    r.shape_kind = 1;
    r.radius = 2.5;
    r.width = 17;
    r.polarity = '-';
    return r;
}

class TxtTest : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        log_start();
        tov_nls_set_lang(TOV_NLS_LANG_EN, TOV_NLS_ENC_NONE);
        char tmpl[] = "/tmp/txt_test_XXXXXX";
        dir = mkdtemp(tmpl);
    }
    void TearDown() override
    {
        // The language is set by a global call and would outlast the test; the Shift-JIS test
        // leaves it on Japanese, so it is put back here.
        tov_nls_set_lang(TOV_NLS_LANG_EN, TOV_NLS_ENC_NONE);
        std::string cmd = "rm -rf " + dir;
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    std::string path(const char *name) const { return dir + "/" + name; }
    std::string put(const char *name, const std::string &content) const
    {
        std::string p = path(name);
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the path is handed out. Binary mode and the string's own length keep CR
        // LF pairs and NUL bytes as they are.
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
    static std::string slurp(const std::string &p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

/* A fresh record read from a file; frees the growing array afterwards. */
struct read_layer {
    layer r;
    int status;
    read_layer(const std::string &p, int case_mode = 2, tov_txt_line_cb line_cb = nullptr)
    {
        // Fills the record with a pattern that matches no default, so a check such as id == -1
        // holds only if the reader stored the value. Zeros would hide a member that was never set.
        memset(&r, 0x5a, sizeof r);
        status = tov__txt_read_simple(p.c_str(), &r, layer_fields, line_cb, case_mode);
    }
    ~read_layer()
    {
        // The status comes first because after a failed read pts may still be the 0x5a pattern,
        // which must not be freed. After a good read the array belongs to the caller.
        if (status == 0 && r.pts != nullptr)
            TOV_FREE(r.pts);
    }
};

FILE *plain_open(const char *p, const char *mode) { return fopen(p, mode); }
int plain_close(FILE *fp) { return fclose(fp); }
FILE *txt_test_open_full(const char *p, const char *mode) { return fopen(p, mode); }
// Really closes the stream but answers 77 whatever fclose says, a number the writer test can
// recognise when it comes back through tov__txt_write.
int txt_test_close(FILE *fp)
{
    fclose(fp);
    return 77;
}

TEST_F(TxtTest, WriterMatchesTheGrammarByteForByte)
{
    std::vector<point> pts;
    layer rec = fixture_record(pts);
    for (int indent : {0, 4}) {
        // The modes act on written texts: 0 lowers them, 1 raises them and 2 leaves them alone.
        // The six combinations share one path, so each write must replace the previous file
        // completely.
        for (int case_mode : {0, 1, 2}) {
            SCOPED_TRACE("indent " + std::to_string(indent) + " case " + std::to_string(case_mode));
            std::string p = path("written.txt");
            ASSERT_EQ(tov__txt_write(p.c_str(), &rec, layer_fields, plain_open, plain_close,
                                     plain_close, indent, case_mode),
                      0);
            // The script prints the whole expected file as hexadecimal in one row, so the line
            // ends inside it cannot split the answer. Its copy of the record must be changed
            // together with fixture_record.
            auto rows = run_oracle_script("txt_oracle.py", "write " + std::to_string(indent) +
                                                               " " + std::to_string(case_mode));
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(slurp(p), unhex(rows[0][0]));
        }
    }
}

TEST_F(TxtTest, WrittenRecordReadsBack)
{
    std::vector<point> pts;
    layer rec = fixture_record(pts);
    std::string p = path("record.txt");
    ASSERT_EQ(tov__txt_write_simple(p.c_str(), &rec, layer_fields, 2), 0);
    // Counted before the inner scope opens. Inside it one more block is alive, the pts array; the
    // destructor of back frees it, so the count must return to this value afterwards.
    int before = live_blocks();
    {
        read_layer back(p);
        ASSERT_EQ(back.status, 0);
        const layer &r = back.r;
        EXPECT_EQ(r.id, 42);
        // Compared exactly and not within a tolerance: the written text must carry enough digits
        // to give the same double again.
        EXPECT_EQ(r.thickness, 0.0175);
        EXPECT_EQ(r.side, 2);
        EXPECT_STREQ(r.name, "Inner Layer 3");
        ASSERT_EQ(r.npts, 3);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(r.pts[i].x, pts[i].x);
            EXPECT_EQ(r.pts[i].y, pts[i].y);
            EXPECT_STREQ(r.pts[i].tag, pts[i].tag);
        }
        ASSERT_EQ(r.nfixed, 2);
        EXPECT_EQ(r.fixed[1].y, 4.125);
        EXPECT_STREQ(r.fixed[1].tag, "F2");
        EXPECT_EQ(r.origin.x, 10);
        EXPECT_STREQ(r.origin.tag, "Org");
        EXPECT_EQ(r.shape_kind, 1);
        EXPECT_EQ(r.width, 17);
        EXPECT_EQ(r.radius, 1.0); /* not written: the default */
        EXPECT_EQ(r.polarity, '-');
        EXPECT_EQ(live_blocks(), before + 1); /* the array, now the caller's */
    }
    EXPECT_EQ(live_blocks(), before);
    EXPECT_TRUE(log_recorder::records().empty());
}

TEST_F(TxtTest, DefaultsAndIgnoredLines)
{
    read_layer r(put("empty.txt", "# only comments\n\n   \t\n#id=5\nx"));
    ASSERT_EQ(r.status, 0);
    // The "#id=5" line is a comment, so id keeps its default. The final "x" is a single byte
    // without a line end and is dropped without even a warning, as the empty log further down
    // shows.
    EXPECT_EQ(r.r.id, -1);
    EXPECT_EQ(r.r.thickness, 1.5);
    EXPECT_EQ(r.r.side, 0);
    EXPECT_STREQ(r.r.name, "unnamed");
    EXPECT_EQ(r.r.pts, nullptr);
    EXPECT_EQ(r.r.npts, 0);
    EXPECT_EQ(r.r.nfixed, 0);
    EXPECT_EQ(r.r.origin.x, 0);
    EXPECT_STREQ(r.r.origin.tag, "");
    EXPECT_EQ(r.r.shape_kind, 0);
    EXPECT_EQ(r.r.polarity, '+');

    /* CR LF endings, blanks around names and values, case-blind names,
     * everything after the first "=". */
    read_layer crlf(put("crlf.txt", "  ID = 7 \r\n\tName=a=b c\r\nSIDE=bottom\r\npolarity=NEGATIVE"));
    ASSERT_EQ(crlf.status, 0);
    EXPECT_EQ(crlf.r.id, 7);
    EXPECT_STREQ(crlf.r.name, "a=b c");
    // Option texts are matched without regard to case as well: "bottom" finds "Bottom" and, below,
    // "NEGATIVE" finds "Negative".
    EXPECT_EQ(crlf.r.side, 1);
    EXPECT_EQ(crlf.r.polarity, '-');
    EXPECT_TRUE(log_recorder::records().empty());

    /* A line that starts with a NUL byte is no end of the file. */
    read_layer nul(put("nul.txt", std::string("id=1\n\0junk\nwidth=6\n", 19)));
    // The length of 19 is given because a plain literal would stop at the NUL: 5 bytes for "id=1",
    // 6 for the junk line and 8 for "width=6", line ends included.
    ASSERT_EQ(nul.status, 0);
    EXPECT_EQ(nul.r.width, 6);
}

TEST_F(TxtTest, BadValuesFailTheRead)
{
    // One refused line and the log text it must cause. A null record means that the refusal shows
    // up as a failed check instead.
    struct bad {
        const char *content;
        const char *record;
    };
    // An empty value is an error and does not stand for the default. "-2" is a proper number and
    // fails only in no_negative, hence its different text. The name has 34 characters for a buffer
    // of 32 and is refused, not cut.
    const bad table[] = {
        {"id=abc\n", "Illegal value for field - id, Value = abc\n"},
        {"id=\n", "Illegal value for field - id, Value = \n"},
        {"thickness=x1\n", "Illegal value for field - thickness, Value = x1\n"},
        {"thickness=-2\n", "Illegal field (thickness) value - -2\n"},
        {"side=left\n", "Illegal value for field - side, Value = left\n"},
        {"name=0123456789012345678901234567890123\n",
         "Illegal value for field - name, Value = 0123456789012345678901234567890123\n"},
        {"pts=3\n", nullptr},
    };
    for (const bad &b : table) {
        SCOPED_TRACE(b.content);
        log_recorder::clear();
        std::string p = put("bad.txt", std::string("width=3\n") + b.content + "id=9\n");
        layer r;
        EXPECT_EQ(tov__txt_read_simple(p.c_str(), &r, layer_fields, nullptr, 2), TOV_TXT_ERR);
        if (b.record != nullptr)
            EXPECT_EQ(log_recorder::count_text(b.record), 1);
        else
            EXPECT_EQ(log_recorder::count_check("fields->type & 0"), 1);
        // Each failure leaves two records: the cause, checked above, and this general one that
        // names the file.
        EXPECT_EQ(log_recorder::count_text("Error during read operation - " + p), 1);
        if (r.pts != nullptr && r.npts > 0)
            TOV_FREE(r.pts);
    }
    /* A scalar name outside the table: a warning, and the reading goes on. */
    log_recorder::clear();
    read_layer warn(put("warn.txt", "colour=red\nid=9\nno equals sign here\n"));
    ASSERT_EQ(warn.status, 0);
    EXPECT_EQ(warn.r.id, 9);
    EXPECT_EQ(log_recorder::count_text("Field not found in table - colour\n"), 1);
    // The line without an equals sign leaves no record at all; the unknown name is the only thing
    // logged.
    EXPECT_EQ(log_recorder::records().size(), 1u);
    EXPECT_EQ(log_recorder::records()[0].level, 4);

    layer r;
    log_recorder::clear();
    // A file that cannot be opened has a status of its own, so callers can tell it from bad
    // contents. A null path, below, gives the general error.
    EXPECT_EQ(tov__txt_read_simple(path("missing.txt").c_str(), &r, layer_fields, nullptr, 2),
              TOV_TXT_ERR_OPEN);
    EXPECT_EQ(log_recorder::count_text("Unable to open file for read - " + path("missing.txt")), 1);
    EXPECT_EQ(tov__txt_read_simple(nullptr, &r, layer_fields, nullptr, 2), TOV_TXT_ERR);
}

TEST_F(TxtTest, UnknownBlocksAreSkippedWhole)
{
    /* The unknown block holds a block of its own: its "}" must not end the
     * skip, or the fields after the outer block would be lost. */
    const std::string content = "id=1\n"
                                "legend {\n"
                                "    text=x\n"
                                "    inner {\n"
                                "        id=666\n"
                                "    }\n"
                                "    id=777\n"
                                "}\n"
                                "name=after\n"
                                "origin {\n"
                                "  x=5\n"
                                "  colour {\n"
                                "    x=99\n"
                                "  }\n"
                                "  y=2\n"
                                "}\n"
                                "width=12\n";
    read_layer r(put("unknown.txt", content));
    ASSERT_EQ(r.status, 0);
    // Neither id=666 nor id=777 may replace this value. The skip goes from depth 1 at legend to 2
    // at inner, back to 1 at the first "}" and ends at the second.
    EXPECT_EQ(r.r.id, 1);
    EXPECT_STREQ(r.r.name, "after");
    // The same skipping works one level down: x=99 belongs to the unknown colour block and is
    // lost, while y=2 after it still reaches origin.
    EXPECT_EQ(r.r.origin.x, 5);
    EXPECT_EQ(r.r.origin.y, 2.0);
    EXPECT_EQ(r.r.width, 12);
    EXPECT_EQ(log_recorder::count_text("Illegal array name - legend\n"), 1);
    EXPECT_EQ(log_recorder::count_text("Illegal array name - colour\n"), 1);
    /* A scalar member is no block either, and "name{" opens none. */
    log_recorder::clear();
    read_layer scalar(put("scalar.txt", "id {\nwidth=1\n}\norigin{\nwidth=4\n"));
    ASSERT_EQ(scalar.status, 0);
    // The width=1 went with the skipped "id {" block. Since "origin{" without a blank opened
    // nothing, width=4 was read at the top level.
    EXPECT_EQ(scalar.r.width, 4);
    EXPECT_EQ(log_recorder::count_text("Illegal array name - id\n"), 1);
}

TEST_F(TxtTest, BlocksAndTheirLimits)
{
    /* A nested record read twice: the second reading starts from the
     * defaults.  The end of the stream closes every open block. */
    read_layer twice(put("twice.txt", "origin {\nx=3\ntag=a\n}\norigin {\ny=4\n}\npts {\nx=1\n"));
    ASSERT_EQ(twice.status, 0);
    // The first block's 3 is gone, because the second block set every member back to its default
    // before reading y.
    EXPECT_EQ(twice.r.origin.x, 0);
    EXPECT_EQ(twice.r.origin.y, 4.0);
    EXPECT_STREQ(twice.r.origin.tag, "");
    // The pts block is never closed, yet it counts as a complete element.
    ASSERT_EQ(twice.r.npts, 1);
    EXPECT_EQ(twice.r.pts[0].x, 1);
    /* A last "}" without a line end is one byte: ignored. */
    read_layer brace(put("brace.txt", "origin {\nx=3\n}"));
    ASSERT_EQ(brace.status, 0);
    EXPECT_EQ(brace.r.origin.x, 3);

    /* Three elements into a fixed array of three; a fourth is refused. */
    std::string three, four;
    for (int i = 0; i < 4; i++) {
        std::string block = "fixed {\nx=" + std::to_string(i) + "\n}\n";
        if (i < 3)
            three += block;
        four += block;
    }
    read_layer ok(put("three.txt", three));
    ASSERT_EQ(ok.status, 0);
    EXPECT_EQ(ok.r.nfixed, 3);
    EXPECT_EQ(ok.r.fixed[2].x, 2);
    log_recorder::clear();
    layer r;
    // A fourth element would be stored past fixed[2], on top of nfixed and what follows it, so the
    // read must fail instead.
    EXPECT_EQ(tov__txt_read_simple(put("four.txt", four).c_str(), &r, layer_fields, nullptr, 2),
              TOV_TXT_ERR);
    EXPECT_EQ(log_recorder::count_text("maximal number of entries was exceeded ;\nfield name - fixed"), 1);

    /* 2,500 elements of a growing array. */
    std::string many;
    // Halves are exact in a double, so the comparisons below need no tolerance. Every element is
    // checked because growing the array must carry the earlier ones along.
    for (int i = 0; i < 2500; i++)
        many += "pts {\nx=" + std::to_string(i) + "\ny=" + std::to_string(i) + ".5\n}\n";
    int before = live_blocks();
    {
        read_layer big(put("many.txt", many));
        ASSERT_EQ(big.status, 0);
        ASSERT_EQ(big.r.npts, 2500);
        for (int i = 0; i < 2500; i++) {
            ASSERT_EQ(big.r.pts[i].x, i);
            ASSERT_EQ(big.r.pts[i].y, i + 0.5);
        }
        // However often the array grew, one block is left; outgrown ones must have been released.
        EXPECT_EQ(live_blocks(), before + 1);
    }
    EXPECT_EQ(live_blocks(), before);
}

int stop_at_marker(const char *line) { return strncmp(line, "STOP", 4) == 0; }

// The callback gets no context of the test's own, so the count lives here and must be set to 0
// before a read that uses it.
int entries_seen = 0;
int stop_after_two(void *) { return ++entries_seen == 2; }

TEST_F(TxtTest, CallbacksEndALevel)
{
    /* line_cb sees raw lines; inside a block it ends that block only. */
    read_layer r(put("stop.txt", "id=3\norigin {\nx=1\nSTOP\nwidth=8\nSTOP\nwidth=9\n"), 2,
                 stop_at_marker);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.r.origin.x, 1);
    // The first STOP closed origin, which put width=8 at the top level. The second ended the top
    // level itself, so width=9 was never read.
    EXPECT_EQ(r.r.width, 8);
    EXPECT_EQ(r.r.id, 3);

    entries_seen = 0;
    layer rec;
    std::string p = put("entries.txt", "pts {\nx=1\n}\npts {\nx=2\n}\npts {\nx=3\n}\nid=5\n");
    ASSERT_EQ(tov__txt_read2(p.c_str(), &rec, layer_fields, plain_open, plain_close, plain_close,
                             nullptr, stop_after_two, 2),
              0);
    // The entry at which the callback stops is kept. The stop ends the whole level, so the third
    // block and id=5 are not read and id stays at its default.
    EXPECT_EQ(rec.npts, 2);
    EXPECT_EQ(rec.id, -1);
    TOV_FREE(rec.pts);
}

TEST_F(TxtTest, WriterChoicesAndRefusals)
{
    std::vector<point> pts;
    layer rec = fixture_record(pts);
    std::string p = path("w.txt");
    /* The selector's first option writes the first alternative only. */
    rec.shape_kind = 0;
    ASSERT_EQ(tov__txt_write_simple(p.c_str(), &rec, layer_fields, 1), 0);
    std::string text = slurp(p);
    // Mode 1 raises the option texts but not the field names. The line after radius is polarity,
    // so the unchosen width left no trace.
    EXPECT_NE(text.find("shape_kind=CIRCLE\nradius=2.5\npolarity=NEGATIVE\n"), std::string::npos);
    EXPECT_EQ(text.find("width="), std::string::npos);
    EXPECT_NE(text.find("name=INNER LAYER 3\n"), std::string::npos);

    /* Texts are written whole, never past their buffer. */
    char long_text[6001];
    memset(long_text, 'q', 6000);
    long_text[6000] = '\0';
    // The first text fills its buffer to the last byte, 6000 characters and a terminator; the
    // second has no terminator, so only the size in its row can stop the writer.
    struct holder {
        char text[6001];
        char unterminated[4];
        int after;
    } h;
    static holder model;
    const fields long_fields[] = {
        {"text", TOV_TXT_STRING, "", (void *)&model.text, (void *)&model, 6001, 0, nullptr, nullptr,
         nullptr, nullptr},
        {"short", TOV_TXT_STRING, "", (void *)&model.unterminated, (void *)&model, 4, 0, nullptr,
         nullptr, nullptr, nullptr},
        {nullptr, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr},
    };
    memcpy(h.text, long_text, sizeof long_text);
    memcpy(h.unterminated, "abcd", 4);
    // Non-zero bytes behind the unterminated text, meant to show up in the line if the writer ran
    // on.
    h.after = 0x41414141;
    ASSERT_EQ(tov__txt_write_simple(p.c_str(), &h, long_fields, 2), 0);
    EXPECT_EQ(slurp(p), "text=" + std::string(6000, 'q') + "\nshort=abcd\n");

    log_recorder::clear();
    EXPECT_EQ(tov__txt_write_simple(p.c_str(), &rec, layer_fields, 3), TOV_TXT_ERR);
    EXPECT_EQ(log_recorder::count_check("case_mode & 0"), 1);
    EXPECT_EQ(log_recorder::count_text("Error during write operation - " + p), 1);

    struct refusal {
        void (*spoil)(layer &);
        const char *check;
    };
    // Each row puts one member outside what its table row allows, for example nfixed 4 with a
    // capacity of 3. Such a record fails the write instead of giving a file the reader would
    // refuse.
    const refusal table[] = {
        {[](layer &l) { l.side = 9; }, "ii < fields->num_opts"},
        {[](layer &l) { l.polarity = 'x'; }, "ii < fields->num_opts"},
        {[](layer &l) { l.shape_kind = 5; }, "ii < fields->num_opts"},
        {[](layer &l) { l.npts = -1; }, "num_array >= 0"},
        {[](layer &l) { l.nfixed = 4; }, "num_array <= fields->num_opts"},
    };
    for (const refusal &t : table) {
        SCOPED_TRACE(t.check);
        // A fresh record for each row, so an earlier spoiled member cannot cause the refusal
        // expected of a later one.
        layer bad = fixture_record(pts);
        t.spoil(bad);
        log_recorder::clear();
        EXPECT_EQ(tov__txt_write_simple(p.c_str(), &bad, layer_fields, 2), TOV_TXT_ERR);
        EXPECT_EQ(log_recorder::count_check(t.check), 1);
    }
    log_recorder::clear();
    layer bad = fixture_record(pts);
    bad.side = 9;
    EXPECT_EQ(tov__txt_write_simple(p.c_str(), &bad, layer_fields, 2), TOV_TXT_ERR);
    EXPECT_EQ(log_recorder::count_text("Field name = side, Value = 9"), 1);

    log_recorder::clear();
    EXPECT_EQ(tov__txt_write_simple((dir + "/no/such/dir/x.txt").c_str(), &rec, layer_fields, 2),
              TOV_TXT_ERR_OPEN);
    EXPECT_EQ(log_recorder::count_text("Unable to open file for write - "), 1);
    /* A failing close is returned as it is. */
    EXPECT_EQ(tov__txt_write("/dev/full", &rec, layer_fields, txt_test_open_full, txt_test_close,
                             txt_test_close, 0, 2),
              77);
}

TEST_F(TxtTest, ShiftJisTextsAreStoredInEucJp)
{
    tov_nls_set_lang(TOV_NLS_LANG_JA, TOV_NLS_ENC_SJIS);
    ASSERT_FALSE(tov__nls_native_encoding());
    std::vector<point> pts;
    layer rec = fixture_record(pts);
    /* Katakana "tesuto" and a full-width A, then ASCII. */
    const std::string sjis = "\x83\x65\x83\x58\x83\x67\x82\x60" "Ab";
    // The literal above is split before "Ab" because a hexadecimal escape would take A and b as
    // further digits. Its second bytes include 0x58, the code of "X": lowering byte by byte would
    // turn it into 0x78 and change the character.
    strcpy(rec.name, sjis.c_str());
    std::string p = path("ja.txt");
    ASSERT_EQ(tov__txt_write_simple(p.c_str(), &rec, layer_fields, 0), 0);
    // The first 8 bytes are four double-byte characters. Mode 0 lowers the ASCII "Ab" to "ab" but
    // must leave the full-width A alone.
    auto rows = run_oracle_script("txt_oracle.py", "eucjp " + to_hex(sjis.substr(0, 8) + "ab"));
    ASSERT_EQ(rows.size(), 1u);
    const std::string euc = unhex(rows[0][0]);
    EXPECT_NE(slurp(p).find("name=" + euc + "\n"), std::string::npos);
    /* Read back into Shift-JIS; a value in the file is EUC-JP. */
    std::string text = slurp(p) + "origin {\ntag=" + unhex(rows[0][0]).substr(0, 4) + "\n}\n";
    read_layer back(put("ja2.txt", text));
    ASSERT_EQ(back.status, 0);
    EXPECT_EQ(std::string(back.r.name), sjis.substr(0, 8) + "ab");
    // The origin block added at the end of the file replaces the one written earlier. Its tag
    // holds two characters, four bytes in either encoding.
    EXPECT_EQ(std::string(back.r.origin.tag), sjis.substr(0, 4));
}

} // namespace
