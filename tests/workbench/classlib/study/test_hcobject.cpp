// Study objects: ids and object file names, the in-use-by list, and object
// files written and read back, with each way an object file can be wrong.
#include "classlib_test_env.h"

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace {

// Objects are released through HCObject::destroy instead of plain delete; unique_ptr doesn't call
// this for a null pointer. The ClsObject pointer converts to its base HCObject on the way in.
struct ObjDeleter {
    void operator()(HCObject *o) const { HCObject::destroy(o); }
};
using ObjPtr = std::unique_ptr<ClsObject, ObjDeleter>;

} // namespace

// Fixture for objects of one study kept in the test directory. Objects get the address of the
// study member, so they must go before the fixture does; the ObjPtr locals of a test body do. The
// signature 4242 has to match the one the expected files are built with through obj_file.
class ObjectTest : public ClassLibTestEnv {
protected:
    HCStudyManager study;

    void SetUp() override
    {
        // Runs first because the base class supplies dir, which the study path below is made from.
        ClassLibTestEnv::SetUp();
        ASSERT_EQ(study.setPath(dir.c_str()), 0);
        study.setSignature(4242);
    }
    // Makes an object in the fixture's study without touching the disk. Id and type are set
    // independently, so the caller must pass a pair that fits when that matters.
    ObjPtr obj_make(long id, long type = HC_TYPE_MODEL)
    {
        ObjPtr o(ClsObject::create(type));
        o->setStudy(&study);
        o->setId(id);
        return o;
    }
    // The bytes of an object file: the header values, then the rest.
    static std::string obj_file(unsigned short fileVersion, unsigned long signature,
                                const std::function<void(RWpostream &)> &rest)
    {
        // Binary mode keeps the bytes as written, since tests compare them with a saved file or
        // cut them at a byte position.
        std::ostringstream os(std::ios::binary);
        RWpostream out(os);
        out << fileVersion << signature;
        rest(out);
        return os.str();
    }
};

TEST_F(ObjectTest, BaseFileNames)
{
    struct Case {
        long id;
        const char *name;
    };
    // The name is the id as eight hex digits, with k to p standing for the digit values 10 to 15:
    // 0x3000A ends in digit 10 and gives "0003000k". A negative id gives the same name as id 0,
    // while 0xABCDEF12 is positive only where long is wider than 32 bits.
    const Case cases[] = {{0x20000, "00020000"}, {0x01010003, "01010003"}, {0x3000A, "0003000k"},
                          {0x3000F, "0003000p"}, {0, "00000000"},         {-5, "00000000"},
                          {0x7FFFFFFF, "7ppppppp"}, {0xABCDEF12, "klmnop12"}};
    for (const auto &c : cases) {
        ObjPtr o = obj_make(c.id);
        RWCString name;
        EXPECT_EQ(o->baseFileName(name), 0);
        EXPECT_EQ(name, c.name) << std::hex << c.id;
    }
    EXPECT_EQ(ClsObject::asHexa(9), '9');
    EXPECT_EQ(ClsObject::asHexa(10), 'k');
    // Values outside 0 to 15 have no digit and give '#'.
    EXPECT_EQ(ClsObject::asHexa(16), '#');
    EXPECT_EQ(ClsObject::asHexa(-1), '#');
    // The type is the id shifted down by 16 bits: 0x01010003 gives 0x101, and the low part 0003 is
    // dropped.
    EXPECT_EQ(ClsObject::extractTypeFromId(0x01010003), 0x101);
    EXPECT_EQ(ClsObject::extractTypeFromId(0x20000), 2);
}

TEST_F(ObjectTest, ObjectNamesByType)
{
    struct Case {
        long type;
        const char *name;
    };
    const Case cases[] = {{0x101, "Prediction Job"}, {0x201, "Evaluation Job"},
                          {0x301, "Understanding Job"}, {0x401, "Discovery Job"},
                          {0x501, "Accountant Job"}, {0x601, "GetColumns Job"},
                          {HC_TYPE_TOPIC, "Other Object"}, {HC_TYPE_HTML_REPORT, "Other Object"}};
    for (const auto &c : cases) {
        ObjPtr o = obj_make(0, c.type);
        EXPECT_STREQ(o->getObjectName(), c.name);
        EXPECT_EQ(o->getAtomType(), static_cast<unsigned long>(c.type));
    }
    ObjPtr o = obj_make(0);
    EXPECT_EQ(o->isSafeForDelete(), 1);
}

