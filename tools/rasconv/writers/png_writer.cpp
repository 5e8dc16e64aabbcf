#include "tools/rasconv/writers/png_writer.h"

#include <pthread.h>
#include <stdint.h>
#include <string.h>
#include <zlib.h>

#include "sunraster/checked.h"
#include "tools/rasconv/base/appender.h"
#include "tools/rasconv/base/big_endian.h"
#include "tools/rasconv/base/failable.h"
#include "tools/rasconv/writers/png_filter.h"

namespace {

const uint32_t IDAT_SIZE = 256 * 1024;  // bytes of one IDAT chunk
const uint32_t WINDOW = 32 * 1024;      // deflate's window: the dictionary of a block
const int MAX_THREADS = 64;

// zlib's memory comes from the same failable source as the rest, each block
// a cache line clear of its neighbours: the workers' streams are opened one
// after another on the calling thread, and the two ends of zlib's state hold
// counters that a worker writes for every byte and every symbol it makes.
const uint32_t APART = 64;

voidpf ZAlloc(voidpf, uInt items, uInt size) {
  uint32_t bytes = 0;
  if (!SizeMul(items, size, &bytes) || !SizeAdd(bytes, 2 * APART, &bytes)) return nullptr;
  uint8_t *block = static_cast<uint8_t *>(FailableAllocZeroed(1, bytes));
  return block ? block + APART : nullptr;
}

void ZFree(voidpf, voidpf block) {
  if (block) FailableFree(static_cast<uint8_t *>(block) - APART);
}

// ---- blocks ----

// One block of rows for a worker: it filters them and deflates them as a
// piece of raw deflate data ending on a byte boundary (sync flush; the last
// block finishes).  The block before stays until this one is collected: its
// last row is the row above this one's first, and the end of its filtered
// rows (a window at least) is this one's dictionary, so the pieces join as
// one stream.  A block waits only for the one before to be filtered.
struct Block {
  uint8_t *raw;  // the rows as they came, n bytes each
  uint32_t rows;
  const Block *previous;
  bool last;
  uint8_t *input;  // the rows filtered: rows * (n + 1) bytes
  uint32_t length;
  uint8_t *output;
  uint32_t outputLength;
  uLong adler;
  bool filtered;  // input is final (null if filtering failed): the next block may read it
  bool done;
  bool failed;
};

void FreeBlock(Block *b) {
  if (!b) return;
  FailableFree(b->raw);
  FailableFree(b->input);
  FailableFree(b->output);
  FailableFree(b);
}

bool FilterBlock(const RowShape *s, Block *b, const uint8_t *zeros) {
  uint32_t n = s->n, stride = n + 1;
  b->input = static_cast<uint8_t *>(FailableAlloc(static_cast<size_t>(b->rows) * stride));
  if (!b->input) return false;
  const Block *p = b->previous;
  const uint8_t *up = p ? p->raw + static_cast<size_t>(p->rows - 1) * n : zeros;
  for (uint32_t r = 0; r < b->rows; r++) {
    const uint8_t *row = b->raw + static_cast<size_t>(r) * n;
    FilterRow(s, row, up, b->input + static_cast<size_t>(r) * stride);
    up = row;
  }
  b->length = b->rows * stride;
  return true;
}

// The raw deflate stream of one thread, made once and reset for every
// piece (zlib's reset leaves it as a new one), so that a block costs no
// set-up of zlib's tables and window.
struct Deflater {
  z_stream z;
  bool open;
};

bool DeflaterOpen(Deflater *d, int level, int strategy) {
  memset(&d->z, 0, sizeof d->z);
  d->z.zalloc = ZAlloc;
  d->z.zfree = ZFree;
  d->open = deflateInit2(&d->z, level, Z_DEFLATED, -15, 8, strategy) == Z_OK;
  return d->open;
}

void DeflaterEnd(Deflater *d) {
  if (d->open) deflateEnd(&d->z);
  d->open = false;
}

// A thread of the writer's, with its deflate stream, opened before it starts.
struct Worker {
  FailableThread thread;
  Deflater deflater;
  PngWriter *writer;
};

// One raw deflate piece of the block's input with the given strategy, into
// a buffer of its own; false when zlib or memory fails.  Its dictionary is
// the end of the block before, read where it lies.
bool DeflatePiece(Deflater *d, const Block *b, int level, int strategy, uint8_t **out, uint32_t *length) {
  *out = nullptr;
  z_stream *z = &d->z;
  if (deflateReset(z) != Z_OK || deflateParams(z, level, strategy) != Z_OK) return false;
  const Block *p = b->previous;
  uint32_t keep = p ? (p->length < WINDOW ? p->length : WINDOW) : 0;
  if (keep && deflateSetDictionary(z, p->input + p->length - keep, keep) != Z_OK) return false;
  uLong bound = deflateBound(z, b->length) + 64;
  uint8_t *buffer = static_cast<uint8_t *>(FailableAlloc(bound));
  if (!buffer) return false;
  z->next_in = b->input;
  z->avail_in = b->length;
  z->next_out = buffer;
  z->avail_out = static_cast<uInt>(bound);
  int result = deflate(z, b->last ? Z_FINISH : Z_SYNC_FLUSH);
  if (z->avail_in != 0 || result != (b->last ? Z_STREAM_END : Z_OK)) {
    FailableFree(buffer);
    return false;
  }
  *out = buffer;
  *length = static_cast<uint32_t>(bound - z->avail_out);
  return true;
}

// Unfiltered rows (indices) of flat images shrink far more with run-length
// matching, photo-like ones with the usual search: such a block is deflated
// both ways, which costs little, and keeps the smaller piece.
bool DeflateBlock(const RowShape *s, Block *b, Deflater *d, int level, int strategy) {
  b->adler = adler32(adler32(0, nullptr, 0), b->input, b->length);
  if (!DeflatePiece(d, b, level, strategy, &b->output, &b->outputLength)) return false;
  if (s->filtered) return true;
  uint8_t *runs = nullptr;
  uint32_t runsLength = 0;
  if (!DeflatePiece(d, b, level, Z_RLE, &runs, &runsLength)) return false;
  bool runsWin = runsLength < b->outputLength;
  FailableFree(runsWin ? b->output : runs);
  if (runsWin) b->output = runs, b->outputLength = runsLength;
  return true;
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
  uint8_t *zeros;  // a row of zeros: the row above the first, and rows never delivered
  uint8_t *idatBuffer;
  Appender idat;  // compressed bytes, in chunks of IDAT_SIZE

  // One stream (threads 1): rows filtered and deflated as they come.
  bool serial;
  z_stream z;
  bool zOpen;
  uint8_t *zOut;
  const uint8_t *up;  // the row above: zeros, then previous
  uint8_t *previous;
  uint8_t *filteredRow;

  // Blocks of rows, deflated on worker threads (or on this one when the
  // image is one block), collected in order from a ring.  The lock, the
  // conditions, the ring and the workers exist from the second block on.
  uint32_t blockBytes;
  uint32_t rowsPerBlock;
  Block *current;  // filling
  Block *kept;     // the last collected block, until its successor is collected
  uLong adler;
  Worker *workers;  // workerSlots of them, workerCount started
  int workerSlots, workerCount;
  bool lockReady;
  pthread_mutex_t lock;
  pthread_cond_t toWork;   // a block submitted, or stopping
  pthread_cond_t changed;  // a block filtered or done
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
  PutBig32(head, length);
  memcpy(head + 4, type, 4);
  uLong crc = crc32(crc32(0, nullptr, 0), head + 4, 4);
  if (length) crc = crc32(crc, body, length);
  uint8_t tail[4];
  PutBig32(tail, static_cast<uint32_t>(crc));
  return Emit(w, head, 8) && (!length || Emit(w, body, length)) && Emit(w, tail, 4);
}

bool EmitIdat(void *context, const uint8_t *bytes, uint32_t count) {
  return Chunk(static_cast<PngWriter *>(context), "IDAT", bytes, count);
}

bool AppendIdat(PngWriter *w, const uint8_t *bytes, uint32_t count) {
  return !w->failed && AppenderPut(&w->idat, bytes, count);
}

// ---- one stream ----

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
  FilterRow(&w->shape, row, w->up, w->filteredRow);
  memcpy(w->previous, row, w->shape.n);
  w->up = w->previous;
  return SerialDeflate(w, w->filteredRow, w->shape.n + 1, Z_NO_FLUSH);
}

