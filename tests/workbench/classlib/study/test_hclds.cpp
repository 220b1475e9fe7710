// Logical data sources and their iterators: outputs and masks, the
// physical source's owner, the mapping from a delimited file's columns,
// result tables, the bucket draw, masks that split the rows, sorted reads
// of memory tables, and a study saved here and read in another process.
#include "classlib_test_env.h"

#include "hcaccountant.h"
#include "hcascii.h"
#include "hcfield.h"
#include "hcjob.h"
#include "hclds.h"
#include "hcsettings.h"
#include "hcmemory.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Sources that come from HCLogicalDataSource::create() and belong to no study are given back
// through destroy(), not plain delete. Sources fetched with study.getLDS() must not be put in an
// LdsPtr, since the study keeps them.
struct LdsDeleter {
    void operator()(HCLogicalDataSource *l) const { HCLogicalDataSource::destroy(l); }
};
using LdsPtr = std::unique_ptr<HCLogicalDataSource, LdsDeleter>;

HCSampleArray lds_ratios(std::initializer_list<double> rs)
{
    // The array is cleared first so that it holds just the ratios passed in, whatever a
    // default-constructed one starts with. The position of a ratio is the number of its output,
    // and output i is bit i of a mask.
    HCSampleArray a;
    a.clear();
    for (double r : rs)
        a.add(r);
    return a;
}

// Ten rows: id 1..10, a name, an age.
const char *const kLdsFile = "id\tname\tage\r\n"
                             "1\tann\t31\r\n2\tbob\t42\r\n3\tcid\t23\r\n4\tdot\t54\r\n"
                             "5\teve\t35\r\n6\tfay\t26\r\n7\tgus\t47\r\n8\thal\t38\r\n"
                             "9\tivy\t29\r\n10\tjon\t60\r\n";

// "id:bucket" of every row the iterator returns, in order.
std::string lds_readAll(HCLogicalDataSource &lds, unsigned short mask)
{
    HCOutputMask m{mask};
    HCLogicalDataSourceIterator it(lds, m);
    // Failures are returned as text, so a comparison with the expected rows fails and shows the
    // cause.
    if (it.open(HCLogicalDataSourceIterator::Read) != 0)
        return "open failed";
    std::ostringstream os;
    HCExample ex;
    // This receives the one output the row was drawn for, not the mask asked for: reading with
    // mask 3 prints row 4 as "4:2".
    HCOutputMask bucket;
    long rc;
    while ((rc = it.getNext(ex, bucket)) == 0)
        os << ex[0].getValue().data() << ':' << bucket.mask << ' ';
    // getNext returns 2 at the end of the rows. Any other code is appended, so a read that broke
    // off cannot pass for a shorter list.
    if (rc != 2)
        os << "rc " << rc;
    return os.str();
}

// Run as a child process of the test: load the study of the directory
// named by the environment and print what its sources' iterators read.
int lds_childMain()
{
    // In an ordinary test run the variable is not set, and returning here lets the program go on
    // to main and the tests.
    const char *dir = getenv("HC_LDS_RELOAD_DIR");
    if (!dir)
        return 0;
    int rc = 1;
    {
        // The inner block destroys the study before _exit below, which runs no destructors.
        HCStudyManager study;
        study.setPath(dir);
        if (study.load() == 0) {
            for (const char *name : {"people", "shifted"}) {
                // With 0 as second argument getLDS only looks a source up and may give null; the
                // tests pass 1 where the source is to be made.
                HCLogicalDataSource *lds = study.getLDS(name, 0);
                // A source that was not found cuts the output short, which the parent notices
                // because it compares the whole text.
                if (!lds)
                    break;
                for (unsigned short mask : {1, 2, 3})
                    printf("%s %u: %s\n", name, mask, lds_readAll(*lds, mask).c_str());
            }
            rc = 0;
        } else {
            printf("load failed\n");
        }
    }
    // _exit does not flush stdio buffers, so without this the lines printed into the parent's pipe
    // would be lost.
    fflush(stdout);
    _exit(rc);
}

// The initializer of this constant runs during static initialization, before main. In the child it
// ends in _exit, so the test runner never starts there and the child cannot launch children of its
// own.
[[maybe_unused]] const int kLdsChild = lds_childMain();

} // namespace

// Each test gets its own study whose path is the test directory, so files written with spit() are
// found under their bare names, and a saved study lands beside them.
class HcLds : public ClassLibTestEnv {
protected:
    void SetUp() override
    {
        ClassLibTestEnv::SetUp();
        ASSERT_EQ(study.setPath(dir.c_str()), 0);
    }
    // A source of the study over people.txt in the study directory, its
    // columns mapped to new fields.
    HCLogicalDataSource *lds_overFile(const char *name, long seed,
                                      const HCSampleArray &ratios)
    {
        spit("people.txt", kLdsFile);
        // The order matters: createOfType makes the physical source that the cast below relies on,
        // and file name, separator and header flag must be set before initDefaultMapping reads the
        // columns. The study keeps the source, so callers must not destroy the returned pointer.
        HCLogicalDataSource *lds = study.getLDS(name, 1);
        EXPECT_EQ(lds->createOfType(HCDsr::Ascii), 0);
        auto *file = static_cast<HCAsciiDsr *>(lds->getPhysicalSource());
        file->setFileName("people.txt");
        file->setSeparator("\t");
        // The first line holds the column names. Without this flag it would count as data, and no
        // "id", "name" and "age" fields could come from it.
        file->setSkipFirstLine(1);
        EXPECT_EQ(lds->initDefaultMapping(), 0);
        lds->setSeed(seed);
        lds->setOutputs(ratios);
        return lds;
    }
    HCStudyManager study;
};

