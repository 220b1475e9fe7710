// Error records and atoms: recording, sharing and releasing, kernel errors,
// message expansion, the error-log lines and the stream form.
#include "classlib_test_env.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>

class AtomTest : public ClassLibTestEnv {};

namespace {

// The messages the user interface keeps for some codes (string 20000 + code).
const char *atom_messageFormat(unsigned long code)
{
    // In these formats %1 takes the record's text and %2 its detail number.
    switch (code) {
    case 576:
        return "Error %2 occurs when accessing the model.";
    case 601:
        return "The requested binning strategy for field '%1' cannot be performed.  Switching to "
               "manual binning.";
    case 605:
        return "Object '%1' (id = %2) cannot be loaded.";
    default:
        return "Undefined error.";
    }
}

} // namespace

TEST_F(AtomTest, CodeZeroOnlyLogsAnInfoLine)
{
    logErrorsTo("err.log");
    ClsAtom a;
    // The line shows the atom's type, 0710 for a plain atom, then the place and the number, both
    // padded to four digits.
    a.setErrorCode(3, 0, 7, "note");
    EXPECT_EQ(a.getError(), nullptr);
    EXPECT_EQ(slurp("err.log"), " info (Sep 14 01:46:40):0710|0003 0007 note\n");
}

TEST_F(AtomTest, InfoLineDayHasTwoDigits)
{
    hc_LogSetClock([]() -> time_t { return 1000000000; }, nullptr); // 9 September 2001
    logErrorsTo("err.log");
    ClsAtom a(HC_ATOM_STUDY);
    // The place is printed in hexadecimal (0x1F as 001F), the minus sign does not count as one of
    // the four digits (-2 as -0002), and a null text adds nothing after the number.
    a.setErrorCode(0x1F, 0, -2, nullptr);
    EXPECT_EQ(slurp("err.log"), " info (Sep 09 01:46:40):0610|001F -0002\n");
}

TEST_F(AtomTest, ErrorLogLines)
{
    struct Case {
        const char *what;
        // An action gets two fresh atoms: the first writes the line under test, the second can
        // supply a record to share or to name as the cause.
        std::function<void(ClsAtom &, ClsAtom &)> act;
        const char *line;
    };
    // The place is hexadecimal but the detail decimal: 0x30001 appears as 196609. A leading plus
    // marks a record with a cause, or a sharing call that found a record.
    const Case cases[] = {
        {"error with text", [](ClsAtom &a, ClsAtom &) { a.setErrorCode(1, 589, 0, "/s/x.hcx"); },
         " error : 0589 (0710|0001:0000) /s/x.hcx\n"},
        {"error without text, negative detail",
         [](ClsAtom &a, ClsAtom &) { a.setErrorCode(0x12, 94, -3, nullptr); },
         " error : 0094 (0710|0012:-0003)\n"},
        {"related flag",
         [](ClsAtom &a, ClsAtom &b) {
             b.setErrorCode(1, 45, 0, nullptr);
             a.setErrorCode(2, 605, 0x30001, "m", b.getError());
         },
         "+error : 0605 (0710|0002:196609) m\n"},
        {"second number and text",
         [](ClsAtom &a, ClsAtom &) { a.setErrorCodeExt(0x2203, 576, 12, 4, "engine", "core"); },
         " error : 0576 (0710|2203:0012) engine, 4-core\n"},
        {"sharing a record",
         [](ClsAtom &a, ClsAtom &b) {
             b.setErrorCode(1, 45, 0, nullptr);
             a.shareError(b, 9);
         },
         "+ called by (0710|0009)\n"},
        {"sharing nothing", [](ClsAtom &a, ClsAtom &b) { a.shareError(b, 9); },
         "  called by (0710|0009)\n"},
    };
    for (const auto &c : cases) {
        logErrorsTo("err.log");
        // Without the removal, a case whose action wrote nothing could pass on a line left by an
        // earlier case.
        std::remove(path("err.log").c_str());
        ClsAtom a, b;
        c.act(a, b);
        // Actions that prepare b first log that call too, so the comparison takes just the tail as
        // long as the expected line. A shorter log is compared whole, since the unsigned
        // subtraction would wrap round.
        std::string log = slurp("err.log");
        // The line of the case's last call ends the log.
        EXPECT_EQ(log.substr(log.size() >= strlen(c.line) ? log.size() - strlen(c.line) : 0), c.line)
            << c.what;
    }
}

