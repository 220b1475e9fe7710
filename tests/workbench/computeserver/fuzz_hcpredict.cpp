// Fuzz target of a prediction job over uploaded model files, run as the
// compute server runs a received study: the study is loaded from its
// folder with empty application settings, the job is looked up by its id,
// run and the study saved. The study (a delimited table, a taught model, a
// prediction job) is made once; each input then replaces the model's files
// (.pyx .ind .lab .ip .mdt), the study's object files (.hcx) and its index,
// packed as fuzz_files.h says, in a fresh folder. The input's first byte removes
// files: bit i the i-th of them. A bad model must end the run with an
// error, never a crash, and what a run leaves behind must not reach the
// next one.
//
// With FUZZ_HCPREDICT_SEED naming a file, the study's own files are
// written there packed, as a seed, and nothing else happens.
//
// Each input writes a whole study and runs the engine over it.
// fuzz-runs: 1500

#include "../core/fuzz_files.h"

#include "hcdiscovery.h"
#include "hcfield.h"
#include "hcjob.h"
#include "hclds.h"
#include "hcascii.h"
#include "hcmodelobj.h"
#include "hcpredict.h"
#include "hcsettings.h"
#include "hcstudy.h"
#include "profile.h"
#include "sys_deps_root.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

struct FpState {
    std::string base, study, run;
    long jobId = -1;
    std::vector<std::string> names; // the files an input replaces, in order
    std::vector<size_t> removable;  // those the input's first byte may remove
};

