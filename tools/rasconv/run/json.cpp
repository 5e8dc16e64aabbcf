/*
 * Each string is escaped into one heap buffer and handed to TextWrite in a single call; a failure
 * line is put together from two such strings and the fixed text around them.
 */
#include "tools/rasconv/run/json.h"

#include <stdlib.h>
#include <string.h>

#include "tools/rasconv/run/messages.h"
#include "tools/rasconv/run/text_out.h"

void PrintJsonString(FILE *out, const char *text) {
  // At most six bytes for each byte of text (\u00XX), and the quotes.
  size_t n = strlen(text);
  char *json = static_cast<char *>(malloc(n * 6 + 3));
  if (!json) return;
  char *at = json;
  *at++ = '"';
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++) {
    if (*p == '"' || *p == '\\') {
      *at++ = '\\';
      *at++ = static_cast<char>(*p);
    } else if (*p < 0x20) {
      at += snprintf(at, 7, "\\u%04x", *p);
    } else {
      *at++ = static_cast<char>(*p);  // UTF-8 as it stands
    }
  }
  *at++ = '"';
  TextWrite(out, json, static_cast<size_t>(at - json));
  free(json);
}

void PrintJsonFailure(const char *file, const Outcome &o) {
  char cause[400];
  OutcomeCause(o, cause, sizeof cause);
  TextPrint(stdout, "{\"file\":");
  PrintJsonString(stdout, file);
  TextPrint(stdout, ",\"error\":");
  PrintJsonString(stdout, cause);
  TextPrint(stdout, "}\n");
  fflush(stdout);
}
