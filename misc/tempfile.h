// tempfile: the temporary directory, temporary file names and the register
// of temporary files deleted at program exit. Names keep the template's
// shape ("99999999.qzd": every '9' becomes a random digit). A name is handed
// out only after its file was created exclusively (O_CREAT | O_EXCL, mode
// 0600), so no two callers or processes can get the same file: the file
// exists, empty, when the name is returned.
#pragma once

enum { TMP_NAME_SIZE = 512 }; // bytes of a name block; paths are cut at 511

// The first of TEMP, TMPDIR, TMP that names an existing directory that is
// readable, writable and searchable; else the system's temporary folder
// ("/tmp") when it is such a directory; else "./".
const char *tmp_dir(void);

// The temporary directory, a '/' when it does not end in one, and the
// template (default "99999999") with every '9' replaced by a random digit;
// the file is created exclusively, a new name being drawn while the name
// is taken. Returns a static buffer (also copied to dest, which holds
// TMP_NAME_SIZE bytes, when given), or NULL with errno: EINVAL (a template
// without '9', reported by an assertion), ENAMETOOLONG (the path would pass
// 511 characters), EEXIST (no free name found), or the creation's error.
const char *tmp_name_make(char *dest, const char *templ);

// A new TMP_NAME_SIZE-byte block holding tmp_name_make's result; NULL when
// memory runs out or no file could be made. The caller frees it.
char *tmp_name_alloc(const char *templ);

// Like tmp_name_alloc, and the name enters the register of files deleted at
// exit (the exit handler is installed with the first registration); the
// register then owns the name. When the register entry cannot be
// allocated, the name is returned unregistered (the caller frees it).
char *tmp_name_register(const char *templ);

// Deletes every registered file and frees the names (the exit handler).
void tmp_delete_all(void);
