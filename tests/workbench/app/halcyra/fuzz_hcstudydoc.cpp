// Study document archives ("StudyDoc.hcs") from outside: any bytes are read
// into a document without harm; a damaged archive leaves the document
// without icons, and closing it frees every object the archive made once
// (the sanitizers watch both). An archive that loads is stored and loads
// again to the same icons, zoom and assistant: the stored bytes of both
// documents are the same.
#include "hcdiagram.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "afarchive.h"

namespace {

std::string fuzz_stored(HcDiagram &doc)
{
    CArchive out;
    doc.SerializeDiagram(out);
    if (out.GetError() != AFA_OK)
        abort();
    return out.GetBytes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string stored;
    {
        HcDiagram doc;
        CArchive in(data, size);
        doc.SerializeDiagram(in);
        if (in.GetError() != AFA_OK) {
            if (doc.ModuleCount() != 0 || doc.TaskCount() != 0)
                abort();
            return 0;
        }
        stored = fuzz_stored(doc);
    }
    HcDiagram again;
    CArchive in(stored.data(), stored.size());
    again.SerializeDiagram(in);
    if (in.GetError() != AFA_OK || in.BytesLeft() != 0 || fuzz_stored(again) != stored)
        abort();
    return 0;
}