bool OpenStream(PngWriter *w) {
  size_t n = w->shape.n;
  w->serial = true;
  w->up = w->zeros;
  w->previous = static_cast<uint8_t *>(FailableAlloc(n));
  w->filteredRow = static_cast<uint8_t *>(FailableAlloc(n + 1));
  w->zOut = static_cast<uint8_t *>(FailableAlloc(IDAT_SIZE));
  w->z.zalloc = ZAlloc;
  w->z.zfree = ZFree;
  w->zOpen = w->previous && w->filteredRow && w->zOut &&
             deflateInit2(&w->z, w->level, Z_DEFLATED, 15, 8, w->strategy) == Z_OK;
  return w->zOpen;
}

// ---- blocks ----

// Filters and deflates one block on a worker.
void WorkBlock(PngWriter *w, Block *b, Deflater *d) {
  bool ok = FilterBlock(&w->shape, b, w->zeros);
  pthread_mutex_lock(&w->lock);
  b->filtered = true;
  pthread_cond_broadcast(&w->changed);
  while (b->previous && !b->previous->filtered) pthread_cond_wait(&w->changed, &w->lock);
  ok = ok && !w->stopping;  // abandoned: no use deflating
  pthread_mutex_unlock(&w->lock);
  ok = ok && (!b->previous || b->previous->input) && DeflateBlock(&w->shape, b, d, w->level, w->strategy);
  pthread_mutex_lock(&w->lock);
  b->failed = !ok;
  b->done = true;
  pthread_cond_broadcast(&w->changed);
  pthread_mutex_unlock(&w->lock);
}

