/*
 * Answers the console questions through the Windows console API on the standard error handle.
 */
#include "console.h"

#include <windows.h>

bool errorsGoToATerminal()
{
    const HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (errors == INVALID_HANDLE_VALUE || !GetConsoleMode(errors, &mode))
        return false;
    // A console that refuses escape processing counts as no terminal, so progress is printed as
    // plain lines.
    return SetConsoleMode(errors, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

int terminalColumns()
{
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
        return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}