TEST_F(HcLds, OutputsAndMasks)
{
    LdsPtr lds(HCLogicalDataSource::create());
    EXPECT_EQ(lds->getOutputs().entries(), 1u);
    EXPECT_EQ(lds->getOutputs().getRatio(0), 1.0);
    EXPECT_EQ(lds->getObjectType(), 4);
    EXPECT_EQ(lds->getObjectVersion(), 2);
    EXPECT_EQ(lds->isUserVisible(), 1);
    EXPECT_EQ(lds->getSeed(), 0);

    struct Case {
        unsigned outputs;
        long rc;
        unsigned short all;
    };
    // For n outputs the full mask has the n lowest bits set: 2 gives 3, 16 gives 0xFFFF. Seventeen
    // outputs do not fit the 16 bits, so the call returns -1 and leaves 0 in the mask.
    const Case cases[] = {{1, 0, 1}, {2, 0, 3}, {16, 0, 0xFFFF}, {17, -1, 0}};
    for (const auto &c : cases) {
        HCSampleArray a;
        a.clear();
        for (unsigned i = 0; i < c.outputs; ++i)
            a.add(1.0 / c.outputs);
        lds->setOutputs(a);
        // The mask starts with a value that no case expects, so the check also shows that
        // getMaskAll overwrites it when it fails.
        HCOutputMask m{0x1234};
        EXPECT_EQ(lds->getMaskAll(m), c.rc) << c.outputs;
        EXPECT_EQ(m.mask, c.all) << c.outputs;
    }
    struct Valid {
        unsigned outputs;
        unsigned short mask;
        int valid;
    };
    // A mask is valid when it has a bit set for an output that exists. With two outputs, 4 names a
    // third one and is refused, as is 0; with seventeen outputs all 16 bits name existing ones.
    const Valid valid[] = {{2, 0, 0}, {2, 4, 0}, {2, 3, 1}, {2, 2, 1}, {16, 0x8000, 1}, {17, 0xFFFF, 1}};
    for (const auto &v : valid) {
        HCSampleArray a;
        a.clear();
        for (unsigned i = 0; i < v.outputs; ++i)
            a.add(0.01);
        // The ratios need not add up to 1 here; the expected results depend only on how many there
        // are.
        lds->setOutputs(a);
        EXPECT_EQ(lds->isValidMask(HCOutputMask{v.mask}), v.valid) << v.outputs << ' ' << v.mask;
    }

    // An entry of -1 in a mapping does not count as a field: isUsed(-1) gives 0 although the value
    // is in the array, while 4 is found.
    HCINT32Array map;
    map.insert(-1);
    map.insert(4);
    lds->setMapping(map);
    EXPECT_EQ(lds->isUsed(-1), 0);
    EXPECT_EQ(lds->isUsed(4), 1);
    EXPECT_EQ(lds->isUsed(5), 0);
}

TEST_F(HcLds, SourceTypes)
{
    HCLogicalDataSource *lds = study.getLDS("src", 1);
    EXPECT_EQ(lds->createOfType(HCDsr::Memory), 0);
    HCDsr *mem = lds->getPhysicalSource();
    // Asking for the type the source already has succeeds and keeps the same object, so pointers
    // to it stay valid. Asking for another type replaces it.
    EXPECT_EQ(lds->createOfType(HCDsr::Memory), 0);
    EXPECT_EQ(lds->getPhysicalSource(), mem); // unchanged
    // The cast value is no known type. The error carries the refused type as its detail and the
    // name of the logical source as its text.
    EXPECT_EQ(lds->createOfType(static_cast<HCDsr::DataSourceType>(7)), -1);
    ASSERT_NE(lds->getError(), nullptr);
    EXPECT_EQ(lds->getError()->getPlace(), 7u);
    EXPECT_EQ(lds->getError()->getErrorId(), 115u);
    EXPECT_EQ(lds->getError()->getDetail(), 7);
    EXPECT_EQ(lds->getError()->getText(), "src");
    // Every database kind is made, owned like the others.
    for (HCDsr::DataSourceType kind : {HCDsr::ODBC, HCDsr::RedBrick, HCDsr::Oracle, HCDsr::Informix}) {
        EXPECT_EQ(lds->createOfType(kind), 0);
        EXPECT_EQ(lds->getPhysicalSource()->getType(), kind);
        EXPECT_EQ(lds->ownsPhysicalSource(), 1);
    }
    EXPECT_EQ(lds->createOfType(HCDsr::Ascii), 0);
    EXPECT_EQ(lds->getPhysicalSource()->getType(), HCDsr::Ascii);
    EXPECT_EQ(lds->ownsPhysicalSource(), 1);
}

TEST_F(HcLds, EachPhysicalSourceHasOneOwner)
{
    // Under the address sanitizer a double delete or a leak fails here.
    LdsPtr a(HCLogicalDataSource::create());
    a->setName("a");
    ASSERT_EQ(a->createOfType(HCDsr::Memory), 0);
    {
        // Copying a source that owns its physical source makes a second physical source. Each
        // logical source then releases its own, which is why the pointers must differ.
        HCLogicalDataSource copy(*a);
        EXPECT_EQ(copy.ownsPhysicalSource(), 1);
        ASSERT_NE(copy.getPhysicalSource(), nullptr);
        EXPECT_NE(copy.getPhysicalSource(), a->getPhysicalSource());
        EXPECT_EQ(copy.getName(), "a");
        copy = *a; // assigning releases the copy's own source first
        EXPECT_NE(copy.getPhysicalSource(), a->getPhysicalSource());
    }
    // A lent source is lent to the copy too, and released by neither.
    HCMemoryDsr lent;
    // A source passed to create() is borrowed. It is declared before b and so outlives it; a,
    // which is older than lent, borrows it too further down but has dropped it again before the
    // test ends.
    LdsPtr b(HCLogicalDataSource::create(&lent));
    EXPECT_EQ(b->ownsPhysicalSource(), 0);
    {
        HCLogicalDataSource copy(*b);
        EXPECT_EQ(copy.getPhysicalSource(), &lent);
        EXPECT_EQ(copy.ownsPhysicalSource(), 0);
    }
    // Lending a new source releases the owned one.
    a->setPhysicalSource(&lent);
    EXPECT_EQ(a->getPhysicalSource(), &lent);
    EXPECT_EQ(a->ownsPhysicalSource(), 0);
    ASSERT_EQ(a->createOfType(HCDsr::Ascii), 0); // replaces the lent one, owns the new one
    EXPECT_EQ(a->ownsPhysicalSource(), 1);

    // Reading over an owned source releases it.
    std::ostringstream os(std::ios::binary);
    {
        // The block ends the output stream's life before the bytes are taken from os.
        RWpostream out(os);
        ASSERT_EQ(a->writeTo(out), 0);
    }
    std::istringstream is(os.str(), std::ios::binary);
    RWpistream in(is);
    // At this point a still owns the Ascii source made above. readFrom has to release it and build
    // a new one of the type found in the stream, or the old one would leak.
    ASSERT_EQ(a->readFrom(in), 0);
    EXPECT_EQ(a->getPhysicalSource()->getType(), HCDsr::Ascii);
}

