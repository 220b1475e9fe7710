// The SAS driver: the IBM floating-point conversion against an exact
// long-double computation, the transport file written by haven, a
// transport file of chosen IBM bytes and the PC and SUN data sets made by
// the fixture script from the layouts, and patched files refused with
// their messages.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "dmz_sas.h"
#include "autodmz.h"
#include "dmz_driver_test.h"
#include "dmz_test_util.h"
#include "../support/files.h"

namespace {

using dmz_fix::write_file;

const std::string SAS_CORPUS = std::string(TEST_SOURCE_DIR) + "/corpus/sas/";

// The exact value of IBM bytes (zero-filled to 8), rounded once to double:
// a 56-bit fraction fits a long double's 64-bit significand exactly.
double ibm_exact(const unsigned char *b, size_t n)
{
    // Short numbers keep their leading bytes, so the missing ones at the end count as zeros.
    unsigned char full[8] = {};
    memcpy(full, b, n);
    uint64_t frac = 0;
    // Bytes 1 to 7 form the fraction with the highest byte first; byte 0 holds the sign and the
    // exponent.
    for (int i = 1; i < 8; i++)
        frac = frac << 8 | full[i];
    if (frac == 0)
        return 0.0; // whatever the sign
    // The exponent is a power of 16 stored with 64 added, and the fraction lies below the point,
    // hence the 56. For 41 10 00 and zeros the fraction is 2^52 and the shift is 4 * 1 - 56 = -52,
    // which gives 1.0.
    long double x = ldexpl((long double)frac, 4 * ((full[0] & 0x7f) - 64) - 56);
    return (double)((full[0] & 0x80) != 0 ? -x : x);
}

std::vector<unsigned char> hex(const char *h)
{
    std::vector<unsigned char> out;
    // Takes two digits at a time, and an odd digit at the end is left out.
    for (size_t i = 0; h[i] != '\0' && h[i + 1] != '\0'; i += 2)
        out.push_back((unsigned char)std::stoi(std::string(h + i, 2), nullptr, 16));
    return out;
}

TEST(SasIbm, KnownBytesAndRounding)
{
    // C1F000 shows the reading: the sign bit is set, the exponent 0x41 means 16, and the fraction
    // F0 is 15/16, so the value is -15. In the rows starting 4080 one step of a double is 8 units
    // of the last byte. So 4 is exactly half a step and goes down to even, 0C is one and a half
    // and goes up, and 5 is past the half.
    struct row {
        const char *bytes;
        double want;
    } rows[] = {
        {"4110000000000000", 1.0},
        {"C110000000000000", -1.0},
        {"0000000000000000", 0.0},
        {"8000000000000000", 0.0},            // a zero fraction is 0
        {"426400", 100.0},                    // length 3: its own bytes, zeros after
        {"C1F000", -15.0},
        {"4110000001", 1.0 + std::ldexp(1.0, -28)}, // length 5
        {"4080000000000004", 0.5},            // a tie rounds to the even fraction
        {"408000000000000C", 0.5 + std::ldexp(1.0, -52)},
        {"4080000000000005", 0.5 + std::ldexp(1.0, -53)}, // above the tie
        {"0010000000000000", std::ldexp(1.0, -260)},
    };
    for (const row &r : rows) {
        std::vector<unsigned char> b = hex(r.bytes);
        EXPECT_EQ(dmz_sas_ibm_to_double(b.data(), b.size()), r.want) << r.bytes;
    }
    // A fixed series of bytes of every length against the exact value.
    uint64_t state = 88172645463325252ull;
    for (int i = 0; i < 20000; i++) {
        unsigned char b[8];
        for (unsigned char &c : b) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            c = (unsigned char)state;
        }
        // Runs through the lengths 2 to 8 in turn.
        size_t n = 2 + (size_t)i % 7;
        double got = dmz_sas_ibm_to_double(b, n);
        double want = ibm_exact(b, n);
        // Comparing bytes is stricter than comparing values: a negative zero would differ from the
        // plain zero that ibm_exact returns.
        ASSERT_EQ(memcmp(&got, &want, 8), 0) << i;
    }
}

class Sas : public dmz_fix::driver_test<DMZ_ID_SAS> {
  protected:
    // Every call overwrites the same file, so a handle from an earlier call should be closed
    // before the next one.
    void *open_bytes(const std::string &bytes)
    {
        write_file(tmp.path("t.ssd"), bytes);
        return open(tmp.path("t.ssd"));
    }
};

// A value expectation: NAN no value, else the number; texts separately.
void expect_number(const qz_value &v, double want, const char *what)
{
    // NAN compares unequal to everything, itself included, so it can serve as the mark for a
    // missing value but has to be tested with isnan.
    if (std::isnan(want)) {
        EXPECT_EQ(v.type, V_NONE) << what;
        return;
    }
    // The payload is read only once the type is known to fit. The assertion leaves this helper
    // alone, and the calling test goes on with its next value.
    ASSERT_EQ(v.type, V_DOUBLE) << what;
    EXPECT_EQ(v.payload.d, want) << what;
}
void expect_text(const qz_value &v, const char *want, const char *what)
{
    // A null pointer stands for a missing text, as NAN does for numbers.
    if (want == nullptr) {
        EXPECT_EQ(v.type, V_NONE) << what;
        return;
    }
    ASSERT_EQ(v.type, V_STRING) << what;
    EXPECT_STREQ(v.payload.s, want) << what;
}