TEST_F(ObjectTest, InUseBy)
{
    ObjPtr o = obj_make(0x30000);
    EXPECT_EQ(o->setInUseBy(7, 1), 0);
    // Adding an id twice is refused with 3, and removing one that isn't listed gives 2 below, so
    // the list holds no duplicates.
    EXPECT_EQ(o->setInUseBy(7, 1), 3);
    EXPECT_EQ(o->setInUseBy(7, 0), 0);
    EXPECT_EQ(o->setInUseBy(7, 0), 2);
    for (long id : {1L, 2L, 3L})
        o->setInUseBy(id, 1);
    EXPECT_EQ(o->setInUseBy(1, 5), 0); // any add other than 1 removes
    long id = 0;
    // From 1, 2, 3 the removal of 1 leaves 3, 2. Removal doesn't keep the order, so an index isn't
    // stable across it.
    ASSERT_EQ(o->getInUseByCount(), 2u);
    EXPECT_EQ(o->getInUseBy(0, id), 0);
    EXPECT_EQ(id, 3); // the former last id moved into the place
    EXPECT_EQ(o->getInUseBy(1, id), 0);
    EXPECT_EQ(id, 2);
    // The index equals the count here, one past the end, and fails.
    EXPECT_EQ(o->getInUseBy(2, id), -1);
}

TEST_F(ObjectTest, SaveAndLoadRoundTrip)
{
    ObjPtr o = obj_make(0x3000A);
    o->setName("Income model");
    o->setInUseBy(0x01010003, 1);
    o->setInUseBy(0x04000001, 1);
    o->extra = -99;
    o->extraText = "notes";
    o->setErrorCode(4, 601, 0, "age");
    ASSERT_EQ(o->save(), 0);

    // The file: header, then the HCObject part, the atom part, own fields.
    std::string expected = obj_file(257, 4242, [](RWpostream &out) {
        // The casts and suffixes choose the stream operator for each value and must follow the
        // types the object writes. BadObjectFiles shows that a plain int 5 in the place of the
        // long id is taken as corruption. The 2UL is the number of in-use-by ids that follow, and
        // the int 1 after them flags a stored error.
        out << static_cast<unsigned short>(2) << 0x3000AL << RWCString("Income model") << 2UL
            << 0x01010003L << 0x04000001L << 1 << 3UL << 4UL << 601UL << 0UL << 0UL
            << RWCString("age") << RWCString() << 0 << -99L << RWCString("notes");
    });
    EXPECT_EQ(slurp("0003000k.hcx"), expected);

    // The same id is needed because load finds the file by the name derived from it.
    ObjPtr back = obj_make(0x3000A);
    ASSERT_EQ(back->load(), 0);
    EXPECT_EQ(back->getName(), "Income model");
    EXPECT_EQ(back->getInUseByCount(), 2u);
    EXPECT_EQ(back->extra, -99);
    EXPECT_EQ(back->extraText, "notes");
    ASSERT_NE(back->getError(), nullptr);
    EXPECT_EQ(back->getError()->getErrorId(), 601u);
}

TEST_F(ObjectTest, NotInAStudy)
{
    ObjPtr o(ClsObject::create());
    o->setName("lost");
    EXPECT_EQ(o->save(), -1);
    ASSERT_NE(o->getError(), nullptr);
    EXPECT_EQ(o->getError()->getErrorId(), 577u);
    EXPECT_EQ(o->getError()->getDetail(), 162);
    EXPECT_EQ(o->getError()->getText(), "lost");
    EXPECT_EQ(o->getError()->getPlace(), 1u);
    HCStudyManager noPath;
    o->setStudy(&noPath);
    // Replaces the 577 left by save with 45, so the check after load proves that load itself set
    // 577 for a study without a path.
    o->setErrorCode(9, 45, 0, nullptr);
    EXPECT_EQ(o->load(), -1);
    EXPECT_EQ(o->getError()->getErrorId(), 577u);
}