TEST_F(HcLds, NameComesFromTheFileOnce)
{
    // The source gets an empty name, so getName has nothing of its own to return and takes the
    // name of the file.
    HCLogicalDataSource *lds = lds_overFile("", 0, lds_ratios({1.0}));
    RWCString name;
    EXPECT_EQ(lds->getName(name), 0);
    EXPECT_EQ(name, "people.txt");
    // Once taken, the name stays: pointing the physical source at another file does not rename the
    // logical source.
    static_cast<HCAsciiDsr *>(lds->getPhysicalSource())->setFileName("other.txt");
    EXPECT_EQ(lds->getName(), "people.txt");
}

TEST_F(HcLds, MappingFromTheColumnsOfADelimitedFile)
{
    HCLogicalDataSource *lds = lds_overFile("people", 0, lds_ratios({1.0}));
    HCINT32Array map;
    // The mapping holds one field id for each column, in column order, so map(i) is the field of
    // column i.
    lds->getMapping(map);
    ASSERT_EQ(map.entries(), 3u);
    HCTopic *topic = study.getTopic();
    const char *names[] = {"id", "name", "age"};
    const HCFieldType types[] = {HCFieldNumber, HCFieldString, HCFieldNumber};
    for (unsigned i = 0; i < 3; ++i) {
        HCField *f = nullptr;
        ASSERT_EQ(topic->getField(map(i), f), 0);
        EXPECT_EQ(f->getName(), names[i]);
        EXPECT_EQ(f->getFieldType(), types[i]) << names[i];
        // The link also works backwards: from a field id the study finds the source whose mapping
        // contains it.
        EXPECT_EQ(study.getLDSForField(map(i)), lds);
    }
    // A second mapping finds the same fields.
    ASSERT_EQ(lds->initDefaultMapping(), 0);
    HCINT32Array again;
    lds->getMapping(again);
    // Equal ids show that the second call reused the existing fields by name and did not generate
    // a new set in the topic.
    EXPECT_EQ(again(2), map(2));

    // What it needs, missing.
    struct Case {
        const char *what;
        HCLogicalDataSource *on;
        // A pointer to member function lets one loop drive the different methods, which all take
        // no arguments and return a long.
        long (HCLogicalDataSource::*call)();
        unsigned long place, code;
        const char *text;
    };
    // Three sources, each lacking something else: loose belongs to no study, bare is in the study
    // but has no physical source, and missing has one that names a file which was never written.
    LdsPtr loose(HCLogicalDataSource::create());
    HCLogicalDataSource *bare = study.getLDS("bare", 1);
    HCLogicalDataSource *missing = study.getLDS("missing", 1);
    missing->createOfType(HCDsr::Ascii);
    static_cast<HCAsciiDsr *>(missing->getPhysicalSource())->setFileName("none.txt");
    using L = HCLogicalDataSource;
    // The place tells which method reported the error: 1 for initDefaultMapping, 2 for
    // deleteAllRows, 3 for deleteTable, 5 for createTable, 6 for makeSureTableExists. Code 577
    // comes with the name of the member that was not set.
    const Case cases[] = {
        {"no study", loose.get(), &L::initDefaultMapping, 1, 577, "m_pStudy"},
        {"no source", bare, &L::initDefaultMapping, 1, 577, "m_pphysicalSource"},
        {"no file", missing, &L::initDefaultMapping, 1, 602, "missing"},
        {"rows without source", bare, &L::deleteAllRows, 2, 577, "m_pphysicalSource"},
        {"table without source", bare, &L::deleteTable, 3, 577, "m_pphysicalSource"},
        {"create without study", loose.get(), &L::createTable, 5, 577, "m_pStudy"},
        {"create without source", bare, &L::createTable, 5, 577, "m_pphysicalSource"},
        {"ensure without source", bare, &L::makeSureTableExists, 6, 577, "m_pphysicalSource"},
    };
    for (const auto &c : cases) {
        EXPECT_NE((c.on->*c.call)(), 0) << c.what;
        // The error is read right after the call because several cases share bare, and each call
        // leaves its own record there.
        HCError *e = c.on->getError();
        ASSERT_NE(e, nullptr) << c.what;
        EXPECT_EQ(e->getPlace(), c.place) << c.what;
        EXPECT_EQ(e->getErrorId(), c.code) << c.what;
        EXPECT_EQ(e->getText(), c.text) << c.what;
    }
    // The mapping error only says that the columns could not be had; the related error behind it
    // holds the file's own reason.
    ASSERT_NE(missing->getError()->getRelatedError(), nullptr);
    EXPECT_EQ(missing->getError()->getRelatedError()->getErrorId(), 588u);
}

