/* A terminal-side caller of the six functions, declared only by the library's header. */
#include "extfunctions/MR_ExtFunctions.h"

int main(void) {
    int32_t point[2] = {0, 0};
    const char* version = MT4_cfunctions_version();
    int64_t now = MT4_time();
    int32_t sum = MT4_LoadNewsFile("h", "/p", "f.csv", "C:/t") + MT4_GetCursorPos(point) +
                  MT4_ScreenToClient(0, point) + MT4_WinExec(0, "C:/t");
    return version[0] + (int)now + sum;
}
