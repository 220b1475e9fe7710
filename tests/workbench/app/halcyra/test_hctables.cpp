// The table dialogs' rules: file paths split and checked, separator texts,
// type texts, percentages that must total 100, the remainder after deleted
// samples, task masks moved over a deleted sample, the outcome of reading
// a new table's columns, and the table view's pages read from a file of
// the study.
#include "hctables.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hcdsr.h"
#include "hcascii.h"
#include "hcexample.h"
#include "hcjob.h"
#include "hclds.h"
#include "hcstudy.h"
#include "hcevaluate.h"
#include "profile.h"
#include "../../../scratch_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(HcTablesRules, PathSplit) {
  struct Case {
    const char *path, *dir, *file;
  } cases[] = {
      {"d\\f", "d\\", "f"},
      {"d/f", "d/", "f"},
      {"a/b\\c", "a/b\\", "c"},  // the backslash wins although the slash is not first
      {"a\\b/c", "a\\", "b/c"},
      {"plain.txt", "", "plain.txt"},
      {"C:\\data\\t.txt", "C:\\data\\", "t.txt"},
      {"/", "/", ""},
      {"", "", ""},
  };
  for (const Case &c : cases) {
    std::string dir = "old", file = "old";
    hc_SplitTablePath(c.path, dir, file);
    EXPECT_EQ(dir, c.dir) << c.path;
    EXPECT_EQ(file, c.file) << c.path;
  }
}

TEST(HcTablesRules, PathLengthAndSeparators) {
  EXPECT_EQ(hc_CheckTablePath(""), 157u);
  EXPECT_EQ(hc_CheckTablePath(std::string(255, 'p')), 0u);
  EXPECT_EQ(hc_CheckTablePath(std::string(256, 'p')), 158u);
  EXPECT_EQ(hc_CheckTablePath("x"), 0u);

  struct Case {
    const char *text, *separator;
  } cases[] = {{"Tab", "\t"}, {"tab", "tab"}, {"TAB", "TAB"}, {"Space", " "},
               {"space", "space"}, {",", ","}, {";", ";"}, {"", ""}};
  for (const Case &c : cases)
    EXPECT_EQ(hc_SeparatorFromText(c.text), c.separator) << c.text;
}

TEST(HcTablesRules, TypeTexts) {
  const char *expected[] = {"NotSet", "ASCII", "ODBC", "Memory", "RedBrick", "Oracle", "Informix", "NotSet"};
  for (long t = 0; t < 8; ++t)
    EXPECT_STREQ(hc_TableTypeText(t), expected[t]) << t;
  EXPECT_STREQ(hc_TableTypeText(-1), "NotSet");
}

TEST(HcTablesRules, PercentTotals) {
  struct Case {
    std::vector<std::string> cells;
    int ok;
    double sum;
  } cases[] = {
      {{"50", "50"}, 1, 100.0},
      {{"50", "49.9"}, 0, 99.9},
      {{"0.1", "64.1", "35.8"}, 1, 100.0},  // not exactly 100 in binary
      {{"100"}, 1, 100.0},
      {{"100.0000001"}, 1, 100.0000001},
      {{"100.00001"}, 0, 100.00001},
      {{"abc", "100"}, 1, 100.0},  // no number counts as 0
      {{"60abc", "40"}, 1, 100.0},  // the leading number is taken
      {{}, 0, 0.0},
  };
  for (const Case &c : cases) {
    double sum = -1;
    EXPECT_EQ(hc_PercentsTotal100(c.cells, &sum), c.ok) << c.cells.size();
    EXPECT_NEAR(sum, c.sum, 1e-9);
  }
  // The binary sum really is not 100: only the tolerance takes it.
  EXPECT_NE(0.1 + 64.1 + 35.8, 100.0);

  HCSampleArray samples;
  samples.add(0);
  hc_ApplyPercents(samples, {"20", "80"});
  EXPECT_DOUBLE_EQ(samples.getRatio(0), 0.2);
  EXPECT_DOUBLE_EQ(samples.getRatio(1), 0.8);
}