// A table as R's write.csv writes it: quoted names and texts, NA in the
// number columns (the first NA of Ozone in row 5, of Solar.R in row 29).
// The number columns become number fields whose missing values are "NA",
// which statistics count as missing. A field the study held before keeps
// its own definition.
// A file read with the wrong separator, a dBase file added as text, and
// the files read right: the mapping is refused with the reason, or made.
TEST_F(HcLds, MappingRefusesABinaryFileAndOneColumnNamedWithAnotherSeparator)
{
    // dBase III: version, date, 3 records, header and record lengths, then
    // two field descriptors (name, type, length), the header's end, the
    // records and the end-of-file mark.
    std::string dbf("\x03\x7A\x0C\x19", 4);
    // The lengths are given explicitly because the literals contain zero bytes, at which a plain C
    // string conversion would stop.
    dbf += std::string("\x03\x00\x00\x00\x61\x00\x0B\x00", 8) + std::string(20, '\0');
    for (const char *field : {"CITY", "POP"}) {
        // The descriptor starts as 32 zero bytes, so the name stays padded with zeros after
        // replace() copies it in.
        std::string d(32, '\0');
        d.replace(0, strlen(field), field);
        d[11] = field[0] == 'C' ? 'C' : 'N';
        d[16] = 5;
        dbf += d;
    }
    dbf += "\x0D";
    dbf += " Rome 2873 Oslo  709 Bern  134\x1A";
    struct Case {
        const char *name;
        std::string bytes;
        const char *separator;
        // Written as "place code detail text|reason". The reason is the header line for the
        // one-column error and the number of the related error otherwise, so one string checks the
        // whole record.
        std::string error; // empty: mapped
        unsigned columns;
    } cases[] = {
        {"a comma file read at ';'", "Sepal.Length,Species\n5.1,setosa\n4.9,setosa\n", ";",
         "1 643 0 c.txt|Sepal.Length,Species", 0},
        {"a tab file read at ','", "a\tb\n1\t2\n", ",", "1 643 0 c.txt|a\tb", 0},
        {"the comma file at ','", "Sepal.Length,Species\n5.1,setosa\n", ",", "", 2},
        {"one column of its own", "Species\nsetosa\n", ";", "", 1},
        {"a separator among those chosen", "a;b\n1\n", ",;", "", 2},
        {"a dBase file", dbf, ",", "1 602 0 c.txt|642", 0},
    };
    // The separator is a set of characters: ",;" splits "a;b" into two columns. A single column is
    // refused only when its header holds another separator, so "Species" read at ';' maps to one
    // column while "Sepal.Length,Species" does not.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new study for each case keeps fields and the source named c.txt from carrying over
        // from the case before.
        HCStudyManager fresh;
        ASSERT_EQ(fresh.setPath(dir.c_str()), 0);
        spit("c.txt", c.bytes);
        HCLogicalDataSource *lds = fresh.getLDS("c.txt", 1);
        ASSERT_EQ(lds->createOfType(HCDsr::Ascii), 0);
        auto *file = static_cast<HCAsciiDsr *>(lds->getPhysicalSource());
        file->setFileName("c.txt");
        file->setSeparator(c.separator);
        file->setSkipFirstLine(1);
        long rc = lds->initDefaultMapping();
        if (c.error.empty()) {
            EXPECT_EQ(rc, 0);
            HCINT32Array map;
            lds->getMapping(map);
            EXPECT_EQ(map.entries(), c.columns);
            continue;
        }
        EXPECT_EQ(rc, -1);
        HCError *e = lds->getError();
        ASSERT_NE(e, nullptr);
        std::string got = std::to_string(e->getPlace()) + " " + std::to_string(e->getErrorId()) + " " +
                          std::to_string(e->getDetail()) + " " + e->getText().data() + "|";
        // Only the one-column error has its reason in the second text. For the others the related
        // error's number is used, or "-" when there is none, which matches no expected string.
        got += e->getErrorId() == HC_ERR_ONE_COLUMN ? std::string(e->getSecondText().data())
               : e->getRelatedError()                ? std::to_string(e->getRelatedError()->getErrorId())
                                                     : std::string("-");
        EXPECT_EQ(got, c.error);
        // The underlying error must name the file, so that a user can tell which one was refused.
        if (e->getErrorId() != HC_ERR_ONE_COLUMN && e->getRelatedError())
            EXPECT_NE(std::string(e->getRelatedError()->getText().data()).find("c.txt"), std::string::npos);
    }
}

