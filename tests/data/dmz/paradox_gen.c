/* Writes the Paradox test tables through an independent table library, and
 * beside each the text every value must read as (one line per record, the
 * values separated by tabs; "???" for a value left empty). Built and run by
 * tests/data/dmz/make_paradox.sh only; the tables are committed.
 *
 *   paradox_gen <out-dir>
 * writes people.db/people.txt (all field kinds, empty values, negatives,
 * several data blocks) and tiny.db/tiny.txt (one record). */
#include <paradox.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Day count of a date, day 1 being 1 January of year 1 (proleptic
 * Gregorian), by counting whole years and months. */
static long day_count(int y, int m, int d)
{
    static const int len[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    long n = 0;
    for (int yy = 1; yy < y; yy++)
        n += (yy % 4 == 0 && yy % 100 != 0) || yy % 400 == 0 ? 366 : 365;
    for (int mm = 1; mm < m; mm++)
        n += len[mm - 1] + (mm == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0));
    return n + d;
}

static pxfield_t fields[] = {
    {"Name", pxfAlpha, 10, 0},   {"Note", pxfAlpha, 80, 0},   {"Born", pxfDate, 4, 0},
    {"Small", pxfShort, 2, 0},   {"Big", pxfLong, 4, 0},      {"Amount", pxfNumber, 8, 0},
    {"Price", pxfCurrency, 8, 0},
};
enum { NF = sizeof fields / sizeof fields[0] };

static int write_table(const char *dir, const char *stem, int nrec)
{
    char db[1024], txt[1024];
    snprintf(db, sizeof db, "%s/%s.db", dir, stem);
    snprintf(txt, sizeof txt, "%s/%s.txt", dir, stem);
    pxfield_t *pf = malloc(sizeof fields);
    for (int k = 0; k < NF; k++) {
        pf[k] = fields[k];
        pf[k].px_fname = strdup(fields[k].px_fname);
    }
    pxdoc_t *px = PX_new();
    if (px == NULL || PX_create_file(px, pf, NF, db, pxfFileTypNonIndexDB) < 0)
        return 1;
    PX_set_parameter(px, "tablename", stem);
    FILE *out = fopen(txt, "w");
    if (out == NULL)
        return 1;
    int size = 0;
    for (int k = 0; k < NF; k++)
        size += fields[k].px_flen;
    char *rec = malloc((size_t)size);
    for (int r = 0; r < nrec; r++) {
        memset(rec, 0, (size_t)size);
        char *p = rec;
        char name[16], note[96];
        snprintf(name, sizeof name, "n%d", r);
        int len = r % 7 == 3 ? 80 : 10 + r % 30;
        for (int i = 0; i < len; i++)
            note[i] = (char)('a' + (r + i) % 26);
        note[len] = '\0';
        int y = 1900 + (r * 7) % 130, m = 1 + r % 12, d = 1 + (r * 3) % 28;
        if (r == 1) {
            y = 1997;
            m = 1;
            d = 1;
        }
        if (r == 2) {
            y = 2000;
            m = 2;
            d = 29;
        }
        short small = (short)(r % 2 ? -5 * r : 5 * r + 1);
        int big = r % 3 == 0 ? -100000 * r - 7 : 123456 * r + 1;
        double amount = r % 4 == 1 ? -(r * 1.25) : r * 2.5 + 0.125;
        double price = 19.99 + r;
        int empty = r % 5 == 4; /* every value but the name left empty */
        PX_put_data_alpha(px, p, 10, name);
        fprintf(out, "%s", name);
        p += 10;
        if (!empty) {
            PX_put_data_alpha(px, p, 80, note);
            note[50] = '\0';
            fprintf(out, "\t%s", note);
        } else {
            fprintf(out, "\t???");
        }
        p += 80;
        if (!empty) {
            PX_put_data_long(px, p, 4, (int)day_count(y, m, d));
            fprintf(out, "\t%04d%02d%02d", y, m, d);
        } else {
            fprintf(out, "\t???");
        }
        p += 4;
        if (!empty) {
            PX_put_data_short(px, p, 2, small);
            fprintf(out, "\t%d", small);
        } else {
            fprintf(out, "\t???");
        }
        p += 2;
        if (!empty) {
            PX_put_data_long(px, p, 4, big);
            fprintf(out, "\t%d", big);
        } else {
            fprintf(out, "\t???");
        }
        p += 4;
        if (!empty) {
            PX_put_data_double(px, p, 8, amount);
            fprintf(out, "\t%f", amount);
        } else {
            fprintf(out, "\t???");
        }
        p += 8;
        if (!empty) {
            PX_put_data_double(px, p, 8, price);
            fprintf(out, "\t%f", price);
        } else {
            fprintf(out, "\t???");
        }
        fprintf(out, "\n");
        if (PX_put_record(px, rec) < 0)
            return 1;
    }
    free(rec);
    fclose(out);
    PX_close(px);
    PX_delete(px);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: paradox_gen <out-dir>\n");
        return 2;
    }
    return write_table(argv[1], "people", 60) || write_table(argv[1], "tiny", 1);
}
