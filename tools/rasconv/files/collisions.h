// Outputs of one run that meet: two inputs whose outputs are one file (the
// second would silently replace the first), or an output that is also an
// input of the run (read after it was replaced, or replaced while it is
// read).  Names meet when they reach the same file: letter case ignored, as
// Windows file systems do, and symbolic links followed for files that exist.
// Standard input and output ("-") meet nothing.
#ifndef RASCONV_COLLISIONS_H
#define RASCONV_COLLISIONS_H

#include <stdint.h>

enum CollisionKind {
  COLLISION_NONE,
  COLLISION_SAME_OUTPUT,      // outputs[first] and outputs[second] (first < second)
  COLLISION_OUTPUT_IS_INPUT,  // outputs[first] is inputs[second]
};

struct Collision {
  CollisionKind kind;
  int first;
  int second;
};

// outputs[i] is what inputs[i] becomes.  With `inPlace` an output may be its
// own input (repair IN IN), never another's.  Without `outputsMayExist` (the
// outputs' folder holds nothing) no output is asked for.  A name that
// WidePath refuses meets nothing (its own open then fails, naming it).
// False with *error set when memory runs out.
bool FindCollision(const char *const *inputs, const char *const *outputs, int count, bool inPlace,
                   bool outputsMayExist, Collision *found, uint32_t *error);

#endif