TEST_F(HcLds, NumberColumnsWithMissingMarkersMapToNumberFields)
{
    // The first column has an empty name, as for row names, and must still be mapped. In row 5 the
    // line reads "5",NA,105,5.5,"NA": one unquoted marker in a number column and one quoted text.
    std::string csv = "\"\",\"Ozone\",\"Solar.R\",\"Wind\",\"City\"\n";
    for (int i = 1; i <= 40; ++i)
        csv += "\"" + std::to_string(i) + "\"," + (i == 5 || i == 10 ? std::string("NA") : std::to_string(i * 3)) +
               "," + (i == 29 ? std::string("NA") : std::to_string(100 + i)) + "," +
               (i == 7 ? std::string("NA") : std::to_string(i) + ".5") + ",\"" + (i % 2 ? "NA" : "Rome") +
               "\"\n";
    spit("aq.csv", csv);
    HCTopic *topic = study.getTopic();
    long windId = -1;
    // Wind exists before the file is mapped. Mapping must find it by name and leave it alone, so
    // the NA in row 7 does not give it a missing marker.
    ASSERT_EQ(topic->generateNumericField(windId, "Wind", 1, 1), 0);
    HCLogicalDataSource *lds = study.getLDS("aq", 1);
    ASSERT_EQ(lds->createOfType(HCDsr::Ascii), 0);
    auto *file = static_cast<HCAsciiDsr *>(lds->getPhysicalSource());
    file->setFileName("aq.csv");
    file->setSeparator(",");
    file->setSkipFirstLine(1);
    ASSERT_EQ(lds->initDefaultMapping(), 0);
    HCINT32Array map;
    lds->getMapping(map);
    ASSERT_EQ(map.entries(), 5u);
    // What each column must become. City stays a text field although half its values are "NA", and
    // only the number fields newly made from columns with NA get the marker treatment.
    struct Want {
        const char *name;
        HCFieldType type;
        HCNullTreatment treatment;
        const char *missing;
    } want[] = {{"", HCFieldNumber, 0, ""},
                {"Ozone", HCFieldNumber, HC_NULL_MARKER, "NA"},
                {"Solar.R", HCFieldNumber, HC_NULL_MARKER, "NA"},
                {"Wind", HCFieldNumber, 0, ""},
                {"City", HCFieldString, 0, ""}};
    for (unsigned i = 0; i < 5; ++i) {
        SCOPED_TRACE(want[i].name);
        HCField *f = nullptr;
        ASSERT_EQ(topic->getField(map(i), f), 0);
        EXPECT_EQ(f->getName(), want[i].name);
        EXPECT_EQ(f->getFieldType(), want[i].type);
        EXPECT_EQ(f->getNuller().getTreatment(), want[i].treatment);
        EXPECT_EQ(f->getNuller().getNullValue().str(), want[i].missing);
    }
    // The same id as generated above proves that the existing field was mapped, not a second one
    // of that name.
    EXPECT_EQ(map(3), windId);

    // The rows as written; statistics count Ozone's two NA and Solar.R's
    // one as missing, Wind's NA (a field of its own) not.
    HCAccountant *acc = HCAccountant::create();
    long accId = -1;
    ASSERT_EQ(study.addAccountant(acc, accId), 0);
    // The fields must be set before the first addExample, since the counts are kept for each
    // field.
    ASSERT_EQ(acc->setFields(map, 0), 0);
    // The source has the default single output with ratio 1, so mask 1 reads all 40 rows.
    HCOutputMask all{1};
    HCLogicalDataSourceIterator it(*lds, all);
    ASSERT_EQ(it.open(HCLogicalDataSourceIterator::Read), 0);
    HCExample ex;
    HCOutputMask bucket;
    std::vector<std::string> ozone;
    while (it.getNext(ex, bucket) == 0) {
        ozone.push_back(ex[1].getValue().str());
        ASSERT_EQ(acc->addExample(ex, 1), 0);
    }
    ASSERT_EQ(ozone.size(), 40u);
    // Index 4 is row 5. The iterator hands out the marker as plain text; whether it counts as
    // missing is decided by the field's definition when the example is added.
    EXPECT_EQ(ozone[4], "NA");
    struct Count {
        // An index into both want and map, so column 3 is Wind, whose NA must not be counted.
        unsigned column;
        unsigned long nulls;
    } counts[] = {{1, 2}, {2, 1}, {3, 0}};
    for (const Count &c : counts) {
        SCOPED_TRACE(want[c.column].name);
        HCFieldAccountant *fa = acc->findFieldAccountant(map(c.column));
        ASSERT_NE(fa, nullptr);
        EXPECT_EQ(fa->getNullCount(0), c.nulls);
    }
    HCFieldAccountant *city = acc->findFieldAccountant(map(4));
    ASSERT_NE(city, nullptr);
    EXPECT_EQ(city->getNullCount(0), 0u); // a text field's "NA" is a value
}

TEST_F(HcLds, ResultTablesAreMadeKeptOrReported)
{
    // This source supplies the fields for the mapping and also writes people.txt, which serves
    // further down as the table made by someone else.
    HCLogicalDataSource *input = lds_overFile("people", 0, lds_ratios({1.0}));
    HCINT32Array map;
    input->getMapping(map);

    // A result table this source creates: made, kept while it fits,
    // re-made when the mapping changes.
    HCLogicalDataSource *result = study.getLDS("result", 1);
    ASSERT_EQ(result->createOfType(HCDsr::Ascii), 0);
    auto *file = static_cast<HCAsciiDsr *>(result->getPhysicalSource());
    file->setFileName("result.txt");
    file->setSeparator("\t");
    result->setMapping(map);
    // The file does not exist yet, so it is created from the mapping: the names of the fields,
    // joined by the separator, form the header line.
    ASSERT_EQ(result->makeSureTableExists(), 0);
    int exists = 0;
    ASSERT_EQ(result->doesTableExist(exists), 0);
    EXPECT_EQ(exists, 1);
    EXPECT_EQ(slurp("result.txt"), "id\tname\tage\r\n");
    {
        HCOutputMask m{1};
        HCLogicalDataSourceIterator out(*result, m);
        ASSERT_EQ(out.open(HCLogicalDataSourceIterator::Insert), 0);
        HCExample ex;
        // The values are added in the order of the mapping, each with the id of its field.
        ex.add(HCValue(map(0), "1", ""));
        ex.add(HCValue(map(1), "ann", ""));
        ex.add(HCValue(map(2), "31", ""));
        ASSERT_EQ(out.add(ex), 0);
        ASSERT_EQ(out.close(), 0);
    }
    // The existing header fits the mapping, so the call must change nothing; re-making the table
    // here would lose the row just written.
    ASSERT_EQ(result->makeSureTableExists(), 0);
    EXPECT_EQ(slurp("result.txt"), "id\tname\tage\r\n1\tann\t31\r\n"); // kept with its rows
    HCINT32Array shorter;
    shorter.insert(map(0));
    result->setMapping(shorter);
    ASSERT_EQ(result->makeSureTableExists(), 0);
    EXPECT_EQ(slurp("result.txt"), "id\r\n"); // its own table, re-made

    // A table someone else made is never dropped: the mismatch is told.
    HCLogicalDataSource *other = study.getLDS("other", 1);
    ASSERT_EQ(other->createOfType(HCDsr::Ascii), 0);
    auto *theirs = static_cast<HCAsciiDsr *>(other->getPhysicalSource());
    theirs->setFileName("people.txt");
    theirs->setSeparator("\t");
    // A mapping of one column over a file with three cannot fit. Since this source did not create
    // the file, the call has to fail and leave every byte in place.
    other->setMapping(shorter);
    EXPECT_EQ(other->makeSureTableExists(), -1);
    ASSERT_NE(other->getError(), nullptr);
    EXPECT_EQ(other->getError()->getErrorId(), 611u);
    EXPECT_EQ(other->getError()->getPlace(), 6u);
    EXPECT_EQ(other->getError()->getDetail(), 3);
    EXPECT_EQ(other->getError()->getText(), "other");
    EXPECT_EQ(slurp("people.txt"), kLdsFile);
    // With the mapping that fits, the same table is taken as it is.
    other->setMapping(map);
    EXPECT_EQ(other->makeSureTableExists(), 0);
    EXPECT_EQ(slurp("people.txt"), kLdsFile);

    // Rows are removed first and then the table itself, after which doesTableExist must succeed
    // and report 0.
    ASSERT_EQ(result->deleteAllRows(), 0);
    ASSERT_EQ(result->deleteTable(), 0);
    ASSERT_EQ(result->doesTableExist(exists), 0);
    EXPECT_EQ(exists, 0);
}

