#include "tools/rasconv/png_writer.h"

#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

const uint32_t IDAT_SIZE = 256 * 1024;   // bytes of one IDAT chunk
const uint32_t BLOCK_SIZE = 512 * 1024;  // about the bytes of rows one worker takes at a time
const uint32_t WINDOW = 32 * 1024;       // deflate's window: the dictionary of a block
const int MAX_THREADS = 64;

void Put32(uint8_t *p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// ---- filters ----

inline uint8_t Paeth(uint8_t a, uint8_t b, uint8_t c) {
  int p = a + b - c;
  int pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

inline uint32_t Cost(const uint8_t *row, uint32_t n) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < n; i++) sum += row[i] < 128 ? row[i] : 256u - row[i];
  return sum;
}

// How rows are filtered: n bytes a row, bpp bytes a pixel; unfiltered rows
// (indexed, sub-byte) get filter 0.
struct RowShape {
  uint32_t n;
  uint32_t bpp;
  bool filtered;
};

// Writes the filter byte and the filtered row (n + 1 bytes) to out: the
// filter whose output has the smallest sum of absolute values.  scratch
// holds 5 * (n + 1) bytes; up is the row above (zeros for the first).
void FilterRow(const RowShape *s, const uint8_t *row, const uint8_t *up, uint8_t *scratch, uint8_t *out) {
  uint32_t n = s->n, bpp = s->bpp, stride = n + 1;
  if (!s->filtered) {
    out[0] = 0;
    memcpy(out + 1, row, n);
    return;
  }
  uint8_t *f[5];
  for (int k = 0; k < 5; k++) {
    f[k] = scratch + k * stride;
    f[k][0] = static_cast<uint8_t>(k);
    f[k]++;
  }
  for (uint32_t i = 0; i < n; i++) {
    uint8_t a = i >= bpp ? row[i - bpp] : 0, b = up[i], c = i >= bpp ? up[i - bpp] : 0;
    f[0][i] = row[i];
    f[1][i] = static_cast<uint8_t>(row[i] - a);
    f[2][i] = static_cast<uint8_t>(row[i] - b);
    f[3][i] = static_cast<uint8_t>(row[i] - ((a + b) >> 1));
    f[4][i] = static_cast<uint8_t>(row[i] - Paeth(a, b, c));
  }
  int best = 0;
  uint32_t bestCost = Cost(f[0], n);
  for (int k = 1; k < 5; k++) {
    uint32_t cost = Cost(f[k], n);
    if (cost < bestCost) best = k, bestCost = cost;
  }
  memcpy(out, f[best] - 1, stride);
}

// ---- blocks ----

// One block of rows for a worker: it filters them and deflates them as a
// piece of raw deflate data ending on a byte boundary (sync flush; the last
// block finishes).  The rows come raw with the lead rows before them: the
// first is the row above, the others are filtered again here to give the
// exact last window of the stream before this block, its dictionary.  So no
// block waits for another.
struct Block {
  uint8_t *raw;  // leadRows + ownRows rows of n bytes
  uint32_t leadRows, ownRows;
  bool last;
  uint8_t *input;  // the own rows filtered: ownRows * (n + 1) bytes
  uint32_t length;
  uint8_t dictionary[WINDOW];
  uint32_t dictionaryLength;
  uint8_t *output;
  uint32_t outputLength;
  uLong adler;
  bool done;
  bool failed;
};

// One raw deflate piece of the block's input with the given strategy, into
// a block of its own; false when zlib or memory fails.
bool DeflatePiece(const Block *b, int level, int strategy, uint8_t **out, uint32_t *length) {
  *out = nullptr;
  z_stream z;
  memset(&z, 0, sizeof z);
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) return false;
  if (b->dictionaryLength) deflateSetDictionary(&z, b->dictionary, b->dictionaryLength);
  uLong bound = deflateBound(&z, b->length) + 64;
  uint8_t *buffer = static_cast<uint8_t *>(malloc(bound));
  bool ok = buffer != nullptr;
  if (ok) {
    z.next_in = b->input;
    z.avail_in = b->length;
    z.next_out = buffer;
    z.avail_out = static_cast<uInt>(bound);
    int result = deflate(&z, b->last ? Z_FINISH : Z_SYNC_FLUSH);
    ok = z.avail_in == 0 && (b->last ? result == Z_STREAM_END : result == Z_OK);
  }
  deflateEnd(&z);
  if (!ok) {
    free(buffer);
    return false;
  }
  *out = buffer;
  *length = static_cast<uint32_t>(bound - z.avail_out);
  return true;
}

