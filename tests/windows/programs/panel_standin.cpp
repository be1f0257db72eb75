// Stands in for the panel program (installed as KT_Command.exe in a test's folder): records that it was
// started and in which folder, then waits until the probe that started it has looked (at most 20 s).
#include <windows.h>

#include <cstdio>

int main() {
    char folder[MAX_PATH] = {};
    ::GetCurrentDirectoryA(sizeof folder, folder);
    if (FILE* marker = std::fopen("started.txt", "wb")) {
        std::fputs(folder, marker);
        std::fclose(marker);
    }
    char release[64] = {};
    if (::GetEnvironmentVariableA("MERIDAN_PROBE_RELEASE", release, sizeof release) > 0) {
        if (const HANDLE event = ::OpenEventA(SYNCHRONIZE, FALSE, release)) {
            ::WaitForSingleObject(event, 20000);
            ::CloseHandle(event);
        }
    }
    return 0;
}
