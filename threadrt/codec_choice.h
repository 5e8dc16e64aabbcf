#ifndef SUNRAS_CODEC_CHOICE_H
#define SUNRAS_CODEC_CHOICE_H

// Chooses the codec's path at process attach: SSE2 when the processor and
// Windows report it, unless the environment variable SUNRAS_NO_SSE2 is set
// to a non-empty value other than "0".
void ChooseCodecPath();

#endif
