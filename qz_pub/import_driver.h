// import_driver: the contract between the import drivers and the tree
// engine. A driver is one fixed record of identity, capabilities and
// operation slots per format; the engine's import and the outside-source
// reader pull records through the reading slots, the node-record export
// pushes records through the writing slots. The engine never looks at the
// driver record itself: callers hand it `&driver->ops` and the driver's
// source handle.
//
// Every record that crosses this contract has one layout, the engine's row
// record (import_record: a field count, a weight, then one item per field
// with name, value kind, length and a qz_value).
//
// Results: every operation that can fail reports a failure as NULL or as a
// negative number; 0 and positive numbers are success. Writers in particular
// must not return 0 for a failed write.
#pragma once

#include <cstdint>

struct qz_row;
typedef struct qz_row import_record; // the engine's row record
struct qz_value;
struct iff_desc;                     // an import description
struct wad;                          // a tree window

// Number of drivers in the registry.
enum { NUM_IMPORTS = 28 };

// Size of the message buffer that open() writes its failure text into.
enum { IMPORT_MESSAGE_SIZE = 1024 };

// Capability bits of import_driver.caps: the lists that show a driver.
enum {
    IMPORT_CAP_DESCRIPTION = 0x02, // import-description files
    IMPORT_CAP_IMPORT = 0x04,      // importable as new data
    IMPORT_CAP_TEST = 0x08,        // usable as test data
    IMPORT_CAP_DATABASE = 0x10,    // database source, no file selection box
    IMPORT_CAP_EXPORT = 0x20       // export target
};

// import_driver.kind
enum {
    IMPORT_KIND_FILE = 0,
    IMPORT_KIND_DATABASE = 1,
    IMPORT_KIND_DESCRIPTION = 2,
    IMPORT_KIND_AUTODETECT = 3,
    IMPORT_KIND_CLIPBOARD = 4
};

// Results of import_ops.seek.
enum {
    IMPORT_SEEK_READ = 0,   // cannot position: read the record with next()
    IMPORT_SEEK_PASSED = 1, // positioned before that record without reading it
    IMPORT_SEEK_FAILED = 2  // failure (asked again for a passed-over record)
};

// One field of a part read column by column (import_ops.read_part): the
// distinct values of the part in the order first met (a missing value may
// be among them), and per record the number of its value in that list, in
// `width` bytes (1, 2 or 4, native order). A field the source does not
// deliver (kind 0) has no values and no codes.
struct import_column {
    int32_t nvalues;
    const struct qz_value *values;
    int32_t width;
    const void *codes;
};

// A run of consecutive records read on its own; owned by the driver.
struct import_part {
    long nrec;
    int32_t nf;
    const struct import_column *cols;
};