// Filters the block's rows: the lead rows into the dictionary, the own rows
// into the input.
bool FilterBlock(const RowShape *s, Block *b) {
  uint32_t n = s->n, stride = n + 1;
  uint8_t *scratch = static_cast<uint8_t *>(malloc(5 * static_cast<size_t>(stride)));
  uint8_t *zeros = static_cast<uint8_t *>(calloc(n ? n : 1, 1));
  b->input = static_cast<uint8_t *>(malloc(static_cast<size_t>(b->ownRows) * stride + 1));
  uint8_t *lead = b->leadRows > 1 ? static_cast<uint8_t *>(malloc(static_cast<size_t>(b->leadRows - 1) * stride)) : nullptr;
  bool ok = scratch && zeros && b->input && (b->leadRows <= 1 || lead);
  if (ok) {
    for (uint32_t r = 1; r < b->leadRows; r++)
      FilterRow(s, b->raw + static_cast<size_t>(r) * n, b->raw + static_cast<size_t>(r - 1) * n, scratch,
                lead + static_cast<size_t>(r - 1) * stride);
    uint32_t leadBytes = b->leadRows > 1 ? (b->leadRows - 1) * stride : 0;
    b->dictionaryLength = leadBytes < WINDOW ? leadBytes : WINDOW;
    if (b->dictionaryLength) memcpy(b->dictionary, lead + leadBytes - b->dictionaryLength, b->dictionaryLength);
    for (uint32_t r = 0; r < b->ownRows; r++) {
      uint32_t at = b->leadRows + r;
      const uint8_t *up = at ? b->raw + static_cast<size_t>(at - 1) * n : zeros;
      FilterRow(s, b->raw + static_cast<size_t>(at) * n, up, scratch, b->input + static_cast<size_t>(r) * stride);
    }
    b->length = b->ownRows * stride;
  }
  free(scratch);
  free(zeros);
  free(lead);
  return ok;
}

// Unfiltered rows (indices) of flat images shrink far more with run-length
// matching, photo-like ones with the usual search: such a block is deflated
// both ways, which costs little, and keeps the smaller piece.
void WorkBlock(const RowShape *s, Block *b, int level, int strategy) {
  if (!FilterBlock(s, b)) {
    b->failed = true;
    return;
  }
  b->adler = adler32(adler32(0, nullptr, 0), b->input, b->length);
  b->failed = !DeflatePiece(b, level, strategy, &b->output, &b->outputLength);
  uint8_t *runs = nullptr;
  uint32_t runsLength = 0;
  if (!b->failed && !s->filtered && DeflatePiece(b, level, Z_RLE, &runs, &runsLength)) {
    if (runsLength < b->outputLength) {
      free(b->output);
      b->output = runs;
      b->outputLength = runsLength;
    } else {
      free(runs);
    }
  }
}

}  // namespace

struct PngWriter {
  PngFormat format;
  PngSink sink;
  void *context;
  bool failed;
  int level;
  int strategy;
  int threads;
  RowShape shape;
  uint32_t rowsDone;
  uint8_t *idat;  // compressed bytes waiting for their chunk
  uint32_t idatUsed;

  // One thread: one zlib stream, rows filtered as they come.
  z_stream z;
  bool zOpen;
  uint8_t *zOut;
  uint8_t *previous;    // the last row, unfiltered (zeros before the first)
  uint8_t *candidates;  // five filtered rows
  uint8_t *filteredRow;

  // Worker threads: blocks in a ring, by sequence number.
  uint32_t rowsPerBlock;
  uint32_t historyRows;  // lead rows a block needs: a window's worth, and the row above
  uint8_t *history;      // the last historyRows rows, oldest first
  uint32_t historyUsed;
  Block *current;
  uLong adler;
  std::thread *workers;
  int workerCount;
  std::mutex lock;
  std::condition_variable toWork, toCollect;
  Block **ring;
  uint32_t ringSize;
  uint32_t submitted, taken, collected;
  bool stopping;
};

