/*
 * Maps what the JPEG library reports onto the converter's own results. ReadJpeg runs JpegDecode,
 * which fills a JpegReport; an error or too many scans goes to Refuse, which picks the failure
 * kind and message, and anything else goes to Judge, which looks for damage in an image that was
 * decoded. Cause adapts the library's wording for both.
 */
#include "tools/rasconv/readers/jpeg.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "tools/rasconv/readers/jpeg_library.h"

namespace {

// The library's words as a cause: its "Corrupt JPEG data: " said by the
// kind instead, the first letter small unless it begins an abbreviation.
void Cause(const char *words, char *cause, size_t size) {
  static const char corrupt[] = "Corrupt JPEG data: ";
  // The - 1 leaves out the terminating zero, so only the prefix is compared and skipped.
  if (!strncmp(words, corrupt, sizeof corrupt - 1)) words += sizeof corrupt - 1;
  snprintf(cause, size, "%s", words);
  // "Premature end" becomes "premature end", while "DHT" keeps its capitals because its second
  // letter is one too.
  if (isupper(static_cast<unsigned char>(cause[0])) && !isupper(static_cast<unsigned char>(cause[1])))
    cause[0] = static_cast<char>(tolower(static_cast<unsigned char>(cause[0])));
}

const char *Process(int marker) {
  switch (marker) {
    case 0xC3: return "lossless";
    case 0xC5: case 0xC6: case 0xC7: return "hierarchical";
    case 0xCB: return "lossless arithmetic coding";
    case 0xCD: case 0xCE: case 0xCF: return "hierarchical arithmetic coding";
    default: return nullptr;
  }
}

// The two flags are tested before the codes, since ReadJpeg also comes here for too many scans
// with no error set. A frame type that Process does not name falls through to the last branch and
// keeps the library's words.
void Refuse(const JpegReport &report, ReadResult *r) {
  int e = report.error;
  char words[JPEG_WORDS];
  Cause(report.errorWords, words, sizeof words);
  if (report.tooManyScans) {
    ReadFail(r, READ_UNSUPPORTED, "unsupported JPEG: more than %d scans", JPEG_MAX_SCANS);
  } else if (report.endOfInput) {
    ReadFail(r, READ_TRUNCATED, "truncated: premature end of JPEG file");
  } else if (e == JpegLibraryCode(JPEG_CODE_UNSUPPORTED_SOF) && Process(report.errorNumber)) {
    ReadFail(r, READ_UNSUPPORTED, "unsupported JPEG: %s", Process(report.errorNumber));
  } else if (e == JpegLibraryCode(JPEG_CODE_PRECISION)) {
    ReadFail(r, READ_UNSUPPORTED, "unsupported JPEG: %d-bit samples", report.errorNumber);
  } else if (e == JpegLibraryCode(JPEG_CODE_NO_HEIGHT)) {
    ReadFail(r, READ_UNSUPPORTED, "unsupported JPEG: height given after the scan (DNL)");
  } else if (e == JpegLibraryCode(JPEG_CODE_NO_MEMORY)) {
    ReadFail(r, READ_NO_MEMORY, "out of memory (JPEG decoder)");
  } else if (e == JpegLibraryCode(JPEG_CODE_MEMORY_LIMIT)) {
    ReadFail(r, READ_TOO_LARGE, "image too large: over the JPEG decoder's memory limit");
  } else {
    ReadFail(r, READ_CORRUPT, "corrupt: %s", words);
  }
}

// Damage from the first warning, else from what the library's state shows
// after the last scan.
void Judge(const JpegReport &report, const ReadOptions *options, Image *image, ReadResult *r) {
  // At most one cause is reported, the warning before the others.
  const uint32_t rows = report.height;
  char what[JPEG_WORDS + 64];
  if (report.warning) {
    bool ended = report.warning == JpegLibraryCode(JPEG_CODE_ENDED_EARLY) ||
                 report.warning == JpegLibraryCode(JPEG_CODE_DATA_ENDS);
    Cause(report.warningWords, what, sizeof what);
    // With 64 rows and 40 before the warning, 24 are missing; a component without any scan spoils
    // every row, so then all 64 are.
    uint32_t missing = report.uncodedComponent >= 0 ? rows : rows - report.rowsBeforeWarning;
    ReadDamage(r, options, image, ended ? READ_TRUNCATED : READ_CORRUPT, what, missing, rows);
  } else if (report.uncodedComponent >= 0) {
    // The report counts components from 0 and uses a negative number for none; messages count from
    // 1.
    snprintf(what, sizeof what, "component %d has no scan", report.uncodedComponent + 1);
    ReadDamage(r, options, image, READ_TRUNCATED, what, rows, rows);
  } else if (report.incompleteComponent >= 0) {
    snprintf(what, sizeof what, "the scans of component %d end before coefficient %d is complete",
             report.incompleteComponent + 1, report.incompleteCoefficient);
    ReadDamage(r, options, image, READ_TRUNCATED, what, 0, rows);
  }
}

}  // namespace

bool IsJpeg(const uint8_t *data, uint32_t size) {
  return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

ReadResult ReadJpeg(const uint8_t *data, uint32_t size, const ReadOptions *options, Image *image) {
  ReadResult r = ReadStart(image, IsJpeg(data, size), "JPEG");
  if (r.kind != READ_OK) return r;
  JpegReport report;
  // On false, `r` is returned as JpegDecode left it and the report is not consulted.
  if (!JpegDecode(data, size, options, image, &r, &report)) return r;
  if (report.error || report.tooManyScans) {
    Refuse(report, &r);
    return r;
  }
  Judge(report, options, image, &r);
  return r;
}
