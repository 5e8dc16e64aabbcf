// rasconv's netpbm reader, netpbm writer and JSON strings on small cases.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "tools/rasconv/run/json.h"
#include "tools/rasconv/readers/netpbm.h"
#include "tools/rasconv/writers/pnm_writer.h"

namespace {

// The bytes of a literal, NULs included.
#define B(literal) std::string(literal, sizeof(literal) - 1)

// A PAM of one pixel.
std::string Pam(int depth, int maxval, const char *type, const std::string &raster) {
  // Long enough for the longest header used here: BLACKANDWHITE_ALPHA with maxval 255 takes 75
  // characters. A type name too long for the array would be cut by snprintf, and ENDHDR lost with
  // it.
  char header[128];
  snprintf(header, sizeof header, "P7\nWIDTH 1\nHEIGHT 1\nDEPTH %d\nMAXVAL %d\nTUPLTYPE %s\nENDHDR\n", depth, maxval,
           type);
  // The header ends at its NUL, but the raster is added by its own length, so zero samples in it
  // survive.
  return header + raster;
}

TEST(NetpbmReader, HeadersAcceptedAndRefused) {
  struct Case {
    std::string file;
    // Where this is not READ_OK the numbers after it are fillers and are not compared.
    ReadKind kind;
    // Channels are those of the image, not of the file: the BLACKANDWHITE_ALPHA case has depth 2
    // and comes out with 4.
    int32_t width, channels;
    // It is compared after scaling to 8 bits: a 1 at maxval 1 reads as 255, while the 1 that opens
    // the P1 raster is black and reads as 0.
    uint8_t first;  // the first sample read
  } cases[] = {
      // comments anywhere in a header, white space after them skipped
      {B("P2 # comment\n3 1 255 7 8 9"), READ_OK, 3, 1, 7},
      {B("P2\n# one\n  # two\n\t3 # w\n 1\n255\n9 8 7"), READ_OK, 3, 1, 9},
      {B("P5 #c\n  2 1 #c\n 255\n\x05\x06"), READ_OK, 2, 1, 5},
      {B("P1\n# c\n2 1\n1 0"), READ_OK, 2, 1, 0},
      {B("P3 2 1 255 # c\n 1 2 3 # c\n 4 5 6"), READ_OK, 2, 3, 1},
      // PAM: BLACKANDWHITE takes maxval 1 alone, with or without alpha
      {Pam(1, 1, "BLACKANDWHITE", B("\x01")), READ_OK, 1, 1, 255},
      {Pam(1, 255, "BLACKANDWHITE", B("\x01")), READ_CORRUPT, 0, 0, 0},
      {Pam(2, 1, "BLACKANDWHITE_ALPHA", B("\x01\x01")), READ_OK, 1, 4, 255},
      {Pam(2, 255, "BLACKANDWHITE_ALPHA", B("\x01\x01")), READ_CORRUPT, 0, 0, 0},
      {Pam(1, 255, "GRAYSCALE", B("\x80")), READ_OK, 1, 1, 128},
      {Pam(3, 255, "GRAYSCALE", B("\x80\x80\x80")), READ_UNSUPPORTED, 0, 0, 0},
  };
  for (const Case &c : cases) {
    Image image;
    const ReadOptions options = {0, false};
    ReadResult r = ReadNetpbm(reinterpret_cast<const uint8_t *>(c.file.data()), static_cast<uint32_t>(c.file.size()),
                              &options, &image);
    // The expectations describe the result and image as this call leaves them, not what ReadNetpbm
    // alone returns.
    ReadSettle(&r, &image);
    EXPECT_EQ(r.kind, c.kind) << c.file;
    if (r.kind != READ_OK) continue;
    EXPECT_EQ(image.width, c.width) << c.file;
    EXPECT_EQ(image.channels, c.channels) << c.file;
    EXPECT_EQ(image.pixels[0], c.first) << c.file;
    ImageFree(&image);
  }
}

// What the reader says about a raster it cannot take whole, and what it
// keeps when asked to: rows as far as they go, the rest zero.
TEST(NetpbmReader, DamageNamedAndKeptOnRequest) {
  struct Case {
    std::string file;
    // Passed as the second read option. It does not change the kind: the same short P5 file is
    // READ_TRUNCATED with it and without it.
    bool keep;
    ReadKind kind;
    // Compared as exact text. A row counts as missing unless it is whole: 3 bytes for rows of 2
    // give one whole row, so 2 of 3 are missing.
    const char *cause;
    // Also says whether an image is left at all. Asking to keep is not enough: with no whole row,
    // or a size refused as too large, there is none.
    bool padded;
    // A binary row cut short is dropped whole (01 02 03 keeps 01 02, then four zeros), but plain
    // text keeps the samples it has (1 2 3 gives 01 02 03 00).
    std::string pixels;  // when an image results
  } cases[] = {
      {B("P5 2 3 255\n\x01\x02\x03"), false, READ_TRUNCATED, "truncated: 2 of 3 rows missing", false, ""},
      {B("P5 2 3 255\n\x01\x02\x03"), true, READ_TRUNCATED, "truncated: 2 of 3 rows missing", true,
       B("\x01\x02\x00\x00\x00\x00")},
      {B("P2 2 2 255 1 2 3"), true, READ_TRUNCATED, "truncated: 1 of 2 rows missing", true, B("\x01\x02\x03\x00")},
      {B("P2 2 2 255 1 2 x 4"), false, READ_CORRUPT, "corrupt: a token not a sample, 1 of 2 rows missing", false, ""},
      {B("P5 2 3 255\n"), true, READ_TRUNCATED, "truncated: 3 of 3 rows missing", false, ""},  // not one row
      {B("P5 0 3 255\n"), false, READ_CORRUPT, "image has no pixels (width or height is 0)", false, ""},
      {B("P5 2 1 0\n\x00\x00"), false, READ_UNSUPPORTED, "unsupported maxval 0 (1 to 65535)", false, ""},
      {B("P5 4000 4000 255\n\x00"), true, READ_TOO_LARGE,
       "image too large for its file: 4000 x 4000 pixels declared, 1 bytes of pixel data (more than 8 pixels a byte)",
       false, ""},
      {Pam(4, 255, "CMYK", B("\0\0\0\0")), false, READ_UNSUPPORTED, "unsupported PAM tuple type CMYK (depth 4)",
       false, ""},
      {Pam(3, 255, "GRAYSCALE", B("\0\0\0")), false, READ_UNSUPPORTED,
       "unsupported PAM depth 3 for tuple type GRAYSCALE", false, ""},
      {B("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 5\nMAXVAL 255\nENDHDR\n\0\0\0\0\0"), false, READ_UNSUPPORTED,
       "unsupported PAM depth 5", false, ""},
      {B("P7\nWIDTH 1\nHEIGHT 1\nMAXVAL 255\nENDHDR\n\0"), false, READ_CORRUPT, "corrupt: PAM header without DEPTH",
       false, ""},
  };
  for (const Case &c : cases) {
    Image image;
    const ReadOptions options = {0, c.keep};
    ReadResult r = ReadNetpbm(reinterpret_cast<const uint8_t *>(c.file.data()), static_cast<uint32_t>(c.file.size()),
                              &options, &image);
    ReadSettle(&r, &image);
    EXPECT_EQ(r.kind, c.kind) << c.file;
    EXPECT_STREQ(r.cause, c.cause) << c.file;
    EXPECT_EQ(r.padded, c.padded) << c.file;
    // This equality holds because each case in the table is damaged or refused; a file read whole
    // has pixels too.
    EXPECT_EQ(image.pixels != nullptr, c.padded) << c.file;
    // The test is on the pixels, not the kind, since a truncated file can still leave an image to
    // compare and free.
    if (!image.pixels) continue;
    EXPECT_EQ(std::string(reinterpret_cast<char *>(image.pixels), c.pixels.size()), c.pixels) << c.file;
    ImageFree(&image);
  }
}

// A palette image of depth 8 whose entries are the given colours, one pixel
// per entry, written as `kind`.
std::string WritePnm(OutputKind kind, const uint8_t (*palette)[3], int32_t count) {
  Colours c;
  ColoursTake(&c, 8, false, palette, count);
  PnmFormat f;
  PnmFormatFor(&f, kind, &c, static_cast<uint32_t>(count), 1);
  // Sized for the most entries an 8-bit index can reach, 256, and for 3 bytes a pixel in the
  // widest format used here.
  uint8_t row[256], out[768];
  for (int32_t i = 0; i < count; i++) row[i] = static_cast<uint8_t>(i);
  PnmLine(&f, &c, row, out);
  // Both lengths come from the format: three PBM pixels fill one byte, three PGM pixels take
  // three, and a zero sample must not end the string.
  return std::string(f.header, f.headerBytes) + std::string(reinterpret_cast<char *>(out), f.lineBytes);
}

TEST(NetpbmWriter, SamplesOfEachFormat) {
  // 127 and 128 lie on either side of the PBM threshold. A set bit is black, so the three pixels
  // give bits 101, padded to A0.
  const uint8_t grey[3][3] = {{127, 127, 127}, {128, 128, 128}, {0, 0, 0}};
  const uint8_t colour[2][3] = {{255, 0, 0}, {0, 0, 255}};
  const uint8_t bw[2][3] = {{255, 255, 255}, {0, 0, 0}};
  struct Case {
    OutputKind kind;
    const uint8_t (*palette)[3];
    int32_t count;
    std::string expected;
  } cases[] = {
      // PBM: black below mid-grey, so 127 and 0 are black, 128 white
      {OUTPUT_PBM, grey, 3, B("P4\n3 1\n\xA0")},
      // PGM: grey levels as they are, colours by their luma (red 76, blue 29)
      {OUTPUT_PGM, grey, 3, B("P5\n3 1\n255\n\x7F\x80\x00")},
      {OUTPUT_PGM, colour, 2, B("P5\n2 1\n255\n\x4C\x1D")},
      {OUTPUT_PPM, colour, 2, B("P6\n2 1\n255\n\xFF\x00\x00\x00\x00\xFF")},
      {OUTPUT_PAM, colour, 2,
       B("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n\xFF\x00\x00\x00\x00\xFF")},
      {OUTPUT_PAM, grey, 3, B("P7\nWIDTH 3\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n\x7F\x80\x00")},
  };
  for (const Case &c : cases) EXPECT_EQ(WritePnm(c.kind, c.palette, c.count), c.expected) << c.kind;
  // At 1 bit a black and white palette is BLACKANDWHITE, 1 for white.
  Colours c;
  // The same call as in WritePnm but with depth 1, so the pixels in a row are packed eight to a
  // byte, the first in the highest bit.
  ColoursTake(&c, 1, false, bw, 2);
  PnmFormat f;
  PnmFormatFor(&f, OUTPUT_PAM, &c, 2, 1);
  EXPECT_NE(strstr(f.header, "MAXVAL 1\nTUPLTYPE BLACKANDWHITE\n"), nullptr);
  uint8_t row[1] = {0x40}, out[2];  // pixels 0 1
  PnmLine(&f, &c, row, out);
  // Index 0 is white and gives 1, index 1 is black and gives 0: the reverse of PBM, and one byte a
  // pixel instead of one bit.
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 0);
}

TEST(JsonString, EscapesWhatJsonRequires) {
  struct Case {
    const char *text, *json;
  } cases[] = {
      {"a.ras", "\"a.ras\""},
      {"dir\\sub\\a.ras", "\"dir\\\\sub\\\\a.ras\""},
      {"say \"hi\".ras", "\"say \\\"hi\\\".ras\""},
      {"tab\there\x01.ras", "\"tab\\u0009here\\u0001.ras\""},
  };
  for (const Case &c : cases) {
    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    PrintJsonString(f, c.text);
    char got[128] = "";
    // A stream must be repositioned between writing and reading; this also flushes the text and
    // goes back to its start.
    rewind(f);
    size_t n = fread(got, 1, sizeof got - 1, f);
    got[n] = 0;
    fclose(f);
    EXPECT_STREQ(got, c.json) << c.text;
  }
}

}  // namespace
