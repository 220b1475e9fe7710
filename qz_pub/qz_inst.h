// qz_inst: engine instances, their host callbacks, cancellation, progress
// reports and the engine-wide locks. The host creates one instance per tree
// window, installs its callbacks and passes the instance handle to every
// long operation. Functions return 0 or a negative engine code (qz_err.h).
#pragma once

#include "qz_ctx.h"
#include "qz_err.h"

// Creates an engine instance; *handle receives its handle.
//  1. The program home directory is set from home (NULL: looked up) when it
//     is not yet set; a home that differs from the one set gives -3.
//  2. The language (NULL: from the environment) is chosen when none is.
//  3. The engine catalogue "qze" and the common catalogue "com" are opened
//     once per process.
//  4. Their versions are checked; -3 only when both checks fail.
// reserved is not used. -10013 when memory runs out.
int qz_inst_create(const char *reserved, const char *home, const char *language, int *handle);
// Releases the handle and frees the instance's context; 0.
int qz_inst_free(int handle);

// The context of an instance handle (assertion and NULL for a bad handle).
qz_ctx *qz_inst_ctx(int handle);

// Setters of the instance's callbacks and values: 0, or -5 (the handle
// error) for a handle that names no instance.
int qz_inst_set_status_cb(int handle, qz_text_cb cb);
int qz_inst_set_yield_cb(int handle, qz_yield_cb cb);
int qz_inst_set_message_cb(int handle, qz_text_cb cb);
int qz_inst_set_notify_cb(int handle, qz_note_cb cb);
int qz_inst_set_request_cb(int handle, qz_request_cb cb);
int qz_inst_set_user_data(int handle, void *data);
void *qz_inst_user_data(int handle);
int qz_inst_set_node_data_size(int handle, long bytes);
int qz_inst_set_node_data_init(int handle, qz_node_init_cb cb);
int qz_inst_set_node_data_free(int handle, qz_node_free_cb cb);
int qz_inst_set_progress(int handle, int on);

// Error stack of the instance.
int qz_inst_clear_errors(int handle);            // 0
int qz_inst_last_error(int handle);              // errno on top, 0 when empty
int qz_inst_cancelled(int handle);               // 1 when EINTR is on the stack
void qz_inst_cancel(int handle);                 // pushes EINTR
const char *qz_inst_error_text(int handle);      // run-time text of the top value

// The text of engine message number in the engine catalogue (the
// instance's message-text function); NULL for a number without text.
const char *qz_message_format(int number);

// Progress reports (engine messages 21, 22 and 13 through the message
// callback). With progress off: *token = -1 and -1. -10013 out of memory.
int qz_progress_begin(int handle, const char *title, int *token);
// Ignored for a token that is not a live progress handle.
void qz_progress_end(int handle, int token);

// destroy 0: at program start (after the catalogues are open) sets up the
// mutex attribute and the four engine locks and sets the engine-wide
// partition count to 0; a positive threads becomes the engine-wide thread
// limit (qz_thread_limit); returns 0. destroy 1: at program end tears them
// down; returns 1. reserved is not used.
int qz_engine_locks(int destroy, int threads = 0, void *reserved = nullptr);
// Entering or leaving the engine is always permitted: 1.
int qz_engine_enter(int enter);

// Expected version strings of the catalogues this engine was built with:
// engine catalogue set 1 messages 1 and 2, common catalogue set 1 message 1.
#define QZ_QZE_VERSION_1 "qze 1.0"
#define QZ_QZE_VERSION_2 "dendrava engine messages 1"
#define QZ_COM_VERSION_1 "com 1.0"
