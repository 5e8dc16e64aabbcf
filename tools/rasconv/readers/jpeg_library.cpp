#include "tools/rasconv/readers/jpeg_library.h"

#include <limits.h>
#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// The library's error manager and progress monitor, with where an error
// returns to and what the reports say.  `error` first: the library's
// pointer to it is a pointer to the whole.
struct Session {
  jpeg_error_mgr error;
  jpeg_progress_mgr progress;
  jmp_buf exit;
  JpegReport *report;
  bool coded[MAX_COMPONENTS];
};

Session *Of(j_common_ptr cinfo) { return reinterpret_cast<Session *>(cinfo->err); }

void Words(j_common_ptr cinfo, char *words) {
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  snprintf(words, JPEG_WORDS, "%s", text);
}

void OnError(j_common_ptr cinfo) {
  Session *s = Of(cinfo);
  s->report->error = cinfo->err->msg_code;
  s->report->errorNumber = cinfo->err->msg_parm.i[0];
  Words(cinfo, s->report->errorWords);
  longjmp(s->exit, 1);
}

// Rows decoded in full from whole data, at a warning: a warning inside a
// scan that gives components their first data (a sequential scan, a
// progressive file's first DC scan) spoils its iMCU row, and the one before
// it (upsampling and block smoothing draw on neighbours); anywhere else no
// row is without its data, though some may lack precision.
uint32_t RowsWhole(j_decompress_ptr cinfo) {
  bool firstData = !cinfo->progressive_mode || (cinfo->Ss == 0 && cinfo->Ah == 0);
  if (cinfo->total_iMCU_rows == 0 || cinfo->input_iMCU_row >= cinfo->total_iMCU_rows || !firstData)
    return cinfo->image_height;
  uint32_t done = cinfo->input_iMCU_row ? cinfo->input_iMCU_row - 1 : 0;
  uint64_t rows = static_cast<uint64_t>(done) * static_cast<uint32_t>(cinfo->max_v_samp_factor) * DCTSIZE;
  return rows < cinfo->image_height ? static_cast<uint32_t>(rows) : cinfo->image_height;
}

// Warnings (level -1) are counted and the first is kept; trace messages
// are not wanted.
void OnMessage(j_common_ptr cinfo, int level) {
  if (level != -1 || cinfo->err->msg_code == JWRN_JFIF_MAJOR) return;
  JpegReport *r = Of(cinfo)->report;
  int code = cinfo->err->msg_code;
  if (code == JWRN_JPEG_EOF) r->endOfInput = true;
  cinfo->err->num_warnings++;
  if (r->warning) return;
  r->warning = code;
  Words(cinfo, r->warningWords);
  r->rowsBeforeWarning = RowsWhole(reinterpret_cast<j_decompress_ptr>(cinfo));
}

void MarkScan(Session *s, j_decompress_ptr cinfo) {
  for (int i = 0; i < cinfo->comps_in_scan; i++) s->coded[cinfo->cur_comp_info[i]->component_index] = true;
}

// Called before each step through a file of several scans: notes the
// components of the scan begun and ends a file of too many scans.
void OnProgress(j_common_ptr cinfo) {
  Session *s = Of(cinfo);
  j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(cinfo);
  MarkScan(s, d);
  if (d->input_scan_number <= JPEG_MAX_SCANS) return;
  s->report->tooManyScans = true;
  longjmp(s->exit, 1);
}

// After the last scan: the first component without a scan, and the first
// coefficient of a progressive file not brought to full precision.
void CheckCoverage(const Session *s, j_decompress_ptr cinfo, JpegReport *r) {
  for (int c = 0; c < cinfo->num_components && r->uncodedComponent < 0; c++) {
    bool coded = s->coded[c] && (!cinfo->progressive_mode || cinfo->coef_bits[c][0] >= 0);
    if (!coded) r->uncodedComponent = c;
  }
  if (!cinfo->progressive_mode) return;
  for (int c = 0; c < cinfo->num_components && r->incompleteComponent < 0; c++)
    for (int k = 0; k < DCTSIZE2; k++)
      if (cinfo->coef_bits[c][k] != 0) {
        r->incompleteComponent = c;
        r->incompleteCoefficient = k;
        break;
      }
}

uint8_t Times(JSAMPLE a, JSAMPLE k) { return static_cast<uint8_t>((2u * a * k + 255u) / 510u); }

