/* stb's PNG writer, compiled once for the web build (the desktop links Debian's libstb). */
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
