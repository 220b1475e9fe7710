/* popass.cpp - whole-model passes: building a model from a knowledge-base
 * source, learning further cases into an existing model under a safety
 * copy of its files, writing the model summary, clearing what a model has
 * learnt, and the module's version.
 *
 * The load and learning steps are a table of two functions (po_SetSteps);
 * the ones in place by default do nothing and succeed.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "hcagent.h"
#include "hcerror.h"
#include "hcguard.h"
#include "hchandle.h"
#include "hcheader.h"
#include "hclabel.h"
#include "hclearn.h"
#include "hcstore.h"
#include "kbint.h"
#include "sys_deps.h"

namespace {

short noLoad(ModelHandle *, const char *, short) { return 0; }
short noLearn(ModelHandle *) { return 0; }

PoSteps gSteps{noLoad, noLearn};

const char *const kModelExts[] = {".pyx", ".lab", ".ind", ".ip"};

void deleteSet(const std::string &base, int upTo)
{
    for (int i = 0; i < upTo; i++)
        sys_deps_fio_Delete((base + kModelExts[i]).c_str());
}

/* Copies the model's four files from one base name to another: 0, or the
 * failing copy's status after the copies already made are deleted. */
short copySet(const std::string &from, const std::string &to)
{
    for (int i = 0; i < 4; i++) {
        short r = sys_deps_fio_CopyFile((from + kModelExts[i]).c_str(), (to + kModelExts[i]).c_str());
        if (r != 0) {
            deleteSet(to, i);
            return r;
        }
    }
    return 0;
}

/* A fresh backup base name beside the model (or in TMP when it is set); the
 * empty file that reserves the name is left to the caller to delete. */
bool backupName(const char *basePath, std::string &out)
{
    std::string dir;
    const char *tmp = getenv("TMP");
    if (tmp != nullptr && tmp[0] != '\0') {
        dir = tmp;
    } else {
        dir = basePath;
        size_t cut = dir.find_last_of("/\\");
        dir = cut == std::string::npos ? std::string(".") : dir.substr(0, cut);
    }
    std::string pattern = dir + "/XXXXXX";
    if (pattern.size() + 5 >= HC_PATH_LEN)
        return false;
    char path[HC_PATH_LEN];
    snprintf(path, sizeof path, "%s", pattern.c_str());
    if (sys_deps_fio_TempName(path) != 0)
        return false;
    out = path;
    return true;
}

/* What the reset needs to know of agent id before it changes anything;
 * false when there is no agent there. */
struct ResetFacts {
    bool learnt, refs, examples;
};
bool resetFacts(ModelHandle *model, int32_t id, ResetFacts *out)
{
    PxRecord *rec = nullptr;
    if (hc_PxTryFetch(model, id, &rec) != 0) {
        hc_ResetError();
        return false;
    }
    out->learnt = rec->examples != 0 || rec->occurrences != 0;
    out->refs = rec->nezCount != 0 || rec->cezCount != 0 || rec->childCount != 0;
    out->examples = rec->examples != 0;
    hc_PxRelease(model, id, rec, 0);
    return true;
}

} // namespace

void po_SetSteps(const PoSteps *steps)
{
    gSteps = steps != nullptr ? *steps : PoSteps{noLoad, noLearn};
    if (gSteps.load == nullptr)
        gSteps.load = noLoad;
    if (gSteps.learn == nullptr)
        gSteps.learn = noLearn;
}

short hm_WriteSummary(ModelHandle *model, uint8_t status)
{
    if (model == nullptr || model->labels == nullptr)
        return kb::fault(model, HC_ERR_NULL_ARG, 0x3105, 0);
    hm_SummaryFromHandle(model);
    ModelSummary s;
    hc_SummaryFromLabel(&model->labels[0], &s);
    s.pxCount = model->maxPxId;
    s.statusByte = status;
    hc_SummaryToLabel(&s, &model->labels[0]);
    int32_t last = model->maxLabel < 0 ? 0 : (model->maxLabel > 141 ? 141 : model->maxLabel);
    if (model->labFile == nullptr || ecrire_dk_label(model, model->labels, 0, last + 1) != 0)
        return kb::fault(model, HC_ERR_LABEL_WRITE, 0x3105, last);
    return 0;
}

