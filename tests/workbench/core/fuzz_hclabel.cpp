// Fuzz target of the label file and the internal-process source file: the
// input is a ".lab" file and an ".ip" file (packed as fuzz_files.h says).
// They are read as a model's open reads them (the summary in record 0, the
// table of labels 1 to 141), then every label up to the summary's highest
// is read through the one-record cache, every name chain is followed, new
// label numbers are taken from the free chain, and the source records are
// read. Every name and text must end within its record; nothing may crash
// or loop without end.
//
// Each input writes and opens a whole file set: fewer runs than the default.
// fuzz-runs: 5000

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "fuzz_files.h"
#include "hcerror.h"
#include "hchandle.h"
#include "hclabel.h"
#include "sys_deps.h"

namespace {

void checkName(const LabelRecord &label)
{
    if (memchr(label.name, 0, HC_NAME_LEN) == nullptr)
        abort(); // a name that does not end within its record
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &dir = fuzzfiles::scratchDir("fuzz_hclabel");
    std::vector<fuzzfiles::Bytes> parts = fuzzfiles::split(data, size, 2);
    const std::string lab = dir + "/m.lab", ip = dir + "/m.ip";
    fuzzfiles::writeFile(lab, parts[0]);
    fuzzfiles::writeFile(ip, parts[1]);

    ModelHandle *m = nullptr;
    if (GetInitIdModel(HM_KIND_ANY, &m) != 0)
        abort();
    if (sys_deps_fio_Open(&m->labFile, lab.c_str(), SYS_DEPS_FIO_READ) != 0 ||
        sys_deps_fio_Open(&m->ipFile, ip.c_str(), SYS_DEPS_FIO_READ) != 0)
        abort();
    if (lire_dk_label(m, m->labels, 0, 1) == 0) {
        ModelSummary s;
        hc_SummaryFromLabel(&m->labels[0], &s);
        m->maxLabel = s.maxLabel;
        m->ipCount = s.ipCount;
        int32_t n = std::clamp<int32_t>(m->maxLabel, 0, HC_LABEL_TABLE_MAX);
        if (n > 0 && lire_dk_label(m, &m->labels[1], 1, n) == 0)
            for (int32_t i = 1; i <= n; i++)
                checkName(m->labels[i]);
        m->cachedLabel = n;

        // Every label and its chain of synonyms, each chain cut after as many
        // steps as there are labels.
        const int32_t last = std::min<int32_t>(std::max(m->maxLabel, 0), 400);
        for (int32_t l = 1; l <= last; l++) {
            LabelRecord label;
            int32_t at = l;
            for (int32_t step = 0; step <= last && at != 0; step++) {
                if (lire_label(m, &label, at) != 0)
                    break;
                checkName(label);
                at = label.nextLabel;
            }
        }
        LabelRecord odd;
        for (int32_t l : {0, -1, 142, 143, 142, 0x7FFFFFFF, m->maxLabel < 0x7FFFFFFF ? m->maxLabel + 1 : 1})
            if (lire_label(m, &odd, l) == 0)
                checkName(odd);
        for (int i = 0; i < 8; i++) {
            int32_t fresh = 0;
            if (hc_NewLabel(m, &fresh) == 0 && fresh < 1)
                abort(); // a label number below 1
        }

        char text[HC_IP_RECORD_SIZE];
        const int32_t records = std::min<int32_t>(std::max(m->ipCount, 0), 64);
        for (int32_t r : {0, -1, 1, 2, records, records + 1, 0x7FFFFFFF})
            if (lire_ip_source(m, r, text, HC_ID_AJOUT_IP) == 0 && memchr(text, 0, sizeof text) == nullptr)
                abort(); // a source text that does not end within its record
        for (int32_t r = 1; r <= records; r++)
            if (lire_ip_source(m, r, text, HC_ID_AJOUT_IP) == 0 && memchr(text, 0, sizeof text) == nullptr)
                abort();
    }
    sys_deps_fio_Close(m->labFile);
    sys_deps_fio_Close(m->ipFile);
    m->labFile = m->ipFile = nullptr;
    is_FreeInitIdModel(m);
    hc_ResetError();
    return 0;
}
