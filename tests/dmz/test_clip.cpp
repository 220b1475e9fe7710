// Clipboard drivers 13 and 14 over the in-process clipboard, and the text
// drivers under the engine's import: a delimited file and the clipboard's
// text become data sets.
#include "dmz_text_util.h"

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <set>

#include "dmz_clip.h"
#include "qz_array.h"
#include "qz_ctx.h"
#include "qz_data.h"
#include "qz_dataset.h"
#include "qz_hdl.h"
#include "qz_import.h"
#include "tempfile.h"

using namespace dmz_test;

// Named, not anonymous: the folder's tests are compiled together, and a
// test's fixture must not have a base of internal linkage.
namespace clip_test {

// The clipboard's temporary files ("99999999.txt") in the temporary folder.
std::set<std::string> clip_files()
{
    std::set<std::string> found;
    DIR *dir = opendir(tmp_dir());
    if (dir == nullptr)
        return found;
    while (dirent *e = readdir(dir)) {
        std::string name = e->d_name;
        if (name.size() == 12 && name.compare(8, 4, ".txt") == 0 &&
            name.find_first_not_of("0123456789") == 8)
            found.insert(name);
    }
    closedir(dir);
    return found;
}

// Each test gets a temporary folder of its own (through TEMP, which the
// temporary-file functions look at first), so that tests running side by
// side never see each other's clipboard files.
struct clip_fixture : ::testing::Test {
    std::set<std::string> before;
    std::string own_tmp;
    std::string old_temp;
    bool had_temp = false;
    void SetUp() override
    {
        if (const char *t = std::getenv("TEMP")) {
            had_temp = true;
            old_temp = t;
        }
        std::string templ = std::string(tmp_dir()) + "/clip_test_XXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        own_tmp = templ;
        setenv("TEMP", own_tmp.c_str(), 1);
        init_drivers();
        clip_set_seam(nullptr);
        clip_fake_fail(CLIP_OK);
        before = clip_files();
    }
    void TearDown() override
    {
        clip_fake_fail(CLIP_OK);
        EXPECT_EQ(clip_files(), before); // no temporary file outlives its source
        if (had_temp)
            setenv("TEMP", old_temp.c_str(), 1);
        else
            unsetenv("TEMP");
        if (!own_tmp.empty())
            rmdir(own_tmp.c_str());
    }
};

// An engine instance to import under.
struct engine {
    int handle = -1;
    qz_ctx *ctx = nullptr;
    engine()
    {
        ctx = qz_ctx_create();
        hdl_alloc(&qz_handles, HDL_INST, ctx, &handle);
        ctx->handle = handle;
    }
    ~engine()
    {
        hdl_release(&qz_handles, HDL_INST, handle);
        qz_ctx_free(ctx);
    }
};

// Imports an open source through the engine; the data set's field names
// and category texts ("name:cat1,cat2"), or the engine's error.
std::string engine_import(import_driver *drv, void *src)
{
    engine e;
    FILE *fp = std::tmpfile();
    qzd *d = qz_data_import(e.handle, &drv->ops, src, fp, nullptr);
    std::string out;
    if (d == nullptr) {
        out = "error " + std::to_string(qz_ctx_last_error(e.ctx));
    } else {
        out = std::to_string(qz_dataset_nrec(d)) + " records";
        for (int f = 0; f < qz_dataset_nf(d); f++) {
            out += std::string(" ") + qz_dataset_field_name(d, f) + ":";
            for (long c = 1; c < qz_dataset_field_ncat(d, f); c++) {
                char text[QZ_VALUE_TEXT_MAX];
                out += (c > 1 ? "," : "") +
                       std::string(qz_value_format(text, qz_array_get(qz_dataset_field_categories(d, f), c)));
            }
        }
        qz_data_free(d);
    }
    std::fclose(fp);
    return out;
}

} // namespace clip_test
using namespace clip_test;

TEST_F(clip_fixture, TitledClipboardGivesNamesAndOneRecord)
{
    clip_fake_put("A\tB\r\n1\t2\r\n");
    char message[IMPORT_MESSAGE_SIZE] = "";
    iff_desc *d = nullptr;
    import_driver *drv = nullptr;
    void *src = nullptr;
    ASSERT_TRUE(open_source("", 13, message, &d, &drv, &src, nullptr)) << message;
    EXPECT_STREQ(message, "");
    const char *temp = clip_temp_name(src);
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(access(temp, F_OK), 0);
    import_record *fields = drv->ops.fields(src);
    ASSERT_NE(fields, nullptr);
    ASSERT_EQ(fields->nf, 2);
    EXPECT_STREQ(fields->slots[0].name, "A");
    EXPECT_STREQ(fields->slots[1].name, "B");
    import_record *row = drv->ops.next(src);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(value_text(row->slots[0].value) + "|" + value_text(row->slots[1].value), "1|2");
    errno = 0;
    EXPECT_EQ(drv->ops.next(src), nullptr);
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(drv->ops.rewind(src), 1);
    EXPECT_NE(drv->ops.next(src), nullptr);
    std::string name = temp;
    drv->ops.close(src);
    EXPECT_NE(access(name.c_str(), F_OK), 0);
    iff_free(d);
}

TEST_F(clip_fixture, ClipboardDescriptionReadsNamesFromTheFirstLine)
{
    // a description of the clipboard format carries no titled option: the
    // names line is still the driver's
    const char text[] = "BEGIN FORMAT TYPE CLIPBOARD_TD END\n";
    char message[IMPORT_MESSAGE_SIZE] = "";
    iff_desc *d = iff_read_text(text, sizeof text - 1, message);
    ASSERT_NE(d, nullptr) << message;
    clip_fake_put("A\tB\r\n1\t2\r\n");
    import_driver *drv = nullptr;
    void *src = nullptr;
    ASSERT_TRUE(open_source("", 13, message, &d, &drv, &src, nullptr)) << message;
    EXPECT_EQ(engine_import(drv, src), "1 records A:1 B:2");
    iff_free(d);
}

