/* kbnames.cpp - the steps of the definition compiler that read names:
 * the names part of a definition with its option characters
 * (kb_ParseHeader, kb_ParseNames), the check of a definition's names before
 * a save (kb_CheckNames) and further synonyms of an agent (kb_AddSynonyms).
 *
 * A names part: option characters before the first double quote, then
 * "main name" and every synonym, each quoted; whatever lies between two
 * names is ignored. The first name makes, or finds, the agent; each name
 * gets a label (labelKind 19) whose mainLabel is the first name's and whose
 * nextLabel is the next name's. When the step fails, or skips a second
 * definition, it takes back what it wrote: the index keys it added (their
 * labels emptied; the label numbers are not given back), the former label
 * of a main name it took over, and the record it obtained.
 */
#include "hckb.h"

#include "hcbtree.h"
#include "hcerror.h"
#include "hcguard.h"
#include "hclabel.h"
#include "hclearn.h"
#include "hcstore.h"
#include "kbint.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

/* What one names step obtained and wrote, for giving it back. */
struct NamesRun {
    enum Origin { None, Created, Temporary, Fetched };
    PxRecord *rec = nullptr;
    Origin origin = None;
    std::vector<std::string> keys; /* index keys added */
    std::vector<int32_t> keyLabels;
    bool mainTaken = false; /* the label of a found main name was rewritten */
    LabelRecord mainBefore{};
    int32_t mainNo = 0;
    bool hasValue = false;
    double value = 0.0;
    bool skipped = false; /* a second definition skipped by kindByte 0 */
    std::vector<int32_t> written; /* labels of the names read so far */
};

void undoNames(ModelHandle *model, NamesRun &run)
{
    for (size_t i = 0; i < run.keys.size(); i++) {
        sup_cle(model->nameIndex, run.keys[i].c_str());
        LabelRecord empty;
        init_label(&empty);
        ecrire_label(model, &empty, run.keyLabels[i]);
    }
    if (run.mainTaken)
        ecrire_label(model, &run.mainBefore, run.mainNo);
    switch (run.origin) {
    case NamesRun::Created:
        pb_RemovePyxo(model, run.rec->id);
        model->curPxId = 0;
        break;
    case NamesRun::Temporary:
        pb_RemoveTmpPyxo(run.rec);
        break;
    case NamesRun::Fetched:
        pb_StorePyxo(model, run.rec->id, run.rec, 0);
        break;
    case NamesRun::None:
        break;
    }
    run.rec = nullptr;
    run.origin = NamesRun::None;
}

/* Obtains the record of the agent a first name defines: an existing agent
 * (found), else a new record (or, replacing in the large layout, a
 * temporary one carrying curPxId). */
short takeRecord(ModelHandle *model, NamesRun &run, bool found, int32_t pxId, const char *src, const char *at)
{
    short r;
    PxRecord *rec = nullptr;
    const char *place;
    if (found) {
        model->curPxId = pxId;
        r = pb_GetPyxo(model, pxId, &rec, 1);
        place = "Second";
        run.origin = NamesRun::Fetched;
    } else if (model->layout == HC_LAYOUT_LARGE && model->curPxId != 0) {
        r = pb_GetNewTmpPyxo(model, &rec);
        place = "Fifth";
        run.origin = NamesRun::Temporary;
    } else {
        r = pb_GetNewPyxo(model, &rec, 1);
        place = model->layout == HC_LAYOUT_LARGE ? "Fourth" : "Third";
        run.origin = NamesRun::Created;
    }
    if (r != 0 || rec == nullptr) {
        run.origin = NamesRun::None;
        return r < 0 ? kb::passOn(model, KB_ID_NAMES) : kb::fault(model, HC_ERR_STORE_REFUSED, KB_ID_NAMES, r, place, src, at);
    }
    run.rec = rec;
    if (found)
        return 0;
    if (run.origin == NamesRun::Temporary) {
        rec->id = model->curPxId;
    } else {
        model->newPxMade = 1;
        model->curPxId = rec->id;
    }
    px_SetDefaults(model, rec, HC_DEFAULTS_DEFINITION);
    if (px_ResetVarPart(model, rec) != 0)
        return -1;
    px_SetDefaultFlags(model, rec);
    return 0;
}

