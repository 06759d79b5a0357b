/*
 * Gives Windows' free physical memory, or 0 when the query fails.
 */
#include "availablememory.h"

#include <windows.h>

std::uint64_t availableMemory()
{
    MEMORYSTATUSEX status = {};
    status.dwLength = sizeof(status);
    return GlobalMemoryStatusEx(&status) ? status.ullAvailPhys : 0;
}
