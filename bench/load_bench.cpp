// fltLoad speed on large images held in memory, beside the two memcpy
// references over the same byte count.  Run by tools/bench.sh.
#include <stdio.h>
#include <string.h>

#include "bench/common.h"
#include "bench/images.h"
#include "bench/paths.h"
#include "sunraster/run_token.h"
#include "support/plugin.h"

namespace {

const uint32_t IMAGE_SIZE = 4000;  // width and height of every image
const int32_t READ_BUFFER = 65536;

// Tokens of an encoded stream: runs and literal bytes.
std::string TokenNote(const Bytes &encoded) {
  // A token of length 1 counts as a literal byte and a longer one as a run, whatever its size in
  // the stream.
  size_t runs = 0, literals = 0;
  for (size_t i = 0; i < encoded.size();) {
    RunToken t = TokenAt(&encoded[i], encoded.size() - i);
    // Size 0 means no token could be taken here; going on would add 0 to i and never end.
    if (t.size == 0) break;
    if (t.length > 1) runs++;
    else literals++;
    i += t.size;
  }
  char s[80];
  snprintf(s, sizeof s, "%.2f M runs, %.1f M literal bytes", runs / 1e6, literals / 1e6);
  return s;
}

struct LoadCase {
  const char *name;
  Bytes file;
  uint32_t decodedBytes;
  // PrintLine compares this text with "warm" and takes the fresh reference for anything else.
  const char *goalReference;
  double goalFactor;  // 0: no goal
  std::string note;
};

// Three planes of 256 entries, one after the other, as a Sun raster colour map stores red, green
// and blue. Entries 5, 261 and 517 all hold 5, so pixel value 5 shows as grey level 5.
Bytes GreyMap() {
  Bytes map(768);
  for (int i = 0; i < 768; i++) map[i] = (uint8_t)(i % 256);
  return map;
}

std::vector<LoadCase> Cases() {
  std::vector<LoadCase> cases;
  const size_t pixels = (size_t)IMAGE_SIZE * IMAGE_SIZE;
  // One scene serves all the noisy images and its generator runs on from one to the next.
  // Reordering, adding or removing a draw therefore changes the images after it, and timings are
  // no longer comparable with earlier ones.
  Scene scene(12345);
  auto photo = [&](uint32_t x, uint32_t y, int c) { return scene.Photo(x, y, c); };
  Bytes gray = Draw(IMAGE_SIZE, IMAGE_SIZE, 1, IMAGE_SIZE, photo);
  Bytes encoded = EncodeValidRuns(gray.data(), gray.size());
  cases.push_back({"8-bit encoded, photo-like", RasImage(IMAGE_SIZE, IMAGE_SIZE, 8, 2, GreyMap(), encoded),
                   (uint32_t)pixels, "fresh", 2.0, TokenNote(encoded)});
  // The densest token stream of the set (no goal; shown for scale).
  Bytes smooth = Draw(IMAGE_SIZE, IMAGE_SIZE, 1, IMAGE_SIZE,
                      [&](uint32_t x, uint32_t y, int c) { return scene.SmoothNoisy(x, y, c); });
  encoded = EncodeValidRuns(smooth.data(), smooth.size());
  cases.push_back({"8-bit encoded, smooth, light noise", RasImage(IMAGE_SIZE, IMAGE_SIZE, 8, 2, GreyMap(), encoded),
                   (uint32_t)pixels, "fresh", 0, TokenNote(encoded)});
  // Gives back the 16 MB of pixels before the next image is drawn; the case keeps only its file.
  smooth = Bytes();

  Bytes flat = Draw(IMAGE_SIZE, IMAGE_SIZE, 1, IMAGE_SIZE, [](uint32_t x, uint32_t y, int) { return FlatAreas(x, y); });
  encoded = EncodeValidRuns(flat.data(), flat.size());
  cases.push_back({"8-bit encoded, flat", RasImage(IMAGE_SIZE, IMAGE_SIZE, 8, 2, GreyMap(), encoded), (uint32_t)pixels,
                   "fresh", 1.5, TokenNote(encoded)});

  // A row is 3 * 4000 = 12000 bytes. That is even, so the 16-bit row padding of the format adds
  // nothing and the pixels can go into the file as drawn.
  Bytes rgb = Draw(IMAGE_SIZE, IMAGE_SIZE, 3, 3 * IMAGE_SIZE, photo);
  cases.push_back({"24-bit standard", RasImage(IMAGE_SIZE, IMAGE_SIZE, 24, 1, {}, rgb), (uint32_t)rgb.size(), "warm", 3.0, ""});
  rgb = Bytes();

  cases.push_back({"8-bit standard", RasImage(IMAGE_SIZE, IMAGE_SIZE, 8, 1, GreyMap(), gray), (uint32_t)pixels, "warm", 3.0, ""});

  // 1 bit, the photo dithered.
  Bytes bits = Dither(gray, IMAGE_SIZE, IMAGE_SIZE, IMAGE_SIZE, IMAGE_SIZE / 8);
  // The dithered rows are 4000 / 8 = 500 bytes, also even, and the encoder sees them as one
  // continuous stream, so a run may cross from one row into the next.
  encoded = EncodeValidRuns(bits.data(), bits.size());
  cases.push_back({"1-bit encoded, dithered", RasImage(IMAGE_SIZE, IMAGE_SIZE, 1, 2, {}, encoded), (uint32_t)bits.size(),
                   "fresh", 4.0, TokenNote(encoded)});
  return cases;
}

struct RowSink {
  int32_t baseBytes;
  int32_t workBytes;  // kernel bytes held by the load while rows are delivered
  uint32_t checksum;
};

int32_t SUNRAS_CALL TakeRow(FileSummary *, HostBitmap *, uint8_t *row, int32_t flags, int32_t, int32_t,
                            uint32_t user) {
  // The sink's address travels through the 32-bit user value; this works because host.h refuses to
  // compile with pointers of any other size.
  RowSink *s = (RowSink *)(uintptr_t)user;
  // Measured at the first row, while the load still holds its buffers; after the call returns they
  // may be gone.
  if (flags & ROW_FIRST) s->workBytes = Kernel::LiveBytes() - s->baseBytes;
  s->checksum += row[0];
  // 1 is the success code; other callback results are passed back to the caller and would show up
  // as a failed load.
  return 1;
}

}  // namespace

