// A PNG written row by row: each row filtered as it arrives (png_filter.h)
// and deflated over zlib, on one thread or in blocks of rows on worker
// threads whose pieces join into one zlib stream (each worker keeps one
// deflate stream and resets it per block).  Memory: a few rows, plus the
// blocks in flight and a deflate stream a worker.
#ifndef RASCONV_PNG_WRITER_H
#define RASCONV_PNG_WRITER_H

#include <stdint.h>

enum PngColour { PNG_GREY = 0, PNG_RGB = 2, PNG_INDEXED = 3, PNG_RGBA = 6 };

struct PngFormat {
  uint32_t width;
  uint32_t height;
  int32_t bitDepth;  // 1, 4 or 8 (8 for PNG_RGB and PNG_RGBA)
  PngColour colour;
  int32_t paletteCount;  // PNG_INDEXED: 1 to 256 entries
  uint8_t palette[256][3];
};

// Where the file's bytes go, in order; false stops the writer.
typedef bool (*PngSink)(void *context, const void *bytes, uint32_t count);

struct PngWriter;

// The bytes of rows a worker takes at a time in the shipped program.  An
// image of one block is deflated on the calling thread: from two blocks on,
// two threads already beat one (600 x 600 colour: 0.08 s against 0.12 s).
const uint32_t PNG_BLOCK_BYTES = 512 * 1024;

// How a writer deflates.  level: zlib's 1 to 9.  threads: 1 deflates on the
// calling thread, and so does any number for an image of one block.
// blockBytes: about the bytes of rows a worker takes at a time
// (PNG_BLOCK_BYTES; tests take fewer, so that small images make many
// blocks); a block always holds a deflate window's worth, whatever is asked.
struct PngCompression {
  int level;
  int threads;
  uint32_t blockBytes;
};

// Null when memory runs out or the sink fails.
PngWriter *PngWriterBegin(const PngFormat *format, const PngCompression *how, PngSink sink, void *context);
// One row of the image's samples, packed from the high bits.  False once
// anything failed: then the writer only waits for PngWriterAbandon (or
// PngWriterFinish, which says false).
bool PngWriterRow(PngWriter *w, const uint8_t *row);
// Ends the stream (rows not delivered are written as zeros), writes IEND and
// releases the writer; false when anything failed.
bool PngWriterFinish(PngWriter *w);
// Releases the writer without finishing the file.
void PngWriterAbandon(PngWriter *w);

#endif
