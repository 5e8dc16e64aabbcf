// The fuzz targets of the native lane.  Each takes one input, drives the
// codec through the in-memory host, checks the invariants after every call
// and aborts with a message on a violation.  Always returns 0.
#ifndef SUNRAS_FUZZ_TARGETS_H
#define SUNRAS_FUZZ_TARGETS_H

#include <stddef.h>
#include <stdint.h>

// Option bytes, then a file: probe it, then load it as the host would.
int FuzzProbeLoad(const uint8_t *data, size_t size);
// Bytes to encode: the encoder's output must decode to exactly the input.
int FuzzRoundTrip(const uint8_t *data, size_t size);
// Option bytes, then pixel bytes: a save through a host whose conversion
// follows the input; a saved file must load back to the converted rows.
int FuzzSave(const uint8_t *data, size_t size);
// A whole file for rasconv's defect analyser: reads stay inside the input and
// the defects reported are consistent.
int FuzzAnalyse(const uint8_t *data, size_t size);

// Bytes for the converter's netpbm and PAM reader.
int FuzzNetpbm(const uint8_t *data, size_t size);
// An option byte (keep damaged images, pixel limit), then bytes for the
// converter's BMP, TGA and GIF readers.
int FuzzBmp(const uint8_t *data, size_t size);
int FuzzTga(const uint8_t *data, size_t size);
int FuzzGif(const uint8_t *data, size_t size);
// Bytes for the converter's PNG reader.
int FuzzPng(const uint8_t *data, size_t size);
// An option byte (keep damaged images, pixel limit), then bytes for the
// converter's JPEG reader.
int FuzzJpeg(const uint8_t *data, size_t size);

#endif