/* The chain of names from p (just after an opening quote). src is the whole
 * text, for the place of a fault. */
short parseChain(ModelHandle *model, NamesRun &run, const char *p, const char *src, int32_t *mainLabel,
                 int32_t *firstLabel)
{
    bool first = *mainLabel == 0;
    bool firstRead = true;
    int32_t prevNo = 0;
    LabelRecord prev{};
    for (;;) {
        const char *open = p - 1;
        const char *end = strchr(p, '"');
        if (end == nullptr)
            return kb::fault(model, HC_ERR_QUOTE, KB_ID_NAMES, 0, nullptr, src, open);
        std::string name(p, (size_t)(end - p));
        if (!name.empty()) {
            size_t assign = name.rfind(":=");
            if (assign != std::string::npos && assign > 0) {
                if (first) {
                    run.hasValue = true;
                    run.value = strtod(name.c_str() + assign + 2, nullptr);
                }
                name.resize(assign);
            }
            if (name.size() > HC_NAME_LEN - 1)
                name.resize(HC_NAME_LEN - 1);
            model->newPxMade = 0;
            int32_t found = 0, labelNo = 0;
            LabelRecord label;
            if (kb::lookup(model, name, &found, &label, &labelNo, KB_ID_NAMES, src, open) != 0)
                return -1;
            /* A name given twice in one names part: the label of its first
             * place is the step's own and counts as not yet defined, so the
             * repeat is a known name used as a synonym, whatever kindByte
             * says of second definitions. */
            if (found && std::find(run.written.begin(), run.written.end(), labelNo) != run.written.end())
                return kb::fault(model, HC_ERR_SYNONYM, KB_ID_NAMES, 0, name.c_str(), src, open);
            if (found && label.labelKind == HC_LABEL_DEFINED && model->layout != HC_LAYOUT_LARGE) {
                if (model->kindByte == 0) {
                    model->editEnabled = 0;
                    run.skipped = true;
                    return 0;
                }
                return kb::fault(model, HC_ERR_DEFINED, KB_ID_NAMES, model->kindByte == 1 ? 1 : 0, name.c_str(), src,
                                 open);
            }
            if (found) {
                if (!first)
                    return kb::fault(model, HC_ERR_SYNONYM, KB_ID_NAMES, 0, name.c_str(), src, open);
                run.mainTaken = true;
                run.mainBefore = label;
                run.mainNo = labelNo;
                if (takeRecord(model, run, true, label.pxId, src, open) != 0)
                    return -1;
            } else {
                if (first && takeRecord(model, run, false, 0, src, open) != 0)
                    return -1;
                if (ajout_cle(model->nameIndex, labelNo, name.c_str()) != 0)
                    return kb::fault(model, HC_ERR_INDEX_INSERT, KB_ID_NAMES, labelNo, name.c_str(), src, open);
                run.keys.push_back(name);
                run.keyLabels.push_back(labelNo);
                init_label(&label);
                memcpy(label.name, name.c_str(), name.size() + 1);
                label.pxId = model->curPxId;
            }
            if (first)
                *mainLabel = labelNo;
            if (firstRead)
                *firstLabel = labelNo;
            firstRead = false;
            run.written.push_back(labelNo);
            label.mainLabel = *mainLabel;
            label.labelKind = HC_LABEL_DEFINED;
            label.nextLabel = 0;
            if (ecrire_label(model, &label, labelNo) != 0)
                return kb::fault(model, HC_ERR_LABEL_WRITE, KB_ID_NAMES, labelNo, name.c_str(), src, open);
            if (prevNo != 0) {
                prev.nextLabel = labelNo;
                if (ecrire_label(model, &prev, prevNo) != 0)
                    return kb::fault(model, HC_ERR_LABEL_WRITE, KB_ID_NAMES, prevNo, prev.name, src, open);
            }
            prev = label;
            prevNo = labelNo;
            first = false;
        }
        const char *next = strchr(end + 1, '"');
        if (next == nullptr)
            break;
        p = next + 1;
    }
    if (*mainLabel == 0)
        return kb::fault(model, HC_ERR_EMPTY_NAME, KB_ID_NAMES, 0, nullptr, src, src);
    return 0;
}

/* Integer read right after position i of s (a digit must follow), low 8
 * bits; -1 when no digit follows. */
