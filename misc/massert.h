// massert: the non-fatal assertion of the tree-analysis utilities. A failed
// condition is reported (condition, source file, line) and execution goes
// on. The report goes to the standard error unless a hook is installed
// (tests install one to see which assertions fired).
#pragma once

typedef void (*massert_hook_fn)(const char *condition, const char *file, int line);

// Reports a failed condition; calls the hook when one is set.
void massert_report(const char *condition, const char *file, int line);

// Installs a hook (NULL restores the report on the standard error) and
// returns the previous one.
massert_hook_fn massert_set_hook(massert_hook_fn hook);

// Checks a condition, reporting it when false; evaluates to the condition.
#define MASSERT(cond) ((cond) ? true : (massert_report(#cond, __FILE__, __LINE__), false))