void *Work(void *argument) {
  Worker *worker = static_cast<Worker *>(argument);
  PngWriter *w = worker->writer;
  pthread_mutex_lock(&w->lock);
  for (;;) {
    while (!w->stopping && w->taken == w->submitted) pthread_cond_wait(&w->toWork, &w->lock);
    if (w->taken == w->submitted) break;  // stopping, nothing left
    Block *b = w->ring[w->taken % w->ringSize];
    w->taken++;
    pthread_mutex_unlock(&w->lock);
    WorkBlock(w, b, &worker->deflater);
    pthread_mutex_lock(&w->lock);
  }
  pthread_mutex_unlock(&w->lock);
  return nullptr;
}

// All of the image in one block, on the calling thread: no thread is worth
// starting, and nothing needs a lock.
void WorkAlone(PngWriter *w, Block *b) {
  Deflater d = {};
  bool ok = FilterBlock(&w->shape, b, w->zeros) && DeflaterOpen(&d, w->level, w->strategy) &&
            DeflateBlock(&w->shape, b, &d, w->level, w->strategy);
  DeflaterEnd(&d);
  b->failed = !ok;
  b->done = true;
}

// A new block to fill, after the given one; room for the rows still to come
// up to a block's worth.
Block *NewBlock(PngWriter *w, const Block *previous) {
  Block *b = static_cast<Block *>(FailableAllocZeroed(1, sizeof(Block)));
  if (!b) return nullptr;
  uint32_t left = w->format.height - w->rowsDone;
  uint32_t rows = left < w->rowsPerBlock ? left : w->rowsPerBlock;
  b->previous = previous;
  b->raw = static_cast<uint8_t *>(FailableAlloc(static_cast<size_t>(rows) * w->shape.n));
  if (!b->raw) {
    FailableFree(b);
    return nullptr;
  }
  return b;
}

// Writes a finished block's piece.  The block before it is read no more.
void Collect(PngWriter *w, Block *b) {
  if (b->failed) w->failed = true;
  if (AppendIdat(w, b->output, b->outputLength))
    w->adler = adler32_combine(w->adler, b->adler, static_cast<z_off_t>(b->length));
  FailableFree(b->output);
  b->output = nullptr;
  FreeBlock(w->kept);
  w->kept = b;
}

// Waits for the oldest block in flight and collects it.
void CollectOldest(PngWriter *w) {
  pthread_mutex_lock(&w->lock);
  Block *b = w->ring[w->collected % w->ringSize];
  while (!b->done) pthread_cond_wait(&w->changed, &w->lock);
  w->ring[w->collected % w->ringSize] = nullptr;
  w->collected++;
  pthread_mutex_unlock(&w->lock);
  Collect(w, b);
}