int numberAfter(const char *s, long i, long end)
{
    if (i + 1 >= end || s[i + 1] < '0' || s[i + 1] > '9')
        return -1;
    return (int)(strtol(s + i + 1, nullptr, 10) & 0xFF);
}

/* The option characters before the first double quote (at index end). */
void applyOptions(ModelHandle *model, PxRecord *rec, const char *text, long end)
{
    auto at = [&](char c) -> long {
        const void *p = memchr(text, c, (size_t)end);
        return p != nullptr ? (long)((const char *)p - text) : -1;
    };
    if (at('#') >= 0)
        rec->flag2 = 1;
    if (at('-') >= 0)
        rec->flag4 = 0;
    if (at('/') >= 0)
        rec->flag1 = 0;
    if (at('=') >= 0)
        rec->flag5 = 1;
    if (at('>') >= 0)
        rec->flag6 = '*';
    if (at('<') >= 0)
        rec->flag6 = 0;
    if (at('|') >= 0)
        rec->flag7 = 0;
    long g = at('G');
    if (g >= 0) {
        rec->type = 1;
        int n = numberAfter(text, g, end);
        if (n >= 0)
            rec->gcNumber = (uint8_t)n;
    }
    long i = at('I');
    if (i >= 0) {
        rec->type = 2;
        int n = numberAfter(text, i, end);
        if (n >= 0)
            rec->gcNumber = (uint8_t)n;
    }
    if (rec->type == 1)
        rec->gcId = model->curPxId;
}

} // namespace

short kb_ParseNames(ModelHandle *model, PxRecord **rec, const char *text, int32_t *mainLabel, int32_t *label)
try {
    if (model == nullptr || rec == nullptr || text == nullptr || mainLabel == nullptr || label == nullptr)
        return kb::fault(model, HC_ERR_NULL_ARG, KB_ID_NAMES, 0);
    *rec = nullptr;
    NamesRun run;
    short r = parseChain(model, run, text, text, mainLabel, label);
    if (r != 0 || run.skipped) {
        undoNames(model, run);
        return r;
    }
    *rec = run.rec;
    return 0;
}
HC_BOUNDARY(KB_ID_NAMES, 0)

short kb_ParseHeader(ModelHandle *model, const char *text)
try {
    if (model == nullptr)
        return kb::fault(model, HC_ERR_NULL_ARG, KB_ID_HEADER, 0);
    if (model->curPx != nullptr) {
        PxRecord *left = static_cast<PxRecord *>(model->curPx);
        model->curPx = nullptr;
        if (kb::storeBack(model, left, KB_ID_HEADER, "First") != 0)
            return -1;
    }
    if (text == nullptr || text[0] == '\0')
        return kb::fault(model, HC_ERR_EMPTY_NAME, KB_ID_HEADER, 0, nullptr, text, text);
    const char *quote = strchr(text, '"');
    if (quote == nullptr)
        return kb::fault(model, HC_ERR_QUOTE, KB_ID_HEADER, 0, nullptr, text, text);
    model->editEnabled = 1;
    NamesRun run;
    int32_t mainLabel = 0, label = 0;
    short r = parseChain(model, run, quote + 1, text, &mainLabel, &label);
    if (r != 0 || run.skipped) {
        undoNames(model, run);
        return r;
    }
    PxRecord *rec = run.rec;
    rec->label = mainLabel;
    if (run.hasValue) {
        rec->value = run.value;
        rec->examples = 1;
    }
    applyOptions(model, rec, text, (long)(quote - text));
    if (lire_label(model, &model->workLabel, mainLabel) != 0) {
        undoNames(model, run);
        return kb::passOn(model, KB_ID_HEADER);
    }
    model->curPx = rec;
    return 0;
}
HC_BOUNDARY(KB_ID_HEADER, 0)