TEST_F(ObjectTest, BadObjectFiles)
{
    // A complete file for id 0x30001: no users, error flag 0, then the own fields 5 and "x". The
    // cut cases shorten it at different places.
    const std::string objPart = obj_file(257, 4242, [](RWpostream &out) {
        out << static_cast<unsigned short>(2) << 0x30001L << RWCString("m") << 0UL << 0 << 5L
            << RWCString("x");
    });
    struct Case {
        const char *what;
        bool exists;
        std::string bytes;
        unsigned long code; // 45: the error set before the load stays
        // For 603 and 606 this is the version found, with 0 for an empty file; for a corrupt file
        // it is the object's type.
        long detail;
        bool pathAsText;
    };
    const Case cases[] = {
        {"missing file", false, "", 589, 0, true},
        {"file version 256", true, obj_file(256, 4242, [](RWpostream &) {}), 603, 256, true},
        {"file of another study", true, obj_file(257, 1, [](RWpostream &) {}), 45, 0, false},
        {"object version 3", true, obj_file(257, 4242,
                  [](RWpostream &out) { out << static_cast<unsigned short>(3) << 0x777L; }),
         606, 3, false},
        {"cut inside the name", true, objPart.substr(0, 40), HC_ERR_FILE_CORRUPT, HC_TYPE_MODEL, false},
        {"cut inside the header", true, objPart.substr(0, 5), HC_ERR_FILE_CORRUPT, HC_TYPE_MODEL, false},
        {"empty file", true, "", 603, 0, false},
        {"cut at the end of the own fields", true, objPart.substr(0, objPart.size() - 1),
         HC_ERR_FILE_CORRUPT, HC_TYPE_MODEL, false},
        {"error flag 2", true, obj_file(257, 4242, [](RWpostream &out) {
             // The flag is valid as 0 or 1; 2 makes the file corrupt.
             out << static_cast<unsigned short>(2) << 0x30001L << RWCString("m") << 0UL << 2;
         }),
         HC_ERR_FILE_CORRUPT, HC_TYPE_MODEL, false},
        {"wrong type for the id", true, obj_file(257, 4242,
                  [](RWpostream &out) { out << static_cast<unsigned short>(2) << 5; }),
         HC_ERR_FILE_CORRUPT, HC_TYPE_MODEL, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // All cases use one file name, so a file left by the case before must not be seen by this
        // one.
        std::remove(path("00030001.hcx").c_str());
        if (c.exists)
            spit("00030001.hcx", c.bytes);
        ObjPtr o = obj_make(0x30001);
        // A known earlier error shows whether load set its own. For a file with another study's
        // signature load returns -1 and leaves 45 in place.
        o->setErrorCode(9, 45, 0, nullptr);
        EXPECT_EQ(o->load(), -1);
        ASSERT_NE(o->getError(), nullptr);
        EXPECT_EQ(o->getError()->getErrorId(), c.code);
        EXPECT_EQ(o->getError()->getDetail(), c.detail);
        if (c.pathAsText) {
            EXPECT_EQ(o->getError()->getText(), (dir + "/00030001.hcx").c_str());
        }
        // A corrupt file is named by its own name.
        if (c.code == HC_ERR_FILE_CORRUPT) {
            EXPECT_EQ(o->getError()->getText(), "00030001.hcx");
        }
        if (c.code == 606) {
            EXPECT_EQ(o->getId(), 0x30001); // the stored id was not read
        }
    }
}

TEST_F(ObjectTest, StudyPath)
{
    HCStudyManager s;
    // An empty path is refused and the path stays null. Accepted paths are stored with one closing
    // slash, added only when it is missing.
    EXPECT_EQ(s.setPath(""), -1);
    EXPECT_TRUE(s.getPath().isNull());
    EXPECT_EQ(s.setPath("/tmp/Stdy_1"), 0);
    EXPECT_EQ(s.getPath(), "/tmp/Stdy_1/");
    EXPECT_EQ(s.setPath("/tmp/Stdy_2/"), 0);
    RWCString p;
    EXPECT_EQ(s.getPath(p), 0);
    EXPECT_EQ(p, "/tmp/Stdy_2/");
    EXPECT_EQ(s.getAtomType(), 0x610u);
}

TEST_F(ObjectTest, UnwritableFileFailsWithoutNewError)
{
    // Opening a directory for writing fails whatever the user's rights, which permission bits
    // wouldn't ensure for root.
    ASSERT_EQ(mkdir(path("00030002.hcx").c_str(), 0700), 0); // a directory in the file's place
    ObjPtr o = obj_make(0x30002);
    EXPECT_EQ(o->save(), -1);
    // The return value is the only sign of this failure, so a caller can't rely on getError here.
    EXPECT_EQ(o->getError(), nullptr);
}