TEST_F(AtomTest, NoLogFileWithoutTheKey)
{
    ClsAtom a;
    a.setErrorCode(1, 589, 0, "x");
    ASSERT_EQ(profile_WriteString("Halcyra", "Log File", ""), 0);
    a.setErrorCode(1, 589, 0, "x");
    // ls -A lists dot files as well, win.ini is left out because the profile write may make it,
    // and test -z succeeds when nothing else remains.
    EXPECT_EQ(system(("test -z \"$(ls -A '" + dir + "' | grep -v win.ini)\"").c_str()), 0);
}

TEST_F(AtomTest, RecordKeepsSecondFieldsAndOverwritesInPlace)
{
    ClsAtom a(HC_ATOM_STUDY);
    a.setErrorCodeExt(4, 576, 12, 33, "engine", "core");
    HCError *e = a.getError();
    // setErrorCode has no arguments for the second number and text, so those of the Ext call stay:
    // %3 still gives core and %4 gives 33, while %1 and %2 show the new values.
    a.setErrorCode(2, 601, 0, "age");
    EXPECT_EQ(a.getError(), e); // same record, fields overwritten
    EXPECT_EQ(e->getErrorId(), 601u);
    EXPECT_EQ(e->getReporterType(), static_cast<unsigned long>(HC_ATOM_STUDY));
    EXPECT_EQ(e->getPlace(), 2u);
    RWCString out;
    e->formatError("%1|%2|%3|%4", out);
    EXPECT_EQ(out, "age|0|core|33");
}

TEST_F(AtomTest, SharedRecordOutlivesOneHolder)
{
    // The atom is on the heap so that it can go before b does; the record must then live on by b's
    // reference alone.
    ClsAtom *a = new ClsAtom;
    ClsAtom b;
    ClsAtom cause;
    cause.setErrorCode(1, 45, 0, nullptr);
    a->setErrorCode(1, 605, 7, "obj", cause.getError());
    b.shareError(*a, 3);
    EXPECT_EQ(b.getError(), a->getError());
    EXPECT_EQ(b.getError()->getReferenceCount(), 2);
    // Overwriting happens in place, so b sees 604 as well. Naming the same cause again must not
    // count it twice: its count is 2 below, one for its own atom and one for this record's link.
    a->setErrorCode(2, 604, 8, "other", cause.getError());
    EXPECT_EQ(b.getError()->getErrorId(), 604u);
    delete a;
    ASSERT_NE(b.getError(), nullptr);
    EXPECT_EQ(b.getError()->getReferenceCount(), 1);
    EXPECT_EQ(b.getError()->getRelatedError(), cause.getError());
    EXPECT_EQ(cause.getError()->getReferenceCount(), 2);
    // Sharing an atom without a record leaves this one without.
    ClsAtom none;
    // b holds the last reference, so letting go destroys the record, which in turn gives up its
    // link: the count of the cause falls from 2 to 1.
    b.shareError(none, 1);
    EXPECT_EQ(b.getError(), nullptr);
    EXPECT_EQ(cause.getError()->getReferenceCount(), 1);
}

TEST_F(AtomTest, RecordNeverBecomesItsOwnCause)
{
    ClsAtom a, b;
    a.setErrorCode(1, 45, 0, nullptr);
    a.setErrorCode(1, 45, 0, nullptr, a.getError());
    EXPECT_EQ(a.getError()->getRelatedError(), nullptr);
    // b's record is caused by a's; making a's caused by b's would close a
    // loop: refused, the rest of the recording stands.
    b.setErrorCode(2, 605, 0, "b", a.getError());
    // A loop of references would keep both counts above zero for good, and a walk along
    // getRelatedError would not end.
    a.setErrorCode(3, 601, 0, "a", b.getError());
    EXPECT_EQ(a.getError()->getErrorId(), 601u);
    EXPECT_EQ(a.getError()->getRelatedError(), nullptr);
}

TEST_F(AtomTest, ExtReleasesTheRelatedError)
{
    ClsAtom a, cause;
    cause.setErrorCode(1, 45, 0, nullptr);
    a.setErrorCode(1, 605, 0, "x", cause.getError());
    EXPECT_EQ(cause.getError()->getReferenceCount(), 2);
    // The Ext form takes no related record and clears the old link, whereas setErrorCode keeps the
    // second fields it has no arguments for.
    a.setErrorCodeExt(1, 576, 1, 2, "t", "u");
    EXPECT_EQ(a.getError()->getRelatedError(), nullptr);
    EXPECT_EQ(cause.getError()->getReferenceCount(), 1);
}