short po_OrgModel(const char *basePath, const char *source, uint8_t status, short kind, short option)
try {
    if (basePath == nullptr || source == nullptr)
        return kb::fault(nullptr, HC_ERR_NULL_ARG, 0x31ff, 0);
    ModelHandle *model = nullptr;
    if (GetInitIdModel(kind, &model) != 0)
        return kb::passOn(nullptr, 0x31ff);
    short r = create_files(model, basePath);
    if (r != 0) {
        is_FreeInitIdModel(model);
        return r;
    }
    r = gSteps.load(model, source, option);
    if (r == 0)
        r = hm_WriteSummary(model, status);
    close_compilation_files(model);
    if (r != 0)
        hc_DeleteSession(basePath, HC_SESSION_MODEL);
    is_FreeInitIdModel(model);
    return r;
}
HC_BOUNDARY(0x31ff, 0)

short po_IncrLearning(const char *basePath, const char *source, uint8_t status, uint8_t kindByte, short option)
try {
    if (basePath == nullptr || source == nullptr || basePath[0] == '\0' || source[0] == '\0')
        return 16;
    std::string backup;
    if (!backupName(basePath, backup))
        return 2;
    std::string base(basePath);
    short r = copySet(base, backup);
    if (r != 0) {
        sys_deps_fio_Delete(backup.c_str());
        return r;
    }
    ModelHandle *model = nullptr;
    r = hm_OpenSelSession(basePath, &model, 2);
    if (r != 0 || model == nullptr) {
        deleteSet(backup, 4);
        sys_deps_fio_Delete(backup.c_str());
        return r != 0 ? r : (short)-1;
    }
    model->kindByte = kindByte;
    r = gSteps.load(model, source, option);
    if (r == 0)
        r = gSteps.learn(model);
    model->statusByte = status;
    if (r == 0)
        r = hm_WriteSummary(model, status);
    /* The files are closed before a restore: closing writes the store
     * back, which must not land on the restored copy. */
    close_compilation_files(model);
    if (model->scratchPath[0] != '\0')
        sys_deps_fio_Delete(model->scratchPath);
    is_FreeInitIdModel(model);
    if (r != 0)
        copySet(backup, base);
    deleteSet(backup, 4);
    sys_deps_fio_Delete(backup.c_str());
    return r;
}
HC_BOUNDARY(0x31ff, 0)

short hc_hmResetKnowledge(ModelHandle *model, short mode)
try {
    if (model == nullptr)
        return kb::fault(model, HC_ERR_NULL_ARG, 0x3408, 0, "hModel");
    if (model->maxPxId == 0)
        return 0;
    if (mode == 2) {
        for (int32_t id = 1; id <= model->maxPxId; id++) {
            ResetFacts f;
            if (resetFacts(model, id, &f) && f.learnt && io_DestroyPx(model, id) != 0)
                hc_ResetError();
        }
        model->exampleCount = 0;
        model->outputCount = 0;
        return 0;
    }
    if (mode != 1)
        return kb::fault(model, HC_ERR_RANGE, 0x3408, mode, "hModel");
    /* First the agents that only refer to learnt ones (while those can
     * still be told by their counts), then the learnt agents themselves. */
    for (int pass = 0; pass < 2; pass++)
        for (int32_t id = 1; id <= model->maxPxId; id++) {
            ResetFacts f;
            if (!resetFacts(model, id, &f))
                continue;
            if (pass == 0 && !f.learnt && f.refs) {
                kb::withAgent(model, id, 0x3408, [&](PxRecord **r) { return px_PurgeLearned(model, *r); });
            } else if (pass == 1 && f.learnt) {
                if (f.examples && model->sysOutId != 0 && hm_DetachOutput(model, id) < 0)
                    return -1;
                short r = kb::withAgent(model, id, 0x3408, [&](PxRecord **r) {
                    if (px_DetachFromItems(model, *r, id) != 0)
                        return (short)-1;
                    double value = (*r)->value;
                    int32_t label = (*r)->label;
                    px_SetDefaults(model, *r, HC_DEFAULTS_OTHER);
                    px_SetDefaultFlags(model, *r);
                    (*r)->value = value;
                    (*r)->label = label;
                    (*r)->id = id;
                    (*r)->varOffset = model->pxHeadSize;
                    (*r)->usedSize = model->pxHeadSize;
                    if (pb_ResizePyxo(model, r, model->pxHeadSize + 512) != 0)
                        return (short)-1;
                    (*r)->allocSize = model->pxHeadSize + 512;
                    return px_ResetVarPart(model, *r);
                });
                if (r != 0)
                    return -1;
            }
        }
    return 0;
}
HC_BOUNDARY(0x3408, 0)