int main() {
  MemFs fs;
  ThreadSettings settings = BenchInit(fs);
  std::vector<LoadCase> cases = Cases();

  printf("fltLoad from memory, %ux%u images, read buffer %d bytes; MB = 10^6 bytes of decoded rows;\n"
         "x warm / x fresh: load time as a multiple of the memcpy reference over the same bytes;\n"
         "byte-encoded cases on the SSE2 path, then on the portable one (as without SSE2)\n",
         IMAGE_SIZE, IMAGE_SIZE, READ_BUFFER);
  PrintHeader("");
  for (const LoadCase &c : cases) {
    fs.files["image.ras"] = c.file;
    FileSummary summary;
    memset(&summary, 0, sizeof summary);
    // The probe has to come first: the bitmap and the load request below are both built from the
    // summary it fills.
    InfoRequest info = ProbeRequest(fs.OpenDirect("image.ras"), &summary, &settings, 0);
    if (ThePlugin().info(&info) != 1) {
      printf("%s: probe failed\n", c.name);
      return 1;
    }
    fs.CloseDirect(info.fileHandle);

    HostBitmap bitmap = BitmapFor(summary);
    // The baseline is taken before any load, so only bytes allocated since then count as work
    // memory.
    RowSink sink = {Kernel::LiveBytes(), 0, 0};
    LoadRequest request = LoadRequestFor("image.ras", &bitmap, TakeRow, (uint32_t)(uintptr_t)&sink, READ_BUFFER,
                                         &summary, &settings);
    double seconds = 0;
    auto call = [&] { return ThePlugin().load(&request); };
    int32_t result = BestOfCalls(5, call, &seconds);
    // The header is a series of big-endian 32-bit words and ras_type is the sixth, at bytes 20 to
    // 23, so byte 23 is its lowest byte.
    const bool encoded = c.file[23] == 2;  // ras_type
    double portableSeconds = 0;
    // Runs only after the first path succeeded, so a failure there is not overwritten by this
    // result.
    if (encoded && result == 1) result = PortableBestOfCalls(5, call, &portableSeconds);
    if (result != 1) {
      printf("%s: load failed with %d\n", c.name, result);
      return 1;
    }
    char note[160];
    snprintf(note, sizeof note, "(file %.1f MB, work memory %d bytes%s%s)", c.file.size() / 1e6, sink.workBytes,
             c.note.empty() ? "" : "; ", c.note.c_str());
    // Both references copy the decoded size, not the file size, since the load is judged by the
    // rows it delivers.
    double warm = WarmCopySeconds(c.decodedBytes), fresh = FreshCopySeconds(c.decodedBytes);
    PrintLine({c.name, c.decodedBytes, seconds, warm, fresh, c.goalReference, c.goalFactor, note});
    if (encoded)
      PrintLine({"  portable path", c.decodedBytes, portableSeconds, warm, fresh, c.goalReference, 0,
                 PortableNote(portableSeconds, seconds)});
  }
  return 0;
}
