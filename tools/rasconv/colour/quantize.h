// The folder colour/: colour reduction, the quantizer with its adaptive
// palette and nearest-colour search, and the host's conversion of an image
// to the rows of a depth.  Uses base/ and the codec's checked sizes.
//
// Colour reduction for the indexed depths: an adaptive palette of at most N
// colours for a true-colour image, and the palette index of every pixel,
// with limited error diffusion or plain nearest-colour mapping.
//
// An image with at most N distinct colours gets exactly its colours and
// every pixel keeps its colour.  Otherwise the palette comes from a variance
// median cut of a 6-bit-per-channel histogram, refined by a few k-means
// rounds over the histogram's cells (in both, a cell of n pixels weighs
// like n^(4/3), so dense colours get more entries) and then four k-medians
// rounds over the pixels (each entry moves to the per-channel median of the
// pixels nearest to it, which lowers the mean absolute error the k-means
// rounds leave).
// Where the cut ran out of cells before it had N boxes (few colours packed
// in few cells, as in a smooth gradient), those rounds also split the
// entries whose pixels spread most, until the palette is full or nothing
// is left to split (up to eight rounds).
// Last, exchanges of entries: while half the spread of the pixels of the
// widest entry (along its widest channel) outweighs what the cheapest
// entry costs to give up, the widest is split in two in the cheapest's
// place (up to 16 pairs at once), and after one more k-medians round the
// exchanged palette is kept if the image's absolute error fell, else undone
// (one such trial).
// A palette of at most 16 entries that the image will be dithered onto is
// cut twice: as above, and with every cell weighing by its pixels alone;
// the one the image maps onto (without diffusion) with the better score
// (below; ties to the first) takes the k-medians rounds.  Where dense
// colours pull the entries together, the diffusion cannot reach the tone
// of the sparse ones, and the score's blocks see it.
// With diffusion, the image is first dithered onto that palette by the
// standard rule, a gentler one and, for a palette of at most 16 entries
// (where entries lie far apart and the standard rule stops the error on
// ramps the palette could follow), a looser one (below); the rule whose
// pass scores best (the score below; ties to the earlier) is the image's
// for the rest.  The palette then takes one more round fitted to it: that
// pass noted the colours each entry was chosen for (the carried error
// added) and each entry moves to their per-channel median, taken three
// quarters of the way from the pixels; the image is mapped again, and
// the moved palette is kept when that pass's score (the absolute error of
// every sample plus that of every 4 x 4 block's sum, per channel) is no
// worse than the first pass's, else the first palette is.
// Last, for a palette of at most 16 entries, whose few colours lose most
// of the tone seen from a distance: unless the looser rule won or the
// blocks' part of the pass's score is under a quarter of the samples' (the
// tone is true already, as on ramps and smooth gradients), one sweep of
// the tone refinement (tone_refine.h)
// over the indices, by the milder closeness; kept when it scores lower
// than the diffusion, and then one by the stronger closeness from the
// diffusion's indices, kept when it scores lower still (where trading a
// little error up close for the tone does not pay, more does not either).
// Either way the palette is sorted by 0xRRGGBB, so that it does not depend
// on where in the image a colour first appears.
//
// The diffusion is Floyd-Steinberg's (7/16 ahead, 3/16, 5/16 and 1/16
// below), serpentine, but limited to where it pays: plain mapping already
// gives the least error per pixel, and dithering is worth its noise only
// where the picture is flat enough for bands to show.  A pixel takes all of
// the error carried to it and passes on a share of its own error:
//   - none when the entry chosen for it (the carried error added) is much
//     farther from that colour than its own nearest entry is from the pixel
//     (squared, more than 4 times plus 32 in the standard rule, 2 times plus
//     32 in the gentler one, 8 times plus 8 in the looser one): the palette
//     cannot follow the error there, and passing it on would only smear it
//     into streaks;
//   - else 16/16 on a flat area or a ramp, falling evenly to none as the
//     pixel's activity (the absolute second differences of its channels,
//     across and down) reaches DIFFUSE_ACTIVITY_BASE plus
//     DIFFUSE_ACTIVITY_PER_ERROR times its error (summed over its channels):
//     busy areas hide bands by their own detail, unless the error is large.
//
// Portable (no operating system), single-threaded and deterministic: the
// same pixels, count and mode give the same palette and indices every time.
// Work memory does not grow with the image's height, but for the tone
// refinement's copy of the indices.  While the palette is built: 8.25 MiB
// for the histogram and its cell lists (the k-medians rounds reuse its
// counts, which also hold the image's distinct colours and their counts
// when there are at most 2^18 of them and at most half as many as pixels:
// those rounds then count colours in place of pixels), up to 8.3 MiB for
// the nearest-colour table (0.7 MiB at 16 colours), 16.6 MiB in all at
// 256, and for the choice of a palette for diffusion 3 bytes per column of
// block sums.  While pixels are mapped: the table and 24 bytes per column
// of diffused error; for Quantize's choice of rule and dithered round
// 1.5 MiB of per-entry channel counts (768 KiB for the best rule's pass so
// far and as much for the next) and 3 bytes per column of block sums; for
// the tone refinement 144 bytes per column and a copy of the indices (a
// byte per pixel).  All of it comes from the allocator and is returned
// before Quantize returns.
#ifndef RASCONV_QUANTIZE_H
#define RASCONV_QUANTIZE_H