short kb_CheckNames(ModelHandle *model, const char *text, int *state, int32_t *pxId)
try {
    if (model == nullptr || state == nullptr || pxId == nullptr)
        return kb::fault(model, HC_ERR_NULL_ARG, KB_ID_CHECK_NAMES, 0);
    if (text == nullptr || text[0] == '\0')
        return kb::fault(model, HC_ERR_EMPTY_NAME, KB_ID_CHECK_NAMES, 0, nullptr, text, text);
    bool first = true, firstFound = false;
    int32_t firstAgent = 0;
    auto message = [&](const char *format, const std::string &name) {
        snprintf(model->msgText, sizeof model->msgText, format, "Error:\n The Pyxalon ", name.c_str(),
                 "is already declared, it cannot be used as a synonym.");
    };
    return kb::forEachName(text, [&](const std::string &name, const char *at) -> short {
        int32_t labelNo = 0;
        short r = btree_lecture(model, name.c_str(), &labelNo);
        if (r < 0)
            return kb::passOn(model, KB_ID_CHECK_NAMES);
        bool found = r == 0;
        LabelRecord label{};
        if (found && lire_label(model, &label, labelNo) != 0)
            return kb::passOn(model, KB_ID_CHECK_NAMES);
        if (first) {
            first = false;
            if (!found)
                return 0;
            if (*state == KB_STATE_REPLACE) {
                if (label.pxId != *pxId) {
                    model->curPxId = 0;
                    return kb::fault(model, HC_ERR_OTHER_AGENT, KB_ID_CHECK_NAMES, 0, name.c_str(), text, at);
                }
            } else if (label.mainLabel != labelNo) {
                message("%s \" %s \" %s ", name);
                return kb::fault(model, HC_ERR_SYNONYM, KB_ID_CHECK_NAMES, 0, name.c_str());
            } else {
                *state = KB_STATE_REPLACE;
                *pxId = label.pxId;
            }
            firstFound = true;
            firstAgent = label.pxId;
            return 0;
        }
        if (!found)
            return 0;
        if (firstAgent == 0)
            firstAgent = label.pxId;
        int32_t owner = *state == KB_STATE_REPLACE ? *pxId : firstAgent;
        if (label.pxId != owner || (*state != KB_STATE_REPLACE && !firstFound)) {
            message("%s \"%s\" %s ", name);
            return kb::fault(model, HC_ERR_SYNONYM, KB_ID_CHECK_NAMES, 1, name.c_str());
        }
        return 0;
    });
}
HC_BOUNDARY(KB_ID_CHECK_NAMES, 0)

short kb_AddSynonyms(ModelHandle *model, int32_t mainLabel, const char *text)
try {
    if (model == nullptr || text == nullptr)
        return kb::fault(model, HC_ERR_NULL_ARG, KB_ID_ADD_SYNONYMS, 0);
    /* Label 0 is the model summary: a record that names it has no names. */
    if (mainLabel < 1 || mainLabel > model->maxLabel)
        return kb::fault(model, HC_ERR_RANGE, KB_ID_ADD_SYNONYMS, mainLabel);
    return kb::forEachName(text, [&](const std::string &name, const char *at) -> short {
        int32_t found = 0, labelNo = 0;
        LabelRecord label;
        if (kb::lookup(model, name, &found, &label, &labelNo, KB_ID_ADD_SYNONYMS, text, at) != 0)
            return -1;
        if (found)
            return label.mainLabel == mainLabel
                       ? 0
                       : kb::fault(model, HC_ERR_SYNONYM, KB_ID_ADD_SYNONYMS, 0, name.c_str(), text, at);
        LabelRecord main;
        if (lire_label(model, &main, mainLabel) != 0)
            return kb::passOn(model, KB_ID_ADD_SYNONYMS);
        if (ajout_cle(model->nameIndex, labelNo, name.c_str()) != 0)
            return kb::fault(model, HC_ERR_INDEX_INSERT, KB_ID_ADD_SYNONYMS, labelNo, name.c_str(), text, at);
        LabelRecord synonym = main;
        memset(synonym.name, 0, sizeof synonym.name);
        memcpy(synonym.name, name.c_str(), name.size() + 1);
        synonym.nextLabel = main.nextLabel;
        main.nextLabel = labelNo;
        if (ecrire_label(model, &synonym, labelNo) != 0 || ecrire_label(model, &main, mainLabel) != 0)
            return kb::fault(model, HC_ERR_LABEL_WRITE, KB_ID_ADD_SYNONYMS, labelNo, name.c_str(), text, at);
        return 0;
    });
}
HC_BOUNDARY(KB_ID_ADD_SYNONYMS, 0)