// The operation slots, in this order. Every slot may be NULL except fields,
// next and close. `source` is the handle that open() returned; `writer` the
// handle that create() returned. Records returned by fields() and next() stay
// owned by the driver: next() may reuse one buffer, valid until the next
// call of next() or close(); the field list stays valid until close().
struct import_ops {
    // Export: opens the target and writes its header from the template
    // (names and output kinds); the writer handle, NULL on failure.
    void *(*create)(const char *target, const import_record *templ);
    // The field list: count > 0, each item with name, kind and length; NULL
    // on failure.
    //
    // Who closes a source: exactly one close per opened source. A fields()
    // that returns NULL has closed the source and freed its handle itself:
    // the caller forgets the handle and calls nothing on it again. Once
    // fields() returned a list (even an empty one), the source stays open
    // until the holder calls close() once; a caller that hands the source
    // to the engine's import hands this duty over with it.
    import_record *(*fields)(void *source);
    // The next record, or NULL: the end of the data when errno is 0, a
    // failure (errno set) otherwise. A weight of 0 is read as 1.0.
    import_record *(*next)(void *source);
    // Export: writes one record (values already in the output kinds);
    // negative on failure.
    int (*write)(void *writer, const import_record *row);
    // Sampling: asked for record number n (from 0) before it is read.
    // IMPORT_SEEK_READ, IMPORT_SEEK_PASSED, or, when asked again for a
    // number it passed over, it positions so that next() returns that
    // record (IMPORT_SEEK_FAILED when it cannot).
    int (*seek)(void *source, long record);
    // Ends reading and frees the source with its field list and records.
    void (*close)(void *source);
    // Export: finishes the output and frees the writer (also called with a
    // NULL writer when nothing was written); negative on failure.
    int (*finish)(void *writer);
    // Nonzero when the source stands before its first record again.
    int (*rewind)(void *source);
    // The number of records when known before reading, else 0.
    long (*count)(void *source);
    // A replacement field list (owned by the driver), NULL on failure.
    import_record *(*select)(void *source, import_record *fields);
    // Called by the description editor when it closes.
    void (*release)(int reserved);
    // Reading in parts (parts, read_part and free_part go together; any may
    // be NULL): parts() splits the records behind the field list into runs
    // of about part_bytes (0: the driver's own size) that can be read at the
    // same time and gives their number, 0 when the source cannot be split
    // (then it is read with next()). read_part() reads run i (several runs
    // at once on different threads, each run by one thread); NULL when the
    // run cannot be read (the caller then reads the source with next() from
    // its start, where the failure is reported). free_part() frees a run.
    long (*parts)(void *source, long part_bytes);
    import_part *(*read_part)(void *source, long i);
    void (*free_part)(void *source, import_part *part);
    // Nonzero when field number `field` of the list fields() returned is a
    // number of the source with value labels that arrives as text (each
    // value its label, or the text of its number where it has none), so
    // that what is written for the source compares its labels, not texts;
    // 2 when each such value is its code and its label ("002 - label",
    // "003 - 3" for a code without one), so that it compares the code.
    int (*labelled)(void *source, int32_t field);
    // For a field labelled() gives 1: nonzero with *code the number of the
    // source that `value` (a label, or the text of a number without one)
    // stands for, the smallest where several codes share a label; 0 when
    // the value is neither. May be NULL.
    int (*code)(void *source, int32_t field, const char *value, double *code);
    // What the source declares of its fields, asked any time after open()
    // (before fields() too); either may be NULL. weight_field: the number
    // of the field that weights its records as frequencies (SPSS WEIGHT
    // BY), -1 for none. level: the measurement level field `field`
    // declares (IMPORT_LEVEL_*), IMPORT_LEVEL_NONE past the last field.
    int32_t (*weight_field)(void *source);
    int (*level)(void *source, int32_t field);
};

// Measurement levels a source declares for its fields.
enum { IMPORT_LEVEL_NONE = -1, IMPORT_LEVEL_UNKNOWN = 0, IMPORT_LEVEL_NOMINAL = 1, IMPORT_LEVEL_ORDINAL = 2,
       IMPORT_LEVEL_SCALE = 3 };

// Opens a source: `source` is a file name or a connection text; on failure
// the driver writes its message text into `message` (IMPORT_MESSAGE_SIZE
// characters) and returns NULL. `description` may carry a ready description
// in, and the driver may store one there to hand settings back.
typedef void *(*import_open_fn)(const char *source, char *message,
                                struct iff_desc **description, struct wad *window);

// One driver of the registry.
struct import_driver {
    const char *name;      // display name, from the message catalogue
    int id;                // format id, 0..30
    const char *extension; // default extension with its dot, "" for none
    const char *filter;    // file-name pattern for selection boxes
    unsigned caps;         // IMPORT_CAP_* bits
    int kind;              // IMPORT_KIND_*
    int names_in_source;   // the source supplies the field names
    int delimited;         // the format uses a field delimiter
    int user_widths;       // the user gives each field's width
    int autodetect;        // takes part in automatic detection
    import_open_fn open;
    import_ops ops;        // what callers hand the engine
};

// Sampling asked of an import.
enum { SAMPLE_NONE = 0, SAMPLE_COUNT = 1, SAMPLE_FRACTION = 2 };
struct sample_spec {
    int32_t mode;    // SAMPLE_*
    int32_t count;   // SAMPLE_COUNT: records wanted
    double fraction; // SAMPLE_FRACTION: 0.1 is ten percent
};