TEST_F(AtomTest, KernelErrorCombinesCoreRecordAndEngineError)
{
    // The record is built from two sources, the core's last error and the engine's. With both set,
    // the arguments given to setKernelError do not show up in it.
    hc_SetError(HC_ERR_READ, 0x2203, 41, "model.pyx");
    hcrb_SetLastError(0xFFF0, "criterion table full");
    ClsAtom a(HC_TYPE_MODEL);
    a.setKernelError(5, 1, 2, "ignored");
    HCError *e = a.getError();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getErrorId(), 576u);
    EXPECT_EQ(e->getPlace(), 0x2203u);       // the core record's call id
    EXPECT_EQ(e->getDetail(), 0xFFF0);       // the engine code, unsigned 16-bit
    EXPECT_EQ(e->getSecondNumber(), 41);     // the core record's detail
    EXPECT_EQ(e->getText(), "criterion table full");
    EXPECT_EQ(e->getSecondText(), "model.pyx");
    RWCString msg;
    e->formatError(atom_messageFormat(576), msg);
    EXPECT_EQ(msg, "Error 65520 occurs when accessing the model.");
    // A later failure on the same atom still shows the kernel's second fields.
    a.setErrorCode(2, 601, 0, "age");
    e->formatError("%1 %3 %4", msg);
    EXPECT_EQ(msg, "age model.pyx 41");
}

TEST_F(AtomTest, KernelErrorCallIdIsSigned16Bit)
{
    // The low 16 bits are widened with their sign, so 0xFFFE becomes 0xFFFFFFFE; an unsigned
    // widening would leave 0xFFFE.
    hc_SetError(HC_ERR_READ, -2, 0, nullptr); // 0xFFFE
    hcrb_SetLastError(3, "x");
    ClsAtom a;
    a.setKernelError(5);
    EXPECT_EQ(a.getError()->getPlace(), 0xFFFFFFFEu);
}

TEST_F(AtomTest, KernelErrorWithoutEngineError)
{
    hc_SetError(HC_ERR_READ, 0x2203, 41, nullptr);
    ClsAtom a;
    // With no engine error the code is 94 instead of 576, and the place is the caller's 5 rather
    // than the core record's 0x2203.
    a.setKernelError(5);
    HCError *e = a.getError();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getErrorId(), 94u);
    EXPECT_EQ(e->getPlace(), 5u);
    EXPECT_EQ(e->getDetail(), 147);
}

TEST_F(AtomTest, FormatError)
{
    ClsAtom a;
    a.setErrorCodeExt(1, 600, 7, -2, "x", "y");
    struct Case {
        const char *format, *expected;
    };
    // Only %1 to %4 are replaced. In "%%1" the two signs are copied as a pair, so the 1 after them
    // is plain text and not part of a %1.
    const Case cases[] = {
        {"%1 (%2)%", "x (7)%"}, {"%5", "%5"},       {"%%1", "%%1"}, {"", ""},
        {"[%3|%4]", "[y|-2]"},  {"%1%1%", "xx%"}, {"100%", "100%"},
    };
    for (const auto &c : cases) {
        RWCString out("stale");
        EXPECT_EQ(a.getError()->formatError(c.format, out), 0);
        EXPECT_EQ(out, c.expected) << c.format;
    }
}

TEST_F(AtomTest, ChainOfThreeFormats)
{
    hc_SetError(HC_ERR_READ, 0x2203, 41, nullptr);
    hcrb_SetLastError(17, "no such field");
    // Links run from effect to cause, study to field to model, so the atoms record in the opposite
    // order, each one handing its record to the next.
    ClsAtom model(HC_TYPE_MODEL), field(HC_TYPE_FIELD), study(HC_ATOM_STUDY);
    model.setKernelError(3);
    field.setErrorCode(1, 601, 0, "income", model.getError());
    study.setErrorCode(2, 605, 0x30001, "Income model", field.getError());
    const char *expected[] = {
        "Object 'Income model' (id = 196609) cannot be loaded.",
        "The requested binning strategy for field 'income' cannot be performed.  Switching to "
        "manual binning.",
        "Error 17 occurs when accessing the model.",
    };
    int n = 0;
    for (HCError *e = study.getError(); e; e = e->getRelatedError(), ++n) {
        // This stops a chain that is too long before expected is read past its end; the count
        // after the loop catches one that is too short.
        ASSERT_LT(n, 3);
        RWCString msg;
        e->formatError(atom_messageFormat(e->getErrorId()), msg);
        EXPECT_EQ(msg, expected[n]);
    }
    EXPECT_EQ(n, 3);
}