namespace {

bool Emit(PngWriter *w, const void *bytes, uint32_t count) {
  if (!w->failed && !w->sink(w->context, bytes, count)) w->failed = true;
  return !w->failed;
}

bool Chunk(PngWriter *w, const char *type, const uint8_t *body, uint32_t length) {
  uint8_t head[8];
  Put32(head, length);
  memcpy(head + 4, type, 4);
  uLong crc = crc32(crc32(0, nullptr, 0), head + 4, 4);
  if (length) crc = crc32(crc, body, length);
  uint8_t tail[4];
  Put32(tail, static_cast<uint32_t>(crc));
  return Emit(w, head, 8) && (!length || Emit(w, body, length)) && Emit(w, tail, 4);
}

bool FlushIdat(PngWriter *w) {
  if (w->idatUsed == 0) return !w->failed;
  bool ok = Chunk(w, "IDAT", w->idat, w->idatUsed);
  w->idatUsed = 0;
  return ok;
}

bool AppendIdat(PngWriter *w, const uint8_t *bytes, uint32_t count) {
  while (count > 0 && !w->failed) {
    uint32_t room = IDAT_SIZE - w->idatUsed;
    uint32_t n = count < room ? count : room;
    memcpy(w->idat + w->idatUsed, bytes, n);
    w->idatUsed += n;
    bytes += n;
    count -= n;
    if (w->idatUsed == IDAT_SIZE) FlushIdat(w);
  }
  return !w->failed;
}

// ---- one thread ----

bool SerialDeflate(PngWriter *w, const uint8_t *bytes, uint32_t count, int flush) {
  w->z.next_in = const_cast<uint8_t *>(bytes);
  w->z.avail_in = count;
  for (;;) {
    w->z.next_out = w->zOut;
    w->z.avail_out = IDAT_SIZE;
    int result = deflate(&w->z, flush);
    if (result == Z_STREAM_ERROR) return w->failed = true, false;
    if (!AppendIdat(w, w->zOut, IDAT_SIZE - w->z.avail_out)) return false;
    if (flush == Z_FINISH ? result == Z_STREAM_END : w->z.avail_out != 0) return true;
  }
}

bool SerialRow(PngWriter *w, const uint8_t *row) {
  FilterRow(&w->shape, row, w->previous, w->candidates, w->filteredRow);
  memcpy(w->previous, row, w->shape.n);
  return SerialDeflate(w, w->filteredRow, w->shape.n + 1, Z_NO_FLUSH);
}

// ---- worker threads ----

void Work(PngWriter *w) {
  std::unique_lock<std::mutex> hold(w->lock);
  for (;;) {
    w->toWork.wait(hold, [w] { return w->stopping || w->taken < w->submitted; });
    if (w->taken == w->submitted) return;  // stopping, nothing left
    Block *b = w->ring[w->taken % w->ringSize];
    w->taken++;
    hold.unlock();
    WorkBlock(&w->shape, b, w->level, w->strategy);
    hold.lock();
    b->done = true;
    w->toCollect.notify_all();
  }
}

void FreeBlock(Block *b) {
  if (!b) return;
  free(b->raw);
  free(b->input);
  free(b->output);
  free(b);
}

// A new block, its lead rows copied from the history.
Block *NewBlock(PngWriter *w) {
  Block *b = static_cast<Block *>(calloc(1, sizeof(Block)));
  if (!b) return nullptr;
  size_t rows = static_cast<size_t>(w->historyRows) + w->rowsPerBlock;
  b->raw = static_cast<uint8_t *>(malloc(rows * w->shape.n + 1));
  if (!b->raw) {
    free(b);
    return nullptr;
  }
  b->leadRows = w->historyUsed;
  memcpy(b->raw, w->history, static_cast<size_t>(w->historyUsed) * w->shape.n);
  return b;
}

void Collect(PngWriter *w, Block *b) {
  if (b->failed) w->failed = true;
  AppendIdat(w, b->output, b->outputLength);
  w->adler = adler32_combine(w->adler, b->adler, static_cast<z_off_t>(b->length));
  FreeBlock(b);
}

// Waits for the oldest block in flight and writes its piece.
void CollectOldest(PngWriter *w) {
  Block *b;
  {
    std::unique_lock<std::mutex> hold(w->lock);
    b = w->ring[w->collected % w->ringSize];
    w->toCollect.wait(hold, [b] { return b->done; });
    w->ring[w->collected % w->ringSize] = nullptr;
    w->collected++;
  }
  Collect(w, b);
}

bool StartWorkers(PngWriter *w) {
  w->ringSize = static_cast<uint32_t>(2 * w->threads);
  w->ring = static_cast<Block **>(calloc(w->ringSize, sizeof(Block *)));
  if (!w->ring) return false;
  w->workers = new std::thread[w->threads];
  for (int i = 0; i < w->threads; i++) w->workers[i] = std::thread(Work, w);
  w->workerCount = w->threads;
  return true;
}

// Hands the current block to the workers and starts the next one.
bool Submit(PngWriter *w, bool last) {
  Block *b = w->current;
  b->last = last;
  w->current = nullptr;
  if (!last && !(w->current = NewBlock(w))) {
    FreeBlock(b);
    return w->failed = true, false;
  }
  if (!w->workers) {
    if (last) {  // all of the image in one block: no thread is worth starting
      WorkBlock(&w->shape, b, w->level, w->strategy);
      Collect(w, b);
      return !w->failed;
    }
    if (!StartWorkers(w)) {
      FreeBlock(b);
      return w->failed = true, false;
    }
  }
  if (w->submitted - w->collected == w->ringSize) CollectOldest(w);
  {
    std::lock_guard<std::mutex> hold(w->lock);
    w->ring[w->submitted % w->ringSize] = b;
    w->submitted++;
  }
  w->toWork.notify_one();
  return !w->failed;
}

bool ParallelRow(PngWriter *w, const uint8_t *row) {
  uint32_t n = w->shape.n;
  Block *b = w->current;
  memcpy(b->raw + static_cast<size_t>(b->leadRows + b->ownRows) * n, row, n);
  b->ownRows++;
  if (w->historyUsed == w->historyRows) {  // keep the newest rows, oldest first
    memmove(w->history, w->history + n, static_cast<size_t>(w->historyRows - 1) * n);
    w->historyUsed--;
  }
  memcpy(w->history + static_cast<size_t>(w->historyUsed) * n, row, n);
  w->historyUsed++;
  if (b->ownRows == w->rowsPerBlock) Submit(w, false);
  return !w->failed;
}

void StopWorkers(PngWriter *w) {
  if (!w->workers) return;
  {
    std::lock_guard<std::mutex> hold(w->lock);
    w->stopping = true;
  }
  w->toWork.notify_all();
  for (int i = 0; i < w->workerCount; i++) w->workers[i].join();
  delete[] w->workers;
  w->workers = nullptr;
  for (uint32_t i = 0; i < w->ringSize; i++) FreeBlock(w->ring[i]);
}

void Release(PngWriter *w) {
  StopWorkers(w);
  FreeBlock(w->current);
  free(w->ring);
  free(w->history);
  if (w->zOpen) deflateEnd(&w->z);
  free(w->zOut);
  free(w->previous);
  free(w->candidates);
  free(w->filteredRow);
  free(w->idat);
  delete w;
}

}  // namespace

