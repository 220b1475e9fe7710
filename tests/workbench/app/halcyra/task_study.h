// A small study for the task dialogs' tests and benchmark: the string
// fields Make, Size, Colour and the output Class, a memory table "Cars" of
// generated rows (every row counted in both samples, or split by the
// caller), and a model of the study.
#ifndef TASK_STUDY_H
#define TASK_STUDY_H

#include "hcascii.h"
#include "hcdiscovery.h"
#include "hcexample.h"
#include "hcfield.h"
#include "hclds.h"
#include "hcmodelobj.h"
#include "hcsettings.h"
#include "hcstudy.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

struct TsStudy {
  std::string root; // the scratch folder made here (empty: none)
  std::string dir;
  HCAppSettings settings;
  HCStudyManager study;
  long ids[4] = {-1, -1, -1, -1};

  TsStudy() {
    char tmpl[] = "/tmp/task_studyXXXXXX";
    if (mkdtemp(tmpl))
      root = tmpl;
    dir = (root.empty() ? std::string("/tmp/task_study_fallback") : root) + "/study/";
    mkdir(dir.c_str(), 0700);
    study.setPath(dir.c_str());
    study.setDefaultSettings(&settings);
    static const char *const names[4] = {"Make", "Size", "Colour", "Class"};
    HCTopic *topic = study.getTopic();
    for (int k = 0; k < 4; ++k)
      topic->generateStringField(ids[k], names[k], 1, HC_VIEW_SOURCE);
    topic->setFieldUsage(ids[3], HCUsageOutput);
  }
  ~TsStudy() {
    study.deleteObjects();
    if (!root.empty())
      remove_tree(root);
  }
  // (std::filesystem is not usable in the windowed build: its wide
  // characters differ there.)
  static void remove_tree(const std::string &path) {
    if (DIR *d = opendir(path.c_str())) {
      while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
          continue;
        std::string sub = path + "/" + name;
        struct stat st;
        if (lstat(sub.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
          remove_tree(sub);
        else
          unlink(sub.c_str());
      }
      closedir(d);
    }
    rmdir(path.c_str());
  }
  TsStudy(const TsStudy &) = delete;
  TsStudy &operator=(const TsStudy &) = delete;

  // Row i: the class follows the make; size and colour are noise.
  static void row(long i, std::string out[4]) {
    unsigned x = static_cast<unsigned>(i) * 2654435761u + 7u;
    x ^= x >> 15;
    int make = static_cast<int>(x % 3);
    const char tags[4] = {'m', 's', 'c', 'k'};
    const unsigned values[4] = {static_cast<unsigned>(make), (x >> 8) % 2, (x >> 16) % 2, static_cast<unsigned>(make)};
    for (int k = 0; k < 4; ++k) {
      out[k].assign(1, tags[k]);
      out[k] += std::to_string(values[k]);
    }
  }
  // A memory table of rows generated rows.
  HCLogicalDataSource *table(const char *name, long rows) {
    HCLogicalDataSource *lds = study.getLDS(name, 1);
    lds->createOfType(HCDsr::Memory);
    HCINT32Array map;
    for (long id : ids)
      map.insert(static_cast<INT32>(id));
    lds->setMapping(map);
    lds->createTable();
    HCLogicalDataSourceIterator it(*lds, 0);
    it.open(HCLogicalDataSourceIterator::Insert);
    std::string cells[4];
    for (long i = 0; i < rows; ++i) {
      row(i, cells);
      HCExample ex;
      for (int k = 0; k < 4; ++k)
        ex.add(HCValue(ids[k], cells[k].c_str(), ""));
      it.add(ex);
    }
    it.close();
    return lds;
  }
  // A delimited table over folder/file (folder "": the study's own
  // folder), names in its first line, mapped to the fields given.
  HCLogicalDataSource *delimited(const std::string &folder, const char *file, const std::vector<long> &fields) {
    HCLogicalDataSource *lds = study.getLDS(file, 1);
    if (!lds || lds->createOfType(HCDsr::Ascii) != 0)
      return nullptr;
    auto *ascii = static_cast<HCAsciiDsr *>(lds->getPhysicalSource());
    if (!folder.empty())
      ascii->setPath(folder.c_str());
    ascii->setFileName(file);
    ascii->setSeparator(",");
    ascii->setSkipFirstLine(1);
    if (!fields.empty()) {
      HCINT32Array map;
      for (long id : fields)
        map.insert(static_cast<INT32>(id));
      lds->setMapping(map);
    }
    return lds;
  }
  // The text of the delimited table of rows generated rows, names first.
  static std::string delimited_text(long rows) {
    std::string table = "Make,Size,Colour,Class\r\n";
    std::string cells[4];
    for (long i = 0; i < rows; ++i) {
      row(i, cells);
      table += cells[0] + "," + cells[1] + "," + cells[2] + "," + cells[3] + "\r\n";
    }
    return table;
  }
  // A study saved in folder (ending in "/") with its discovery "Learn"
  // over the table cars.csv of rows rows beside it, and an empty archive
  // StudyDoc.hcs as the program finds one; false when one of them failed.
  static bool saved_discovery(const std::string &folder, long rows) {
    if (mkdir(folder.c_str(), 0700) != 0)
      return false;
    TsStudy s;
    s.study.setPath(folder.c_str());
    const std::string text = delimited_text(rows);
    FILE *f = std::fopen((folder + "cars.csv").c_str(), "wb");
    const bool written = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f && std::fclose(f) != 0)
      return false;
    if (!written)
      return false;
    HCLogicalDataSource *cars = s.delimited("", "cars.csv", {s.ids[0], s.ids[1], s.ids[2], s.ids[3]});
    if (!cars)
      return false;
    s.discovery(cars)->setName("Learn");
    if (s.study.save() != 0)
      return false;
    FILE *archive = std::fopen((folder + "StudyDoc.hcs").c_str(), "wb");
    const bool empty = archive && std::fwrite(std::string(12, '\0').data(), 1, 12, archive) == 12;
    return archive && std::fclose(archive) == 0 && empty;
  }
  // A discovery job of the study teaching a new model from the table.
  HCDiscoveryJob *discovery(HCLogicalDataSource *lds, HCModel **model = nullptr) {
    HCModel *m = study.createModel();
    HCDiscoveryJob *job = HCDiscoveryJob::create();
    long id = -1;
    study.addJob(job, id);
    job->setModel(m);
    job->setInputLDS(lds);
    if (model)
      *model = m;
    return job;
  }
};

#endif
