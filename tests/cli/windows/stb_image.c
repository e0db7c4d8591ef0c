/* Debian compiles stb's image reader into a library for Linux only; the
   Windows tests compile it from the same header. */
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