TEST_F(HcLds, LoadingForgetsRemoteModeAndVisibility)
{
    HCLogicalDataSource *lds = lds_overFile("people", 5, lds_ratios({0.7, 0.3}));
    // Both settings are moved away from their defaults before saving, so the checks below can tell
    // a forgotten value from a restored one. Seed and ratios, by contrast, must survive.
    lds->setRemoteMode(1);
    lds->setUserVisible(0);
    ASSERT_EQ(study.save(), 0);
    HCStudyManager back;
    ASSERT_EQ(back.setPath(dir.c_str()), 0);
    ASSERT_EQ(back.load(), 0);
    HCLogicalDataSource *got = back.getLDS("people", 0);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->getRemoteMode(), 0);
    EXPECT_EQ(got->isUserVisible(), 1);
    EXPECT_EQ(got->getSeed(), 5);
    ASSERT_EQ(got->getOutputs().entries(), 2u);
    // The comparison is exact, so the ratio must be stored without rounding.
    EXPECT_EQ(got->getOutputs().getRatio(1), 0.3);
    // With the same seed, ratios and file, both sources must draw the same rows, so no list has to
    // be written out for seed 5.
    EXPECT_EQ(lds_readAll(*got, 1), lds_readAll(*lds, 1));
}

TEST_F(HcLds, RemoteColumnDiscoveryRunsAGetColumnsJob)
{
    HCLogicalDataSource *lds = study.getLDS("remote", 1);
    // In remote mode initDefaultMapping goes through a job instead of opening a local file, which
    // is why no physical source is made here.
    lds->setRemoteMode(1);
    HCAppSettings *s = study.getDefaultSettings();
    (void)s;
    ASSERT_EQ(study.setStrSetting("BrevanHost", "127.0.0.1"), 0);
    // The job layer that talks to the compute server is not here: the
    // job is in the study, its run fails and says why.
    EXPECT_EQ(lds->initDefaultMapping(), -1);
    EXPECT_EQ(lds->getRemoteMode(), 1);
    EXPECT_EQ(lds->bxConfigured(), 1);
    EXPECT_EQ(lds->bxAvailable(), 0);
    HCJob *job = nullptr;
    // The job stays in the study after its failed run. It refers to its source by id and runs in
    // remote mode too.
    ASSERT_EQ(study.getJob(job, 0), 0);
    EXPECT_EQ(job->getObjectType(), HC_TYPE_JOB_GETCOLUMNS);
    EXPECT_EQ(job->getInputLdsId(), lds->getId());
    EXPECT_EQ(job->getRemoteMode(), 1);
}

TEST_F(HcLds, SeedZeroDrawsTheKnownBuckets)
{
    // Draws of seed 0: 0.2113 0.2056 0.0004 0.6540 0.6942 0.5464 0.9631
    // 0.4514 0.7022 0.0189; with ratios .5/.5 the buckets 0 0 0 1 1 1 1 0 1 0.
    HCLogicalDataSource *lds = lds_overFile("people", 0, lds_ratios({0.5, 0.5}));
    // Each row takes one draw, and the first output whose running sum reaches it gets the row. The
    // sums are 0.5 and 1.0: row 1 draws 0.2113 and goes to output 0, printed as 1; row 4 draws
    // 0.6540 and goes to output 1, printed as 2.
    EXPECT_EQ(lds_readAll(*lds, 3), "1:1 2:1 3:1 4:2 5:2 6:2 7:2 8:1 9:2 10:1 ");
    // Masks 1 and 2 split the rows without overlap because every read starts the draws again from
    // the seed, and rows outside the mask use up their draw too.
    EXPECT_EQ(lds_readAll(*lds, 1), "1:1 2:1 3:1 8:1 10:1 ");
    EXPECT_EQ(lds_readAll(*lds, 2), "4:2 5:2 6:2 7:2 9:2 ");
    // Bit 2 names an output that does not exist. The read still ends normally, just without rows.
    EXPECT_EQ(lds_readAll(*lds, 4), "");

    // A draw above the sum of the ratios falls in no output.
    lds->setOutputs(lds_ratios({0.3, 0.3}));
    // The running sums are now 0.3 and 0.6. Row 6 draws 0.5464 and row 8 draws 0.4514, so both
    // fall in the second output, while rows 4, 5, 7 and 9 draw more than 0.6 and are left out even
    // with every bit set.
    EXPECT_EQ(lds_readAll(*lds, 0xFFFF), "1:1 2:1 3:1 6:2 8:2 10:1 ");
    // A draw equal to a running sum belongs to that output.
    EXPECT_EQ(lds_ratios({0.5, 0.5}).index(0.5), 0);

    // A new source (one output, ratio 1): mask 1 sees every row, mask 2 none.
    lds->setOutputs(lds_ratios({1.0}));
    EXPECT_EQ(lds_readAll(*lds, 1), "1:1 2:1 3:1 4:1 5:1 6:1 7:1 8:1 9:1 10:1 ");
    EXPECT_EQ(lds_readAll(*lds, 2), "");
}

TEST_F(HcLds, NegativeStatesFallIntoTheFirstOutput)
{
    // Seed 1000000: states -58109 -68674 -84111 -540 ... all negative for
    // the first ten rows.
    HCRandomGenerator g(1000000);
    const int32_t states[] = {-58109, -68674, -84111};
    for (int32_t s : states) {
        // Called for its effect on the state; the value drawn is not needed.
        g.nextUniform();
        EXPECT_EQ(g.getState(), s);
    }
    HCLogicalDataSource *lds = lds_overFile("people", 1000000, lds_ratios({0.5, 0.5}));
    // Although the second output has ratio 0.5, it stays empty: draws from negative states lie
    // below the first running sum, so all ten rows go to output 0.
    EXPECT_EQ(lds_readAll(*lds, 2), "");
    EXPECT_EQ(lds_readAll(*lds, 1), "1:1 2:1 3:1 4:1 5:1 6:1 7:1 8:1 9:1 10:1 ");
}

