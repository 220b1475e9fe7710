// gadata: the chart data and environment records, their setters, the data
// matrix and title of a tree node, the comparison and the release. The
// category colours are in gacolor.cpp.
#include "gadata.h"

#include "massert.h"
#include "qz_label.h"
#include "qz_split.h"
#include "qz_stats.h"

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A null text is stored as an owned empty string, so what the setters keep can be read and freed
// without a null check. The result is NULL when strdup runs out of memory.
char *copy_text(const char *s)
{
    return strdup(s ? s : "");
}

// n must be the count the array was allocated with. Entries not filled yet are null from calloc,
// and free accepts null, so a half-built array can be released too.
void free_texts(char **texts, int n)
{
    if (!texts)
        return;
    for (int i = 0; i < n; ++i)
        free(texts[i]);
    free(texts);
}

// Label of a row node: the members of its group in its parent's split,
// joined with "-"; empty for the root.
char *row_label(const qzt *root, const qzt *row)
{
    std::string text;
    int32_t f = qz_node_split_field(row);
    const int32_t *cursor = qz_node_group(row);
    // The group list ends at a negative value. A node without a parent skips the loop and gets the
    // empty label.
    if (qz_node_parent(row) && f >= 0 && cursor) {
        while (*cursor >= 0) {
            const int32_t *before = cursor;
            const char *label = qz_label_next(root, f, &cursor, nullptr);
            // The call moves the cursor past the value it has labelled. The loop also stops when
            // the cursor has not moved, since it would otherwise append the same label forever.
            if (!label || cursor == before)
                break;
            if (!text.empty())
                text += '-';
            text += label;
        }
    }
    // The caller owns this copy and frees it.
    return strdup(text.c_str());
}

// Whether a row node's statistics hold no record.
bool no_records(const qzt *row)
{
    return qz_node_records(row) == 0;
}

// Whether a row's label says nothing ("???" or empty).
bool unlabelled(const qzt *root, const qzt *row)
{
    char *label = row_label(root, row);
    // A label that could not be allocated counts as saying nothing.
    const bool none = !label || !*label || std::strcmp(label, "???") == 0;
    free(label);
    return none;
}

} // namespace

int gaIs3D(int kind)
{
    // Relies on the five 3D kinds being consecutive, from 5 to 9, in the kind enum.
    return kind >= GA_3DBAR && kind <= GA_3DPIE;
}

int gaDtaSetKind(ga_dta *dta, int kind)
{
    if (!MASSERT(dta != NULL))
        return 0;
    if (kind < 0 || kind >= GA_NKINDS) {
        MASSERT(false);
        return 0;
    }
    dta->kind = kind;
    // The flags are replaced, not merged, so bits set earlier are lost. Extra bits such as
    // GA_LOAD_FONT have to be added after this call. The key GA_DTA_KIND of gaDtaSet, in contrast,
    // changes the kind alone, with neither the range check nor the initial flags.
    dta->flags = gaIs3D(kind) ? GA_FLAGS_3D : GA_FLAGS_2D;
    return 1;
}

// The keys are applied from left to right, so gaDtaSet(dta, GA_DTA_AND, ~1u, GA_DTA_OR, 2u, 0)
// first clears bit 0 and then sets bit 1. Each value must have exactly the type its case reads,
// because variable arguments are not converted to it. Keys before a rejected one stay applied.
int gaDtaSet(ga_dta *dta, ...)
{
    if (!MASSERT(dta != NULL))
        return 0;
    va_list ap;
    va_start(ap, dta);
    int ok = 1;
    for (int key = va_arg(ap, int); key != 0; key = va_arg(ap, int)) {
        switch (key) {
        case GA_DTA_FLAGS: dta->flags = va_arg(ap, unsigned); break;
        case GA_DTA_AND: dta->flags &= va_arg(ap, unsigned); break;
        case GA_DTA_OR: dta->flags |= va_arg(ap, unsigned); break;
        case GA_DTA_XOR: dta->flags ^= va_arg(ap, unsigned); break;
        // Keys 5 and 10 store nothing, but their int must still be read to keep the following keys
        // aligned.
        case 5:
        case 10: (void)va_arg(ap, int); break;
        case GA_DTA_KIND: dta->kind = va_arg(ap, int); break;
        case GA_DTA_TITLE: {
            // The copy is made before the old title is freed, so the caller may pass the current
            // title itself.
            char *t = copy_text(va_arg(ap, const char *));
            free(dta->title);
            dta->title = t;
            break;
        }
        case 12: case 13: case 14: case 15: {
            char *t = copy_text(va_arg(ap, const char *));
            // Key 12 is strings[0] and key 15 is strings[3].
            free(dta->strings[key - 12]);
            dta->strings[key - 12] = t;
            break;
        }
        // Counts and pointers of the matrix are stored as given: the arrays are not copied and the
        // previous ones are not freed. gaMtrxFree later passes them to free, along with as many
        // labels as rows and columns say, so they must be heap blocks that match these counts.
        case GA_DTA_ROWS: dta->mtrx.rows = va_arg(ap, int); break;
        case GA_DTA_ROWLABELS: dta->mtrx.row_labels = va_arg(ap, char **); break;
        case GA_DTA_CELLS: dta->mtrx.cells = va_arg(ap, int); break;
        case GA_DTA_VALUES: dta->mtrx.values = va_arg(ap, double *); break;
        case GA_DTA_COLUMNS: dta->mtrx.columns = va_arg(ap, int); break;
        case GA_DTA_COLLABELS: dta->mtrx.col_labels = va_arg(ap, char **); break;
        default:
            // The type of an unknown key's value is not known either, so the rest of the list
            // cannot be read and the loop ends here.
            MASSERT(false);
            ok = 0;
            break;
        }
        if (!ok)
            break;
    }
    va_end(ap);
    return ok;
}