TEST(HcTablesRules, SampleRemainderAndBound) {
  // 20/30/50 without the 50: the last remaining takes what is missing.
  HCSampleArray s;
  s.setAt(0, 0.2);
  s.add(0.3);
  s.add(0.5);
  s.removeAt(2);
  hc_FillSampleRemainder(s);
  ASSERT_EQ(s.entries(), 2u);
  EXPECT_DOUBLE_EQ(s.getRatio(0), 0.2);
  EXPECT_DOUBLE_EQ(s.getRatio(1), 0.8);

  // All deleted: one sample of 1.0.
  s.clear();
  hc_FillSampleRemainder(s);
  ASSERT_EQ(s.entries(), 1u);
  EXPECT_DOUBLE_EQ(s.getRatio(0), 1.0);

  // Ratios that reach 1 stay as they are.
  s.setAt(0, 0.7);
  s.add(0.4);
  hc_FillSampleRemainder(s);
  EXPECT_DOUBLE_EQ(s.getRatio(1), 0.4);

  HCSampleArray bound;
  for (int i = 1; i < HC_TABLE_MAX_SAMPLES; ++i) {
    EXPECT_EQ(hc_CanAddSample(bound), 1);
    bound.add(0);
  }
  EXPECT_EQ(bound.entries(), 16u);
  EXPECT_EQ(hc_CanAddSample(bound), 0);  // a 17th is refused
}

TEST(HcTablesRules, MaskWithoutSample) {
  struct Case {
    unsigned short mask;
    unsigned index;
    unsigned short out;
  } cases[] = {
      {0b1011, 1, 0b101},  // 0 stays, 1 goes, 2 and 3 move down
      {0b1011, 2, 0b111},
      {0b0001, 0, 0},
      {0b0110, 0, 0b011},
      {0x8000, 15, 0},
      {0x8001, 3, 0x4001},
      {0xFFFF, 0, 0x7FFF},
      {0b0101, 16, 0b0101},  // no such sample: unchanged
  };
  for (const Case &c : cases)
    EXPECT_EQ(hc_MaskWithoutSample(c.mask, c.index), c.out) << c.mask << " " << c.index;
}

TEST(HcTablesRules, MappingOutcome) {
  struct Case {
    long result;
    int configured, available;
    HcMappingOutcome out;
  } cases[] = {
      {0, 0, 0, HC_MAP_OK},        {0, 1, 0, HC_MAP_OK},        {-1, 0, 0, HC_MAP_BROKEN},
      {2, 0, 0, HC_MAP_ASK_NEW},   {2, 1, 1, HC_MAP_ASK_NEW},   {2, 1, 0, HC_MAP_SERVER_DOWN},
      {-1, 1, 0, HC_MAP_SERVER_DOWN}, {1, 0, 0, HC_MAP_BROKEN},  // unknown results fail
      {5, 1, 1, HC_MAP_BROKEN},
  };
  for (const Case &c : cases)
    EXPECT_EQ(hc_MappingOutcome(c.result, c.configured, c.available), c.out) << c.result;
}

TEST(HcTablesRules, PageFirstRow) {
  EXPECT_EQ(hc_PageFirstRow(0, 40), 0);
  EXPECT_EQ(hc_PageFirstRow(2, 40), 80);
  EXPECT_EQ(hc_PageFirstRow(3, 1), 3);
  EXPECT_EQ(hc_PageFirstRow(2, -5), 0);
}

// A study in a scratch directory with delimited files of n numbered rows.
class HcTablesStudy : public ::testing::Test {
protected:
  ScratchDir scratch{"hctables."};
  fs::path dir;
  HCStudyManager study;

