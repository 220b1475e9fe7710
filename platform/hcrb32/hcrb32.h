/* hcrb32.h - the model engine's public interface.
 *
 * The engine keeps its last error: a 16-bit number and a text of at most
 * HCRB_ERROR_TEXT_MAX characters, set by the engine operation that failed
 * and kept until the next failure or a reset. Callers ask for it with
 * HCErrorGetLast after an engine call returned a failure.
 */
#ifndef HCRB32_H
#define HCRB32_H

#define HCRB_ERROR_TEXT_MAX 254

/* Copies the last error's text into buffer (at most size - 1 characters
 * and a terminating zero, never more than HCRB_ERROR_TEXT_MAX) and its
 * number into *number. Returns 0 when an error was delivered; 1 when the
 * engine holds none (buffer becomes "" and *number 0); -1 when buffer or
 * number is null or size is not positive (nothing written). */
int HCErrorGetLast(char *buffer, int size, unsigned short *number);

/* Records a failure of an engine operation: the number and the text
 * (null for none; cut to HCRB_ERROR_TEXT_MAX characters). */
void hcrb_SetLastError(unsigned short number, const char *text);
/* Forgets the last error. */
void hcrb_ResetLastError(void);

#endif
