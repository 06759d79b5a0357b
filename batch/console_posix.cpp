/*
 * Answers the console questions through isatty and the TIOCGWINSZ ioctl on standard error.
 */
#include "console.h"

#include <sys/ioctl.h>
#include <unistd.h>

bool errorsGoToATerminal()
{
    return isatty(STDERR_FILENO) != 0;
}

int terminalColumns()
{
    winsize size = {};
    return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}