// The lock and the two conditions; false (none made) when one fails.
bool MakeLock(PngWriter *w) {
  if (pthread_mutex_init(&w->lock, nullptr) != 0) return false;
  if (pthread_cond_init(&w->toWork, nullptr) != 0) {
    pthread_mutex_destroy(&w->lock);
    return false;
  }
  if (pthread_cond_init(&w->changed, nullptr) != 0) {
    pthread_cond_destroy(&w->toWork);
    pthread_mutex_destroy(&w->lock);
    return false;
  }
  w->lockReady = true;
  return true;
}

// A worker for each block the image makes (the last may be empty), up to
// the threads asked for.
bool StartWorkers(PngWriter *w) {
  if (!MakeLock(w)) return false;
  uint32_t blocks = w->format.height / w->rowsPerBlock + 1;
  int count = blocks < static_cast<uint32_t>(w->threads) ? static_cast<int>(blocks) : w->threads;
  w->ringSize = static_cast<uint32_t>(2 * count);
  w->ring = static_cast<Block **>(FailableAllocZeroed(w->ringSize, sizeof(Block *)));
  w->workers = static_cast<Worker *>(FailableAllocZeroed(static_cast<size_t>(count), sizeof(Worker)));
  if (!w->ring || !w->workers) return false;
  w->workerSlots = count;
  for (int i = 0; i < count; i++) {
    Worker *worker = &w->workers[i];
    worker->writer = w;
    if (!DeflaterOpen(&worker->deflater, w->level, w->strategy)) return false;
  }
  for (; w->workerCount < count; w->workerCount++) {
    Worker *worker = &w->workers[w->workerCount];
    if (!FailableThreadStart(&worker->thread, Work, worker)) return false;
  }
  return true;
}

// Hands the current block to the workers and starts the next one.
bool Submit(PngWriter *w, bool last) {
  Block *b = w->current;
  b->last = last;
  w->current = nullptr;
  if (!w->workers) {
    if (last) {
      WorkAlone(w, b);
      Collect(w, b);
      return !w->failed;
    }
    if (!StartWorkers(w)) {
      FreeBlock(b);
      return w->failed = true, false;
    }
  }
  if (w->submitted - w->collected == w->ringSize) CollectOldest(w);
  pthread_mutex_lock(&w->lock);
  w->ring[w->submitted % w->ringSize] = b;
  w->submitted++;
  pthread_cond_signal(&w->toWork);
  pthread_mutex_unlock(&w->lock);
  if (!last && !(w->current = NewBlock(w, b))) w->failed = true;
  return !w->failed;
}

bool BlockRow(PngWriter *w, const uint8_t *row) {
  Block *b = w->current;
  memcpy(b->raw + static_cast<size_t>(b->rows) * w->shape.n, row, w->shape.n);
  if (++b->rows == w->rowsPerBlock) Submit(w, false);
  return !w->failed;
}

bool OpenBlocks(PngWriter *w) {
  uint32_t n = w->shape.n, rows = w->blockBytes / n;
  uint32_t windowRows = (WINDOW + n) / (n + 1);  // a block is the next one's whole dictionary
  w->rowsPerBlock = rows > windowRows ? rows : windowRows;
  w->adler = adler32(0, nullptr, 0);
  w->current = NewBlock(w, nullptr);
  if (!w->current) return false;
  // The zlib header of the joined stream: deflate, 32 KiB window, the level's flag.
  int level = w->level;
  uint8_t header[2] = {0x78, static_cast<uint8_t>(level <= 1 ? 0x01 : level < 6 ? 0x5E : level == 6 ? 0x9C : 0xDA)};
  return AppenderPut(&w->idat, header, 2);
}

void StopWorkers(PngWriter *w) {
  if (w->workers) {
    pthread_mutex_lock(&w->lock);
    w->stopping = true;
    pthread_cond_broadcast(&w->toWork);
    pthread_mutex_unlock(&w->lock);
    for (int i = 0; i < w->workerCount; i++) FailableThreadJoin(&w->workers[i].thread);
    for (int i = 0; i < w->workerSlots; i++) DeflaterEnd(&w->workers[i].deflater);
    FailableFree(w->workers);
    w->workers = nullptr;
  }
  for (uint32_t i = 0; w->ring && i < w->ringSize; i++) FreeBlock(w->ring[i]);
  FailableFree(w->ring);
  w->ring = nullptr;
}

