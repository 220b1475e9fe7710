// oci7: the Oracle 7 client calls that the Oracle import driver makes, as
// our stand-in client library provides them over SQLite databases.
//
// Data areas: the login area and the cursor area are 64 bytes each, the
// host data area 256 bytes; every call leaves its return code (16-bit) at
// byte 12 of the area it was made on. A database is an SQLite file named by
// the connection text; its users are rows of oci7_users (name, salt, hash:
// the hex SHA-256 of salt followed by the password). ALL_CATALOG lists the
// tables and views of the database under the user's name, and the rows of
// oci7_catalog (owner, table_name, table_type) when that table exists.
// Declared column types give the client's type codes: VARCHAR2/VARCHAR 1,
// NUMBER 2 (with precision and scale), LONG 8, ROWID 11, DATE 12, RAW 23,
// LONG RAW 24, CHAR 96, MLSLABEL 105, anything else 113.
#pragma once

#include <cstdint>

extern "C" {

enum {
    OCI7_AREA_BYTES = 64,
    OCI7_HOST_BYTES = 256,
    OCI7_RC_OFFSET = 12,
    // Return codes.
    OCI7_INVALID_SQL = 900,
    OCI7_NO_TABLE = 942,
    OCI7_INVALID_CURSOR = 1001,
    OCI7_NOT_IN_SELECT_LIST = 1007,
    OCI7_NOT_LOGGED_ON = 1012,
    OCI7_LOGON_DENIED = 1017,
    OCI7_NO_DATA = 1403,
    OCI7_NULL_FETCHED = 1405,
    OCI7_TRUNCATED = 1406,
    OCI7_INT_OVERFLOW = 1455,
    OCI7_INVALID_NUMBER = 1722,
    OCI7_BAD_DATE = 1858,
    OCI7_NO_DATABASE = 12154,
    // ofetch's result at the end of the rows.
    OCI7_FETCH_END = 4,
    // External types of odefin.
    OCI7_EXT_VARCHAR2 = 1,
    OCI7_EXT_INTEGER = 3,
    OCI7_EXT_FLOAT = 4,
    OCI7_EXT_STRING = 5,
    OCI7_EXT_DATE = 12,
    OCI7_EXT_UNSIGNED = 68,
};

typedef int (*oci7_olog_fn)(void *lda, void *hda, const char *uid, int uidl, const char *pswd, int pswdl,
                            const char *conn, int connl, unsigned mode);
typedef int (*oci7_ologof_fn)(void *lda);
typedef int (*oci7_oopen_fn)(void *cda, void *lda, const char *dbn, int dbnl, int arsize, const char *uid,
                             int uidl);
typedef int (*oci7_oparse_fn)(void *cda, const char *sql, int32_t sqll, int defflg, uint32_t lngflg);
typedef int (*oci7_odescr_fn)(void *cda, int pos, int32_t *dbsize, int16_t *dbtype, char *cbuf, int32_t *cbufl,
                              int32_t *dsize, int16_t *prec, int16_t *scale, int16_t *nullok);
typedef int (*oci7_odefin_fn)(void *cda, int pos, void *buf, int bufl, int ftype, int scale, int16_t *indp,
                              const char *fmt, int fmtl, int fmtt, uint16_t *rlen, uint16_t *rcode);
typedef int (*oci7_oexec_fn)(void *cda);
typedef int (*oci7_ofetch_fn)(void *cda);
typedef int (*oci7_oclose_fn)(void *cda);
typedef int (*oci7_oerhms_fn)(void *lda, int16_t rcode, char *buf, int bufsiz);

// Not a client call: makes (or opens) the database file and adds a user
// with a new salt; 0, or -1. For setting databases up.
int oci7_add_user(const char *database, const char *user, const char *password);
}
