/* Declares the cdecl entry point as stdcall: in 32-bit code the arguments would be removed twice, so this
 * must not link. */
#include <stdint.h>

void __stdcall MT4_SetEntryRules(double ask, double bid, int32_t time, int32_t* s, double* sv, int32_t* bs,
                                 double* bsv, int32_t* r, double* rv, int32_t* br, double* brv);

int main(void) {
    MT4_SetEntryRules(1.0, 1.0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    return 0;
}