void Release(PngWriter *w) {
  StopWorkers(w);
  FreeBlock(w->current);
  FreeBlock(w->kept);
  if (w->lockReady) {
    pthread_cond_destroy(&w->changed);
    pthread_cond_destroy(&w->toWork);
    pthread_mutex_destroy(&w->lock);
  }
  if (w->zOpen) deflateEnd(&w->z);
  FailableFree(w->zOut);
  FailableFree(w->previous);
  FailableFree(w->filteredRow);
  FailableFree(w->zeros);
  FailableFree(w->idatBuffer);
  FailableFree(w);
}

bool WriteHeader(PngWriter *w) {
  const PngFormat *format = &w->format;
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  uint8_t ihdr[13];
  PutBig32(ihdr, format->width);
  PutBig32(ihdr + 4, format->height);
  ihdr[8] = static_cast<uint8_t>(format->bitDepth);
  ihdr[9] = static_cast<uint8_t>(format->colour);
  ihdr[10] = ihdr[11] = ihdr[12] = 0;  // deflate, adaptive filtering, no interlace
  bool ok = Emit(w, signature, 8) && Chunk(w, "IHDR", ihdr, 13);
  if (ok && format->colour == PNG_INDEXED)
    ok = Chunk(w, "PLTE", &format->palette[0][0], 3 * static_cast<uint32_t>(format->paletteCount));
  return ok;
}

}  // namespace

PngWriter *PngWriterBegin(const PngFormat *format, const PngCompression *how, PngSink sink, void *context) {
  PngWriter *w = static_cast<PngWriter *>(FailableAllocZeroed(1, sizeof(PngWriter)));
  if (!w) return nullptr;
  w->format = *format;
  w->sink = sink;
  w->context = context;
  w->level = how->level;
  int threads = how->threads;
  w->threads = threads < 1 ? 1 : threads > MAX_THREADS ? MAX_THREADS : threads;
  w->blockBytes = how->blockBytes;
  uint32_t channels = format->colour == PNG_RGB ? 3 : format->colour == PNG_RGBA ? 4 : 1;
  uint64_t bits = static_cast<uint64_t>(format->width) * channels * static_cast<uint32_t>(format->bitDepth);
  uint32_t n = static_cast<uint32_t>((bits + 7) / 8);
  w->shape.n = n;
  w->shape.bpp = channels;
  w->shape.filtered = format->colour != PNG_INDEXED && format->bitDepth == 8;
  w->strategy = w->shape.filtered ? Z_FILTERED : Z_DEFAULT_STRATEGY;
  // Rows of up to 65535 colour pixels: every size below stays far from 2^31.
  bool ok = bits <= 8u * 0x100000u && format->width > 0 && format->height > 0;
  if (ok) {
    w->zeros = static_cast<uint8_t *>(FailableAllocZeroed(n, 1));
    w->idatBuffer = static_cast<uint8_t *>(FailableAlloc(IDAT_SIZE));
    ok = w->zeros && w->idatBuffer;
  }
  if (ok) {
    AppenderStart(&w->idat, w->idatBuffer, IDAT_SIZE, EmitIdat, w);
    ok = w->threads == 1 ? OpenStream(w) : OpenBlocks(w);
  }
  if (!ok || !WriteHeader(w)) {
    Release(w);
    return nullptr;
  }
  return w;
}

bool PngWriterRow(PngWriter *w, const uint8_t *row) {
  if (w->failed || w->rowsDone >= w->format.height) return !w->failed;
  w->rowsDone++;
  return w->serial ? SerialRow(w, row) : BlockRow(w, row);
}

bool PngWriterFinish(PngWriter *w) {
  while (!w->failed && w->rowsDone < w->format.height) PngWriterRow(w, w->zeros);  // a load stopped short
  if (w->serial) {
    SerialDeflate(w, nullptr, 0, Z_FINISH);
  } else if (!w->failed && Submit(w, true)) {
    while (w->collected < w->submitted) CollectOldest(w);
    uint8_t trailer[4];
    PutBig32(trailer, static_cast<uint32_t>(w->adler));
    AppendIdat(w, trailer, 4);
  }
  if (!w->failed) AppenderFlush(&w->idat);
  Chunk(w, "IEND", nullptr, 0);
  bool ok = !w->failed;
  Release(w);
  return ok;
}

void PngWriterAbandon(PngWriter *w) { Release(w); }

