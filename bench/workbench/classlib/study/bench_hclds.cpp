// Reading a delimited table through a logical source's iterator (column
// mapping, bucket draw and conversion to examples) beside the plain
// delimited cursor over the same file in the same run; and saving and
// loading a study of 1,000 objects.

#include "hcascii.h"
#include "hcfield.h"
#include "hcjob.h"
#include "hclds.h"
#include "hcmemory.h"
#include "hcstudy.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <sys/stat.h>
#include "../../../../tests/scratch_dir.h"

namespace {

constexpr long LDS_ROWS = 200000;
constexpr int STUDY_OBJECTS = 1000;

// An empty TMPDIR counts as unset, so the directory is never made from an empty prefix.
const char *lds_benchTmp()
{
    const char *t = getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

// A private directory for the run, cleared at exit.
const std::string lds_benchDir()
{
    // Made on the first call and shared by every benchmark in the process. Callers get only a path
    // and have no way to see a failure, so the run stops here if there is no directory.
    static ScratchDir dir("hclds_bench_", lds_benchTmp());
    if (!dir.ok())
        abort();
    return dir.path();
}

// Six columns, fixed seed.
const std::string &lds_tableName()
{
    // The table is written on the first call and only its name is kept; callers join it to
    // lds_benchDir themselves. If the file cannot be made, the name stays empty for the rest of
    // the run.
    static const std::string name = [] {
        std::string path = lds_benchDir() + "/rows.txt";
        FILE *f = fopen(path.c_str(), "wb");
        if (!f)
            return std::string();
        static const char *words[] = {"North", "South", "East", "West", "blue", "green"};
        std::mt19937 rng(20261217);
        // Counting from 0, region is column 3, the one whose text lengths both reading loops add
        // up. Binary mode keeps the \r\n line ends as written here.
        fputs("id\tage\tincome\tregion\tcolour\tscore\r\n", f);
        for (long i = 0; i < LDS_ROWS; ++i)
            fprintf(f, "%ld\t%lu\t%lu.%02lu\t%s\t%s\t%.3f\r\n", i,
                    static_cast<unsigned long>(18 + rng() % 70),
                    static_cast<unsigned long>(rng() % 200000),
                    static_cast<unsigned long>(rng() % 100), words[rng() % 6], words[rng() % 6],
                    static_cast<double>(rng() % 100000) / 1000.0);
        fclose(f);
        return std::string("rows.txt");
    }();
    return name;
}

void BM_IteratorRows(benchmark::State &state)
{
    const std::string name = lds_tableName();
    HCStudyManager study;
    // The study's path is the directory and the source gets the bare file name, so the two have to
    // be set as a pair.
    study.setPath(lds_benchDir().c_str());
    HCLogicalDataSource *lds = study.getLDS("rows", 1);
    lds->createOfType(HCDsr::Ascii);
    auto *file = static_cast<HCAsciiDsr *>(lds->getPhysicalSource());
    file->setFileName(name.c_str());
    file->setSeparator("\t");
    if (lds->initDefaultMapping() != 0) {
        state.SkipWithError("mapping failed");
        return;
    }
    HCSampleArray ratios;
    // Cleared first so that the two adds leave exactly two shares, 0.7 and 0.3.
    ratios.clear();
    ratios.add(0.7);
    ratios.add(0.3);
    lds->setOutputs(ratios);
    lds->setSeed(12345);
    // The benchmark's argument is a bit mask of the wanted outputs: 3 takes both, 1 only the
    // first, which is roughly 140,000 of the 200,000 rows.
    HCOutputMask mask{static_cast<unsigned short>(state.range(0))};
    long rows = 0;
    unsigned long checksum = 0;
    for (auto _ : state) {
        // A new iterator for each pass, so opening the file is part of the time.
        HCLogicalDataSourceIterator it(*lds, mask);
        if (it.open(0) != 0) {
            state.SkipWithError("open failed");
            return;
        }
        HCExample ex;
        HCOutputMask bucket;
        rows = 0;
        checksum = 0;
        while (it.getNext(ex, bucket) == 0) {
            ++rows;
            // The bucket's mask is added to the length, so a row drawn into the other bucket
            // changes the checksum even though its text is the same.
            checksum += bucket.mask + ex[3].getValue().length();
        }
        benchmark::DoNotOptimize(checksum);
    }
    // Rows read from the file, selected or not.
    state.SetItemsProcessed(state.iterations() * LDS_ROWS);
    state.counters["returned"] = static_cast<double>(rows);
    state.counters["checksum"] = static_cast<double>(checksum);
}
// Real time is used so that waiting for the disk counts, not only the processor's work.
BENCHMARK(BM_IteratorRows)->Arg(3)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same file through the delimited cursor alone.
void BM_PlainDelimitedRows(benchmark::State &state)
{
    const std::string name = lds_tableName();
    // The directory needs its closing slash here, unlike the path given to the study above.
    HCAsciiDsr dsr((lds_benchDir() + "/").c_str(), name.c_str(), "\t", 1);
    long rows = 0;
    unsigned long checksum = 0;
    for (auto _ : state) {
        HCAsciiAccessor cursor(&dsr);
        if (cursor.open(HCAccessor::Read) != 0) {
            state.SkipWithError("open failed");
            return;
        }
        HCStringArray row;
        rows = 0;
        checksum = 0;
        while (cursor.getNextRow(row) == 0) {
            ++rows;
            // Only the length is added, as a plain cursor has no buckets. The checksum is
            // therefore not meant to equal the iterator's, which also holds the bucket masks.
            checksum += row(3).length();
        }
        benchmark::DoNotOptimize(checksum);
    }
    // Counts the rows the last pass returned; the cursor selects nothing, so this is the whole
    // table.
    state.SetItemsProcessed(state.iterations() * rows);
    state.counters["checksum"] = static_cast<double>(checksum);
}
BENCHMARK(BM_PlainDelimitedRows)->Unit(benchmark::kMillisecond)->UseRealTime();

// The topic, 500 models, 400 logical sources over memory tables of four
// columns and 99 accountants: 1,000 objects.
void lds_fillStudy(HCStudyManager &study)
{
    HCTopic *topic = study.getTopic();
    // The four fields are made once and this one mapping serves all 400 sources.
    HCINT32Array map;
    for (int f = 0; f < 4; ++f) {
        long id = -1;
        topic->generateStringField(id, ("field" + std::to_string(f)).c_str(), 1, HC_VIEW_SOURCE);
        map.insert(static_cast<INT32>(id));
    }
    for (int i = 0; i < 500; ++i)
        study.getModel(("model" + std::to_string(i)).c_str(), 1);
    for (int i = 0; i < 400; ++i) {
        HCLogicalDataSource *lds = study.getLDS(("source" + std::to_string(i)).c_str(), 1);
        // The type comes first, since it decides what kind of table createTable makes; the mapping
        // is set before the table is created.
        lds->createOfType(HCDsr::Memory);
        lds->setMapping(map);
        lds->createTable();
        lds->setSeed(i);
    }
    for (int i = 0; i < 99; ++i)
        study.getAccountant(("accountant" + std::to_string(i)).c_str(), 1);
}

std::string lds_studyDir(const char *name)
{
    std::string dir = lds_benchDir() + "/" + name;
    // The library may call a benchmark function several times while it settles the number of
    // iterations. The directory then exists already, mkdir fails, and the path returned is still
    // the right one.
    mkdir(dir.c_str(), 0700);
    return dir;
}

void BM_SaveStudy(benchmark::State &state)
{
    HCStudyManager study;
    study.setPath(lds_studyDir("save").c_str());
    // Filled once outside the loop. Each pass saves the same objects to the same directory, so
    // every save after the first meets the files of the one before.
    lds_fillStudy(study);
    for (auto _ : state)
        if (study.save() != 0) {
            state.SkipWithError("save failed");
            return;
        }
    state.SetItemsProcessed(state.iterations() * STUDY_OBJECTS);
}
BENCHMARK(BM_SaveStudy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadStudy(benchmark::State &state)
{
    std::string dir = lds_studyDir("load");
    {
        // The study that writes the files lives only in this block, so it is gone before the other
        // one loads them.
        HCStudyManager study;
        study.setPath(dir.c_str());
        lds_fillStudy(study);
        if (study.save() != 0) {
            state.SkipWithError("save failed");
            return;
        }
    }
    // One study takes every load, so from the second pass on, load starts with a study that is
    // already filled.
    HCStudyManager study;
    study.setPath(dir.c_str());
    long objects = 0;
    for (auto _ : state) {
        if (study.load() != 0) {
            state.SkipWithError("load failed");
            return;
        }
        objects = 0;
        // Looking up each object is timed with the load. Table 0 is left out, and empty places add
        // nothing, so the counter shows how many objects came back.
        for (long t = 1; t < HC_STUDY_TABLES; ++t)
            for (unsigned i = 0; i < study.tableLength(t); ++i)
                objects += study.getObject(static_cast<long>(i), t) ? 1 : 0;
    }
    state.SetItemsProcessed(state.iterations() * STUDY_OBJECTS);
    state.counters["objects"] = static_cast<double>(objects);
}
BENCHMARK(BM_LoadStudy)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
