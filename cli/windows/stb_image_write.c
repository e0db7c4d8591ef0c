/* Debian compiles stb's image writer into a library for Linux only; the
   Windows build compiles it from the same header. */
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