std::string fp_read(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> fp_files(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            struct stat st;
            std::string name = e->d_name;
            if (lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
                names.push_back(name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool fp_endsWith(const std::string &s, const char *end)
{
    size_t n = strlen(end);
    return s.size() >= n && s.compare(s.size() - n, n, end) == 0;
}

// The study: four fields (Class the output), a delimited table of 60 rows,
// a model taught from it, and a prediction job writing a delimited result.
void fp_makeStudy(FpState &st)
{
    std::string table = "Rule,Noise1,Noise2,Class\r\n";
    for (int i = 0; i < 60; ++i) {
        int rule = (i * 7) % 3;
        table += "r" + std::to_string(rule) + ",n" + std::to_string(i % 2) + ",m" + std::to_string((i / 2) % 2) +
                 ",c" + std::to_string(rule) + "\r\n";
    }
    fuzzfiles::writeFile(st.study + "/a.csv", fuzzfiles::Bytes(table.begin(), table.end()));
    HCAppSettings settings;
    HCStudyManager study;
    study.setDefaultSettings(&settings);
    if (study.setPath((st.study + "/").c_str()) != 0)
        abort();
    HCTopic *topic = study.getTopic();
    long fields[4] = {-1, -1, -1, -1};
    const char *names[] = {"Rule", "Noise1", "Noise2", "Class"};
    for (int f = 0; f < 4; ++f)
        topic->generateStringField(fields[f], names[f], 1, HC_VIEW_SOURCE);
    topic->setFieldUsage(fields[3], HCUsageOutput);
    auto ascii = [&](const char *name) {
        HCLogicalDataSource *lds = study.getLDS(name, 1);
        lds->createOfType(HCDsr::Ascii);
        auto *a = static_cast<HCAsciiDsr *>(lds->getPhysicalSource());
        a->setFileName(name);
        a->setSeparator(",");
        a->setSkipFirstLine(1);
        return lds;
    };
    HCLogicalDataSource *input = ascii("a.csv");
    HCINT32Array map;
    for (long f : fields)
        map.insert(static_cast<INT32>(f));
    input->setMapping(map);
    HCModel *model = study.createModel();
    model->setName("model");
    HCDiscoveryJob *learn = HCDiscoveryJob::create();
    long id = -1;
    study.addJob(learn, id);
    learn->setModel(model);
    learn->setInputLDS(input);
    if (learn->run() != 0)
        abort();
    HCJobPredict *predict = HCJobPredict::create();
    study.addJob(predict, st.jobId);
    predict->setModel(model);
    predict->setInputLDS(input);
    predict->setResultLDS(ascii("pred.txt"));
    if (predict->run() != 0)
        abort();
    model->closePLX();
    if (study.save() != 0)
        abort();
    const std::string modelFile = std::string(HCObject::baseFileNameOf(model->getId()).data()) + HC_OBJECT_FILE_EXT;
    const std::string jobFile = std::string(HCObject::baseFileNameOf(predict->getId()).data()) + HC_OBJECT_FILE_EXT;
    study.deleteObjects();
    // The study's index first (the object files carry its key), then the
    // object files, then the model's files, the largest last: a change of
    // one file's length moves only the files behind it.
    const std::vector<std::string> made = fp_files(st.study);
    st.names.push_back(HC_STUDY_INDEX);
    for (const char *ext : {".hcx", ".mdt", ".ip", ".lab", ".ind", ".pyx"})
        for (const std::string &name : made)
            if (fp_endsWith(name, ext))
                st.names.push_back(name);
    // The files the first byte of an input may remove: the model's, then
    // the model's and the job's object files.
    for (const char *ext : {".pyx", ".ind", ".lab", ".ip", ".mdt"})
        for (size_t i = 0; i < st.names.size(); ++i)
            if (fp_endsWith(st.names[i], ext))
                st.removable.push_back(i);
    for (size_t i = 0; i < st.names.size(); ++i)
        if (st.names[i] == modelFile || st.names[i] == jobFile)
            st.removable.push_back(i);
}

FpState &fp_state()
{
    static std::unique_ptr<ScratchDir> scratch;
    static FpState st;
    if (st.base.empty()) {
        scratch = std::make_unique<ScratchDir>("fuzz_hcpredict_");
        if (!scratch->ok())
            abort();
        st.base = scratch->path();
        setenv("HALCYRA_PROFILE", (st.base + "/win.ini").c_str(), 1);
        st.study = st.base + "/study";
        st.run = st.base + "/run";
        mkdir(st.study.c_str(), 0700);
        fp_makeStudy(st);
        atexit([] { scratch.reset(); });
    }
    return st;
}

// Removes the run's folder, file by file (a study holds plain files only).
void fp_clearRun(const std::string &dir)
{
    for (const std::string &name : fp_files(dir))
        unlink((dir + "/" + name).c_str());
    rmdir(dir.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FpState &st = fp_state();
    if (const char *seed = getenv("FUZZ_HCPREDICT_SEED"); seed && *seed) {
        std::vector<fuzzfiles::Bytes> files;
        for (const std::string &name : st.names) {
            std::string bytes = fp_read(st.study + "/" + name);
            files.emplace_back(bytes.begin(), bytes.end());
        }
        fuzzfiles::Bytes packed = fuzzfiles::pack(files);
        packed.insert(packed.begin(), 0);
        fuzzfiles::writeFile(seed, packed);
        return 0;
    }
    if (size < 1 || size > 200000)
        return 0;
    const uint8_t removed = data[0];
    std::vector<fuzzfiles::Bytes> parts = fuzzfiles::split(data + 1, size - 1, st.names.size());
    fp_clearRun(st.run);
    if (mkdir(st.run.c_str(), 0700) != 0)
        abort();
    for (const std::string &name : fp_files(st.study)) {
        std::string bytes = fp_read(st.study + "/" + name);
        fuzzfiles::writeFile(st.run + "/" + name, fuzzfiles::Bytes(bytes.begin(), bytes.end()));
    }
    for (size_t i = 0; i < st.names.size(); ++i)
        fuzzfiles::writeFile(st.run + "/" + st.names[i], parts[i]);
    for (size_t bit = 0; bit < st.removable.size() && bit < 8; ++bit)
        if ((removed >> bit) & 1)
            unlink((st.run + "/" + st.names[st.removable[bit]]).c_str());
    {
        // As the server does: every file of the run is opened through a
        // descriptor of its folder.
        char real[PATH_MAX];
        if (!realpath(st.run.c_str(), real) || sys_deps_root_Enter(real) != 0)
            abort();
        HCAppSettings settings;
        HCStudyManager study;
        study.setDefaultSettings(&settings);
        HCJob *job = nullptr;
        if (study.setPath(real) == 0 && study.load() == 0 && study.getJob(job, st.jobId) == 0 && job) {
            long result = job->run();
            if (result != 0 && result != 1 && result != -1)
                abort();
            study.save();
        }
        study.deleteObjects();
        sys_deps_root_Leave();
    }
    fp_clearRun(st.run);
    return 0;
}
