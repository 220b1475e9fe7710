/* hcguard.h - keeps C++ exceptions inside the core module.
 *
 * The module's callers see 16-bit status codes and the error record, never
 * an exception. The only exceptions its own code can meet come from the
 * standard library running out of memory (std::bad_alloc, or
 * std::length_error for a size no container can hold). Every exported call
 * that reaches a standard container or string is closed by one of the
 * catches below: the call records code 2 (no memory) with its call id and
 * detail, and fails with its ordinary failure result. Calls that only call
 * such calls need nothing of their own.
 *
 * The exported call is written as a function-try-block:
 *
 *     short pb_GetPyxo(...)
 *     try {
 *         ...
 *     }
 *     HC_BOUNDARY(PB_ID_GET, 0)
 *
 * and a call that must still release what it holds writes
 *     try { ... } HC_NO_MEMORY_CATCH(callId, detail, rc = -1)
 * around the part that allocates.
 */
#ifndef HCGUARD_H
#define HCGUARD_H

#include <new>
#include <stdexcept>

/* Records code 2 (no memory) with callId and detail; returns -1. */
short hc_NoMemory(long callId, long detail);

#define HC_NO_MEMORY_CATCH(callId, detail, onFailure)                                                              \
    catch (const std::bad_alloc &) {                                                                               \
        hc_NoMemory((callId), (detail));                                                                           \
        onFailure;                                                                                                 \
    }                                                                                                              \
    catch (const std::length_error &) {                                                                            \
        hc_NoMemory((callId), (detail));                                                                           \
        onFailure;                                                                                                 \
    }

/* Closes the function-try-block of an exported call that fails with -1. */
#define HC_BOUNDARY(callId, detail) HC_NO_MEMORY_CATCH(callId, detail, return -1)
/* The same for a call whose failure result is another value. */
#define HC_BOUNDARY_VALUE(callId, detail, value) HC_NO_MEMORY_CATCH(callId, detail, return (value))

#endif
