/*
 * Starts the program under test and its console counterpart as child processes, with their signals
 * reset as a terminal would leave them, and judges how and how fast they end. It also reads back
 * what the program played, and finds where a widget sits in the main window, either from a probe
 * window built in this process or from the lines an outside probe prints. Finally it captures what
 * this process itself writes to its standard output or error. The functions chain as follows:
 * runBatch goes through startBatch and then statusOfBatch, and buttonPoint is built on widgetRect.
 * probedLayout runs its probe once and keeps the result for the life of the process.
 */
#include "program.h"

#include "kestrovix.h"
#include "sceneanalysis.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include <algorithm>
#include <cstdlib>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace program {

namespace {

// As from a terminal or a desktop: every signal at its default action and none
// blocked. (A background job of a non-interactive shell ignores SIGINT and SIGQUIT,
// and children inherit that.)
void startAsFromATerminal(QProcess &process, const QString &path, const QStringList &arguments)
{
    // The modifier runs in the child between fork and exec, so the reset reaches only the started
    // program and leaves the test process's own signal handling untouched.
    process.setChildProcessModifier([] {
        for (int signalNumber : {SIGHUP, SIGINT, SIGQUIT, SIGTERM})
            std::signal(signalNumber, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        // Setting an empty mask unblocks every signal. A blocked mask is inherited across exec
        // just as ignored dispositions are, so both have to be reset.
        sigprocmask(SIG_SETMASK, &none, nullptr);
    });
    process.start(path, arguments);
}

} // namespace

bool start(QProcess &process, const QStringList &environment, const QStringList &arguments, bool keepErrors)
{
    // Starts from the test's own environment, so only the listed variables change. Each entry is
    // split at its first '=': "A=b=c" sets A to "b=c", and an entry without '=' sets that name to
    // an empty value. A later duplicate name overrides an earlier one.
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    for (const QString &variable : environment)
        variables.insert(variable.section('=', 0, 0), variable.section('=', 1));
    process.setProcessEnvironment(variables);
    // With keepErrors off, the child's standard error goes straight to the test's, so only its
    // standard output can be read back from `process`.
    process.setProcessChannelMode(keepErrors ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
    // The package check points the tests at the installed program instead of the built one.
    startAsFromATerminal(process, qEnvironmentVariable("KESTROVIX_PROGRAM_UNDER_TEST", KESTROVIX_PROGRAM), arguments);
    // Tells only whether the process started at all; a wrong program path gives false here.
    return process.waitForStarted();
}

bool startBatch(QProcess &process, const QStringList &arguments)
{
    startAsFromATerminal(process, qEnvironmentVariable("KESTROVIX_BATCH_UNDER_TEST", KESTROVIX_BATCH), arguments);
    return process.waitForStarted();
}

// The exit status of `batch` once it has ended (-1 when it does not within `milliseconds`).
int statusOfBatch(QProcess &batch, QByteArray *errors, int milliseconds)
{
    // On a timeout the child is killed and waited for, so no running process is left behind when
    // the QProcess goes away.
    if (!batch.waitForFinished(milliseconds)) {
        batch.kill();
        batch.waitForFinished();
        return -1;
    }
    if (errors)
        *errors = batch.readAllStandardError();
    // A crash also yields -1, so a caller cannot tell a crash from a timeout.
    return batch.exitStatus() == QProcess::NormalExit ? batch.exitCode() : -1;
}

int runBatch(const QStringList &arguments, QByteArray *errors, int milliseconds)
{
    QProcess batch;
    return startBatch(batch, arguments) ? statusOfBatch(batch, errors, milliseconds) : -1;
}

int runBatchOnBytes(const QList<QByteArray> &arguments, QByteArray *errors)
{
    // Inside `sh -c`, the argument after the script becomes $0, so "$0" is the batch program. Each
    // argument is rebuilt by printf from octal escapes, so bytes that are not valid text in the
    // system encoding reach the program unchanged.
    QString script = "exec \"$0\"";
    for (const QByteArray &argument : arguments) {
        QString octal;
        for (const char byte : argument)
            octal += QString("\\%1").arg(uchar(byte), 3, 8, QChar('0'));
        script += QString(" \"$(printf '%1')\"").arg(octal);
    }
    QProcess batch;
    startAsFromATerminal(batch, "/bin/sh",
                         {"-c", script, qEnvironmentVariable("KESTROVIX_BATCH_UNDER_TEST", KESTROVIX_BATCH)});
    return batch.waitForStarted() ? statusOfBatch(batch, errors, 60000) : -1;
}

bool underWine()
{
    return qEnvironmentVariableIsSet("KESTROVIX_PROGRAM_UNDER_WINE");
}

QString endsCleanly(QProcess &process)
{
    QElapsedTimer clock;
    clock.start();
    // Waits up to the limit plus 3 s, so a slow ending is told apart from no ending. Outside Wine,
    // an end at 2.5 s reports "2500 ms to end" rather than "the program did not end".
    const int limit = underWine() ? 2000 : 1500;
    if (!process.waitForFinished(limit + 3000))
        return "the program did not end";
    if (clock.elapsed() > limit)
        return QString("%1 ms to end").arg(clock.elapsed());
    if (!underWine() && (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0))
        return QString("ended with status %1 (%2)").arg(process.exitCode())
            .arg(process.exitStatus() == QProcess::NormalExit ? "exit" : "signal");
    return QString();
}

// Under Wine, with a recording named, the file's present size becomes the offset peak() reads
// from, so only sound played after construction counts. In every other case, including Wine with
// no recording named, SDL's disk driver writes a file in the scratch directory.
SoundRecording::SoundRecording(const QString &scratchDirectory)
    : path(qEnvironmentVariable("KESTROVIX_SOUND_RECORDING"))
{
    if (underWine() && !path.isEmpty())
        start = QFileInfo(path).size();
    else
        path = scratchDirectory + "/sound.raw";
}

QStringList SoundRecording::environment() const
{
    if (underWine())
        return {};
    return {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + path};
}

int SoundRecording::peak() const
{
    QFile file(path);
    // A missing file or a failed seek reads as 0, the same as silence.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(start))
        return 0;
    const QByteArray bytes = file.readAll();
    // Samples are read as native-endian signed 16-bit values. An odd trailing byte is dropped by
    // the halving, and abs of -32768 taken as an int gives 32768.
    const auto *samples = reinterpret_cast<const qint16 *>(bytes.constData());
    int loudest = 0;
    for (qsizetype i = 0; i < bytes.size() / 2; ++i)
        loudest = std::max(loudest, std::abs(int(samples[i])));
    return loudest;
}

QPoint buttonPoint(const char *objectName)
{
    // The intersection of the button's rectangles with the bar hidden and with it shown; its
    // centre lies on the button in both layouts.
    return (widgetRect(objectName, false) & widgetRect(objectName, true)).center();
}

QImage shownPicture(const QWidget &mainWindow)
{
    // Needs a child QLabel named "label". The pixmap is converted to RGB888 so it compares pixel
    // for pixel with images built in that format.
    const auto *label = mainWindow.findChild<QLabel *>("label");
    return label->pixmap().toImage().convertToFormat(QImage::Format_RGB888);
}

// The layout as a probe program prints it (tools/layoutprobe), when
// KESTROVIX_LAYOUT_PROBE names one: the Windows program's, run under Wine.
// Read once; empty when there is no such probe.
static const QHash<QString, QRect> &probedLayout()
{
    // The lambda runs only on the first call. Every later call returns the same hash, even if
    // KESTROVIX_LAYOUT_PROBE has changed since.
    static const QHash<QString, QRect> layout = [] {
        QHash<QString, QRect> rects;
        const QString probe = qEnvironmentVariable("KESTROVIX_LAYOUT_PROBE");
        if (probe.isEmpty())
            return rects;
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(probe, QStringList());
        process.waitForFinished(60000);
        for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
            // Each usable line reads "name state x y width height" and is keyed by "name state".
            // Lines with any other field count are skipped, and a key that is not present later
            // gives an empty QRect through value().
            const QList<QByteArray> fields = line.trimmed().split(' ');
            if (fields.size() == 6)
                rects.insert(fields[0] + ' ' + fields[1],
                             QRect(fields[2].toInt(), fields[3].toInt(), fields[4].toInt(), fields[5].toInt()));
        }
        return rects;
    }();
    return layout;
}

QRect widgetRect(const char *objectName, bool progressBarShown, bool seekBarShown, bool eventsShown)
{
    // Events take precedence over the seek bar, which takes precedence over the progress bar, so
    // the four states are 0 to 3 and match the probe's second field.
    const int state = eventsShown ? 3 : seekBarShown ? 2 : progressBarShown ? 1 : 0;
    if (!qEnvironmentVariableIsEmpty("KESTROVIX_LAYOUT_PROBE"))
        return probedLayout().value(QString("%1 %2").arg(objectName).arg(state));

    Kestrovix probe;
    // Its own title, so that a search for the program's window never finds it
    // (its native window may outlive it briefly, until the display connection is flushed).
    probe.setWindowTitle("layout probe");
    // At most one bar is visible for a state; in states 0 and 3 both are hidden.
    probe.findChild<QProgressBar *>("progressBar_2")->setVisible(state == 1);
    probe.findChild<QWidget *>("seekBar")->setVisible(state == 2);
    if (eventsShown) {
        SceneAnalysis events;
        events.findEvents(EventRules());
        probe.useAnalysis(events);
    }
    probe.show();
    // Geometry is read only after the window is exposed and laid out; if it never is, an empty
    // rectangle is returned.
    if (!QTest::qWaitForWindowExposed(&probe))
        return QRect();
    auto *widget = probe.findChild<QWidget *>(objectName);
    return QRect(widget->mapTo(&probe, QPoint(0, 0)), widget->size());
}

static QByteArray outputOf(FILE *stream, const std::function<void()> &run)
{
    // Flushing first sends output already buffered to the real stream, so it is not counted as
    // output of `run`.
    std::fflush(stream);
    FILE *capture = std::tmpfile();
    // The original descriptor is kept so it can be restored. dup2 then points the stream's
    // descriptor at the temporary file, which catches every write to that descriptor, not only
    // writes made through this FILE.
    const int saved = dup(fileno(stream));
    dup2(fileno(capture), fileno(stream));
    run();
    // No flush here: only what the code under test flushed itself counts.
    dup2(saved, fileno(stream));
    close(saved);
    // The capture's position is at its end after the writes, so it is rewound before reading back
    // from the start.
    std::rewind(capture);
    QByteArray text;
    char buffer[256];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof(buffer), capture)) > 0)
        text.append(buffer, static_cast<qsizetype>(read));
    std::fclose(capture);
    return text;
}

QByteArray standardOutputOf(const std::function<void()> &run)
{
    return outputOf(stdout, run);
}

QByteArray standardErrorOf(const std::function<void()> &run)
{
    return outputOf(stderr, run);
}

} // namespace program
