/*
 * Keeps one row per input under a mutex, written by the inputs' threads through add, update and
 * finish and shown by draw from the main thread. On a terminal, draw erases its previous lines
 * with escape sequences and reprints each running row, cut to the width; elsewhere each running
 * row gets a plain line every five seconds. Ends and errors are printed above the live lines,
 * which stay at the bottom.
 */
#include "progressboard.h"

#include "console.h"

#include <QCoreApplication>

#include <cmath>
#include <cstdio>

namespace {

// How often a plain line is printed for each input, where lines are not redrawn.
constexpr int plainLineMilliseconds = 5000;

void printLine(const QString &text)
{
    std::fprintf(stderr, "%s\n", ProgressBoard::printable(text).toUtf8().constData());
}

} // namespace

QString ProgressBoard::printable(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        // Below 0x20 are the C0 controls, 0x7f is DEL and 0x80 to 0x9f are the C1 controls; each
        // becomes a two-digit lowercase hex escape, so ESC (0x1b) prints as \x1b.
        if (code < 0x20 || (code >= 0x7f && code < 0xa0))
            shown += QString("\\x%1").arg(int(code), 2, 16, QChar('0'));
        else
            shown += c;
    }
    return shown;
}

ProgressBoard::ProgressBoard(bool terminal, bool quiet)
    : terminal(terminal)
    , quiet(quiet)
{
}

int ProgressBoard::add(const QString &name)
{
    const std::lock_guard<std::mutex> lock(mutex);
    rows.emplace_back();
    rows.back().name = name;
    rows.back().sincePrinted.start();
    // Rows are never removed, only marked not running by finish, so the returned index stays
    // valid.
    return static_cast<int>(rows.size()) - 1;
}

void ProgressBoard::update(int row, int done, int total, double fps)
{
    const std::lock_guard<std::mutex> lock(mutex);
    rows[row].done = done;
    rows[row].total = total;
    rows[row].fps = fps;
}

QString ProgressBoard::describe(const Row &row, const QString &name)
{
    auto tr = [](const char *text) { return QCoreApplication::translate("ProgressBoard", text); };
    QString text = row.total > 0 ? tr("%1: %2 of %3 frames").arg(name).arg(row.done).arg(row.total)
                                 : tr("%1: %2 frames").arg(name).arg(row.done);
    if (row.fps > 0) {
        text += tr(", %1 frames a second").arg(row.fps, 0, 'f', 1);
        if (row.total > row.done) {
            // Rounded up to whole seconds: 300 of 1000 frames at 25 frames a second leaves 700 /
            // 25 = 28, shown as 0:28 left.
            const int left = static_cast<int>(std::ceil((row.total - row.done) / row.fps));
            text += tr(", %1:%2 left").arg(left / 60).arg(left % 60, 2, 10, QChar('0'));
        }
    }
    return text;
}

QString ProgressBoard::fitted(const Row &row, int columns)
{
    const QString name = printable(row.name);
    const QString whole = describe(row, name);
    // The cursor stays on the line's last column, so that it does not wrap either.
    const int excess = whole.size() - (columns - 1);
    if (columns <= 0 || excess <= 0)
        return whole;
    constexpr int shortestName = 8;
    // Names that would fall under 8 characters stay whole and the line itself is cut, ending
    // columns − 1 long with the ellipsis.
    if (name.size() - excess < shortestName)
        return whole.left(columns - 2) + QChar(0x2026);
    // Removes exactly excess characters from the name, ellipsis included: a 20-character name with
    // excess 11 keeps 8, 4 from each end.
    const int kept = name.size() - excess - 1;
    return describe(row, name.left(kept - kept / 2) + QChar(0x2026) + name.right(kept / 2));
}

void ProgressBoard::clearLiveLines()
{
    // Up to the first line drawn in place, and each cleared on the way down.
    if (liveLines > 0)
        std::fprintf(stderr, "\x1b[%dA", liveLines);
    // ESC [ n A moves the cursor up n lines and ESC [ J erases to the end of the screen; every
    // caller holds the mutex.
    std::fprintf(stderr, "\x1b[J");
    liveLines = 0;
}

void ProgressBoard::printAbove(const QString &line)
{
    if (terminal)
        clearLiveLines();
    printLine(line);
}

void ProgressBoard::finish(int row, const QString &line)
{
    const std::lock_guard<std::mutex> lock(mutex);
    rows[row].running = false;
    if (!quiet)
        printAbove(line);
    std::fflush(stderr);
}

void ProgressBoard::error(const QString &line)
{
    const std::lock_guard<std::mutex> lock(mutex);
    printAbove(line);
    std::fflush(stderr);
}

void ProgressBoard::draw()
{
    const std::lock_guard<std::mutex> lock(mutex);
    if (quiet)
        return;
    if (!terminal) {
        for (Row &row : rows)
            if (row.running && row.sincePrinted.elapsed() >= plainLineMilliseconds) {
                printLine(describe(row, row.name));
                row.sincePrinted.start();
            }
        std::fflush(stderr);
        return;
    }
    clearLiveLines();
    const int columns = terminalColumns();
    for (const Row &row : rows)
        if (row.running) {
            printLine(fitted(row, columns));
            // Each line ends in a newline, so this count is how far clearLiveLines must climb next
            // time.
            ++liveLines;
        }
    std::fflush(stderr);
}
