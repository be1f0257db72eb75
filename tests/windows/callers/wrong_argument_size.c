/* Declares MT4_LoadNewsFile with three arguments instead of four: a 32-bit stdcall callee would remove the
 * wrong number of bytes, so this must not link. */
#include <stdint.h>

int32_t __stdcall MT4_LoadNewsFile(const char* host, const char* path, const char* fileName);

int main(void) {
    return MT4_LoadNewsFile("h", "/p", "f.csv");
}
