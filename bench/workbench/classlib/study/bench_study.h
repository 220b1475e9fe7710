// A study for the model-job benchmarks: four fields (the last the output;
// string fields unless the caller names the number ones), memory tables
// filled from a row generator, and a model taught by a discovery job.
#ifndef BENCH_STUDY_H
#define BENCH_STUDY_H

#include "hcdiscovery.h"
#include "hcexample.h"
#include "hcfield.h"
#include "hclds.h"
#include "hcmodelobj.h"
#include "hcstudy.h"

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include "../../../../tests/scratch_dir.h"

// Row i of a table: the four field texts.
using BmRowFn = std::function<std::vector<std::string>(long i)>;

struct BmStudy {
    ScratchDir scratch{"bench_hcstudy"};
    std::string dir;
    HCStudyManager study;
    long ids[4] = {-1, -1, -1, -1};

    BmStudy(const char *name, const char *const fields[4], const bool numeric[4] = nullptr)
    {
        if (!scratch.ok())
            abort();
        dir = scratch / name;
        std::filesystem::create_directories(dir);
        study.setPath(dir.c_str());
        HCTopic *topic = study.getTopic();
        for (int k = 0; k < 4; ++k) {
            if (numeric && numeric[k])
                topic->generateNumericField(ids[k], fields[k], 1, HC_VIEW_SOURCE);
            else
                topic->generateStringField(ids[k], fields[k], 1, HC_VIEW_SOURCE);
        }
        topic->setFieldUsage(ids[3], HCUsageOutput);
    }
    ~BmStudy()
    {
        study.deleteObjects();
    }
    HCLogicalDataSource *memory(const char *name)
    {
        HCLogicalDataSource *lds = study.getLDS(name, 1);
        lds->createOfType(HCDsr::Memory);
        return lds;
    }
    HCLogicalDataSource *table(const char *name, long rows, const BmRowFn &row)
    {
        HCLogicalDataSource *lds = memory(name);
        HCINT32Array map;
        for (long id : ids)
            map.insert(static_cast<INT32>(id));
        lds->setMapping(map);
        lds->createTable();
        HCLogicalDataSourceIterator it(*lds, 0);
        it.open(HCLogicalDataSourceIterator::Insert);
        for (long i = 0; i < rows; ++i) {
            std::vector<std::string> r = row(i);
            HCExample ex;
            for (int k = 0; k < 4; ++k)
                ex.add(HCValue(ids[k], r[k].c_str(), ""));
            it.add(ex);
        }
        it.close();
        return lds;
    }
    // A model taught by a discovery job over a table "teach"; null when the
    // run fails.
    HCModel *taughtModel(long rows, const BmRowFn &row)
    {
        HCModel *model = study.createModel();
        HCDiscoveryJob *teach = HCDiscoveryJob::create();
        long id = -1;
        study.addJob(teach, id);
        teach->setModel(model);
        teach->setInputLDS(table("teach", rows, row));
        return teach->run() == 0 ? model : nullptr;
    }
};

#endif