#include <stdint.h>

#include "tools/rasconv/colour/quantize_types.h"

// The diffusion's weights in sixteenths: the next pixel of the row, and the
// three below it (behind, straight below and ahead, in the row's direction).
static const int32_t DIFFUSE_AHEAD = 7, DIFFUSE_BELOW_BEHIND = 3, DIFFUSE_BELOW = 5, DIFFUSE_BELOW_AHEAD = 1;
// Where a pixel passes on none of its error (see above): the chosen entry's
// squared distance beyond `ratio` times the pixel's own plus `margin`.  The
// standard rule, the gentler one that Quantize may choose for an image, and
// the looser one it may choose for a palette of at most
// DIFFUSE_LOOSE_MAX_COLOURS entries.
struct DiffusionKeep {
  int32_t ratio, margin;
};
static const DiffusionKeep DIFFUSE_KEEP_STANDARD = {4, 32}, DIFFUSE_KEEP_GENTLE = {2, 32}, DIFFUSE_KEEP_LOOSE = {8, 8};
static const int32_t DIFFUSE_LOOSE_MAX_COLOURS = 16;
static const int32_t DIFFUSE_ACTIVITY_BASE = 32, DIFFUSE_ACTIVITY_PER_ERROR = 4;
// The tone refinements (tone_refine.h) that Quantize may choose for a
// dithered palette of at most TONE_REFINE_MAX_COLOURS entries, by their
// closeness: the milder first.
static const int32_t TONE_REFINE_MAX_COLOURS = 16, TONE_REFINE_CLOSENESS[2] = {12, 3};

// Sixteenths of its own error that a pixel of this activity and error (the
// sum over its channels of |colour with carried error - entry|) passes on
// when the palette follows it.
int32_t QuantizeDiffusedShare(int32_t activity, int32_t error);

// Reduces the image to at most `colours` (2..256) colours and writes one
// index per pixel to `indices` (width * height bytes, rows top first).
// With `dither`, the limited error diffusion above; the exact case never
// dithers.  On any status but QUANTIZE_OK the palette is empty and the
// indices undefined.
QuantizeStatus Quantize(const QuantizeSource *source, int32_t colours, bool dither,
                        const QuantizeAllocator *allocator, uint8_t *indices, QuantizePalette *palette);

// Maps the image onto a given palette (1..256 entries, any order), with the
// diffusion's standard rule when `dither`, else to the nearest entry (ties
// to the lowest index).  The image's colours play no part in the palette.
QuantizeStatus QuantizeMap(const QuantizeSource *source, const QuantizePalette *palette, bool dither,
                           const QuantizeAllocator *allocator, uint8_t *indices);

#endif