PngWriter *PngWriterBegin(const PngFormat *format, int level, int threads, PngSink sink, void *context) {
  PngWriter *w = new PngWriter();
  w->format = *format;
  w->sink = sink;
  w->context = context;
  w->level = level;
  w->threads = threads < 1 ? 1 : threads > MAX_THREADS ? MAX_THREADS : threads;
  uint32_t channels = format->colour == PNG_RGB ? 3 : 1;
  uint64_t bits = static_cast<uint64_t>(format->width) * channels * static_cast<uint32_t>(format->bitDepth);
  uint32_t n = static_cast<uint32_t>((bits + 7) / 8);
  w->shape.n = n;
  w->shape.bpp = channels;
  w->shape.filtered = format->colour != PNG_INDEXED && format->bitDepth == 8;
  w->strategy = w->shape.filtered ? Z_FILTERED : Z_DEFAULT_STRATEGY;
  w->adler = adler32(adler32(0, nullptr, 0), nullptr, 0);
  // Rows of up to 65535 colour pixels: every size below stays far from 2^31.
  bool ok = bits <= 8u * 0x100000u && format->width > 0 && format->height > 0;
  if (ok) {
    w->idat = static_cast<uint8_t *>(malloc(IDAT_SIZE));
    ok = w->idat != nullptr;
  }
  if (ok && w->threads == 1) {
    w->previous = static_cast<uint8_t *>(calloc(n, 1));
    w->candidates = static_cast<uint8_t *>(malloc(5 * (static_cast<size_t>(n) + 1)));
    w->filteredRow = static_cast<uint8_t *>(malloc(static_cast<size_t>(n) + 1));
    w->zOut = static_cast<uint8_t *>(malloc(IDAT_SIZE));
    ok = w->previous && w->candidates && w->filteredRow && w->zOut &&
         deflateInit2(&w->z, level, Z_DEFLATED, 15, 8, w->strategy) == Z_OK;
    w->zOpen = ok;
  } else if (ok) {
    w->rowsPerBlock = BLOCK_SIZE / n > 0 ? BLOCK_SIZE / n : 1;
    w->historyRows = (WINDOW + n) / (n + 1) + 1;
    w->history = static_cast<uint8_t *>(malloc(static_cast<size_t>(w->historyRows) * n));
    w->current = w->history ? NewBlock(w) : nullptr;
    ok = w->current != nullptr;
    // The zlib header of the joined stream: deflate, 32 KiB window, the level's flag.
    uint8_t header[2] = {0x78, static_cast<uint8_t>(level <= 1 ? 0x01 : level < 6 ? 0x5E : level == 6 ? 0x9C : 0xDA)};
    if (ok) memcpy(w->idat, header, 2), w->idatUsed = 2;
  }
  if (ok) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uint8_t ihdr[13];
    Put32(ihdr, format->width);
    Put32(ihdr + 4, format->height);
    ihdr[8] = static_cast<uint8_t>(format->bitDepth);
    ihdr[9] = static_cast<uint8_t>(format->colour);
    ihdr[10] = ihdr[11] = ihdr[12] = 0;  // deflate, adaptive filtering, no interlace
    ok = Emit(w, signature, 8) && Chunk(w, "IHDR", ihdr, 13);
    if (ok && format->colour == PNG_INDEXED)
      ok = Chunk(w, "PLTE", &format->palette[0][0], 3 * static_cast<uint32_t>(format->paletteCount));
  }
  if (!ok) {
    Release(w);
    return nullptr;
  }
  return w;
}

bool PngWriterRow(PngWriter *w, const uint8_t *row) {
  if (w->failed || w->rowsDone >= w->format.height) return !w->failed;
  w->rowsDone++;
  return w->threads == 1 ? SerialRow(w, row) : ParallelRow(w, row);
}

bool PngWriterFinish(PngWriter *w) {
  if (w->rowsDone < w->format.height) {  // a load stopped short: the rest stays zero
    uint8_t *zero = static_cast<uint8_t *>(calloc(w->shape.n, 1));
    if (!zero) w->failed = true;
    while (!w->failed && w->rowsDone < w->format.height) PngWriterRow(w, zero);
    free(zero);
  }
  if (w->threads == 1) {
    SerialDeflate(w, nullptr, 0, Z_FINISH);
  } else if (!w->failed) {
    Submit(w, true);
    while (w->collected < w->submitted) CollectOldest(w);
    uint8_t trailer[4];
    Put32(trailer, static_cast<uint32_t>(w->adler));
    AppendIdat(w, trailer, 4);
  }
  FlushIdat(w);
  Chunk(w, "IEND", nullptr, 0);
  bool ok = !w->failed;
  Release(w);
  return ok;
}

void PngWriterAbandon(PngWriter *w) { Release(w); }
