#include "tools/rasconv/png_writer.h"

#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

const uint32_t IDAT_SIZE = 256 * 1024;   // bytes of one IDAT chunk
const uint32_t BLOCK_SIZE = 512 * 1024;  // filtered bytes one worker deflates at a time
const uint32_t WINDOW = 32 * 1024;       // deflate's window: the dictionary of a block
const int MAX_THREADS = 64;

void Put32(uint8_t *p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// One block of filtered rows, deflated on a worker as a piece of raw deflate
// data ending on a byte boundary (sync flush; the last block finishes).
struct Block {
  uint8_t *input;
  uint32_t length;
  uint8_t dictionary[WINDOW];
  uint32_t dictionaryLength;
  bool last;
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

// Unfiltered rows (indices) of flat images shrink far more with run-length
// matching, photo-like ones with the usual search: such a block is deflated
// both ways, which costs little, and keeps the smaller piece.
void DeflateBlock(Block *b, int level, int strategy, bool tryRuns) {
  b->adler = adler32(adler32(0, nullptr, 0), b->input, b->length);
  b->failed = !DeflatePiece(b, level, strategy, &b->output, &b->outputLength);
  uint8_t *runs = nullptr;
  uint32_t runsLength = 0;
  if (!b->failed && tryRuns && DeflatePiece(b, level, Z_RLE, &runs, &runsLength)) {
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
  uint32_t rowBytes;  // without the filter byte
  uint32_t bytesPerPixel;
  bool filtered;
  uint32_t rowsDone;
  uint8_t *previous;   // the last row, unfiltered (zeros before the first)
  uint8_t *candidates; // five filtered rows, the filter byte first
  uint8_t *idat;       // compressed bytes waiting for their chunk
  uint32_t idatUsed;

  // One thread: one zlib stream.
  z_stream z;
  bool zOpen;
  uint8_t *zOut;

  // Worker threads: blocks in a ring, by sequence number.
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

// ---- worker threads ----

void Work(PngWriter *w) {
  std::unique_lock<std::mutex> hold(w->lock);
  for (;;) {
    w->toWork.wait(hold, [w] { return w->stopping || w->taken < w->submitted; });
    if (w->taken == w->submitted) return;  // stopping, nothing left
    Block *b = w->ring[w->taken % w->ringSize];
    w->taken++;
    hold.unlock();
    DeflateBlock(b, w->level, w->strategy, !w->filtered);
    hold.lock();
    b->done = true;
    w->toCollect.notify_all();
  }
}

void FreeBlock(Block *b) {
  if (!b) return;
  free(b->input);
  free(b->output);
  free(b);
}

Block *NewBlock() {
  Block *b = static_cast<Block *>(calloc(1, sizeof(Block)));
  if (b) b->input = static_cast<uint8_t *>(malloc(BLOCK_SIZE));
  if (b && !b->input) {
    free(b);
    b = nullptr;
  }
  return b;
}

// Waits for the oldest block in flight and writes its piece.
void CollectOldest(PngWriter *w) {
  Block *b;
  {
    std::unique_lock<std::mutex> hold(w->lock);
    b = w->ring[w->collected % w->ringSize];
    w->toCollect.wait(hold, [b] { return b->done; });
  }
  if (b->failed) w->failed = true;
  AppendIdat(w, b->output, b->outputLength);
  w->adler = adler32_combine(w->adler, b->adler, static_cast<z_off_t>(b->length));
  FreeBlock(b);
  std::lock_guard<std::mutex> hold(w->lock);
  w->ring[w->collected % w->ringSize] = nullptr;
  w->collected++;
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

// Hands the current block to the workers and starts the next one, primed
// with the last window of this one.
bool Submit(PngWriter *w, bool last) {
  Block *b = w->current;
  b->last = last;
  w->current = nullptr;
  if (!last) {
    w->current = NewBlock();
    if (!w->current) {
      FreeBlock(b);
      return w->failed = true, false;
    }
    uint32_t n = b->length < WINDOW ? b->length : WINDOW;
    memcpy(w->current->dictionary, b->input + b->length - n, n);
    w->current->dictionaryLength = n;
  }
  if (!w->workers) {
    if (last) {  // all of the image in one block: no thread is worth starting
      DeflateBlock(b, w->level, w->strategy, !w->filtered);
      if (b->failed) w->failed = true;
      AppendIdat(w, b->output, b->outputLength);
      w->adler = adler32_combine(w->adler, b->adler, static_cast<z_off_t>(b->length));
      FreeBlock(b);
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

bool ParallelDeflate(PngWriter *w, const uint8_t *bytes, uint32_t count) {
  while (count > 0 && !w->failed) {
    Block *b = w->current;
    uint32_t room = BLOCK_SIZE - b->length;
    uint32_t n = count < room ? count : room;
    memcpy(b->input + b->length, bytes, n);
    b->length += n;
    bytes += n;
    count -= n;
    if (b->length == BLOCK_SIZE) Submit(w, false);
  }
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

bool Compress(PngWriter *w, const uint8_t *bytes, uint32_t count) {
  return w->threads > 1 ? ParallelDeflate(w, bytes, count) : SerialDeflate(w, bytes, count, Z_NO_FLUSH);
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

// The row filtered all five ways; returns the one with the smallest sum of
// absolute values, the filter byte first.
const uint8_t *ChooseFilter(PngWriter *w, const uint8_t *row) {
  uint32_t n = w->rowBytes, bpp = w->bytesPerPixel, stride = n + 1;
  const uint8_t *up = w->previous;
  uint8_t *f[5];
  for (int k = 0; k < 5; k++) {
    f[k] = w->candidates + k * stride;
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
  return f[best] - 1;
}

void Release(PngWriter *w) {
  StopWorkers(w);
  FreeBlock(w->current);
  free(w->ring);
  if (w->zOpen) deflateEnd(&w->z);
  free(w->zOut);
  free(w->previous);
  free(w->candidates);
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
  w->rowBytes = static_cast<uint32_t>((bits + 7) / 8);
  w->bytesPerPixel = channels;
  w->filtered = format->colour != PNG_INDEXED && format->bitDepth == 8;
  w->strategy = w->filtered ? Z_FILTERED : Z_DEFAULT_STRATEGY;
  w->adler = adler32(0, nullptr, 0);
  bool ok = bits <= 0x7FFFFFF0u && format->width > 0 && format->height > 0;
  if (ok) {
    w->previous = static_cast<uint8_t *>(calloc(w->rowBytes, 1));
    w->candidates = static_cast<uint8_t *>(malloc(5 * (static_cast<size_t>(w->rowBytes) + 1)));
    w->idat = static_cast<uint8_t *>(malloc(IDAT_SIZE));
    ok = w->previous && w->candidates && w->idat && static_cast<uint64_t>(w->rowBytes) * 5 < 0x7FFFFFF0u;
  }
  if (ok && w->threads == 1) {
    w->zOut = static_cast<uint8_t *>(malloc(IDAT_SIZE));
    ok = w->zOut && deflateInit2(&w->z, level, Z_DEFLATED, 15, 8, w->strategy) == Z_OK;
    w->zOpen = ok;
  } else if (ok) {
    w->current = NewBlock();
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
  if (!w->filtered) {
    static const uint8_t none = 0;
    return Compress(w, &none, 1) && Compress(w, row, w->rowBytes);
  }
  const uint8_t *best = ChooseFilter(w, row);
  memcpy(w->previous, row, w->rowBytes);
  return Compress(w, best, w->rowBytes + 1);
}

bool PngWriterFinish(PngWriter *w) {
  if (w->rowsDone < w->format.height) {  // a load stopped short: the rest stays zero
    uint8_t *zero = static_cast<uint8_t *>(calloc(w->rowBytes, 1));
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
