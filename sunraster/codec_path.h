// Which implementation of the run-length scans runs: the SSE2 one or the
// portable one (general registers only).  Both give the same bytes for every
// input; the SSE2 one is chosen only when the processor reports SSE2, so
// that processors without it never meet an SSE2 instruction.
#ifndef SUNRAS_CODEC_PATH_H
#define SUNRAS_CODEC_PATH_H

#include <stdint.h>

enum CodecPath { CODEC_PATH_PORTABLE = 0, CODEC_PATH_SSE2 = 1 };

// CPUID leaf 1 reports SSE2 (false on a processor without CPUID).
bool ProcessorHasSse2();

// The rule of the switch SUNRAS_NO_SSE2, on its whole value: set to anything
// non-empty other than "0", it forces the portable path.  A null value means
// the switch is not set.
bool SwitchForcesPortable(const char *value);

// Chooses the path once (at library attach): SSE2 when the processor has it,
// the system allows it and the switch does not force the portable path.
// Returns the path now in use.
CodecPath SelectCodecPath(const char *switchValue, bool systemAllowsSse2);

// Puts a path in use directly (tests and fuzz targets); SSE2 is taken only
// when the processor has it.  Returns the path now in use.  Calls already
// running finish on the path they started with.
CodecPath UseCodecPath(CodecPath path);

// The path in use; the portable one until a path is chosen.
CodecPath ActiveCodecPath();

#endif