TEST_F(HcLds, ResetRepeatsTheSameDraws)
{
    HCLogicalDataSource *lds = lds_overFile("people", 0, lds_ratios({0.5, 0.5}));
    // This constructor takes the number of an output, not a mask: 0 selects output 0, the same as
    // mask 1.
    HCLogicalDataSourceIterator it(*lds, 0); // output 0 alone
    ASSERT_EQ(it.open(0), 0);
    HCExample ex;
    HCOutputMask b;
    std::vector<std::string> first, second;
    while (it.getNext(ex, b) == 0)
        first.push_back(ex[0].getValue().data());
    // The count covers the rows handed out, not the ten read from the file. With a total of 10 the
    // progress is therefore 5 of 10, or 50 percent.
    EXPECT_EQ(it.getIterationCount(), 5u);
    it.setTotal(10);
    EXPECT_EQ(it.getProgressPercentage(), 50);
    EXPECT_TRUE(it.atEnd());
    // A reset has to rewind the rows and restart the generator together. Rewinding the rows alone
    // would go on with later draws and select other ids.
    ASSERT_EQ(it.reset(), 0);
    while (it.getNext(ex, b) == 0)
        second.push_back(ex[0].getValue().data());
    EXPECT_EQ(first, (std::vector<std::string>{"1", "2", "3", "8", "10"}));
    EXPECT_EQ(first, second);
    // A second open replaces the first accessor (no leak) and starts over.
    ASSERT_EQ(it.open(0), 0);
    ASSERT_EQ(it.getNext(ex, b), 0);
    EXPECT_EQ(ex[0].getValue(), "1");
    // The same example has been passed to every getNext, yet it holds three values, so each call
    // replaces its content and does not append.
    EXPECT_EQ(ex.length(), 3u);
    EXPECT_EQ(it.close(), 0);
    // Closing or resetting an iterator that is not open is refused with -1.
    EXPECT_EQ(it.close(), -1);
    EXPECT_EQ(it.reset(), -1);
    // A total of 0 must give 0 percent and not a division by zero.
    it.setTotal(0);
    EXPECT_EQ(it.getProgressPercentage(), 0);
    // Outputs are numbered 0 to 15 in a 16-bit mask; number 16 has no bit and gives an empty mask.
    HCLogicalDataSourceIterator none(*lds, 16);
    EXPECT_EQ(none.getMask().mask, 0);
}

TEST_F(HcLds, IteratorErrors)
{
    HCLogicalDataSource *lds = lds_overFile("people", 0, lds_ratios({1.0}));
    HCLogicalDataSource *bare = study.getLDS("bare", 1);
    HCExample ex;
    HCOutputMask b;
    struct Case {
        const char *what;
        // A std::function is used since some of the calls capture ex and b, which a plain function
        // pointer could not do.
        std::function<long(HCLogicalDataSourceIterator &)> call;
        HCLogicalDataSource *on;
        unsigned long place, code;
        long detail;
        const char *text;
    };
    // Mode 0 reads and mode 1 inserts; 2 is neither. The places are 1 for the sorted open, 2 for
    // the plain one, 4 for getNext and 5 for add. Where a case needs an open first, 99 is returned
    // if that fails, so it is not mistaken for the expected -1.
    const Case cases[] = {
        {"bad mode", [](auto &it) { return it.open(2); }, lds, 2, 561, 159, "mode"},
        {"no source", [](auto &it) { return it.open(0); }, bare, 2, 94, 95, "new Dsr type"},
        {"read while inserting",
         [&](auto &it) { return it.open(1) == 0 ? it.getNext(ex, b) : 99; }, lds, 4, 94, 159,
         "m_mode"},
        {"add while reading", [&](auto &it) { return it.open(0) == 0 ? it.add(ex) : 99; }, lds, 5,
         94, 159, "m_mode"},
        {"sorted over a file", [](auto &it) { return it.open(HCINT32Array(), 0); }, lds, 1, 583,
         0, ""},
    };
    for (const auto &c : cases) {
        HCOutputMask m{1};
        // A new iterator for each case, so no open state or error is left over from the one
        // before.
        HCLogicalDataSourceIterator it(*c.on, m);
        EXPECT_EQ(c.call(it), -1) << c.what;
        HCError *e = it.getError();
        ASSERT_NE(e, nullptr) << c.what;
        EXPECT_EQ(e->getPlace(), c.place) << c.what;
        EXPECT_EQ(e->getErrorId(), c.code) << c.what;
        EXPECT_EQ(e->getDetail(), c.detail) << c.what;
        EXPECT_EQ(e->getText(), c.text) << c.what;
    }
    // Refused opens leave the iterator closed.
    HCLogicalDataSourceIterator bad(*lds, 0);
    EXPECT_EQ(bad.open(2), -1);
    EXPECT_FALSE(bad.isOpen());
    EXPECT_EQ(bad.close(), -1);
    HCLogicalDataSource *gone = study.getLDS("gone", 1);
    ASSERT_EQ(gone->createOfType(HCDsr::Ascii), 0);
    static_cast<HCAsciiDsr *>(gone->getPhysicalSource())->setFileName("none.txt");
    HCLogicalDataSourceIterator missing(*gone, 0);
    EXPECT_NE(missing.open(0), 0);
    ASSERT_NE(missing.getError(), nullptr);
    EXPECT_EQ(missing.getError()->getErrorId(), 583u);
    EXPECT_EQ(missing.getError()->getPlace(), 2u);
    // Its reason is the source's record of that open: the file looked for.
    const HCError *why = missing.getError()->getRelatedError();
    ASSERT_NE(why, nullptr);
    EXPECT_EQ(why->getErrorId(), 588u);
    EXPECT_EQ(why->getText(), static_cast<HCAsciiDsr *>(gone->getPhysicalSource())->getFullName());
    EXPECT_FALSE(missing.isOpen());
    // Reading after a failed open must return an error, as there is no accessor to read from.
    EXPECT_EQ(missing.getNext(ex, b), -1);
}

