// The conversion-kit drivers: fixtures written by other programs (pspp,
// readstat, haven, xlwt; WKS/WK1 built from the record layout by
// tests/data/dmz/make_kit_fixtures.sh) read back equal to the CSV of their
// values; the formats that are not available, and failed opens, say why on
// a second line; SAS and Excel exports of a node with every value kind read
// back by ReadStat and libfreexl themselves; the Excel sheet's limits; the
// handoff of observations across many blocks and an early close.
#include <gtest/gtest.h>

#include <freexl.h>
#include <readstat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "../qz/qz_test_tree.h"
#include "autodmz.h"
#include "dmz_names.h"
#include "dmz_test_util.h"
#include "readstat_labelled.h"
#include "spss_missing_fixture.h"
#include "massert.h"
#include "qz_export.h"
#include "qz_label.h"
#include "qz_map.h"
#include "statkit.h"
#include "../support/files.h"

namespace {

using dmz_fix::temp_dir;
using dmz_fix::write_file;

const std::string KIT = std::string(TEST_DATA_DIR) + "/dmz/kit/";

std::string ymd(double day)
{
    int y = 0, m = 0, d = 0;
    qz_day_to_ymd((long)day, &y, &m, &d);
    char buf[32];
    snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

std::string kit_value_text(const qz_value &v)
{
    char buf[64];
    switch (v.type) {
    case V_DOUBLE:
        snprintf(buf, sizeof buf, "%.15g", v.payload.d);
        return buf;
    case V_STRING:
        return v.payload.s;
    case V_DATE:
        return ymd(v.payload.d);
    default:
        return "";
    }
}

char kind_letter(int32_t kind)
{
    return kind == V_DOUBLE ? 'N' : kind == V_STRING ? 'T' : kind == V_DATE ? 'D' : '?';
}

// A source read whole through a driver: its CSV (names, then one line per
// record), the kinds of its fields and the count it gave at open.
struct read_back {
    bool opened = false;
    std::string csv;
    std::string kinds;
    long count = -1;
    std::string message;
    std::vector<std::vector<qz_value>> values; // texts not kept
};

read_back read_through(int id, const std::string &path)
{
    read_back out;
    import_driver *d = get_driver(id);
    char message[IMPORT_MESSAGE_SIZE] = "";
    void *h = d->open(path.c_str(), message, nullptr, nullptr);
    out.message = message;
    if (h == nullptr)
        return out;
    out.opened = true;
    out.count = d->ops.count(h);
    import_record *f = d->ops.fields(h);
    if (f == nullptr)
        return out;
    for (int32_t k = 0; k < f->nf; k++) {
        out.csv += (k > 0 ? "," : "") + std::string(f->slots[k].name);
        out.kinds += kind_letter(f->slots[k].kind);
    }
    out.csv += "\n";
    while (import_record *r = d->ops.next(h)) {
        std::vector<qz_value> vs;
        for (int32_t k = 0; k < r->nf; k++) {
            const qz_value &v = r->slots[k].value;
            EXPECT_TRUE(v.type == V_NONE || v.type == f->slots[k].kind) << path << " field " << k;
            if (v.type == V_STRING) {
                EXPECT_NE(v.payload.s[0], '\0') << "an empty text is no value";
            }
            out.csv += (k > 0 ? "," : "") + kit_value_text(v);
            vs.push_back(v);
        }
        out.csv += "\n";
        out.values.push_back(vs);
    }
    EXPECT_EQ(errno, 0) << path << ": " << message;
    d->ops.close(h);
    return out;
}

class Kit : public ::testing::Test {
  protected:
    temp_dir tmp;
    void SetUp() override { ASSERT_EQ(init_drivers(), 1); }
};

TEST_F(Kit, FixturesReadBackEqualToTheirCsv)
{
    struct Case {
        int id;
        const char *file;
        const char *csv;
        long count;
        const char *kinds;
    } cases[] = {
        {DMZ_ID_KIT_SPSS, "people.sav", "people.sav.csv", 5, "NTNTD"},
        {DMZ_ID_KIT_SPSS, "latin1.sav", "latin1.sav.csv", 3, "NT"},
        {DMZ_ID_KIT_STATA, "people.dta", "people.dta.csv", 5, "NTNTD"},
        {DMZ_ID_KIT_SAS, "survey.sas7bdat", "survey.sas7bdat.csv", 4, "NNTD"},
        {DMZ_ID_KIT_SAS, "people.sas7bdat", "people.sas7bdat.csv", 5, "NNNTN"},
        {DMZ_ID_KIT_SASTPT, "survey.xpt", "survey.xpt.csv", 0, "NNTD"}, // XPORT gives no count
        {DMZ_ID_KIT_EXCEL, "sheet.xls", "sheet.xls.csv", 4, "NTDNNNTN"},
        {DMZ_ID_KIT_LOTUS, "people.wks", "people.wks.csv", 3, "NTDNT"},
        {DMZ_ID_KIT_LOTUS, "people.wk1", "people.wk1.csv", 3, "NTDNT"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        read_back r = read_through(c.id, KIT + c.file);
        ASSERT_TRUE(r.opened) << r.message;
        EXPECT_EQ(r.csv, test_support::file_bytes(KIT + c.csv));
        EXPECT_EQ(r.kinds, c.kinds);
        EXPECT_EQ(r.count, c.count);
    }
}

TEST_F(Kit, EmptyTextCellAndUserMissingValuesAreNone)
{
    read_back xls = read_through(DMZ_ID_KIT_EXCEL, KIT + "sheet.xls");
    ASSERT_EQ(xls.values.size(), 4u);
    EXPECT_EQ(xls.values[1][1].type, V_NONE); // NAME of row 2: empty cell
    EXPECT_EQ(xls.values[3][6].type, V_NONE); // MIXED of row 4
    read_back sav = read_through(DMZ_ID_KIT_SPSS, KIT + "people.sav");
    ASSERT_EQ(sav.values.size(), 5u);
    EXPECT_EQ(sav.values[2][1].type, V_NONE); // SEX 9: user missing
    EXPECT_EQ(sav.values[4][2].type, V_NONE); // AGE 999: user missing
    EXPECT_EQ(sav.values[3][0].type, V_DOUBLE);
    EXPECT_EQ(sav.values[3][3].type, V_NONE); // an empty text
    // Several discrete missing values, a range beside a value, missing texts.
    read_back missing = read_through(DMZ_ID_KIT_SPSS, KIT + "missing.sav");
    ASSERT_TRUE(missing.opened) << missing.message;
    std::vector<std::string> shapes;
    for (const std::vector<qz_value> &row : missing.values) {
        std::string shape;
        for (const qz_value &v : row)
            shape += v.type == V_NONE ? '0' : '1';
        shapes.push_back(shape);
    }
    EXPECT_EQ(shapes, spss_missing::shape());
}

// The formats without a reader, and a Lotus sheet of a later version: the
// open fails with the driver's message and the kit's text on a second line.
TEST_F(Kit, FormatsThatAreNotAvailableSayWhy)
{
    write_file(tmp.path("any.bin"), std::string(600, 'x'));
    std::string wk3("\x00\x00\x1a\x00\x00\x10\x04\x00", 8);
    wk3 += std::string(24, '\0') + std::string("\x01\x00\x00\x00", 4);
    write_file(tmp.path("later.wk3"), wk3);
    struct Case {
        int id;
        const char *file;
        const char *says;
    } cases[] = {
        {DMZ_ID_KIT_QUATTRO, "any.bin", "Quattro work sheets are not available"},
        {DMZ_ID_KIT_GAUSS, "any.bin", "GAUSS data sets are not available"},
        {DMZ_ID_KIT_SPLUS, "any.bin", "S-PLUS files are not available"},
        {DMZ_ID_KIT_SYSTAT, "any.bin", "SYSTAT files are not available"},
        {DMZ_ID_KIT_LOTUS, "later.wk3", "Only WKS and WK1 work sheets can be read"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = tmp.path(c.file);
        read_back r = read_through(c.id, path);
        EXPECT_FALSE(r.opened);
        char first[IMPORT_MESSAGE_SIZE];
        dmz_msg_printf(first, 0x1600000Cu, path.c_str());
        ASSERT_EQ(r.message.substr(0, strlen(first) + 1), std::string(first) + "\n");
        EXPECT_NE(r.message.find(c.says, strlen(first)), std::string::npos) << r.message;
    }
}

// Every reader refuses a missing file and bytes of another format with the
// kit's text on the second line; nothing is left open.
TEST_F(Kit, FailedOpensGiveTheKitTextOnASecondLine)
{
    write_file(tmp.path("junk.bin"), std::string("this is not a data file at all") + std::string(2000, '\x07'));
    int fds = dmz_fix::open_fds();
    for (int id : {DMZ_ID_KIT_SPSS, DMZ_ID_KIT_STATA, DMZ_ID_KIT_SAS, DMZ_ID_KIT_SASTPT, DMZ_ID_KIT_EXCEL,
                   DMZ_ID_KIT_LOTUS}) {
        for (const char *file : {"missing.bin", "junk.bin"}) {
            SCOPED_TRACE(std::to_string(id) + " " + file);
            std::string path = tmp.path(file);
            read_back r = read_through(id, path);
            EXPECT_FALSE(r.opened);
            char first[IMPORT_MESSAGE_SIZE];
            dmz_msg_printf(first, 0x1600000Cu, path.c_str());
            size_t n = strlen(first);
            ASSERT_GT(r.message.size(), n + 1) << r.message;
            EXPECT_EQ(r.message.substr(0, n + 1), std::string(first) + "\n");
        }
    }
    EXPECT_EQ(dmz_fix::open_fds(), fds);
}

// --- Export -----------------------------------------------------------------

// A node of every value kind the engine exports.
struct kinds_fixture : qzt_fix::tree_fixture {
    kinds_fixture()
    {
        src.field("name", V_STRING);
        src.field("small", V_UINT16);
        src.field("signed", V_INT32);
        src.field("real", V_DOUBLE);
        src.field("born", V_DATE);
        src.field("y", V_STRING);
        struct Row {
            const char *name;
            uint32_t small;
            int32_t i;
            double d;
            int y, m, day;
            const char *target;
        } rows[] = {
            {"Anna", 1, -5, 0.5, 1990, 1, 1, "yes"},
            {"Jos\xc3\xa9", 65535, 2147483647, -1234.0625, 1960, 1, 1, "no"},
            {"Bob", 0, -2147483647, 1e10, 2000, 2, 29, "yes"},
            {"", 7, 0, 3.25, 1900, 3, 1, "no"},
        };
        for (const Row &r : rows) {
            qz_value date{};
            date.type = V_DATE;
            date.payload.d = (double)qz_ymd_to_day(r.y, r.m, r.day);
            qz_value name = r.name[0] != '\0' ? src.text(r.name) : qz_value{};
            src.add({name, qzt_fix::v_uint(V_UINT16, r.small), qzt_fix::v_int(V_INT32, r.i),
                     qzt_fix::v_real(V_DOUBLE, r.d), date, src.text(r.target)});
        }
        if (import())
            tree = qzt_fix::make_tree(data->d, host.ctx, data->field("y"));
    }
};

// The expected read-back lines of the node (names, then records).
const char *const NODE_CSV[] = {
    "name,small,signed,real,born,y",
    "Anna,1,-5,0.5,1990-01-01,yes",
    "Jos\xc3\xa9,65535,2147483647,-1234.0625,1960-01-01,no",
    "Bob,0,-2147483647,10000000000,2000-02-29,yes",
    ",7,0,3.25,1900-03-01,no",
};

std::string node_csv()
{
    std::string s;
    for (const char *line : NODE_CSV)
        s += std::string(line) + "\n";
    return s;
}

// A sas7bdat file read by ReadStat itself: CSV lines (dates from their
// DATE format as YYYY-MM-DD), and the variables' storage widths.
struct rs_dump {
    std::string csv;
    std::vector<size_t> widths;
    std::vector<std::string> formats;
    long row = -1;
};

std::string sas_date(double days)
{
    return ymd(days + (double)qz_ymd_to_day(1960, 1, 1));
}

rs_dump readstat_dump(const std::string &path)
{
    rs_dump out;
    readstat_parser_t *p = readstat_parser_init();
    readstat_set_variable_handler(p, [](int index, readstat_variable_t *v, const char *, void *ctx) -> int {
        auto *o = static_cast<rs_dump *>(ctx);
        o->csv += (index > 0 ? "," : "") + std::string(readstat_variable_get_name(v));
        o->widths.push_back(readstat_variable_get_storage_width(v));
        const char *f = readstat_variable_get_format(v);
        o->formats.push_back(f != nullptr ? f : "");
        return READSTAT_HANDLER_OK;
    });
    readstat_set_value_handler(p, [](int obs, readstat_variable_t *v, readstat_value_t value, void *ctx) -> int {
        auto *o = static_cast<rs_dump *>(ctx);
        int index = readstat_variable_get_index(v);
        if (obs != o->row) {
            o->csv += "\n";
            o->row = obs;
        }
        if (index > 0)
            o->csv += ",";
        if (readstat_value_is_missing(value, v))
            return READSTAT_HANDLER_OK;
        if (readstat_value_type(value) == READSTAT_TYPE_STRING) {
            o->csv += readstat_string_value(value);
        } else if (o->formats[(size_t)index].rfind("DATE", 0) == 0) {
            o->csv += sas_date(readstat_double_value(value));
        } else {
            char buf[64];
            snprintf(buf, sizeof buf, "%.15g", readstat_double_value(value));
            o->csv += buf;
        }
        return READSTAT_HANDLER_OK;
    });
    EXPECT_EQ(readstat_parse_sas7bdat(p, path.c_str(), &out), READSTAT_OK);
    readstat_parser_free(p);
    out.csv += "\n";
    return out;
}

// An .xls file read by libfreexl itself: CSV lines of its first sheet, and
// the cell types of its second row.
struct xl_dump {
    std::string csv;
    std::vector<int> types;
    unsigned rows = 0;
};

xl_dump freexl_dump(const std::string &path)
{
    xl_dump out;
    const void *h = nullptr;
    EXPECT_EQ(freexl_open(path.c_str(), &h), FREEXL_OK);
    if (h == nullptr)
        return out;
    unsigned short cols = 0;
    EXPECT_EQ(freexl_select_active_worksheet(h, 0), FREEXL_OK);
    EXPECT_EQ(freexl_worksheet_dimensions(h, &out.rows, &cols), FREEXL_OK);
    for (unsigned r = 0; r < out.rows; r++) {
        for (unsigned short c = 0; c < cols; c++) {
            FreeXL_CellValue v;
            EXPECT_EQ(freexl_get_cell_value(h, r, c, &v), FREEXL_OK);
            if (r == 1)
                out.types.push_back(v.type);
            char buf[64];
            out.csv += c > 0 ? "," : "";
            switch (v.type) {
            case FREEXL_CELL_INT:
                out.csv += std::to_string(v.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                snprintf(buf, sizeof buf, "%.15g", v.value.double_value);
                out.csv += buf;
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
                out.csv += v.value.text_value;
                break;
            default:
                break;
            }
        }
        out.csv += "\n";
    }
    freexl_close(h);
    return out;
}

TEST_F(Kit, NodeExportsReadBackByReadStatAndLibfreexl)
{
    kinds_fixture fx;
    ASSERT_NE(fx.tree, nullptr);
    import_driver *sas = get_driver(DMZ_ID_KIT_SAS);
    import_driver *xls = get_driver(DMZ_ID_KIT_EXCEL);
    std::string sas_path = tmp.path("node.sd2"), xls_path = tmp.path("node.xls");
    ASSERT_EQ(qz_node_export(&sas->ops, sas_path.c_str(), fx.tree, 0), 0);
    ASSERT_EQ(qz_node_export(&xls->ops, xls_path.c_str(), fx.tree, 0), 0);

    rs_dump s = readstat_dump(sas_path);
    EXPECT_EQ(s.csv, node_csv());
    ASSERT_EQ(s.formats.size(), 6u);
    EXPECT_EQ(s.formats[4].rfind("DATE9", 0), 0u) << s.formats[4];

    xl_dump x = freexl_dump(xls_path);
    EXPECT_EQ(x.csv, node_csv());
    ASSERT_EQ(x.types.size(), 6u);
    EXPECT_EQ(x.types[4], FREEXL_CELL_DATE);
    EXPECT_EQ(x.types[1], FREEXL_CELL_DOUBLE);

    // And through the drivers' own readers, with their kinds.
    read_back back = read_through(DMZ_ID_KIT_EXCEL, xls_path);
    EXPECT_EQ(back.csv, node_csv());
    EXPECT_EQ(back.kinds, "TNNNDT");
    back = read_through(DMZ_ID_KIT_SAS, sas_path);
    EXPECT_EQ(back.csv, node_csv());
    EXPECT_EQ(back.kinds, "TNNNDT");
}

// A template of its own: a text of length 300, names SAS does not take.
struct wide_template {
    std::vector<std::string> names{"long text", "1st", "LONG_TEXT", "a-b"};
    std::vector<int32_t> kinds{V_STRING, V_INT8, V_FLOAT, V_TIME};
    std::vector<int32_t> lengths{300, 0, 0, 0};
    std::string text = std::string(150, 'a') + std::string(150, 'b');
    qz_row *templ = nullptr;
    qz_row *row = nullptr;
    wide_template()
    {
        templ = qz_row_create(4);
        row = qz_row_create(4);
        for (int k = 0; k < 4; k++) {
            templ->slots[k].name = row->slots[k].name = names[(size_t)k].c_str();
            templ->slots[k].kind = row->slots[k].kind = kinds[(size_t)k];
            templ->slots[k].spare = row->slots[k].spare = lengths[(size_t)k];
        }
        row->slots[0].value.type = V_STRING;
        row->slots[0].value.payload.s = text.data();
        row->slots[1].value = qzt_fix::v_int(V_INT8, -3);
        row->slots[2].value = qzt_fix::v_real(V_FLOAT, 0.25);
        row->slots[3].value = qzt_fix::v_real(V_TIME, 0.5);
    }
    ~wide_template()
    {
        qz_row_free(templ);
        qz_row_free(row);
    }
};

// Writes the template's one record through a driver's export.
void write_wide(int id, const std::string &path, const wide_template &t)
{
    import_driver *d = get_driver(id);
    void *w = d->ops.create(path.c_str(), t.templ);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(d->ops.write(w, t.row), 1);
    EXPECT_EQ(d->ops.finish(w), 0);
}

TEST_F(Kit, SasExportCapsWidthsAndMakesNamesValid)
{
    wide_template t;
    std::string path = tmp.path("wide.sd2");
    write_wide(DMZ_ID_KIT_SAS, path, t);
    rs_dump s = readstat_dump(path);
    ASSERT_EQ(s.widths.size(), 4u);
    EXPECT_EQ(s.widths[0], 255u);
    EXPECT_EQ(s.csv, "long_text,_1st,LONG_TEXT2,a_b\n" + t.text.substr(0, 255) + ",-3,0.25,0.5\n");
}

TEST_F(Kit, ExcelExportCapsTextsAt255)
{
    wide_template t;
    std::string path = tmp.path("wide.xls");
    write_wide(DMZ_ID_KIT_EXCEL, path, t);
    xl_dump x = freexl_dump(path);
    EXPECT_EQ(x.csv, "long text,1st,LONG_TEXT,a-b\n" + t.text.substr(0, 255) + ",-3,0.25,0.5\n");
}

// One sheet holds 65,536 rows (the names and 65,535 records) and 256
// columns: a larger export fails and leaves no file, never a cut sheet.
TEST_F(Kit, ExcelLimitsFailTheExportAndRemoveTheFile)
{
    import_driver *d = get_driver(DMZ_ID_KIT_EXCEL);
    qz_row *wide = qz_row_create(257);
    std::vector<std::string> names;
    for (int k = 0; k < 257; k++)
        names.push_back("c" + std::to_string(k));
    for (int k = 0; k < 257; k++) {
        wide->slots[k].name = names[(size_t)k].c_str();
        wide->slots[k].kind = V_DOUBLE;
    }
    std::string path = tmp.path("wide.xls");
    EXPECT_EQ(d->ops.create(path.c_str(), wide), nullptr);
    EXPECT_FALSE(dmz_fix::exists(path));
    qz_row_free(wide);

    qz_row *one = qz_row_create(1);
    one->slots[0].name = "n";
    one->slots[0].kind = V_DOUBLE;
    for (long extra : {0L, 1L}) {
        SCOPED_TRACE(extra);
        std::string p = tmp.path("tall" + std::to_string(extra) + ".xls");
        void *w = d->ops.create(p.c_str(), one);
        ASSERT_NE(w, nullptr);
        long ok = 0;
        int last = 0;
        for (long r = 0; r < 65535 + extra; r++) {
            one->slots[0].value = qzt_fix::v_real(V_DOUBLE, (double)r);
            last = d->ops.write(w, one);
            ok += last == 1;
        }
        EXPECT_EQ(ok, 65535);
        if (extra == 0) {
            EXPECT_EQ(d->ops.finish(w), 0);
            xl_dump x = freexl_dump(p);
            EXPECT_EQ(x.rows, 65536u);
        } else {
            EXPECT_LT(last, 0);
            EXPECT_LT(d->ops.finish(w), 0);
            EXPECT_FALSE(dmz_fix::exists(p));
        }
    }
    qz_row_free(one);
}

// Many observations cross many handoff blocks in order; closing after a few
// stops the parse thread.
TEST_F(Kit, ObservationsCrossTheHandoffInOrderAndAnEarlyCloseStops)
{
    std::string path = tmp.path("many.sas7bdat");
    int ctx = st_context_new();
    ASSERT_GT(ctx, 0);
    ASSERT_EQ(st_define_output(ctx, 2), 0);
    ASSERT_EQ(st_define_field(ctx, 0, "N", ST_ITYPE_NUMBER, 0, 0), 0);
    ASSERT_EQ(st_define_field(ctx, 1, "T", ST_ITYPE_STRING, 8, 0), 0);
    ASSERT_EQ(st_open_output(ctx, ST_FORMAT_SAS, path.c_str()), 0);
    const long N = 30000;
    for (long r = 0; r < N; r++) {
        double x = (double)r;
        st_set_number(ctx, 0, &x);
        std::string t = "t" + std::to_string(r % 1000);
        st_set_text(ctx, 1, t.c_str());
        ASSERT_EQ(st_write_record(ctx), 0);
    }
    ASSERT_EQ(st_close(ctx), 0);
    st_context_free(ctx);

    read_back r = read_through(DMZ_ID_KIT_SAS, path);
    ASSERT_EQ(r.values.size(), (size_t)N);
    EXPECT_EQ(r.count, N);
    bool in_order = true;
    for (long i = 0; i < N && in_order; i++)
        in_order = r.values[(size_t)i][0].payload.d == (double)i;
    EXPECT_TRUE(in_order);

    import_driver *d = get_driver(DMZ_ID_KIT_SAS);
    char message[IMPORT_MESSAGE_SIZE] = "";
    void *h = d->open(path.c_str(), message, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(d->ops.fields(h), nullptr);
    for (int i = 0; i < 3; i++) {
        import_record *rec = d->ops.next(h);
        ASSERT_NE(rec, nullptr);
        EXPECT_STREQ(rec->slots[1].value.payload.s, ("t" + std::to_string(i)).c_str());
    }
    d->ops.close(h);
}

// GROUP's labels in the files of rs_write_labelled.
const std::vector<rs_label> GROUP_LABELS = {{1, "absent"}, {2, "present"}};

// Labelled numbers of SPSS and Stata files come as their labels' texts, a
// value without a label as its number's text, a missing value as none;
// without labels the same variable stays a number.
TEST_F(Kit, LabelledNumbersComeAsTheirLabels)
{
    const struct {
        int id;
        const char *file;
        bool stata, labels;
        std::vector<double> groups;
        const char *kinds;
        const char *csv;
    } cases[] = {
        {DMZ_ID_KIT_SPSS, "labels.sav", false, true, {1, 2, 3, NAN, 2.5, 2}, "TN",
         "GROUP,SCORE\nabsent,0.5\npresent,10.5\n3,20.5\n,30.5\n2.5,40.5\npresent,50.5\n"},
        {DMZ_ID_KIT_SPSS, "plain.sav", false, false, {1, 2, 3, NAN}, "NN",
         "GROUP,SCORE\n1,0.5\n2,10.5\n3,20.5\n,30.5\n"},
        {DMZ_ID_KIT_STATA, "labels.dta", true, true, {1, 2, 3, NAN, -4, 2}, "TN",
         "GROUP,SCORE\nabsent,0.5\npresent,10.5\n3,20.5\n,30.5\n-4,40.5\npresent,50.5\n"},
        {DMZ_ID_KIT_STATA, "plain.dta", true, false, {1, 2, 3, NAN}, "NN",
         "GROUP,SCORE\n1,0.5\n2,10.5\n3,20.5\n,30.5\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = tmp.path(c.file);
        ASSERT_TRUE(rs_write_labelled(path, c.stata, c.labels ? GROUP_LABELS : std::vector<rs_label>{}, c.groups));
        read_back r = read_through(c.id, path);
        ASSERT_TRUE(r.opened) << r.message;
        EXPECT_EQ(r.kinds, c.kinds);
        EXPECT_EQ(r.csv, c.csv);
        EXPECT_EQ(r.count, (long)c.groups.size());
    }
}

// The categories of a field as "text:count" (numbers as %g), the missing
// count first.
std::string category_summary(const qzd *d, const char *name)
{
    for (int32_t f = 0; f < d->nf; f++) {
        if (std::string(d->fields[f]->name) != name)
            continue;
        qz_array *a = d->fields[f]->categories;
        std::string out = "missing:" + std::to_string(qz_array_count(a, 0));
        for (int32_t i = 1; i < d->fields[f]->ncat; i++) {
            const qz_value *v = qz_array_get(a, i);
            char num[64];
            if (v == nullptr)
                return out + " unreadable";
            std::string text = v->type == V_STRING ? v->payload.s : (snprintf(num, sizeof num, "%g", qz_value_real(v)), num);
            out += " " + text + ":" + std::to_string(qz_array_count(a, i));
        }
        return out;
    }
    return std::string("no field ") + name;
}

// R's data frame written by write.csv (texts quoted, a missing value as a
// bare NA, a quoted "NA" for Namibia) against the same frame in an SPSS
// file written by PSPP: the same categories, the same records with a
// target value and the same leaves.
TEST_F(Kit, RMissingTextsAreMissingAsInTheSameDataFromAnSpssFile)
{
    const char *classes[] = {"low", "mid", "high"};
    std::string csv = "\"\",\"Ozone\",\"Month\",\"ozone_class\",\"country\"\n";
    std::string sps = "DATA LIST LIST / Ozone Month ozone_class (F8.0) country (A2).\nBEGIN DATA\n";
    for (int i = 0; i < 153; i++) {
        const bool na = i % 4 == 1; // 38 of 153
        const int ozone = 10 + (i * 37) % 120, month = 5 + i / 31, cls = ozone < 40 ? 0 : ozone < 90 ? 1 : 2;
        const char *country = i % 3 == 0 ? "NA" : i % 3 == 1 ? "DE" : "FR";
        csv += "\"" + std::to_string(i + 1) + "\"," + (na ? "NA" : std::to_string(ozone)) + "," +
               std::to_string(month) + "," + (na ? std::string("NA") : "\"" + std::string(classes[cls]) + "\"") +
               ",\"" + country + "\"\n";
        sps += (na ? std::string(".") : std::to_string(ozone)) + " " + std::to_string(month) + " " +
               (na ? std::string(".") : std::to_string(cls + 1)) + " " + country + "\n";
    }
    sps += "END DATA.\nVALUE LABELS ozone_class 1 'low' 2 'mid' 3 'high'.\nSAVE OUTFILE='" + tmp.path("air.sav") +
           "'.\n";
    {
        FILE *f = fopen(tmp.path("air.csv").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fputs(csv.c_str(), f);
        fclose(f);
        f = fopen(tmp.path("make.sps").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fputs(sps.c_str(), f);
        fclose(f);
    }
    ASSERT_EQ(std::system(("pspp -b " + tmp.path("make.sps") + " >" + tmp.path("pspp.txt") + " 2>&1").c_str()), 0)
        << test_support::file_bytes(tmp.path("pspp.txt"));

    struct imported {
        std::string summary;
        std::vector<long> leaves;
    };
    auto import = [&](int id, const std::string &path, imported *out) {
        import_driver *drv = get_driver(id);
        ASSERT_NE(drv, nullptr);
        char message[IMPORT_MESSAGE_SIZE] = "";
        void *source = drv->open(path.c_str(), message, nullptr, nullptr);
        ASSERT_NE(source, nullptr) << message;
        qzt_fix::test_host host;
        qzt_fix::test_data data(drv->ops, source, host);
        ASSERT_NE(data.d, nullptr);
        for (const char *name : {"ozone_class", "country", "Month", "Ozone"})
            out->summary += std::string(name) + " " + category_summary(data.d, name) + "\n";
        const int32_t target = data.field("ozone_class"), month = data.field("Month");
        ASSERT_GE(target, 0);
        ASSERT_GE(month, 0);
        qzt *tree = qzt_fix::make_tree(data.d, host.ctx, target);
        ASSERT_NE(tree, nullptr);
        out->leaves.push_back(tree->stats->cls[tree->stats->nclass].count);
        std::vector<int32_t> groups{-1};
        for (int32_t i = 1; i < data.d->fields[month]->ncat; i++)
            groups.push_back(i - 1);
        tree = qzt_fix::grow(tree, month, groups);
        ASSERT_NE(tree, nullptr);
        for (int32_t i = 0; i + 1 < (int32_t)groups.size(); i++)
            out->leaves.push_back(qzt_fix::child(tree, i)->stats->cls[tree->stats->nclass].count);
        qz_tree_free(tree);
    };
    imported from_csv, from_sav;
    import(DMZ_ID_TEXT_TD, tmp.path("air.csv"), &from_csv);
    import(DMZ_ID_KIT_SPSS, tmp.path("air.sav"), &from_sav);
    EXPECT_EQ(from_csv.summary, from_sav.summary);
    EXPECT_EQ(from_csv.leaves, from_sav.leaves);
    EXPECT_NE(from_csv.summary.find("country missing:0 DE:51 FR:51 NA:51"), std::string::npos) << from_csv.summary;
    EXPECT_NE(from_csv.summary.find("ozone_class missing:38 "), std::string::npos) << from_csv.summary;
    ASSERT_FALSE(from_csv.leaves.empty());
    EXPECT_EQ(from_csv.leaves[0], 153 - 38);
}

// Automatic detection takes an SPSS system file by its first bytes:
// "$FL2" as PSPP and haven (through ReadStat) write it, "$FL3" compressed.
// A file named .sav that holds something else is not taken.
TEST_F(Kit, AutomaticDetectionTakesSpssSystemFiles)
{
    const std::string sps = "DATA LIST FREE / a b (F8.0).\nBEGIN DATA\n1 2\n3 4\nEND DATA.\nSAVE OUTFILE='" +
                            tmp.path("z.sav") + "' /ZCOMPRESSED.\n";
    FILE *f = fopen(tmp.path("z.sps").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs(sps.c_str(), f);
    fclose(f);
    ASSERT_EQ(std::system(("pspp -b " + tmp.path("z.sps") + " >/dev/null 2>&1").c_str()), 0);
    ASSERT_TRUE(rs_write_labelled(tmp.path("readstat.sav"), false, GROUP_LABELS, {1, 2, 3}));
    f = fopen(tmp.path("text.sav").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("a,b\n1,2\n", f);
    fclose(f);
    const struct {
        std::string path;
        const char *magic;
        bool taken;
    } cases[] = {
        {KIT + "people.sav", "$FL2", true},
        {tmp.path("readstat.sav"), "$FL2", true},
        {tmp.path("z.sav"), "$FL3", true},
        {tmp.path("text.sav"), "a,b\n", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(test_support::file_bytes(c.path).substr(0, 4), c.magic);
        char message[IMPORT_MESSAGE_SIZE] = "";
        import_driver *driver = nullptr;
        void *handle = nullptr;
        const int opened = open_source(c.path.c_str(), DMZ_ID_AUTO, message, nullptr, &driver, &handle, nullptr);
        EXPECT_EQ(opened == 1, c.taken) << message;
        if (opened != 1) {
            // Named as one, it is a damaged SPSS system file.
            EXPECT_EQ(std::string(message).rfind(c.path + " is damaged or cut short (SPSS system file)", 0), 0u)
                << message;
            continue;
        }
        import_driver *real = nullptr;
        void *source = nullptr;
        autodetect_unwrap(handle, &real, &source);
        EXPECT_EQ(real, get_driver(DMZ_ID_KIT_SPSS));
        ASSERT_NE(source, nullptr);
        ASSERT_NE(real->ops.fields(source), nullptr);
        EXPECT_NE(real->ops.next(source), nullptr);
        real->ops.close(source);
    }
}

// An XPORT version 8 library of two numbers and a text, by ReadStat's
// writer.
bool kit_write_xport8(const std::string &path)
{
    FILE *fp = fopen(path.c_str(), "wb");
    if (fp == nullptr)
        return false;
    readstat_writer_t *w = readstat_writer_init();
    readstat_set_data_writer(w, [](const void *b, size_t n, void *ctx) -> ssize_t {
        return (ssize_t)fwrite(b, 1, n, static_cast<FILE *>(ctx));
    });
    readstat_writer_set_file_format_version(w, 8);
    readstat_variable_t *x = readstat_add_variable(w, "LONGNAME_X", READSTAT_TYPE_DOUBLE, 8);
    readstat_variable_t *t = readstat_add_variable(w, "T", READSTAT_TYPE_STRING, 8);
    bool ok = readstat_begin_writing_xport(w, fp, 2) == READSTAT_OK;
    for (int r = 0; r < 2 && ok; r++) {
        ok = readstat_begin_row(w) == READSTAT_OK && readstat_insert_double_value(w, x, 1.5 + r) == READSTAT_OK &&
             readstat_insert_string_value(w, t, r == 0 ? "a" : "b") == READSTAT_OK &&
             readstat_end_row(w) == READSTAT_OK;
    }
    ok = ok && readstat_end_writing(w) == READSTAT_OK;
    readstat_writer_free(w);
    return fclose(fp) == 0 && ok;
}

// What an SPSS file written by ReadStat declares reaches the kit row's
// slots: its frequency weight's field and each variable's level.
TEST_F(Kit, SpssWeightAndLevelsAreTold)
{
    const std::string path = tmp.path("declared.sav");
    FILE *fp = fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    readstat_writer_t *w = readstat_writer_init();
    readstat_set_data_writer(w, [](const void *b, size_t n, void *ctx) -> ssize_t {
        return (ssize_t)fwrite(b, 1, n, static_cast<FILE *>(ctx));
    });
    const readstat_measure_t measures[] = {READSTAT_MEASURE_ORDINAL, READSTAT_MEASURE_NOMINAL,
                                           READSTAT_MEASURE_SCALE, READSTAT_MEASURE_UNKNOWN};
    const char *names[] = {"q", "region", "w", "x"};
    readstat_variable_t *vars[4];
    for (int k = 0; k < 4; k++) {
        vars[k] = readstat_add_variable(w, names[k], READSTAT_TYPE_DOUBLE, 8);
        readstat_variable_set_measure(vars[k], measures[k]);
    }
    readstat_writer_set_fweight_variable(w, vars[2]);
    ASSERT_EQ(readstat_begin_writing_sav(w, fp, 2), READSTAT_OK);
    for (int r = 0; r < 2; r++) {
        readstat_begin_row(w);
        for (int k = 0; k < 4; k++)
            readstat_insert_double_value(w, vars[k], 1.0 + r + k);
        readstat_end_row(w);
    }
    ASSERT_EQ(readstat_end_writing(w), READSTAT_OK);
    readstat_writer_free(w);
    fclose(fp);

    import_driver *d = get_driver(DMZ_ID_KIT_SPSS);
    char message[IMPORT_MESSAGE_SIZE] = "";
    void *h = d->open(path.c_str(), message, nullptr, nullptr);
    ASSERT_NE(h, nullptr) << message;
    ASSERT_NE(d->ops.weight_field, nullptr);
    ASSERT_NE(d->ops.level, nullptr);
    EXPECT_EQ(d->ops.weight_field(h), 2);
    const int levels[] = {IMPORT_LEVEL_ORDINAL, IMPORT_LEVEL_NOMINAL, IMPORT_LEVEL_SCALE, IMPORT_LEVEL_UNKNOWN,
                          IMPORT_LEVEL_NONE};
    for (int k = 0; k < 5; k++)
        EXPECT_EQ(d->ops.level(h, k), levels[k]) << k;
    d->ops.close(h);
}

// Automatic detection (the command line, File/Import's "Automatic
// detection") takes the kit's formats by their first bytes, whatever the
// name: a SAS data set (sas7bdat), a Stata file, an XPORT 8 library, an
// Excel sheet; an Excel 2007 workbook is refused saying what it is.
TEST_F(Kit, AutomaticDetectionTakesKitFormatsByTheirSignature)
{
    ASSERT_TRUE(kit_write_xport8(tmp.path("v8.xpt")));
    std::string zip("PK\x03\x04\x14\x00\x06\x00", 8);
    zip += std::string(18, '\0') + "[Content_Types].xml<Types/>PK\x03\x04" + std::string(26, '\0') + "xl/workbook.xml";
    write_file(tmp.path("book.xlsx"), zip);
    const struct {
        std::string path;
        int id; // the kit row that reads it, 0: refused
    } cases[] = {
        {KIT + "people.sas7bdat", DMZ_ID_KIT_SAS}, {KIT + "survey.sas7bdat", DMZ_ID_KIT_SAS},
        {KIT + "people.dta", DMZ_ID_KIT_STATA},    {tmp.path("v8.xpt"), DMZ_ID_KIT_SASTPT},
        {KIT + "sheet.xls", DMZ_ID_KIT_EXCEL},     {tmp.path("book.xlsx"), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // under a name that says nothing of the format
        const std::string plain = tmp.path("data.bin");
        write_file(plain, test_support::file_bytes(c.path));
        char message[IMPORT_MESSAGE_SIZE] = "";
        import_driver *driver = nullptr;
        void *handle = nullptr;
        const int opened = open_source(plain.c_str(), DMZ_ID_AUTO, message, nullptr, &driver, &handle, nullptr);
        if (c.id == 0) {
            EXPECT_EQ(opened, 0);
            char want[IMPORT_MESSAGE_SIZE];
            dmz_msg_printf(want, DMZ_MSG_XLSX, plain.c_str());
            EXPECT_STREQ(message, want);
            continue;
        }
        ASSERT_EQ(opened, 1) << message;
        import_driver *real = nullptr;
        void *source = nullptr;
        autodetect_unwrap(handle, &real, &source);
        EXPECT_EQ(real, get_driver(c.id));
        ASSERT_NE(source, nullptr);
        real->ops.close(source);
        // what it reads is what its row reads of it
        read_back direct = read_through(c.id, c.path);
        ASSERT_TRUE(direct.opened) << direct.message;
        EXPECT_NE(direct.csv.find('\n'), direct.csv.size() - 1) << "records read";
    }
    // the two SAS rows of the file-type list have names of their own
    EXPECT_STRNE(get_driver(DMZ_ID_SAS)->name, get_driver(DMZ_ID_KIT_SAS)->name);
}

// A failed open says what happened, the same whichever way the file was
// opened (automatic detection, as for a file named on the command line, or
// its own type, as chosen in File/Import): a file that is not there is no
// such file; an empty or cut file of a known format is damaged or cut
// short; an open never says "or create".
TEST_F(Kit, FailedOpensSayWhatHappened)
{
    // A dBase III table of two records of one text field, and a portable
    // file written by PSPP.
    std::string dbf = std::string("\x03\x7a\x0c\x19", 4) + std::string("\x02\x00\x00\x00", 4) +
                      std::string("\x41\x00\x06\x00", 4) + std::string(20, '\0');
    dbf += std::string("A\0\0\0\0\0\0\0\0\0\0", 11) + "C" + std::string(4, '\0') + "\x05" + std::string(15, '\0');
    dbf += "\x0d abcde fghij\x1a";
    dmz_fix::write_file(tmp.path("whole.dbf"), dbf);
    const std::string sps = "DATA LIST FREE / a (F8.0).\nBEGIN DATA\n1\n2\nEND DATA.\nEXPORT OUTFILE='" +
                            tmp.path("whole.por") + "'.\n";
    dmz_fix::write_file(tmp.path("por.sps"), sps);
    ASSERT_EQ(std::system(("pspp -b " + tmp.path("por.sps") + " >/dev/null 2>&1").c_str()), 0);
    const std::string por = test_support::file_bytes(tmp.path("whole.por"));
    ASSERT_GT(por.size(), 540u);
    const struct {
        std::string name, bytes;
        int type;
        const char *format; // the name of the format it is damaged as; NULL: not there
    } cases[] = {
        {"empty.dbf", "", DMZ_ID_DBASE, "dBase"},
        {"cut.dbf", dbf.substr(0, 40), DMZ_ID_DBASE, "dBase"},
        {"empty.por", "", DMZ_ID_SPSS_POR, "SPSS portable file"},
        {"cut.por", por.substr(0, 520), DMZ_ID_SPSS_POR, "SPSS portable file"},
        {"empty.sav", "", DMZ_ID_KIT_SPSS, "SPSS system file"},
        {"cut.sav", test_support::file_bytes(KIT + "people.sav").substr(0, 300), DMZ_ID_KIT_SPSS, "SPSS system file"},
        {"empty.dta", "", DMZ_ID_KIT_STATA, "Stata"},
        {"cut.dta", test_support::file_bytes(KIT + "people.dta").substr(0, 100), DMZ_ID_KIT_STATA, "Stata"},
        {"empty.xls", "", DMZ_ID_KIT_EXCEL, "Excel work sheet"},
        {"nothere/iris.csv", "", DMZ_ID_TEXT_TD, nullptr},
        {"iris.sav", "", DMZ_ID_KIT_SPSS, nullptr},
    };
    char was[4096];
    ASSERT_NE(getcwd(was, sizeof was), nullptr);
    ASSERT_EQ(chdir(tmp.dir.c_str()), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.format != nullptr)
            dmz_fix::write_file(tmp.path(c.name), c.bytes);
        ASSERT_STREQ(get_driver(c.type)->name, c.format != nullptr ? c.format : get_driver(c.type)->name);
        // A relative name, as a user types it.
        const std::string want = c.format != nullptr ? c.name + " is damaged or cut short (" + c.format + ")"
                                                     : "Cannot open " + c.name + ": no such file";
        for (int id : std::vector<int>{DMZ_ID_AUTO, c.type}) {
            char message[IMPORT_MESSAGE_SIZE] = "";
            import_driver *driver = nullptr;
            void *handle = nullptr;
            ASSERT_EQ(open_source(c.name.c_str(), id, message, nullptr, &driver, &handle, nullptr), 0) << id;
            const std::string text = message;
            const std::string first = text.substr(0, text.find('\n'));
            // A driver that tells how its file is cut short says so itself.
            if (c.format == nullptr || first.rfind(c.name + " is cut short: ", 0) != 0)
                EXPECT_EQ(first, want) << id << ": " << text;
            EXPECT_EQ(text.find("or create"), std::string::npos) << text;
        }
    }
    ASSERT_EQ(chdir(was), 0);
}

// A file that breaks off after its header is a failure, not a shorter data
// set.
TEST_F(Kit, FileCutShortFailsTheRead)
{
    std::string bytes = test_support::file_bytes(KIT + "survey.sas7bdat");
    // The data sit in the file's last page: drop it.
    write_file(tmp.path("cut.sas7bdat"), bytes.substr(0, bytes.size() - 4096));
    import_driver *d = get_driver(DMZ_ID_KIT_SAS);
    char message[IMPORT_MESSAGE_SIZE] = "";
    void *h = d->open(tmp.path("cut.sas7bdat").c_str(), message, nullptr, nullptr);
    if (h == nullptr) {
        EXPECT_NE(strchr(message, '\n'), nullptr) << message;
        return;
    }
    ASSERT_NE(d->ops.fields(h), nullptr);
    while (d->ops.next(h) != nullptr) {
    }
    EXPECT_EQ(errno, EIO);
    d->ops.close(h);
}

// Names repeat as NAME, NAME-2, NAME-3, also past a name that already
// looks numbered.
TEST_F(Kit, RepeatedNamesAreNumberedFromTwo)
{
    auto label = [](int col, const char *text) {
        std::string body("\xff", 1);
        body += (char)col;
        body += std::string("\0\0\0", 3);
        body += std::string("'") + text + std::string("\0", 1);
        std::string rec(1, '\x0f');
        rec += '\0';
        rec += (char)body.size();
        rec += '\0';
        return rec + body;
    };
    std::string wk1("\x00\x00\x02\x00\x06\x04", 6);
    const char *names[] = {"AGE", "AGE-2", "AGE", "AGE"};
    for (int c = 0; c < 4; c++)
        wk1 += label(c, names[c]);
    wk1 += std::string("\x01\x00\x00\x00", 4);
    write_file(tmp.path("names.wk1"), wk1);
    read_back r = read_through(DMZ_ID_KIT_LOTUS, tmp.path("names.wk1"));
    ASSERT_TRUE(r.opened) << r.message;
    EXPECT_EQ(r.csv, "AGE,AGE-2,AGE-3,AGE-4\n");
    EXPECT_EQ(r.count, 0);
}

// The names a source gives, made unique one by one as the kit rows do:
// a table of sources and what comes in.
TEST(KitNames, TakenNamesGetTheFirstFreeNumber)
{
    struct row {
        std::vector<std::string> given, expected;
    } rows[] = {
        {{"AGE", "AGE", "AGE"}, {"AGE", "AGE-2", "AGE-3"}},
        {{"AGE", "AGE-2", "AGE", "AGE"}, {"AGE", "AGE-2", "AGE-3", "AGE-4"}},
        {{"A", "A", "A-2", "A"}, {"A", "A-2", "A-2-2", "A-3"}},
        {{"A-3", "A", "A", "A", "A"}, {"A-3", "A", "A-2", "A-4", "A-5"}},
        {{"X", "Y", "X", "Y"}, {"X", "Y", "X-2", "Y-2"}},
    };
    for (const row &c : rows) {
        dmz_name_set names;
        std::vector<std::string> got;
        for (const std::string &n : c.given)
            got.push_back(names.take(n));
        EXPECT_EQ(got, c.expected);
    }
    // Thousands of one name: each comes in numbered after the one before.
    dmz_name_set many;
    EXPECT_EQ(many.take("F"), "F");
    for (int i = 2; i <= 5000; i++)
        ASSERT_EQ(many.take("F"), "F-" + std::to_string(i));
}

} // namespace

namespace {

// A damaged .xls is refused before libfreexl reads it: a cell's text
// longer than its record, a broken sector chain, a directory entry's name
// longer than an entry holds, a cell beyond its sheet's dimensions.
TEST_F(Kit, DamagedExcelFilesAreRefusedWithTheReason)
{
    wide_template t;
    std::string path = tmp.path("good.xls");
    write_wide(DMZ_ID_KIT_EXCEL, path, t);
    std::string good = test_support::file_bytes(path);
    // The first LABEL record (type 0x0204) holds the first name.
    size_t label = good.find(std::string("\x04\x02", 2), 512);
    ASSERT_NE(label, std::string::npos);
    std::string long_text = good;
    long_text[label + 4 + 6] = '\x40'; // 0x1f40 characters
    long_text[label + 4 + 7] = '\x1f';
    std::string broken_chain = good;
    broken_chain[76] = '\x7f'; // the first FAT sector lies past the end
    // The root entry's name said to be 64,534 bytes long (libfreexl read
    // it whole into a buffer of 64).
    std::string long_name = good;
    const size_t dir = (size_t)(1 + (unsigned char)good[48] + 256 * (unsigned char)good[49]) * 512;
    ASSERT_LT(dir + 66, good.size());
    long_name[dir + 64] = '\x16';
    long_name[dir + 65] = '\xfc';
    // The first LABEL's row far past the sheet's last.
    std::string far_cell = good;
    far_cell[label + 4] = '\xff';
    far_cell[label + 5] = '\x7f';
    struct Case {
        const char *name;
        std::string bytes;
        const char *says;
    } cases[] = {
        {"long_text.xls", long_text, "A string of the workbook passes the end of its record"},
        {"broken_chain.xls", broken_chain, "A sector number lies outside the file"},
        {"long_name.xls", long_name, "The compound file's directory is damaged"},
        {"far_cell.xls", far_cell, "A cell of the workbook lies outside its sheet"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(tmp.path(c.name), c.bytes);
        read_back r = read_through(DMZ_ID_KIT_EXCEL, tmp.path(c.name));
        EXPECT_FALSE(r.opened);
        EXPECT_NE(r.message.find(std::string("\n") + c.says), std::string::npos) << r.message;
    }
}

// Crafted files (tests/data/dmz/crafted, made by make_crafted_fixtures.py)
// replayed through the kit, in the plain and the sanitized builds: a Stata
// file of the old layout whose value-label name fills its 9 bytes without a
// terminating NUL reads with its labels (the name read by its length), and
// damaged spreadsheets are refused with the kit's reason; none of them
// takes the program down or reads past what the libraries hold.
TEST_F(Kit, CraftedFilesAreReadByTheirLengthsOrRefused)
{
    const std::string crafted = std::string(TEST_DATA_DIR) + "/dmz/crafted/";
    struct Case {
        const char *file;
        int id;
        const char *csv; // read back; null: refused
    } cases[] = {
        {"label_name_9_unterminated.dta", DMZ_ID_KIT_STATA, "group\none\ntwo\n"},
        {"label_name_9_unterminated_v104.dta", DMZ_ID_KIT_STATA, "group\none\ntwo\n"},
        {"ole2_cut_short.xls", DMZ_ID_KIT_EXCEL, nullptr},
        {"ole2_fat_loops.xls", DMZ_ID_KIT_EXCEL, nullptr},
        {"ole2_stream_too_long.xls", DMZ_ID_KIT_EXCEL, nullptr},
        // A sheet's DIMENSION again, cut short, after cells (the fuzzer's
        // find: libfreexl wrote past the cells it had sized for).
        {"ole2_dimensions_twice.xls", DMZ_ID_KIT_EXCEL, nullptr},
        // A date cell beyond any calendar: its number (the fuzzer's find).
        {"lotus_date_far.wk1", DMZ_ID_KIT_LOTUS, "1,Anna,-9.01754213187619e+307,"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        read_back r = read_through(c.id, crafted + c.file);
        if (c.id == DMZ_ID_KIT_LOTUS) {
            ASSERT_TRUE(r.opened) << r.message;
            EXPECT_NE(r.csv.find(c.csv), std::string::npos) << r.csv;
        } else if (c.csv == nullptr) {
            EXPECT_FALSE(r.opened);
            EXPECT_NE(r.message.find('\n'), std::string::npos) << "no reason given: " << r.message;
            // Refused by the check before the library reads it, not by the
            // end of a reader that crashed.
            EXPECT_EQ(r.message.find("its reader stopped"), std::string::npos) << r.message;
        } else {
            ASSERT_TRUE(r.opened) << r.message;
            EXPECT_EQ(r.csv, c.csv);
        }
    }
}

// The kit's readers of SPSS, Stata, SAS and Excel files run in the reader
// program, in a process of their own: the fixtures are read there (the
// reader named here tells that it ran, then is the kit's own), and a reader
// that crashes, is killed, runs away past its processor time or says
// nothing the kit can read fails the open with the file said to be
// damaged, while the program goes on and reads the next file.
TEST_F(Kit, AReaderThatCrashesOrRunsAwayFailsTheOpenOnly)
{
    char self[4096] = "";
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    std::string bin(self, static_cast<size_t>(n));
    bin = bin.substr(0, bin.rfind('/'));
    const std::string reader = bin + "/st_reader";
    ASSERT_EQ(access(reader.c_str(), X_OK), 0) << reader;
    const std::string ran = tmp.path("ran.txt");
    struct Case {
        const char *what;
        std::string script; // the reader program's body
        bool reads;         // the file reads back
    } cases[] = {
        {"the kit's reader", "echo $$ >> '" + ran + "'\nexec '" + reader + "' \"$@\"", true},
        {"a crash", "kill -SEGV $$", false},
        {"a kill", "kill -KILL $$", false},
        {"a runaway", "while :; do :; done", false},
        {"a reader that says nothing the kit reads", "echo nonsense", false},
        {"a reader cut off after its header", "'" + reader + "' \"$@\" | head -c 40", false},
    };
    st_reader_limits(1, 0);
    const char *old = getenv("STATKIT_READER");
    const std::string saved = old ? old : "";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string program = tmp.path("reader.sh");
        unlink(program.c_str());
        write_file(program, "#!/bin/sh\n" + c.script + "\n");
        ASSERT_EQ(chmod(program.c_str(), 0700), 0);
        setenv("STATKIT_READER", program.c_str(), 1);
        for (const char *file : {"people.sav", "sheet.xls"}) {
            SCOPED_TRACE(file);
            const int id = std::string(file).find(".xls") != std::string::npos ? DMZ_ID_KIT_EXCEL : DMZ_ID_KIT_SPSS;
            read_back r = read_through(id, KIT + file);
            if (c.reads) {
                ASSERT_TRUE(r.opened) << r.message;
                EXPECT_EQ(r.csv, test_support::file_bytes(KIT + file + ".csv"));
            } else {
                EXPECT_FALSE(r.opened && r.values.size() > 0 && !r.csv.empty() && r.message.empty()) << r.csv;
                EXPECT_NE((r.message + r.csv).find("The file is damaged or not supported (its reader stopped)"),
                          std::string::npos)
                    << r.message;
            }
        }
    }
    if (old)
        setenv("STATKIT_READER", saved.c_str(), 1);
    else
        unsetenv("STATKIT_READER");
    st_reader_limits(120, 0);
    // The kit's reader ran once per file, in processes of their own.
    const std::string pids = test_support::file_bytes(ran);
    EXPECT_EQ(std::count(pids.begin(), pids.end(), '\n'), 2) << pids;
    EXPECT_EQ(pids.find(std::to_string(getpid()) + "\n"), std::string::npos);
}

} // namespace

namespace {

// A sheet without cells opens in the kit but has no variables: the driver
// refuses it with 0x16000005 and the kit's text.
TEST_F(Kit, SourceWithoutVariablesGivesTheFieldsMessage)
{
    std::string path = tmp.path("empty.wk1");
    write_file(path, std::string("\x00\x00\x02\x00\x06\x04\x01\x00\x00\x00", 10));
    read_back r = read_through(DMZ_ID_KIT_LOTUS, path);
    EXPECT_FALSE(r.opened);
    char want[IMPORT_MESSAGE_SIZE];
    dmz_msg_printf(want, 0x16000005u, path.c_str(), "The file has no variables");
    EXPECT_EQ(r.message, want);
}

} // namespace

// Labelled values of an SPSS file written by PSPP come in the order of
// their codes, not of their labels as texts: regions coded 3, 1, 2, 4 and a
// five-point item whose labels sort differently. The data file keeps that
// order (the fixture reopens it) and each field's categories start so.
TEST_F(Kit, LabelledValuesComeInTheOrderOfTheirCodes)
{
    std::string sps = "DATA LIST LIST / region item plain (F8.0).\nBEGIN DATA\n";
    for (int i = 0; i < 40; i++)
        sps += std::to_string(1 + (i * 7) % 4) + " " + std::to_string(1 + (i * 3) % 5) + " " +
               std::to_string(10 - i % 3) + "\n";
    sps += "END DATA.\n"
           "VALUE LABELS region 3 'East' 1 'North' 2 'South' 4 'West'\n"
           " /item 1 'Strongly disagree' 2 'Disagree' 3 'Neither agree nor disagree' 4 'Agree'"
           " 5 'Strongly agree'.\nSAVE OUTFILE='" +
           tmp.path("survey.sav") + "'.\n";
    FILE *f = fopen(tmp.path("make.sps").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs(sps.c_str(), f);
    fclose(f);
    ASSERT_EQ(std::system(("pspp -b " + tmp.path("make.sps") + " >" + tmp.path("pspp.txt") + " 2>&1").c_str()), 0)
        << test_support::file_bytes(tmp.path("pspp.txt"));

    import_driver *drv = get_driver(DMZ_ID_KIT_SPSS);
    ASSERT_NE(drv, nullptr);
    char message[IMPORT_MESSAGE_SIZE] = "";
    void *source = drv->open(tmp.path("survey.sav").c_str(), message, nullptr, nullptr);
    ASSERT_NE(source, nullptr) << message;
    qzt_fix::test_host host;
    qzt_fix::test_data data(drv->ops, source, host);
    ASSERT_NE(data.d, nullptr);
    qzt *tree = qzt_fix::make_tree(data.d, host.ctx, data.field("plain"));
    ASSERT_NE(tree, nullptr);
    // group by group of the field's map: the categories in it, and the name
    // the tree shows for it
    auto groups = [&](const char *name, bool shown) {
        const int32_t fi = data.field(name);
        std::string out;
        if (fi < 0)
            return out;
        const qz_map *map = tree->info->attrs[fi]->map;
        for (int32_t g = 1; g < map->n_out; g++) {
            if (shown) {
                const char *label = qz_group_label(tree, fi, g);
                out += std::string(out.empty() ? "" : "|") + (label != nullptr ? label : "?");
                continue;
            }
            const int32_t *m = qz_map_entry(map, g);
            for (int32_t i = 0; m[i] >= 0; i++) {
                const qz_value *v = qz_array_get(data.d->fields[fi]->categories, m[i]);
                out += std::string(out.empty() ? "" : "|") + (v != nullptr && v->type == V_STRING ? v->payload.s : "?");
            }
        }
        return out;
    };
    const struct {
        const char *field, *order;
    } cases[] = {
        {"region", "North|South|East|West"},
        {"item", "Strongly disagree|Disagree|Neither agree nor disagree|Agree|Strongly agree"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(groups(c.field, false), c.order) << c.field;
        EXPECT_EQ(groups(c.field, true), c.order) << c.field;
    }
    // the labels stay sorted as texts for lookups
    EXPECT_EQ(category_summary(data.d, "region"), "missing:0 East:10 North:10 South:10 West:10");
    qz_tree_free(tree);
}
