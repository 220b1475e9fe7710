/* hcsetlogic.h - the settings the Settings sheet edits, without windows:
 * their keys, defaults and accepted ranges, and the frequency threshold's
 * text form. The pages (hcsetdlg.h) and the assistants' default binning
 * read them from here. */
#ifndef HCSETLOGIC_H
#define HCSETLOGIC_H

#include <string>

#define HC_KEY_FREQUENCY_THRESHOLD "FrequencyThreshold"
#define HC_DEFAULT_FREQUENCY_THRESHOLD "0.0"
#define HC_KEY_ALTERNATE_SCORING "AlternateScoring"
#define HC_KEY_BREVAN_HOST "BrevanHost"
#define HC_KEY_BREVAN_SERVICE "BrevanService"
#define HC_KEY_MIN_DISTINCT "MinDistinctForBinning"
#define HC_DEFAULT_MIN_DISTINCT 20
#define HC_KEY_BINS_NUMBER "BinsNumber"
#define HC_DEFAULT_BINS_NUMBER 5
#define HC_KEY_BINNING_STRATEGY "BinningStrategy"
#define HC_DEFAULT_BINNING_STRATEGY "Equidistributed"
#define HC_KEY_BINNING_PARAMETER "BinningStrategyParam"
#define HC_KEY_IGNORE_IF_MORE "IgnoreIfMoreThan"
#define HC_DEFAULT_IGNORE_IF_MORE 100
#define HC_KEY_DEFAULT_DISCOVERY_VIEW "nDefaultDiscoveryView"
#define HC_DEFAULT_DISCOVERY_VIEW 2
#define HC_KEY_DISCOVERY_APPLY "bDiscoApply"
#define HC_DEFAULT_DISCOVERY_APPLY 1

/* Accepted ranges of the page entries. */
#define HC_THRESHOLD_MIN 0.0
#define HC_THRESHOLD_MAX 100.0
#define HC_MIN_DISTINCT_MIN 1u
#define HC_MIN_DISTINCT_MAX 50000u
#define HC_BINS_MIN 2u
#define HC_BINS_MAX 10000u

/* The strategy the catalogue lists that is never a default. */
#define HC_STRATEGY_NOT_DEFAULT "Percentage Split"

/* A stored threshold text as a number: what "%lf" scans, 0 when the text
 * does not start with one number. */
double hc_ParseThreshold(const char *text);
/* The stored text of a threshold ("%lf": 5 gives "5.000000"). */
std::string hc_FormatThreshold(double value);
/* 1 when the threshold lies within 0 to 100 (inclusive); a value that is
 * not a number is outside. */
int hc_ThresholdAccepted(double value);

#define HC_KEY_BREVAN_TOKEN_FILE "BrevanTokenFile"
/* The compute server's certificate a client checks: a PEM file holding it,
 * and its SHA-256 fingerprint (either names it; see hc_TestServer). */
#define HC_KEY_BREVAN_SERVER_CERT_FILE "BrevanServerCertFile"
#define HC_KEY_BREVAN_SERVER_FINGERPRINT "BrevanServerFingerprint"

/* 1 when the compute server at host (name or dotted address) and service
 * (port number or service name; empty: the default port) lets us log in
 * as a task's remote run does (over an encrypted session when cert_file
 * or fingerprint names the server's certificate, which must then be the
 * one shown; the token of token_file proved when one is named, then the
 * version exchanged); the connection is closed again at once. 0
 * otherwise, with the reason in *reason (the server's refusal when it gave
 * one, or the certificate that did not match). An empty host is never
 * tried (it means running locally): 0. */
int hc_TestServer(const char *service, const char *host, const char *token_file, std::string *reason,
                  const char *cert_file = nullptr, const char *fingerprint = nullptr);

#endif
