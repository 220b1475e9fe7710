// st_lotus: Lotus work sheets of the WKS and WK1 file format (the
// published worksheet record layout), laid out by st_sheet. Later formats
// (WK3 and on, whose BOF gives another version) are not read.
//
// The file is a run of records, little-endian throughout:
//
//   OFFSET SIZE MEANING
//   0      2    opcode
//   2      2    length n of the body
//   4      n    body
//
// Records read here (others are passed over):
//
//   opcode  name     body
//   0x0000  BOF      u16 version: 0x0404 WKS, 0x0405 (Symphony), 0x0406 WK1;
//                    0x1000 and above (WK3 on, a longer BOF) are refused
//   0x0001  EOF      -
//   0x000C  BLANK    u8 format, u16 column, u16 row
//   0x000D  INTEGER  u8 format, u16 column, u16 row, i16 value
//   0x000E  NUMBER   u8 format, u16 column, u16 row, 8-byte IEEE real
//   0x000F  LABEL    u8 format, u16 column, u16 row, text ending in NUL,
//                    its first character the alignment prefix (' " ^ \)
//   0x0010  FORMULA  u8 format, u16 column, u16 row, 8-byte real (the value
//                    last computed), u16 size, formula bytes
//
// The format byte: bit 7 protection, bits 4-6 the kind (7: special), bits
// 0-3 the decimals or, for special kinds, the special format. Special
// formats 2, 3, 4 (D1-D3) and 9, 10 (D4, D5) are dates: the number counts
// days with 1 Jan 1900 as 1, the same serial as the kit's dates.
//
// The whole sheet is read at open (the format bounds it to 8192 rows of
// 256 columns). States: opened (cells held) -> reading rows -> closed.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "bytes.h"
#include "st_sheet.h"

namespace st {
namespace {

enum : uint16_t {
    OP_BOF = 0x0000,
    OP_EOF = 0x0001,
    OP_INTEGER = 0x000D,
    OP_NUMBER = 0x000E,
    OP_LABEL = 0x000F,
    OP_FORMULA = 0x0010
};
enum { MAX_ROWS = 8192, MAX_COLS = 256 }; // the WK1 sheet

bool is_date_format(unsigned char f)
{
    if (((f >> 4) & 7) != 7)
        return false;
    int special = f & 15;
    return special == 2 || special == 3 || special == 4 || special == 9 || special == 10;
}

class lotus_input : public sheet_input {
public:
    int open(const std::string &path) override
    {
        FILE *fp = fopen(path.c_str(), "rb");
        if (fp == nullptr) {
            error = "The file cannot be opened: " + std::string(strerror(errno));
            return -1;
        }
        int rc = load(fp);
        fclose(fp);
        if (rc != 0)
            return -1;
        return lay_out(rows_, cols_);
    }

protected:
    void get(unsigned row, unsigned col, sheet_cell &out) override
    {
        auto it = cells_.find(row << 8 | col);
        if (it == cells_.end()) {
            out.type = sheet_cell::EMPTY;
            out.text.clear();
            return;
        }
        out = it->second;
    }

private:
    int load(FILE *fp)
    {
        unsigned char head[4];
        std::vector<unsigned char> body;
        bool first = true;
        for (;;) {
            if (fread(head, 1, 4, fp) != 4) {
                error = first ? "Not a Lotus work sheet" : "The work sheet ends without its EOF record";
                return -1;
            }
            uint16_t op = le16(head);
            uint16_t len = le16(head + 2);
            body.resize(len);
            if (len > 0 && fread(body.data(), 1, len, fp) != len) {
                error = "The work sheet is cut short";
                return -1;
            }
            if (first) {
                if (op != OP_BOF || len < 2) {
                    error = "Not a Lotus work sheet";
                    return -1;
                }
                uint16_t version = le16(body.data());
                if (version < 0x0404 || version > 0x0406) {
                    error = "Only WKS and WK1 work sheets can be read (this one is of a later version)";
                    return -1;
                }
                first = false;
                continue;
            }
            if (op == OP_EOF)
                return 0;
            if (op < OP_INTEGER || op > OP_FORMULA)
                continue;
            if (len < 5) {
                error = "A cell record is too short";
                return -1;
            }
            unsigned char format = body[0];
            unsigned col = le16(body.data() + 1);
            unsigned row = le16(body.data() + 3);
            if (col >= MAX_COLS || row >= MAX_ROWS) {
                error = "A cell lies outside the sheet";
                return -1;
            }
            sheet_cell c;
            const unsigned char *v = body.data() + 5;
            size_t n = len - 5;
            if (op == OP_INTEGER) {
                if (n < 2)
                    return short_cell();
                c.type = sheet_cell::NUMBER;
                c.num = (int16_t)le16(v);
            } else if (op == OP_NUMBER || op == OP_FORMULA) {
                if (n < 8)
                    return short_cell();
                memcpy(&c.num, v, 8);
                if (!std::isfinite(c.num))
                    continue; // an error or not-available value
                c.type = sheet_cell::NUMBER;
            } else {
                size_t k = 0;
                while (k < n && v[k] != 0)
                    k++;
                size_t from = k > 0 && strchr("'\"^\\", v[0]) != nullptr ? 1 : 0;
                std::string text(reinterpret_cast<const char *>(v) + from, k - from);
                if (text.empty())
                    continue;
                c.type = sheet_cell::TEXT;
                c.text = utf8_of(text);
            }
            if (c.type == sheet_cell::NUMBER && is_date_format(format))
                c.type = sheet_cell::DATE;
            cells_[row << 8 | col] = std::move(c);
            if (row + 1 > rows_)
                rows_ = row + 1;
            if (col + 1 > cols_)
                cols_ = col + 1;
        }
    }

    int short_cell()
    {
        error = "A cell record is too short";
        return -1;
    }

    std::map<unsigned, sheet_cell> cells_;
    unsigned rows_ = 0;
    unsigned cols_ = 0;
};

} // namespace

std::unique_ptr<input> make_lotus_input()
{
    return std::make_unique<lotus_input>();
}

} // namespace st