TEST_F(clip_fixture, UntitledClipboardThroughTheEngine)
{
    clip_fake_put("x\t1\r\ny\t2\r\nx\t3\r\n");
    char message[IMPORT_MESSAGE_SIZE] = "";
    iff_desc *d = nullptr;
    import_driver *drv = nullptr;
    void *src = nullptr;
    ASSERT_TRUE(open_source("", 14, message, &d, &drv, &src, nullptr)) << message;
    EXPECT_EQ(engine_import(drv, src), "3 records Field1:x,y Field2:1,2,3");
    iff_free(d);
}

TEST_F(clip_fixture, FailuresGiveTheirMessages)
{
    struct { const char *what; const char *text; int fail; uint32_t id; } failures[] = {
        {"empty text", "", CLIP_OK, 0x21000002u},
        {"no text (a picture only)", nullptr, CLIP_OK, 0x21000003u},
        {"cannot open", "a", CLIP_CANNOT_OPEN, 0x21000001u},
        {"data not to be had", "a", CLIP_NO_MEMORY, 0x24000042u},
        {"the text reader fails", "\"abc\" ,1\r\n", CLIP_OK, 0x21000011u},
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.what);
        clip_fake_put(f.text);
        clip_fake_fail(f.fail);
        char message[IMPORT_MESSAGE_SIZE] = "";
        iff_desc *d = nullptr;
        void *src = nullptr;
        EXPECT_FALSE(open_source("", 14, message, &d, nullptr, &src, nullptr));
        EXPECT_EQ(src, nullptr);
        EXPECT_EQ(std::string(message), msg(f.id, 1));
        iff_free(d);
    }
}

TEST_F(clip_fixture, ExportPutsTabbedLinesOnTheClipboard)
{
    import_driver *drv = get_driver(13);
    ASSERT_NE(drv, nullptr);
    qz_row *templ = qz_row_create(2);
    templ->slots[0].name = "name";
    templ->slots[0].kind = V_STRING;
    templ->slots[1].name = "x";
    templ->slots[1].kind = V_DOUBLE;
    void *w = drv->ops.create("", templ);
    ASSERT_NE(w, nullptr);
    qz_row *row = qz_row_create(2);
    char texts[3][8] = {"a", "b", "c"};
    const double xs[] = {1.5, 1e-7, 3};
    for (int r = 0; r < 3; r++) {
        row->slots[0].value.type = V_STRING;
        row->slots[0].value.payload.s = texts[r];
        row->slots[1].value.type = r == 2 ? V_NONE : V_DOUBLE;
        row->slots[1].value.payload.d = xs[r];
        EXPECT_EQ(drv->ops.write(w, row), 1);
    }
    clip_fake_put("old");
    EXPECT_EQ(drv->ops.finish(w), 1);
    ASSERT_NE(clip_fake_text(), nullptr);
    EXPECT_STREQ(clip_fake_text(), "name\tx\r\na\t1.5\r\nb\t0.0000001\r\nc\t\r\n");
    EXPECT_EQ(drv->ops.finish(nullptr), 0);

    // driver 14 writes no names; a clipboard that cannot be opened fails
    w = get_driver(14)->ops.create("", templ);
    EXPECT_EQ(get_driver(14)->ops.write(w, row), 1);
    clip_fake_fail(CLIP_CANNOT_OPEN);
    EXPECT_EQ(get_driver(14)->ops.finish(w), -1);
    clip_fake_fail(CLIP_OK);
    EXPECT_STREQ(clip_fake_text(), "name\tx\r\na\t1.5\r\nb\t0.0000001\r\nc\t\r\n");
    qz_row_free(row);
    qz_row_free(templ);
}

TEST(TextImport, DelimitedFileThroughTheEngine)
{
    init_drivers();
    temp_text file("city;n;when\nRome;1,500;\"a\"\nOslo;;b\nRome;2;c\n");
    desc_spec spec;
    spec.delimiter = ";";
    iff_desc *d = make_desc(spec, 15);
    char message[IMPORT_MESSAGE_SIZE] = "";
    import_driver *drv = nullptr;
    void *src = nullptr;
    ASSERT_TRUE(open_source(file.path.c_str(), 15, message, &d, &drv, &src, nullptr)) << message;
    // between semicolons a comma is the decimal mark
    EXPECT_EQ(engine_import(drv, src), "3 records city:Oslo,Rome n:1.500000,2 when:a,b,c");
    iff_free(d);
}

// A buffer a driver keeps past the call that lent it shows up as a use
// after return only when the sanitizer keeps returned frames apart.
extern "C" const char *__asan_default_options()
{
    return "detect_stack_use_after_return=1";
}

TEST(TextImport, SourceOpenedWithoutAMessageBufferFailsALaterRecordCleanly)
{
    init_drivers();
    temp_text file("a;b\n1;2\n\"3\"x;4\n");
    desc_spec spec;
    spec.delimiter = ";";
    iff_desc *d = make_desc(spec, 15);
    import_driver *drv = nullptr;
    void *src = nullptr;
    ASSERT_TRUE(open_source(file.path.c_str(), 15, nullptr, &d, &drv, &src, nullptr));
    // Deep calls in between reuse the stack the open ran on.
    EXPECT_EQ(engine_import(drv, src).rfind("error", 0), 0u);
    iff_free(d);
}
