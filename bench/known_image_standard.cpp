/*
 * Defines the known image of the 1920x1080 workload with 128 samples per pixel.
 */
#include "bench/known_image.h"
namespace tessaron {
// A namespace-scope const is local to its file by default; this declaration gives it the external
// linkage that find_known_image needs.
extern const KnownImage known_image_standard;
const KnownImage known_image_standard{"standard", 1920, 1080, 128, 50, 32, "", {}};
}