TEST_F(AtomTest, StreamFormOfAChain)
{
    ClsAtom c1, c2, a(HC_ATOM_STUDY);
    c2.setErrorCodeExt(4, 576, 9, -6, "eng", "core");
    c1.setErrorCode(1, 601, 0, "f", c2.getError());
    a.setErrorCode(2, 605, 0x30001, "m", c1.getError());
    std::ostringstream os(std::ios::binary);
    RWpostream out(os);
    ASSERT_EQ(a.writeTo(out), 0);

    // Independent decoding: the flag, then three records, each followed by
    // its related flag.
    {
        std::istringstream is(os.str(), std::ios::binary);
        RWpistream in(is);
        int flag = -1;
        in >> flag;
        EXPECT_EQ(flag, 1);
        // The numbers are the reporter's type, place, code, detail and second number. The second
        // number -6 comes back as the unsigned 32-bit value 0xFFFFFFFA.
        const unsigned long numbers[3][5] = {{0x610, 2, 605, 0x30001, 0},
                                             {0x710, 1, 601, 0, 0},
                                             {0x710, 4, 576, 9, 0xFFFFFFFA}};
        const char *texts[3][2] = {{"m", ""}, {"f", ""}, {"eng", "core"}};
        for (int r = 0; r < 3; ++r) {
            for (unsigned long want : numbers[r]) {
                unsigned long v = 0;
                in >> v;
                EXPECT_EQ(v, want) << "record " << r;
            }
            RWCString t1, t2;
            in >> t1 >> t2;
            EXPECT_EQ(t1, texts[r][0]);
            EXPECT_EQ(t2, texts[r][1]);
            in >> flag;
            // The flag after a record tells whether its cause follows: 1 after the first two
            // records, 0 after the third.
            EXPECT_EQ(flag, r < 2 ? 1 : 0);
        }
        // Good and at the end together mean that no read failed and no byte is left over.
        EXPECT_TRUE(in.good());
        EXPECT_TRUE(in.eof());
    }

    std::istringstream is(os.str(), std::ios::binary);
    RWpistream in(is);
    ClsAtom back;
    ASSERT_EQ(back.readFrom(in), 0);
    HCError *e = back.getError();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getReferenceCount(), 1);
    EXPECT_EQ(e->getErrorId(), 605u);
    ASSERT_NE(e->getRelatedError(), nullptr);
    EXPECT_EQ(e->getRelatedError()->getText(), "f");
    HCError *k = e->getRelatedError()->getRelatedError();
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->getSecondNumber(), -6);
    EXPECT_EQ(k->getSecondText(), "core");
    EXPECT_EQ(k->getRelatedError(), nullptr);
}

TEST_F(AtomTest, AtomWithoutRecordAndBadStreams)
{
    std::ostringstream os(std::ios::binary);
    RWpostream out(os);
    ClsAtom none;
    ASSERT_EQ(none.writeTo(out), 0);
    // The length is passed because the text holds zero bytes, at which a plain C string would end.
    EXPECT_EQ(os.str(), std::string("i\0\0\0\0", 5));

    ClsAtom holder;
    holder.setErrorCode(1, 45, 0, nullptr);
    {
        std::istringstream is(os.str(), std::ios::binary);
        RWpistream in(is);
        ASSERT_EQ(holder.readFrom(in), 0); // flag 0: the atom then holds none
        EXPECT_EQ(holder.getError(), nullptr);
    }
    struct Case {
        const char *what;
        std::string bytes;
    };
    // A refused stream must leave the very same record in the atom, unlike flag 0 above, which is
    // valid and empties it.
    const Case cases[] = {
        {"flag 2", std::string("i\2\0\0\0", 5)},
        {"record cut short", std::string("i\1\0\0\0L\1\0\0\0\0\0\0\0", 14)},
        {"empty", ""},
    };
    for (const auto &c : cases) {
        ClsAtom a;
        a.setErrorCode(1, 45, 0, nullptr);
        HCError *before = a.getError();
        std::istringstream is(c.bytes, std::ios::binary);
        RWpistream in(is);
        EXPECT_EQ(a.readFrom(in), -1) << c.what;
        EXPECT_EQ(a.getError(), before) << c.what;
    }
}

TEST_F(AtomTest, OverlongChainOnAStreamIsRefused)
{
    std::ostringstream os(std::ios::binary);
    RWpostream out(os);
    out << 1;
    // This writes HC_ERROR_CHAIN_MAX + 2 records, each followed by flag 1, so the chain never
    // announces its end.
    for (int i = 0; i <= HC_ERROR_CHAIN_MAX + 1; ++i) {
        for (int k = 0; k < 5; ++k)
            out << 1UL;
        out << RWCString() << RWCString() << 1;
    }
    std::istringstream is(os.str(), std::ios::binary);
    RWpistream in(is);
    ClsAtom a;
    EXPECT_EQ(a.readFrom(in), -1);
    EXPECT_EQ(a.getError(), nullptr);
}