int gaEnvSet(ga_env *env, ...)
{
    if (!MASSERT(env != NULL))
        return 0;
    va_list ap;
    va_start(ap, env);
    int ok = 1;
    for (int key = va_arg(ap, int); key != 0 && ok; key = va_arg(ap, int)) {
        // The view set is looked up again for each key, so GA_ENV_2D or GA_ENV_3D redirects the
        // keys that follow it in the same list. The choice stays in env->selected for later calls.
        // That pointer leads into env itself, so a plain copy of the struct would still point at
        // the original's view set.
        ga_viewset *v = env->selected ? env->selected : &env->view2d;
        switch (key) {
        // The value after a selecting key is read and ignored, but it has to be passed.
        case GA_ENV_2D: (void)va_arg(ap, int); env->selected = &env->view2d; break;
        case GA_ENV_3D: (void)va_arg(ap, int); env->selected = &env->view3d; break;
        case GA_ENV_X: env->x = va_arg(ap, int); break;
        case GA_ENV_Y: env->y = va_arg(ap, int); break;
        case GA_ENV_HEIGHT: env->height = va_arg(ap, int); break;
        case GA_ENV_WIDTH: env->width = va_arg(ap, int); break;
        case GA_ENV_BACKGROUND: env->background = va_arg(ap, uint32_t); break;
        case GA_ENV_FOREGROUND: env->foreground = va_arg(ap, uint32_t); break;
        case GA_ENV_FILE: {
            const char *s = va_arg(ap, const char *);
            // A name longer than 263 characters is cut to fit the buffer with its terminator.
            snprintf(env->file_name, sizeof env->file_name, "%s", s ? s : "");
            break;
        }
        // The angles are read as int, while keys 12 to 31 are read as double: a caller has to
        // write 2.0 there, not 2.
        case GA_ENV_ANGLE1: v->angle1 = va_arg(ap, int); break;
        case GA_ENV_ANGLE2: v->angle2 = va_arg(ap, int); break;
        default:
            // The ranges follow one another, and the key less the start of its range is the index:
            // key 18 sets projection[2], key 28 the twist and key 31 translation[2].
            if (key >= 12 && key <= 31) {
                double x = va_arg(ap, double);
                if (key <= 15)
                    v->viewport[key - 12] = x;
                else if (key <= 21)
                    v->projection[key - 16] = x;
                else if (key <= 24)
                    v->viewpoint[key - 22] = x;
                else if (key <= 27)
                    v->reference[key - 25] = x;
                else if (key == 28)
                    v->twist = x;
                else
                    v->translation[key - 29] = x;
            } else {
                MASSERT(false);
                ok = 0;
            }
        }
    }
    va_end(ap);
    return ok;
}