TEST_F(HcLds, SortedReadsOfAMemoryTable)
{
    HCTopic *topic = study.getTopic();
    long name = -1, age = -1, other = -1;
    topic->generateStringField(name, "name", 1, HC_VIEW_SOURCE);
    topic->generateNumericField(age, "age", 1, HC_VIEW_SOURCE);
    // This field is in the topic but not in the mapping below, so it can serve as a sort key
    // without a column.
    topic->generateStringField(other, "other", 1, HC_VIEW_SOURCE);
    HCLogicalDataSource *lds = study.getLDS("mem", 1);
    ASSERT_EQ(lds->createOfType(HCDsr::Memory), 0);
    HCINT32Array map;
    map.insert(name);
    map.insert(age);
    // The mapping comes before createTable because it defines the table's columns.
    lds->setMapping(map);
    ASSERT_EQ(lds->createTable(), 0);
    HCINT32Array keys;
    keys.insert(age);
    {
        HCLogicalDataSourceIterator it(*lds, 0);
        // A sorted open can return 5, meaning nothing was sorted, which differs from the -1 of a
        // refused open. The reason is still recorded as an error.
        EXPECT_EQ(it.open(keys, 0), 5); // no rows yet
        ASSERT_NE(it.getError(), nullptr);
        EXPECT_EQ(it.getError()->getErrorId(), 583u);
        EXPECT_EQ(it.getError()->getDetail(), 1);
    }
    {
        HCLogicalDataSourceIterator it(*lds, 0);
        ASSERT_EQ(it.open(1), 0);
        // The ages tell number order from text order: as numbers 9 < 23 < 100, while as text "100"
        // would come before "23" and "9". Two equal ages show what happens to ties.
        const char *rows[][2] = {{"cid", "23"}, {"ann", "100"}, {"bob", "9"}, {"Dan", "9"}};
        for (auto &r : rows) {
            HCExample ex;
            ex.add(HCValue(name, r[0], ""));
            ex.add(HCValue(age, r[1], ""));
            ASSERT_EQ(it.add(ex), 0);
        }
    }
    auto order = [&](const HCINT32Array &k, int descending, long want) {
        HCLogicalDataSourceIterator it(*lds, 0);
        EXPECT_EQ(it.open(k, descending), want);
        std::string out;
        HCExample ex;
        HCOutputMask b;
        // Rows are read whatever open returned, since after a result of 5 the iterator is open and
        // still delivers them. An example without values is shown as "-".
        while (it.getNext(ex, b) == 0)
            out += std::string(ex.length() ? ex[0].getValue().data() : "-") + " ";
        return out;
    };
    // In descending order the ages are 100, 23, 9, 9. Bob and Dan tie and appear in the order they
    // were added.
    EXPECT_EQ(order(keys, 1, 0), "ann cid bob Dan ");
    HCINT32Array both;
    both.insert(age);
    both.insert(name);
    // The second key settles the tie at age 9. Upper case sorts before lower case, so Dan comes
    // ahead of bob.
    EXPECT_EQ(order(both, 0, 0), "Dan bob cid ann ");
    HCINT32Array unmapped;
    unmapped.insert(other);
    unmapped.insert(name);
    // The key without a column is passed over and the rows are still sorted by name, but the
    // result 5 reports that not every key could be used.
    EXPECT_EQ(order(unmapped, 0, 5), "Dan ann bob cid ");
    // Without a mapping no sort is defined (and the examples are empty):
    // the accessor's "nothing sorted" is the result.
    lds->setMapping(HCINT32Array());
    EXPECT_EQ(order(keys, 0, 5), "- - - - ");
}

TEST_F(HcLds, AStudyReloadedInAnotherProcessGivesTheSameRows)
{
    // Both sources read the same people.txt and differ only in their seed. Their names must match
    // the list in lds_childMain.
    lds_overFile("people", 0, lds_ratios({0.5, 0.5}));
    lds_overFile("shifted", 1000000, lds_ratios({0.5, 0.5}));
    // The child sees only what is on disk, so the study has to be saved before it starts.
    ASSERT_EQ(study.save(), 0);

    char self[4096];
    // readlink does not end the text with a zero byte. One byte is kept free for it, and it is
    // added after the length has been checked.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    // The command runs this same test program again with the variable set for that process alone,
    // which sends it into lds_childMain. The quotes keep paths with spaces whole.
    std::string cmd = "HC_LDS_RELOAD_DIR='" + dir + "' '" + self + "'";
    auto run = [&] {
        std::string out;
        FILE *p = popen(cmd.c_str(), "r");
        if (!p)
            return std::string("popen failed");
        char buf[512];
        while (fgets(buf, sizeof buf, p))
            out += buf;
        int status = pclose(p);
        // A failing child adds its status to the text, so the comparison fails even if the rows
        // printed before were right.
        return status == 0 ? out : out + "exit " + std::to_string(status);
    };
    // Every row is followed by a space, hence the one before each line end; "shifted 2: " has no
    // rows at all. The lists are the same as those the tests above expect for seeds 0 and 1000000.
    const std::string want = "people 1: 1:1 2:1 3:1 8:1 10:1 \n"
                             "people 2: 4:2 5:2 6:2 7:2 9:2 \n"
                             "people 3: 1:1 2:1 3:1 4:2 5:2 6:2 7:2 8:1 9:2 10:1 \n"
                             "shifted 1: 1:1 2:1 3:1 4:1 5:1 6:1 7:1 8:1 9:1 10:1 \n"
                             "shifted 2: \n"
                             "shifted 3: 1:1 2:1 3:1 4:1 5:1 6:1 7:1 8:1 9:1 10:1 \n";
    EXPECT_EQ(run(), want);
    EXPECT_EQ(run(), want); // the same at every run
}
