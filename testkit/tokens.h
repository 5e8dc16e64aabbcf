// The byte-encoded type's writer rules written out plainly, and a plain
// token-by-token decoder over the codec's token rules (sunraster/run_token.h):
// the oracles that the product's encoder and fast decoder are compared
// against.  A token is a literal byte other than 0x80, "80 00" for one 0x80,
// or "80 n v" for n + 1 copies of v.
#pragma once

#include "testkit/bytes.h"

// The exact stream the writer rules give: each run of equal bytes as its
// tokens, runs longer than 256 split into 256-byte tokens from the front;
// a run of two bytes other than 0x80 that does not end the input, and is
// not the rest of a split run, as two literals.
Bytes ReferenceEncode(const uint8_t *in, size_t n);
inline Bytes ReferenceEncode(const Bytes &in) { return ReferenceEncode(in.data(), in.size()); }

// Some valid stream for the bytes (runs of 3 or more, and every 0x80, as
// run tokens; the rest as literals), for building inputs to decode.
Bytes EncodeValidRuns(const uint8_t *in, size_t n);
inline Bytes EncodeValidRuns(const Bytes &in) { return EncodeValidRuns(in.data(), in.size()); }

// Decodes the stream into *out (replacing its contents); false when the
// stream ends inside a token, with the tokens before it decoded.
bool DecodeTokens(const uint8_t *stream, size_t n, Bytes *out);
inline bool DecodeTokens(const Bytes &stream, Bytes *out) {
  return DecodeTokens(stream.data(), stream.size(), out);
}