void gaViewSetDefaults(ga_viewset *v, int three_d)
{
    static const double vp[4] = {-1, 1, 1, -1};
    static const double frame[6] = {-1, 1, 1, -1, -1, 1};
    *v = ga_viewset{};
    v->angle1 = 45;
    v->angle2 = 45;
    std::memcpy(v->viewport, vp, sizeof vp);
    std::memcpy(v->frame, frame, sizeof frame);
    // The two projections differ only in the far plane, 2 against 4.
    const double proj2[6] = {-2, 2, -2, 2, -2, 2}, proj3[6] = {-2, 2, -2, 2, -2, 4};
    std::memcpy(v->projection, three_d ? proj3 : proj2, sizeof proj2);
    double p = three_d ? -1.5 : -1;
    v->viewpoint[0] = v->viewpoint[1] = v->viewpoint[2] = p;
    if (three_d) {
        v->translation[0] = -1.4;
        v->translation[1] = -1.5;
        v->translation[2] = -1.4;
    } else {
        v->translation[0] = -2;
        v->translation[1] = -2;
        v->translation[2] = -1;
    }
    // All three viewpoint components equal p, so the length is sqrt(3 * p * p): about 1.73 in 2D,
    // where p is -1, and about 2.60 in 3D, where p is -1.5. Setting a viewpoint through gaEnvSet
    // does not update this distance.
    v->distance = std::sqrt(3 * p * p);
}

// Clearing the record also resets selected to null, so view keys act on the 2D set until GA_ENV_3D
// is given. file_name must not point into env, since it is read after the clearing.
void gaEnvDefaults(ga_env *env, uint32_t background, uint32_t foreground, const char *file_name)
{
    *env = ga_env{};
    env->x = env->y = 5;
    env->height = env->width = 400;
    env->background = background;
    env->foreground = foreground;
    snprintf(env->file_name, sizeof env->file_name, "%s", file_name ? file_name : "");
    gaViewSetDefaults(&env->view2d, 0);
    gaViewSetDefaults(&env->view3d, 1);
}

// The matrix is built in a local record and copied to out only when complete, so a failure leaves
// out as it was. On success the old arrays of out are overwritten without being freed; a caller
// that reuses out calls gaMtrxFree on it first.
int gaMtrxBuild(const qzt *root, const qzt *node, ga_mtrx *out)
{
    if (!MASSERT(node != NULL) || !MASSERT(out != NULL))
        return 0;
    const qzi *qzi = qz_tree_info(root);
    if (!MASSERT(qzi != NULL))
        return 0;
    bool continuous = qz_tree_type(root) == T_CONT;
    // Class 0 gets no column: column c holds class c + 1, so a node with 4 classes gives 3
    // columns. A continuous target has the single column of means.
    int columns = continuous ? 1 : qz_node_nclass(node) - 1;
    if (columns < 0)
        columns = 0;
    const int32_t split = qz_node_current_split(node);
    const int32_t groups = qz_node_split_groups(node, split);
    // One row per child of the current split, less the children that hold
    // no record and have no label of their own (the group of no value).
    std::vector<const qzt *> row_nodes;
    if (groups > 0) {
        for (int32_t g = 0; g < groups; ++g) {
            const qzt *child = qz_node_child(node, split, g);
            // A null child is not skipped here. It is put in the list and makes the build fail
            // when its row is filled.
            if (child && qz_node_has_stats(child) && no_records(child) && unlabelled(root, child))
                continue;
            row_nodes.push_back(child);
        }
    } else {
        // A node that is not split is its own single row.
        row_nodes.push_back(node);
    }
    int rows = static_cast<int>(row_nodes.size());
    ga_mtrx m{};
    m.rows = rows;
    m.columns = columns;
    m.cells = rows * columns;
    m.row_labels = static_cast<char **>(calloc((size_t)rows, sizeof(char *)));
    // The extra element keeps the request above zero when there are no columns. calloc may return
    // NULL for an empty request, which would look like a failed allocation.
    m.col_labels = static_cast<char **>(calloc((size_t)columns + 1, sizeof(char *)));
    m.values = static_cast<double *>(calloc((size_t)m.cells + 1, sizeof(double)));
    bool ok = m.row_labels && m.col_labels && m.values;
    int32_t target = qz_info_int(qzi, QZ_INFO_TARGET);
    for (int c = 0; ok && c < columns; ++c) {
        const char *label = continuous || target < 0 ? nullptr : qz_group_label(root, target, c + 1);
        ok = (m.col_labels[c] = strdup(label ? label : "")) != nullptr;
    }
    for (int r = 0; ok && r < rows; ++r) {
        const qzt *row = row_nodes[static_cast<size_t>(r)];
        if (!row) {
            ok = false;
            break;
        }
        ok = (m.row_labels[r] = row_label(root, row)) != nullptr;
        for (int c = 0; ok && c < columns; ++c) {
            double v = 0;
            if (continuous)
                qz_node_mean_sd(row, &v, nullptr);
            else
                v = qz_node_class_weight(row, c + 1);
            // Row-major: with 3 columns, row 2 and column 1 land at index 7.
            m.values[(size_t)r * columns + c] = v;
        }
    }
    if (!ok) {
        // The arrays came zeroed from calloc, so labels not reached yet are null and the partial
        // matrix can be freed.
        gaMtrxFree(&m);
        MASSERT(false);
        return 0;
    }
    // The colours belong to gaColorBuild and have their own lifetime, so they are carried over the
    // assignment that replaces the whole record.
    XColor *colors = out->colors;
    int ncolors = out->ncolors;
    *out = m;
    out->colors = colors;
    out->ncolors = ncolors;
    return 1;
}

