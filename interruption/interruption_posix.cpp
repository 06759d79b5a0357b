#include "interruption.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace {

std::atomic<int> status{0};

void interrupted(int signalNumber)
{
    status = 128 + signalNumber;
}

} // namespace

void catchInterruptions()
{
    struct sigaction action = {};
    action.sa_handler = interrupted;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGINT, SIGTERM})
        sigaction(signalNumber, &action, nullptr);
    // Under nohup a hang-up is ignored from the start, and stays so.
    struct sigaction hangUp = {};
    if (sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN)
        sigaction(SIGHUP, &action, nullptr);
    // A write to a closed pipe fails with EPIPE instead.
    std::signal(SIGPIPE, SIG_IGN);
}

int interruptionStatus()
{
    return status;
}

void endAsInterrupted()
{
    const int signalNumber = status - 128;
    std::fflush(nullptr);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
    std::_Exit(status);
}
