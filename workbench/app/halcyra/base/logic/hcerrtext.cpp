/* hcerrtext.cpp - wording of class-library error records. */
#include "hcerrtext.h"

#include "hcatom.h"

std::string hc_ErrorText(const HCError &error, HcStringLookup lookup, void *context)
{
    std::string format;
    unsigned long code = error.getErrorId();
    // The limit keeps base plus code from wrapping past 32 bits to the id of some other text; code
    // 5 asks for 20005.
    bool found = code <= 0xFFFFFFFFul - HC_IDS_ERROR_BASE && lookup &&
                 lookup(static_cast<unsigned>(HC_IDS_ERROR_BASE + code), format, context);
    // The string table's own text at 20000 comes before the built-in wording, which serves only
    // when that is absent too.
    if (!found && !(lookup && lookup(HC_IDS_ERROR_BASE, format, context)))
        format = "Undefined error.";
    RWCString out;
    error.formatError(RWCString(format.c_str()), out);
    return std::string(out.data(), out.length());
}

void hc_ErrorDialogTexts(const std::string &prompt, const HCAtom *object, HcStringLookup lookup, void *context,
                         std::string &message, std::string &details)
{
    message.clear();
    details.clear();
    const HCError *first = object ? object->getError() : nullptr;
    if (first) {
        message = prompt + "\n" + hc_ErrorText(*first, lookup, context);
        const HCError *root = nullptr;
        // Starts at the related record because first is already in message. root ends as the last
        // of the chain, or null when first stands alone.
        for (const HCError *e = first->getRelatedError(); e; e = e->getRelatedError()) {
            details += hc_ErrorText(*e, lookup, context) + "\r\n";
            root = e;
        }
        // The record at the end of the chain is the reason: the message
        // names it too (a wrapper such as "Internal error" or a task's
        // status alone says nothing), when the table words it.
        std::string format;
        unsigned long code = root ? root->getErrorId() : 0;
        // Code 0 would look up 20000, the text for undefined errors, so it adds nothing to the
        // message.
        if (code != 0 && code <= 0xFFFFFFFFul - HC_IDS_ERROR_BASE && lookup &&
            lookup(static_cast<unsigned>(HC_IDS_ERROR_BASE + code), format, context))
            message += "\n" + hc_ErrorText(*root, lookup, context);
    }
    if (message.empty() && !prompt.empty())
        message = prompt;
}

namespace {

bool et_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool et_cut_after(char c)
{
    return c == ':' || c == ',' || c == ';' || c == '/' || c == '\\' || c == '-' || c == '.';
}

} // namespace

std::string hc_BreakLongWords(const std::string &text, int width, HcTextMeasure measure, void *context)
{
    if (!measure || width <= 0)
        return text;
    std::string out;
    out.reserve(text.size() + 16);
    size_t i = 0;
    while (i < text.size()) {
        if (et_blank(text[i])) {
            out += text[i++];
            continue;
        }
        size_t end = i;
        while (end < text.size() && !et_blank(text[end]))
            ++end;
        // Piece by piece while the rest of the word is too wide.
        while (end - i > 1 && measure(text.data() + i, end - i, context) > width) {
            // Starts at 1 so that every pass consumes a character, even one wider than width;
            // otherwise the loop would not end.
            size_t fits = 1;
            while (fits + 1 < end - i && measure(text.data() + i, fits + 1, context) <= width)
                ++fits;
            size_t cut = fits;
            // Only the second half is searched, so a cut does not leave a very short piece. With
            // fits 10, a '/' as the 7th character cuts after 7; as the 4th it is passed over and
            // the cut stays at 10.
            for (size_t k = fits; k > fits / 2 && k > 1; --k)
                if (et_cut_after(text[i + k - 1])) {
                    cut = k;
                    break;
                }
            out.append(text, i, cut);
            out += '\n';
            i += cut;
        }
        out.append(text, i, end - i);
        i = end;
    }
    return out;
}