int gaTitleBuild(const qzt *root, const qzt *node, ga_dta *dta)
{
    // Without a current split there is no predictor to name: the result is 0 and the old title
    // stays.
    if (!node || !dta || qz_node_current_split(node) < 0)
        return 0;
    const char *name = qz_field_name(root, qz_node_split_predictor(node, qz_node_current_split(node)));
    char *t = strdup(name ? name : "");
    if (!t)
        return 0;
    free(dta->title);
    dta->title = t;
    return 1;
}

// Builds the node's matrix and colours afresh and compares them with those in dta, which is not
// changed. The callback is really called for the colours, so a comparison allocates colours as a
// build does.
unsigned gaDtaCompare(const qzt *root, const qzt *node, ga_color_alloc_fn alloc, void *ctx, const ga_dta *dta)
{
    ga_mtrx m{};
    if (!gaMtrxBuild(root, node, &m))
        return GA_DTAMODERROR;
    // gaColorBuild fails before it stores an array in m, so only the matrix has to be released.
    if (!gaColorBuild(root, alloc, ctx, &m)) {
        gaMtrxFree(&m);
        return GA_DTAMODERROR;
    }
    const ga_mtrx &o = dta->mtrx;
    unsigned status = 0;
    // The shape is compared first because the memcmp and the label loops index the old arrays with
    // the new counts. Values are compared bit by bit, so 0.0 and -0.0 count as a change.
    if (m.rows != o.rows || m.cells != o.cells || m.columns != o.columns)
        status |= GA_DTAMATRIX;
    else if (m.cells > 0 && (!o.values || std::memcmp(m.values, o.values, sizeof(double) * (size_t)m.cells) != 0))
        status |= GA_DTAMATRIX;
    for (int r = 0; !status && r < m.rows; ++r)
        if (!o.row_labels || !o.row_labels[r] || std::strcmp(m.row_labels[r], o.row_labels[r]) != 0)
            status |= GA_DTAMATRIX;
    for (int c = 0; !(status & GA_DTAMATRIX) && c < m.columns; ++c)
        if (!o.col_labels || !o.col_labels[c] || std::strcmp(m.col_labels[c], o.col_labels[c]) != 0)
            status |= GA_DTAMATRIX;
    // Checked whatever the matrix gave, so both bits can be set together. The whole XColor is
    // compared, so a changed pixel counts even when red, green and blue are equal.
    if (m.ncolors != o.ncolors ||
        (m.ncolors > 0 && (!o.colors || std::memcmp(m.colors, o.colors, sizeof(XColor) * (size_t)m.ncolors) != 0)))
        status |= GA_DTACOLORS;
    gaMtrxFree(&m);
    gaColorFree(&m);
    return status;
}

// The counts are used to free the labels and only then set to zero. With everything cleared, a
// second call does nothing.
void gaMtrxFree(ga_mtrx *m)
{
    if (!m)
        return;
    free_texts(m->row_labels, m->rows);
    free_texts(m->col_labels, m->columns);
    free(m->values);
    m->row_labels = m->col_labels = nullptr;
    m->values = nullptr;
    m->rows = m->cells = m->columns = 0;
}

// Frees the array only; pixels obtained through the allocation callback are not given back here.
void gaColorFree(ga_mtrx *m)
{
    if (!m)
        return;
    free(m->colors);
    m->colors = nullptr;
    m->ncolors = 0;
}

// Empties the record but does not free dta itself; its kind and flags keep their values.
void gaDtaFree(ga_dta *dta)
{
    if (!dta)
        return;
    gaMtrxFree(&dta->mtrx);
    gaColorFree(&dta->mtrx);
    free(dta->title);
    dta->title = nullptr;
    for (char *&s : dta->strings) {
        free(s);
        s = nullptr;
    }
}
