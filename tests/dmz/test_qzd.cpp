// The native data file driver: opening by extension, records with
// category values in place of indexes, texts in the driver's own buffers,
// and files it refuses.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <string>

#include "dmz_driver_test.h"
#include "dmz_test_util.h"
#include "qz_import.h"
#include "../support/files.h"

namespace {

using qzt_fix::v_int;
using qzt_fix::v_none;
using qzt_fix::v_real;

// Each test gets the driver under test in drv, a message buffer and a temporary folder from the
// base class. The host adds the engine handle needed to write a sample file and to import one
// back.
class Native : public dmz_fix::driver_test<DMZ_ID_QZD> {
  protected:
    qzt_fix::test_host host;
    // Writes records whose contents follow from their index, so that a reader can check them
    // without a second table. Three records give (10, "txt0", 0.0), (none, "txt1", 0.5) and (12,
    // "txt2", 1.0); only index 1 lacks its K value.
    std::string sample_file(const std::string &name, long records = 3)
    {
        qzt_fix::mem_source src;
        src.field("K", V_INT32);
        src.field("S", V_STRING);
        src.field("R", V_DOUBLE);
        for (long i = 0; i < records; i++)
            src.add({i == 1 ? v_none() : v_int(V_INT32, (int32_t)(10 + i)),
                     src.text("txt" + std::to_string(i)), v_real(V_DOUBLE, 0.5 * (double)i)});
        std::string path = tmp.path(name);
        // An EXPECT, since a fatal assertion cannot be used in a function that returns a value.
        // The path is returned even when the write fails.
        EXPECT_TRUE(dmz_fix::write_qzd(path, src, host.handle));
        return path;
    }
};

TEST_F(Native, ReadsRecordsWithValuesForIndexes)
{
    std::string path = sample_file("data.qzd");
    std::string upper = tmp.path("DATA.QZD");
    // With the name in capitals the driver must match its extension without regard to case.
    ASSERT_EQ(rename(path.c_str(), upper.c_str()), 0);
    void *h = drv->open(upper.c_str(), message, nullptr, nullptr);
    ASSERT_NE(h, nullptr) << message;
    import_record *f = drv->ops.fields(h);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->nf, 3);
    EXPECT_STREQ(f->slots[0].name, "K");
    EXPECT_EQ(f->slots[0].kind, V_INT32);
    EXPECT_EQ(f->slots[1].kind, V_STRING);
    // The second pass has to see the same records, so it checks rewind as well as any change the
    // first pass left behind.
    for (int pass = 0; pass < 2; pass++) {
        for (int i = 0; i < 3; i++) {
            import_record *r = drv->ops.next(h);
            ASSERT_NE(r, nullptr);
            for (int k = 0; k < 3; k++) // a value has its field's kind or none
                EXPECT_TRUE(r->slots[k].value.type == V_NONE ||
                            r->slots[k].value.type == f->slots[k].kind);
            if (i == 1) {
                EXPECT_EQ(r->slots[0].value.type, V_NONE);
            } else {
                EXPECT_EQ(r->slots[0].value.type, V_INT32);
                EXPECT_EQ(r->slots[0].value.payload.i, 10 + i);
            }
            ASSERT_EQ(r->slots[1].value.type, V_STRING);
            EXPECT_EQ(std::string(r->slots[1].value.payload.s), "txt" + std::to_string(i));
            // The text lies in the driver's buffer: cutting it changes no category.
            qz_value_truncate(&r->slots[1].value, 1);
            double real = qz_value_real(&r->slots[2].value);
            EXPECT_DOUBLE_EQ(real, 0.5 * i);
        }
        // A null record means the end only together with errno 0. The nonzero value set here shows
        // that next clears errno itself.
        errno = 9;
        EXPECT_EQ(drv->ops.next(h), nullptr);
        EXPECT_EQ(errno, 0);
        EXPECT_EQ(drv->ops.rewind(h), 1);
    }
    drv->ops.close(h);
}

TEST_F(Native, RefusedFiles)
{
    // Not a data file name.
    std::string dat = tmp.path("data.dat");
    dmz_fix::write_file(dat, "x");
    EXPECT_EQ(drv->open(dat.c_str(), message, nullptr, nullptr), nullptr);
    EXPECT_STREQ(message, dmz_text(DMZ_MSG_NOT_THIS_TYPE));
    // Missing: the engine's message with the name.
    std::string missing = tmp.path("missing.qzd");
    EXPECT_EQ(drv->open(missing.c_str(), message, nullptr, nullptr), nullptr);
    char want[IMPORT_MESSAGE_SIZE];
    dmz_msg_printf(want, DMZ_MSG_ENGINE_OPEN, missing.c_str());
    EXPECT_STREQ(message, want);
    // A pipe of that name is refused at once, never waited on.
    std::string fifo = tmp.path("pipe.qzd");
    // Nothing ever writes to this pipe, so a plain blocking open for reading would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(drv->open(fifo.c_str(), message, nullptr, nullptr), nullptr);
    dmz_msg_printf(want, DMZ_MSG_ENGINE_OPEN, fifo.c_str());
    EXPECT_STREQ(message, want);
    // A damaged header, and a file cut after its header.
    std::string bad = tmp.path("bad.qzd");
    dmz_fix::write_file(bad, std::string(40, 'Q'));
    // Counted before the two damaged files are opened and compared at the end, so a refusal that
    // left its file open would show.
    int fds = dmz_fix::open_fds();
    EXPECT_EQ(drv->open(bad.c_str(), message, nullptr, nullptr), nullptr);
    std::string whole = test_support::file_bytes(sample_file("cut.qzd"));
    dmz_fix::write_file(tmp.path("cut.qzd"), whole.substr(0, whole.size() - 10));
    void *h = drv->open(tmp.path("cut.qzd").c_str(), message, nullptr, nullptr);
    // The damage may be noticed at open or only when the fields are read. In the second case
    // fields has already closed the handle, so the test must not close it again.
    if (h != nullptr) {
        EXPECT_EQ(drv->ops.fields(h), nullptr); // closes itself
    }
    EXPECT_EQ(dmz_fix::open_fds(), fds);
}

TEST_F(Native, TheEngineReimportsTheSameRecords)
{
    std::string path = sample_file("data.qzd", 50);
    void *h = drv->open(path.c_str(), message, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    FILE *fp = fopen(tmp.path("copy.qzd").c_str(), "wb+");
    qzd *d = qz_data_import(host.handle, &drv->ops, h, fp, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->nrec, 50);
    EXPECT_EQ(d->nf, 3);
    // The test closes the stream itself, so d gives up its pointer before it is freed.
    d->fp = nullptr;
    qz_data_free(d);
    fclose(fp);
}

} // namespace
