// Prints the colour of one pixel of the X screen as "red,green,blue".
// Usage: screen_pixel X Y

#include <cstdio>
#include <cstdlib>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: screen_pixel X Y\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "screen_pixel: cannot open the display\n");
        return 1;
    }
    const int x = std::atoi(argv[1]);
    const int y = std::atoi(argv[2]);
    // The pixel must lie on the root window; outside it the server answers with a BadMatch error,
    // which Xlib's default handler ends the program on.
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
        XCloseDisplay(display);
        return 1;
    }
    const unsigned long pixel = XGetPixel(image, 0, 0);
    // The shifts suit a visual with eight bits a channel and red in the highest of the three
    // bytes: 0x1E90FF prints as 30,144,255.
    std::printf("%lu,%lu,%lu\n", (pixel & image->red_mask) >> 16, (pixel & image->green_mask) >> 8,
                pixel & image->blue_mask);
    XDestroyImage(image);
    XCloseDisplay(display);
    return 0;
}