TEST_F(Sas, TransportWrittenByHaven)
{
    void *h = open(SAS_CORPUS + "haven.xpt");
    ASSERT_NE(h, nullptr) << message;
    import_record *f = drv->ops.fields(h);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->nf, 3);
    EXPECT_STREQ(f->slots[0].name, "ID");
    // A column with a label is named by both parts joined with " - ", and one without a label
    // keeps its bare name.
    EXPECT_STREQ(f->slots[1].name, "AGE - Age of respondent");
    EXPECT_STREQ(f->slots[2].name, "NAME");
    EXPECT_EQ(f->slots[0].kind, V_DOUBLE);
    EXPECT_EQ(f->slots[2].kind, V_STRING);
    struct person {
        double id, age;
        const char *name;
    } want[] = {{1, 34.5, "Anna"}, {2, NAN, "Bob"}, {3, -1, nullptr}, {4, 1e10, "Eve"}};
    // Reading everything twice shows that rewind returns to the first record and that the end is
    // found again.
    for (int pass = 0; pass < 2; pass++) {
        for (const person &p : want) {
            import_record *r = drv->ops.next(h);
            ASSERT_NE(r, nullptr);
            expect_number(r->slots[0].value, p.id, "ID");
            expect_number(r->slots[1].value, p.age, "AGE");
            expect_text(r->slots[2].value, p.name, "NAME");
        }
        // Set to a nonzero value so that the 0 expected below must come from next.
        errno = 5;
        EXPECT_EQ(drv->ops.next(h), nullptr); // the blank padding is not a record
        EXPECT_EQ(errno, 0);
        ASSERT_EQ(drv->ops.rewind(h), 1);
    }
    drv->ops.close(h);
}

TEST_F(Sas, TransportOfChosenIbmBytes)
{
    void *h = open(SAS_CORPUS + "ibm.xpt");
    ASSERT_NE(h, nullptr) << message;
    import_record *f = drv->ops.fields(h);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->nf, 5);
    const char *names[] = {"A - First number", "B", "C", "T - Tie", "D"}; // D's label starts blank
    for (int k = 0; k < 5; k++)
        EXPECT_STREQ(f->slots[k].name, names[k]);
    // Expected values for awkward byte patterns come from ibm_exact, so they do not depend on the
    // conversion being tested.
    auto ibm = [](const char *h) {
        std::vector<unsigned char> b = hex(h);
        return ibm_exact(b.data(), b.size());
    };
    struct rec {
        double a, b, c, t;
        const char *d;
    } want[] = {
        {1.0, 100.0, -1.0, 0.5, "ab"},
        {NAN, NAN, 0.0, 0.5 + std::ldexp(1.0, -52), nullptr}, // "." and "A" missing
        {-1.0, NAN, ibm("4131415926"), ibm("7FFFFFFFFFFFFFFF"), "xyz"}, // "_" missing
        {std::ldexp(1.0, -260), -15.0, ibm("3F10000001"), ibm("4019999999999999"), "w"},
    };
    for (const rec &w : want) {
        import_record *r = drv->ops.next(h);
        ASSERT_NE(r, nullptr);
        expect_number(r->slots[0].value, w.a, "A");
        expect_number(r->slots[1].value, w.b, "B");
        expect_number(r->slots[2].value, w.c, "C");
        expect_number(r->slots[3].value, w.t, "T");
        expect_text(r->slots[4].value, w.d, "D");
    }
    EXPECT_EQ(drv->ops.next(h), nullptr);
    EXPECT_EQ(errno, 0);
    drv->ops.close(h);
}

TEST_F(Sas, DataSetsOfThePcAndSunLayouts)
{
    uint64_t bits = 0x3FB9999900000000ull; // 0.1 kept to its 4 most significant bytes
    double ratio;
    // Copies the bit pattern into the double unchanged, where a cast would convert the integer's
    // value.
    memcpy(&ratio, &bits, 8);
    // Both files hold the same records, so one table of expected values serves for the two
    // layouts.
    for (const char *file : {"pc.ssd", "sun.ssd"}) {
        SCOPED_TRACE(file);
        void *h = open(SAS_CORPUS + file);
        ASSERT_NE(h, nullptr) << message;
        import_record *f = drv->ops.fields(h);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->nf, 4);
        EXPECT_STREQ(f->slots[0].name, "WEIGHT - Weight in kg");
        EXPECT_STREQ(f->slots[1].name, "RATIO");
        EXPECT_STREQ(f->slots[2].name, "CITY - City of birth"); // tab and blank run shrunk
        EXPECT_STREQ(f->slots[3].name, "SCORE");
        // RATIO keeps only four bytes. 2.5 and -1024.75 have nothing but zeros in the lower half
        // and come back exact, while 0.1 loses its lower bits and is compared with the shortened
        // value built above.
        struct rec {
            double weight, ratio;
            const char *city;
            double score;
        } want[] = {{70.25, 2.5, "Basel", 1.0}, {NAN, ratio, nullptr, -1e6}, {1e-3, -1024.75, "Zug", NAN}};
        for (const rec &w : want) {
            import_record *r = drv->ops.next(h);
            ASSERT_NE(r, nullptr);
            expect_number(r->slots[0].value, w.weight, "WEIGHT");
            expect_number(r->slots[1].value, w.ratio, "RATIO");
            expect_text(r->slots[2].value, w.city, "CITY");
            expect_number(r->slots[3].value, w.score, "SCORE");
        }
        EXPECT_EQ(drv->ops.next(h), nullptr);
        EXPECT_EQ(errno, 0);
        drv->ops.close(h);
    }
}

