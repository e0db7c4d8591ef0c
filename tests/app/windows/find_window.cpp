// Finds the window program's window as Windows sees it, by its class and
// title, and prints its outer rectangle: "left top width height". Exit 1 when
// there is no such window. Runs in the program's Wine prefix.

#include <windows.h>

#include <cstdio>

int main()
{
    const HWND window = FindWindowW(L"TessaronWindowClass", L"Tessaron v1.0 - CPU Benchmark");
    RECT rect{};
    if (window == nullptr || !GetWindowRect(window, &rect))
        return 1;
    std::printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    return 0;
}
