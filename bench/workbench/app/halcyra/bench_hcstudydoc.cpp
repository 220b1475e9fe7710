// Saving and reopening a study with its diagram (the document archive
// "StudyDoc.hcs" beside the study's own files) against the class library's
// own save and load of the same study: 100 tables and 100 models, each
// with its icon. The target is the document within 1.5 times the study's
// own time. Fixed names, the study built once; each iteration writes and
// reads the files again. The archive's byte sum is printed as a check.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "afarchive.h"
#include "hcdiagram.h"
#include "hclds.h"
#include "hcmodelobj.h"
#include "hcstudy.h"

#include "bench_scratch.h"

namespace {

struct BsdStudy {
  std::string dir;
  HcDiagram doc;
  BsdStudy() {
    char tmpl[] = "/tmp/bench_hcstudydocXXXXXX";
    dir = mkdtemp(tmpl) ? tmpl : "";
    doc.m_pStudyManager = new HCStudyManager();
    doc.m_pStudyManager->setPath(RWCString(dir.c_str()));
    doc.m_pAssistant = hc_MakeAssistant(HC_ASSISTANT_CLASSIFICATION);
    char name[32];
    for (int i = 0; i < 100; ++i) {
      std::snprintf(name, sizeof name, "table %03d", i);
      new CGUITable(0, 0, doc.m_pStudyManager->getLDS(RWCString(name), 1));
      std::snprintf(name, sizeof name, "model %03d", i);
      new CGUIModel(0, 1, doc.m_pStudyManager->getModel(RWCString(name), 1));
    }
  }
  ~BsdStudy() {
    // The files this benchmark wrote into its own directory, then the
    // directory; nothing outside it.
    bench_remove_scratch(dir, "/tmp/bench_hcstudydoc");
  }
  std::string archive() const { return dir + "/StudyDoc.hcs"; }
};

BsdStudy &bsd_study() {
  static BsdStudy s;
  return s;
}

long bsd_reload_study(const std::string &dir) {
  HCStudyManager back;
  back.setPath(RWCString(dir.c_str()));
  return back.load();
}

// The class library alone: save the study, load it into a new manager.
void BM_StudyOwnSaveAndLoad(benchmark::State &state) {
  BsdStudy &s = bsd_study();
  for (auto _ : state) {
    if (s.doc.m_pStudyManager->save() != 0 || bsd_reload_study(s.dir) != 0) {
      state.SkipWithError("the study could not be saved or loaded");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * 200);
}

// The document: its archive written and the study saved, then the archive
// read into a new document and the study loaded.
void BM_DocumentSaveAndReopen(benchmark::State &state) {
  BsdStudy &s = bsd_study();
  unsigned long sum = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    CArchive out;
    s.doc.SerializeDiagram(out);
    if (out.GetError() || afa_save_replacing(afa_posix_file_ops(), s.archive().c_str(), out.GetBytes().data(),
                                             out.GetBytes().size()) != 0 ||
        s.doc.m_pStudyManager->save() != 0) {
      state.SkipWithError("the study could not be saved");
      return;
    }
    std::string in_bytes;
    if (afa_read_file(s.archive().c_str(), 1 << 24, &in_bytes) != 0) {
      state.SkipWithError("the archive could not be read");
      return;
    }
    HcDiagram *was = hc_ActiveDiagram();
    {
      HcDiagram back;
      CArchive in(in_bytes.data(), in_bytes.size());
      back.SerializeDiagram(in);
      back.m_pStudyManager = new HCStudyManager();
      back.m_pStudyManager->setPath(RWCString(s.dir.c_str()));
      if (in.GetError() || back.ModuleCount() != 200 || back.m_pStudyManager->load() != 0) {
        state.SkipWithError("the study could not be reopened");
        return;
      }
    }
    hc_SetActiveDiagram(was);
    bytes = in_bytes.size();
    sum = 0;
    for (unsigned char c : in_bytes)
      sum += c;
  }
  state.SetItemsProcessed(state.iterations() * 200);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["archive_sum"] = static_cast<double>(sum);
}

BENCHMARK(BM_StudyOwnSaveAndLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentSaveAndReopen)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