std::string patched(std::string s, size_t at, const std::string &bytes)
{
    // Overwrites bytes in place, so the offsets of everything behind the patch stay valid. The
    // string is passed by value and the caller's copy is unchanged.
    s.replace(at, bytes.size(), bytes);
    return s;
}

TEST_F(Sas, PatchedFilesAreRefusedWithTheirMessages)
{
    const std::string xpt = test_support::file_bytes(SAS_CORPUS + "haven.xpt");
    const std::string pc = test_support::file_bytes(SAS_CORPUS + "pc.ssd");
    ASSERT_GT(xpt.size(), 1000u);
    ASSERT_GT(pc.size(), 600u);
    std::string be_pos(4, '\0');
    // The highest byte comes first, so this is 13. Eight bytes from there would end at 21, one
    // past the record.
    be_pos[3] = 13; // AGE (8 bytes) at 13 of a record of 20
    // Each row changes one spot of a good file, or replaces the file, and names the message
    // expected. The last position is given with its length of 2, because a string built from the
    // literal alone would stop at the zero byte.
    struct row {
        const char *what;
        std::string bytes;
        uint32_t msg;
    } rows[] = {
        {"unknown platform", patched(pc, 16, "VAX     VMS"), 0x1d000009u},
        {"not SAS", patched(pc, 0, "XYZ"), 0x1d000003u},
        {"too short", "SAS", 0x1d000003u},
        {"member not a data set", patched(xpt, 400 + 16, "SASVIEW "), 0x1d000001u},
        {"no NAMESTR header", patched(xpt, 560 + 20, "NAMESTX "), 0x1d000002u},
        {"no OBS header", patched(xpt, 1120 + 20, "OBX     "), 0x1d000004u},
        {"not a library", patched(xpt, 80 + 16, "SASLIX  "), 0x1d000008u},
        {"position past the record", patched(xpt, 640 + 140 + 84, be_pos), 0x1d000008u},
        {"data set position past the record", patched(pc, 216 + 3 * 106 + 84, std::string("\x14\x00", 2)), 0x1d000003u},
    };
    // All of these must fail at open already, before any fields are read.
    for (const row &r : rows) {
        EXPECT_EQ(open_bytes(r.bytes), nullptr) << r.what;
        EXPECT_STREQ(message, dmz_text(r.msg)) << r.what;
    }
    EXPECT_EQ(open(tmp.path("none.ssd")), nullptr);
    char want[IMPORT_MESSAGE_SIZE];
    // The message for a missing file carries its path, so the expected text is built with the same
    // formatter.
    dmz_msg_printf(want, 0x1d000005u, tmp.path("none.ssd").c_str());
    EXPECT_STREQ(message, want);

    // A data set cut inside its records: a read failure, not the end.
    void *h = open_bytes(pc.substr(0, pc.size() - 10));
    ASSERT_NE(h, nullptr) << message;
    ASSERT_NE(drv->ops.fields(h), nullptr);
    ASSERT_NE(drv->ops.next(h), nullptr);
    ASSERT_NE(drv->ops.next(h), nullptr);
    EXPECT_EQ(drv->ops.next(h), nullptr);
    // The null record alone looks like the end, and only a nonzero errno tells the caller that
    // data was lost.
    EXPECT_NE(errno, 0);
    dmz_msg_printf(want, 0x1d000006u, 26L);
    EXPECT_STREQ(message, want);
    drv->ops.close(h);
}

// No row of the driver table has .xpt as its extension, so for haven.xpt the choice cannot rest on
// the name.
TEST_F(Sas, AutomaticDetectionChoosesThisReader)
{
    for (const char *file : {"haven.xpt", "pc.ssd", "sun.ssd"}) {
        std::string name = SAS_CORPUS + file;
        import_driver *driver = nullptr;
        void *handle = nullptr;
        ASSERT_EQ(open_source(name.c_str(), DMZ_ID_AUTO, message, nullptr, &driver, &handle, nullptr), 1)
            << file << ": " << message;
        import_driver *real = nullptr;
        void *source = nullptr;
        autodetect_unwrap(handle, &real, &source);
        // drv is the driver's record in the shared table, so comparing addresses is enough to
        // identify the reader.
        EXPECT_EQ(real, drv) << file;
        // The unwrapped source is closed through the real driver, and the detection handle is not
        // used again.
        real->ops.close(source);
    }
}

} // namespace