// The rows of the image, the library writing into them; CMYK through a
// row of the library's own memory, made red-green-blue.
void ReadRows(j_decompress_ptr cinfo, Image *image) {
  const size_t stride = static_cast<size_t>(image->width) * static_cast<size_t>(image->channels);
  const bool cmyk = cinfo->out_color_space == JCS_CMYK;
  JSAMPARRAY row = nullptr;
  if (cmyk) row = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                              4 * cinfo->output_width, 1);
  while (cinfo->output_scanline < cinfo->output_height) {
    uint8_t *out = image->pixels + stride * cinfo->output_scanline;
    if (!cmyk) {
      JSAMPROW rows[16];
      JDIMENSION n = 0;
      while (n < 16 && cinfo->output_scanline + n < cinfo->output_height) rows[n] = out + stride * n, n++;
      jpeg_read_scanlines(cinfo, rows, n);
      continue;
    }
    jpeg_read_scanlines(cinfo, row, 1);
    for (JDIMENSION x = 0; x < cinfo->output_width; x++) {
      const JSAMPLE *p = row[0] + 4 * x;
      out[3 * x] = Times(p[0], p[3]);
      out[3 * x + 1] = Times(p[1], p[3]);
      out[3 * x + 2] = Times(p[2], p[3]);
    }
  }
}

// The header's checks: the components rasconv makes pixels of, the size
// limits, the image allocated.  A file in arithmetic coding has no ratio:
// its coder can spend far less than a bit on a block.
bool Accept(j_decompress_ptr cinfo, uint32_t size, const ReadOptions *options, Image *image, ReadResult *result) {
  int n = cinfo->num_components;
  J_COLOR_SPACE space = cinfo->jpeg_color_space;
  if (!((n == 1 && space == JCS_GRAYSCALE) || (n == 3 && (space == JCS_YCbCr || space == JCS_RGB)) ||
        (n == 4 && (space == JCS_CMYK || space == JCS_YCCK))))
    return ReadFail(result, READ_UNSUPPORTED, "unsupported JPEG: %d components", n);
  uint32_t ratio = cinfo->arith_code ? UINT32_MAX : READ_RATIO_JPEG;
  if (!ReadCheckSize(result, options, cinfo->image_width, cinfo->image_height, size, ratio)) return false;
  cinfo->out_color_space = n == 1 ? JCS_GRAYSCALE : n == 3 ? JCS_RGB : JCS_CMYK;
  if (!ReadAllocate(result, image, cinfo->image_width, cinfo->image_height, n == 1 ? 1 : 3)) return false;
  image->sourceDepth = n == 1 ? 8 : 24;
  return true;
}

// The library's memory beyond the image: its coefficient buffer (two bytes
// a coefficient, up to four full components), and room for its rows and
// for blocks padding the edges.  0: no limit.
long MemoryLimit(const ReadOptions *options) {
  if (!options->maxPixels) return 0;
  const uint64_t most = static_cast<uint64_t>(LONG_MAX);
  if (options->maxPixels > most / 8) return LONG_MAX;
  uint64_t bytes = options->maxPixels * 8 + (64u << 20);
  return bytes > most ? LONG_MAX : static_cast<long>(bytes);
}

}  // namespace

int JpegLibraryCode(JpegCode code) {
  static const int codes[] = {JWRN_JPEG_EOF,    JWRN_HIT_MARKER,    JERR_SOF_UNSUPPORTED, JERR_BAD_PRECISION,
                              JERR_EMPTY_IMAGE, JERR_OUT_OF_MEMORY, JERR_NO_BACKING_STORE};
  return codes[code];
}

// Every library call is made here, between the setjmp and the destroy, or
// in the plain functions above that this one calls: none of them owns
// memory, so the library's longjmp passes no frame with anything to free.
bool JpegDecode(const uint8_t *data, uint32_t size, const ReadOptions *options, Image *image, ReadResult *result,
                JpegReport *report) {
  memset(report, 0, sizeof *report);
  report->uncodedComponent = report->incompleteComponent = report->incompleteCoefficient = -1;
  jpeg_decompress_struct cinfo;
  Session s;
  memset(&s, 0, sizeof s);
  s.report = report;
  cinfo.err = jpeg_std_error(&s.error);
  s.error.error_exit = OnError;
  s.error.emit_message = OnMessage;
  s.progress.progress_monitor = OnProgress;
  bool accepted = true;
  if (setjmp(s.exit)) {
    jpeg_destroy_decompress(&cinfo);
    return true;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.progress = &s.progress;
  cinfo.mem->max_memory_to_use = MemoryLimit(options);
  jpeg_mem_src(&cinfo, data, size);
  jpeg_read_header(&cinfo, TRUE);
  report->height = cinfo.image_height;
  MarkScan(&s, &cinfo);
  accepted = Accept(&cinfo, size, options, image, result);
  if (accepted) {
    jpeg_start_decompress(&cinfo);
    ReadRows(&cinfo, image);
    CheckCoverage(&s, &cinfo, report);
    jpeg_finish_decompress(&cinfo);
  }
  jpeg_destroy_decompress(&cinfo);
  return accepted;
}