  void SetUp() override {
    ASSERT_TRUE(scratch.ok());
    dir = scratch.path();
    setenv(PROFILE_ENV_VAR, (dir / "win.ini").c_str(), 1);
    ASSERT_EQ(study.setPath((dir.string() + "/").c_str()), 0);
  }
  void TearDown() override {
    scratch.Remove();
    unsetenv(PROFILE_ENV_VAR);
  }
  // rows lines "<i>\t<10 i>" under the header "id\tvalue".
  HCLogicalDataSource *table(const char *name, int rows) {
    std::string file = std::string(name) + ".txt";
    std::ofstream out(dir / file, std::ios::binary);
    out << "id\tvalue\n";
    for (int i = 1; i <= rows; ++i)
      out << i << "\t" << 10 * i << "\n";
    out.close();
    HCLogicalDataSource *lds = study.getLDS(name, 1);
    EXPECT_NE(lds, nullptr);
    EXPECT_EQ(lds->createOfType(HCDsr::Ascii), 0);
    auto *ascii = static_cast<HCAsciiDsr *>(lds->getPhysicalSource());
    ascii->setPath((dir.string() + "/").c_str());
    ascii->setFileName(file.c_str());
    ascii->setSeparator("\t");
    ascii->setSkipFirstLine(1);
    EXPECT_EQ(lds->initDefaultMapping(), 0);
    return lds;
  }
  // The numbers of the rows of a page, and whether it was full.
  std::vector<long> page(HCLogicalDataSource &lds, long n, long size, int &full) {
    std::vector<long> numbers;
    HcTablePage out;
    EXPECT_EQ(hc_ReadTablePage(lds, n, size, out, [&](const HcTableRow &row) {
                numbers.push_back(row.number);
                // The cells are the file's: the number and ten times it.
                EXPECT_EQ(row.cells.size(), 2u);
                if (row.cells.size() == 2) {
                  EXPECT_EQ(row.cells[0], std::to_string(row.number));
                  EXPECT_EQ(row.cells[1], std::to_string(10 * row.number));
                }
              }),
              0u);
    EXPECT_EQ(out.headers, (std::vector<std::string>{"id", "value"}));
    full = out.full;
    return numbers;
  }
  static std::vector<long> range(long from, long to) {
    std::vector<long> v;
    for (long i = from; i <= to; ++i)
      v.push_back(i);
    return v;
  }
};

