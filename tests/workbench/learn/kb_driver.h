// Compiles a knowledge base written in the export form ("@NZ:" blocks with
// their "@PRES:", "@NEZ:", "@CEZ:", "@CHILD:" and "@IP:" sections, closed by
// "@END:") into an open model, block by block, the way a save of a new
// agent runs the compiler's steps: names, presentation, Nez list, Cez list,
// internal-process source. Child lists come from the other agents' lists;
// a "@CHILD:" section then orders them through the part update. Shared by
// the learning module's tests, fuzz target and benchmark.
#ifndef KB_DRIVER_H
#define KB_DRIVER_H

#include "hckb.h"
#include "hclearn.h"
#include "hcmodel.h"
#include "hcpxtext.h"
#include "hcstore.h"

#include <cstring>
#include <string>
#include <vector>

namespace kbdriver {

struct Block {
    std::string names; // after "@NZ:": option characters and name lines
    std::string pres, nez, cez, child, ip;
    bool hasPres = false, hasNez = false, hasCez = false, hasChild = false, hasIp = false;
    int32_t id = 0;
};

inline std::string crlf(const std::string &lf)
{
    std::string out;
    for (char c : lf) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Drops line ends at the end of s.
inline std::string trimEnd(std::string s)
{
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
    return s;
}

// The blocks of an export text; a tag counts at the start of a line.
inline std::vector<Block> split(const std::string &text)
{
    static const char *const tags[] = {"@NZ:", "@PRES:", "@GC:", "@NEZ:", "@CEZ:", "@CHILD:", "@IP:", "@END:"};
    struct Mark {
        size_t at, len;
        int tag;
    };
    std::vector<Mark> marks;
    for (size_t i = 0; i < text.size(); i++) {
        if (i != 0 && text[i - 1] != '\n')
            continue;
        for (int t = 0; t < 8; t++)
            if (text.compare(i, strlen(tags[t]), tags[t]) == 0) {
                marks.push_back({i, strlen(tags[t]), t});
                break;
            }
    }
    std::vector<Block> blocks;
    for (size_t k = 0; k < marks.size(); k++) {
        size_t from = marks[k].at + marks[k].len;
        size_t to = k + 1 < marks.size() ? marks[k + 1].at : text.size();
        std::string body = text.substr(from, to - from);
        // The blank that follows a section tag is the tag's.
        if (marks[k].tag != 0 && !body.empty() && body[0] == ' ')
            body.erase(0, 1);
        if (marks[k].tag == 0) {
            blocks.push_back(Block{});
            blocks.back().names = trimEnd(body);
            continue;
        }
        if (blocks.empty())
            continue;
        Block &b = blocks.back();
        switch (marks[k].tag) {
        case 1: b.pres = trimEnd(body); b.hasPres = true; break;
        case 3: b.nez = trimEnd(body); b.hasNez = true; break;
        case 4: b.cez = trimEnd(body); b.hasCez = true; break;
        case 5: b.child = trimEnd(body); b.hasChild = true; break;
        case 6:
            if (body.compare(0, 7, "ignore;") == 0)
                body.erase(0, 7);
            if (body.compare(0, 2, "\r\n") == 0)
                body.erase(0, 2);
            b.ip = trimEnd(body);
            b.hasIp = true;
            break;
        default: break;
        }
    }
    return blocks;
}

// Compiles one block as a new agent; its id, or -1.
inline int32_t compileBlock(ModelHandle *m, const Block &b)
{
    m->curPxId = 0;
    if (kb_ParseHeader(m, b.names.c_str()) != 0 || m->curPx == nullptr)
        return -1;
    PxRecord *rec = static_cast<PxRecord *>(m->curPx);
    m->curPx = nullptr;
    int32_t id = rec->id;
    bool ok = true;
    if (b.hasPres)
        ok = kb_ParsePresentation(m, &rec, b.pres.c_str()) == 0;
    if (ok && b.hasNez)
        ok = kb_ParseEzList(m, &rec, b.nez.c_str(), HC_PX_NEZ, HC_DEFAULTS_DEFINITION) == 0;
    if (ok && b.hasCez)
        ok = kb_ParseEzList(m, &rec, b.cez.c_str(), HC_PX_CEZ, HC_DEFAULTS_DEFINITION) == 0;
    if (ok && b.hasIp)
        ok = kb_ParseIpSource(m, rec, b.ip.c_str()) == 0;
    if (pb_StorePyxo(m, id, rec, 1) != 0)
        return -1;
    return ok ? id : -1;
}

// Compiles every block, then orders the child lists; 0 or -1.
inline int compile(ModelHandle *m, const std::string &text, std::vector<Block> *out = nullptr)
{
    std::vector<Block> blocks = split(text);
    for (Block &b : blocks)
        if ((b.id = compileBlock(m, b)) < 0)
            return -1;
    for (const Block &b : blocks)
        if (b.hasChild && hc_ioUpdatePx(m, b.id, HC_PART_CHILDREN, b.child.c_str()) != 0)
            return -1;
    if (out != nullptr)
        *out = blocks;
    return 0;
}

// The text the core module writes for part kind of agent id ("<failed>"
// when it cannot).
inline std::string partText(ModelHandle *m, int32_t id, short kind)
{
    std::vector<char> buf(32767);
    if (hc_ioGetPxBuff(m, id, kind, buf.data(), (short)buf.size()) != 0)
        return std::string("<failed>");
    return std::string(buf.data());
}

} // namespace kbdriver

#endif
