// A shared library that loads but is no entry-rules library: it lacks MT4_SetEntryRules.
extern "C" __attribute__((visibility("default"))) int MT4_Something_Else() {
    return 1;
}