// The separator the definition dialog offers for a file, and the refusal
// of a table whose one field would be the whole quoted first line.
TEST_F(HcTablesStudy, SeparatorOfTheFileAndQuotedNamesOfAnother) {
  const std::string rcsv = "\"\",\"Ozone\",\"Solar.R\",\"Wind\"\n\"1\",41,190,7.4\n\"2\",36,118,8\n"
                           "\"3\",12,149,12.6\n\"4\",18,313,11.5\n\"5\",NA,NA,14.3\n";
  struct File {
    const char *name;
    std::string bytes;
    const char *guess;
  } files[] = {
      {"aq.csv", rcsv, ","},
      {"tab.csv", "a\tb c\tc\n1\t2 3\t4\n5\t6 7\t8\n", "Tab"},
      {"semi.txt", "a;b;c\n1;2;3\n4;5;6\n", ";"},
      {"space.dat", "a b c\n1 2 3\n4 5 6\n", "Space"},
      {"empty.csv", "", ""},
      // names alone, as R writes a data frame without rows
      {"frame.csv", "\"Class\",\"Sex\",\"Age\",\"Survived\"\n", ","},
      {"frame_crlf.csv", "\"Class\",\"Sex\",\"Age\",\"Survived\"\r\n", ","},
      {"frame_open.csv", "\"Class\",\"Sex\",\"Age\",\"Survived\"", ","},
  };
  for (const File &f : files) {
    std::ofstream(dir / f.name, std::ios::binary) << f.bytes;
    EXPECT_EQ(hc_GuessSeparatorText((dir / f.name).string()), f.guess) << f.name;
  }
  EXPECT_EQ(hc_GuessSeparatorText((dir / "none.csv").string()), "");
  // Only the first lines are read: a line without "," further on (which a
  // guess over the whole file would follow to ";") is never reached.
  {
    std::string head = "a;b,c\n";
    for (int i = 0; i < HC_TABLE_GUESS_LINES; ++i)
      head += "1;2,3\n";
    std::ofstream(dir / "long.csv", std::ios::binary) << head << "4;5\n";
    std::ofstream(dir / "short.csv", std::ios::binary) << "a;b,c\n1;2,3\n4;5\n";
  }
  EXPECT_EQ(hc_GuessSeparatorText((dir / "long.csv").string()), ",");
  EXPECT_EQ(hc_GuessSeparatorText((dir / "short.csv").string()), ";");

  struct Case {
    const char *file, *separator, *refused_for;
  } cases[] = {
      {"aq.csv", "\t", ","},  // one field named "\",\"Ozone\",..."
      {"aq.csv", " ", ","},
      {"aq.csv", ",", ""},   // the right separator
      {"aq.csv", ";,", ""},  // a set holding it
      {"semi.txt", "\t", ""}, // one field, but no quotes in it
      {"none.csv", "\t", ""}, // no file: the table's own checks answer
      {"aq.csv", "", ""},
      {"frame.csv", "\t", ","}, // names alone: refused for the comma between them
      {"frame_open.csv", ",", ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(hc_QuotedNamesSeparator((dir / c.file).string(), c.separator), c.refused_for)
        << c.file << " [" << c.separator << "]";
  std::ofstream(dir / "one.csv", std::ios::binary) << "\"name, first\"\n\"Ann, A\"\n\"Bob, B\"\n";
  EXPECT_EQ(hc_QuotedNamesSeparator((dir / "one.csv").string(), "\t"), "");
}

TEST_F(HcTablesStudy, PagesOfHundredRows) {
  HCLogicalDataSource *lds = table("hundred", 100);
  ASSERT_NE(lds, nullptr);
  struct Case {
    long page, size, from, to;
    int full;
  } cases[] = {
      {0, 40, 1, 40, 1}, {1, 40, 41, 80, 1}, {2, 40, 81, 100, 0}, {3, 40, 1, 0, 0},
      {0, 1, 1, 1, 1},   {57, 1, 58, 58, 1}, {99, 1, 100, 100, 1}, {100, 1, 1, 0, 0},
      {0, 0, 1, 100, 0},  // no page size: every row
      {-1, 40, 1, 40, 1},
  };
  for (const Case &c : cases) {
    int full = -1;
    EXPECT_EQ(page(*lds, c.page, c.size, full), range(c.from, c.to)) << c.page << "/" << c.size;
    EXPECT_EQ(full, c.full) << c.page << "/" << c.size;
  }
}

TEST_F(HcTablesStudy, ExactPageGivesEmptySecondPage) {
  HCLogicalDataSource *lds = table("forty", 40);
  ASSERT_NE(lds, nullptr);
  int full = -1;
  EXPECT_EQ(page(*lds, 0, 40, full), range(1, 40));
  EXPECT_EQ(full, 1);  // a next page is offered
  EXPECT_EQ(page(*lds, 1, 40, full), range(1, 0));
  EXPECT_EQ(full, 0);
}

TEST_F(HcTablesStudy, PageFailures) {
  // No physical source: 366 without an object.
  HCLogicalDataSource *bare = study.getLDS("bare", 1);
  ASSERT_NE(bare, nullptr);
  std::vector<unsigned> seen;
  HcTablePage out;
  EXPECT_EQ(hc_ReadTablePage(*bare, 0, 40, out, nullptr,
                             [&](unsigned id, HCAtom *object) {
                               seen.push_back(id);
                               EXPECT_EQ(object, nullptr);
                             }),
            366u);
  // A source over a file that is not there, its columns never read: 367
  // with the source.
  HCLogicalDataSource *missing = study.getLDS("missing", 1);
  ASSERT_NE(missing, nullptr);
  ASSERT_EQ(missing->createOfType(HCDsr::Ascii), 0);
  auto *ascii = static_cast<HCAsciiDsr *>(missing->getPhysicalSource());
  ascii->setPath((dir.string() + "/").c_str());
  ascii->setFileName("missing.txt");
  EXPECT_EQ(hc_ReadTablePage(*missing, 0, 40, out, nullptr,
                             [&](unsigned id, HCAtom *object) {
                               seen.push_back(id);
                               EXPECT_EQ(object, ascii);
                             }),
            367u);
  EXPECT_TRUE(out.headers.empty());
  // A file gone after its columns were read: the headers are there, the
  // rows cannot be read (399 with the iterator, whose error tells why).
  HCLogicalDataSource *gone = table("gone", 3);
  ASSERT_NE(gone, nullptr);
  fs::remove(dir / "gone.txt");
  int rows = 0;
  EXPECT_EQ(hc_ReadTablePage(*gone, 0, 40, out, [&](const HcTableRow &) { ++rows; },
                             [&](unsigned id, HCAtom *object) {
                               seen.push_back(id);
                               ASSERT_NE(object, nullptr);
                               EXPECT_NE(object, gone->getPhysicalSource());
                               EXPECT_NE(object->getError(), nullptr);
                             }),
            399u);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(out.headers, (std::vector<std::string>{"id", "value"}));
  EXPECT_EQ(seen, (std::vector<unsigned>{366, 367, 399}));
}

TEST_F(HcTablesStudy, TaskMasksMoveOverDeletedSample) {
  HCLogicalDataSource *lds = table("split", 10);
  HCLogicalDataSource *other = table("other", 10);
  ASSERT_NE(lds, nullptr);
  ASSERT_NE(other, nullptr);
  HCSampleArray four;
  four.setAt(0, 0.25);
  four.add(0.25);
  four.add(0.25);
  four.add(0.25);
  lds->setOutputs(four);
  other->setOutputs(four);

  struct Task {
    HCLogicalDataSource *table;
    unsigned short mask, after;
  } tasks[] = {
      {lds, 0b1001, 0b101},  // samples 1 and 4: 4 becomes 3
      {lds, 0b0001, 0b001},  // below the deleted one: unchanged
      {lds, 0b1100, 0b110},
      {other, 0b1100, 0b1100},  // another table: unchanged
  };
  std::vector<long> ids;
  for (const Task &t : tasks) {
    HCJobEvaluate *job = HCJobEvaluate::create();
    HCOutputMask mask;
    mask.mask = t.mask;
    ASSERT_EQ(job->setInputLDS(t.table, mask), 0);
    long id = -1;
    ASSERT_EQ(study.addJob(job, id), 0);
    ids.push_back(id);
  }
  // Sample 2 (index 1) goes from the table.
  HCSampleArray three = four;
  three.removeAt(1);
  lds->setOutputs(three);
  EXPECT_EQ(hc_ShiftTaskMasks(study, lds->getId(), 1), 2);
  for (size_t i = 0; i < ids.size(); ++i) {
    HCJob *job = nullptr;
    ASSERT_EQ(study.getJob(job, ids[i]), 0);
    EXPECT_EQ(job->getInputMask(), tasks[i].after) << i;
  }
  EXPECT_EQ(hc_ShiftTaskMasks(study, 0x7777, 1), 0);  // no such table

  // Deleting the tasks of a sample: those whose mask holds it (index 2:
  // the first and third task now), then any of the table (-1).
  EXPECT_EQ(hc_DeleteTasksUsing(study, lds->getId(), 2), 2);
  HCJob *job = nullptr;
  EXPECT_NE(study.getJob(job, ids[0]), 0);
  EXPECT_EQ(study.getJob(job, ids[1]), 0);
  EXPECT_NE(study.getJob(job, ids[2]), 0);
  EXPECT_EQ(hc_DeleteTasksUsing(study, lds->getId(), -1), 1);
  EXPECT_NE(study.getJob(job, ids[1]), 0);
  EXPECT_EQ(study.getJob(job, ids[3]), 0);  // the other table's task stays
  EXPECT_EQ(hc_DeleteTasksUsing(study, other->getId(), 0), 0);  // sample 1 is not in its mask
  EXPECT_EQ(hc_DeleteTasksUsing(study, other->getId(), -1), 1);
}

}  // namespace
