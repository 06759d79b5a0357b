/*
 * Reads the program's arguments into a CommandLine before any window system exists, printing help,
 * the version or a mistake on the way. readCommandLine builds one QCommandLineParser from its own
 * options, those given to RunOptionReader, and Qt's own options hidden from help. It then checks
 * the video source, copies run options, method flags and result files into the CommandLine, and
 * last checks any analysis against the source's frame size. It returns 0 after help or the
 * version, 2 after a mistake, and -1 when the program should go on with what was read.
 */
#include "commandline.h"

#include "parentconsole.h"
#include "resourcedirectory.h"
#include "runoptions.h"
#include "videoinput.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <utility>

namespace {

// Calls useParentConsole before writing, then writes the text in the local 8-bit encoding and
// flushes at once, so that it appears before any later output or exit.
void print(FILE *stream, const QString &text)
{
    useParentConsole();
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// Writes "NAME: message" and a pointer to --help on stderr. Its 2 is the status readCommandLine
// hands back for every rejected command line.
int mistake(const QString &message)
{
    print(stderr, QString("%1: %2\n%3\n")
                      .arg(QCoreApplication::applicationName(), message,
                           QCoreApplication::translate("CommandLine", "Try '%1 --help' for more information.")
                               .arg(QCoreApplication::applicationName())));
    return 2;
}

// The options QGuiApplication and QApplication take for themselves, listed so that
// they are not taken for mistakes; QApplication reads them from argv later.
void letQtOptionsThrough(QCommandLineParser &parser)
{
    for (const char *withValue : {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                                  "qwindowicon", "qwindowtitle", "qmljsdebugger", "session", "display", "geometry",
                                  "title", "icon", "name", "style", "stylesheet", "visual", "im", "inputstyle",
                                  "ncols"}) {
        // Declared with a value, so that "-platform xcb" takes "xcb" as its value instead of
        // leaving it as a second VIDEO.
        QCommandLineOption option(withValue, QString(), "value");
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char *flag : {"reverse", "sync", "nograb", "dograb", "widgetcount", "cmap"}) {
        QCommandLineOption option(flag);
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

// The size of the frames of a video file, or 0 × 0 where it cannot be told before a run.
cv::Size frameSizeOf(const VideoSource &source)
{
    // A camera or stream gives 0 × 0, which is what problemOn then receives.
    if (source.isLive())
        return cv::Size();
    // Opened as a run opens it: the automatic run's clip where none is chosen.
    VideoInput video;
    // The wait callback always answers true, so the open is never cut short here; any failure to
    // open also gives 0 × 0.
    if (!video.open(source, resourcePath("bike.avi"), [] { return true; }))
        return cv::Size();
    return cv::Size(video.description().width, video.description().height);
}

} // namespace

int readCommandLine(int argc, char *argv[], CommandLine *commandLine)
{
    // Only to read the arguments as the system passed them (UTF-16 on Windows); the
    // window system is touched by QApplication, after this.
    QCoreApplication arguments(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate(
        "CommandLine",
        "Finds moving objects in a video (自动识别) or follows one you mark (手动识别).\n"
        "Without VIDEO or --camera it plays its bundled clips."));
    // Makes "-camera 1" mean "--camera 1", and lets Qt's single-dash options such as -platform be
    // read as whole words rather than clusters of letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption camera(
        "camera", QCoreApplication::translate("CommandLine", "Play the camera with this number (0 is the first)."),
        "N");
    parser.addOption(camera);
    auto tr = [](const char *text) { return QCoreApplication::translate("CommandLine", text); };
    RunOptionReader runOptions(parser);
    const QCommandLineOption mask("mask", tr("Show the foreground mask instead of the frame."));
    const QCommandLineOption targets("targets", tr("Mark several objects to follow, and start with Enter."));
    const QCommandLineOption crossings(
        "crossings", tr("Save every crossing of a line in FILE (frame,line,track,direction)."), "FILE");
    const QCommandLineOption boxes("boxes", tr("Save the boxes of every run in FILE (MOT Challenge CSV)."), "FILE");
    const QCommandLineOption record(
        "record", tr("Record what every run shows in FILE (.avi: Motion-JPEG, .mp4: MPEG-4)."), "FILE");
    const QCommandLineOption events(
        "save-events", tr("Find the events, and save them in FILE as they end (the rows of kestrovix-batch's\n"
                          "NAME.events.csv)."), "FILE");
    const QCommandLineOption analysis(
        "save-analysis", tr("Save what the zones, speed lines and heat map find as STEM.zones.csv, STEM.dwell.csv,\n"
                            "STEM.speeds.csv and STEM.heatmap.png (the files of kestrovix-batch)."), "STEM");
    parser.addOptions({mask, targets, boxes, record, crossings, events, analysis});
    parser.addPositionalArgument(
        "VIDEO", QCoreApplication::translate("CommandLine", "A video file, or a stream's URL (rtsp://, http://, …)."),
        "[VIDEO]");
    letQtOptionsThrough(parser);

    // Fails on an unknown option or a missing value; Qt's own options pass because
    // letQtOptionsThrough registered them.
    if (!parser.parse(arguments.arguments()))
        return mistake(parser.errorText());
    // --help-all prints the same text as --help here.
    if (parser.isSet(help) || parser.isSet("help-all")) {
        print(stdout, parser.helpText());
        return 0;
    }
    if (parser.isSet(version)) {
        print(stdout, QString("%1 %2\n").arg(QCoreApplication::applicationName(),
                                             QCoreApplication::applicationVersion()));
        return 0;
    }

    const QStringList videos = parser.positionalArguments();
    // For example "a.avi b.avi" is refused with "give one VIDEO, not 2."
    if (videos.size() > 1)
        return mistake(QCoreApplication::translate("CommandLine", "give one VIDEO, not %1.").arg(videos.size()));
    if (parser.isSet(camera)) {
        if (!videos.isEmpty())
            return mistake(QCoreApplication::translate("CommandLine", "give either VIDEO or --camera, not both."));
        bool ok = false;
        const int index = parser.value(camera).toInt(&ok);
        // Rejects a value that is not a whole number, such as "x", and a negative one, such as
        // "-1".
        if (!ok || index < 0)
            return mistake(QCoreApplication::translate("CommandLine", "--camera wants a camera's number (0, 1, …), "
                                                                      "not \"%1\".")
                               .arg(parser.value(camera)));
        commandLine->sourceGiven = true;
        commandLine->source = VideoSource::camera(index);
    } else if (!videos.isEmpty()) {
        // An argument given as an empty string, which parse accepts as a positional.
        if (videos.first().isEmpty())
            return mistake(QCoreApplication::translate("CommandLine", "VIDEO is empty."));
        commandLine->sourceGiven = true;
        commandLine->source = VideoSource::fromCommandLine(videos.first(), argc, argv);
    }

    RunOptions options;
    // Seeded with the methods already in commandLine, so a method the arguments leave alone keeps
    // its value after read.
    options.methods = commandLine->methods;
    const QString mistaken = runOptions.read(parser, &options);
    if (!mistaken.isEmpty())
        return mistake(mistaken);
    MethodChoice &methods = commandLine->methods;
    methods = options.methods;
    commandLine->methodsGiven = options.methodsGiven;
    // --mask and --targets each turn their flag on and count as a choice of methods; either one
    // left out changes nothing.
    for (const auto &[option, field] : {std::make_pair(mask, &MethodChoice::maskView),
                                        std::make_pair(targets, &MethodChoice::severalTargets)}) {
        if (!parser.isSet(option))
            continue;
        methods.*field = true;
        commandLine->methodsGiven = true;
    }
    // An option not given reads as an empty string, which leaves that result file unset.
    commandLine->results
        = ResultFiles{parser.value(boxes), parser.value(record), options.groundTruth, parser.value(crossings)};
    commandLine->results.events = parser.value(events);
    commandLine->results.analysis = parser.value(analysis);
    commandLine->analysis = options.analysis;
    // --save-events alone turns event finding on with default EventRules, so that the file has
    // events to receive even when the run options set none.
    if (parser.isSet(events) && !commandLine->analysis.findsEvents())
        commandLine->analysis.findEvents(EventRules());
    commandLine->firstFrame = options.firstFrame;
    commandLine->lastFrame = options.lastFrame;
    // Checked only when the analysis holds something. The size comes from opening the file now.
    if (!commandLine->analysis.isEmpty()) {
        const QString problem = commandLine->analysis.problemOn(frameSizeOf(commandLine->source));
        if (!problem.isEmpty())
            return mistake(tr("%1.").arg(problem));
    }
    // -1 tells the caller to go on and start the program with what was read.
    return -1;
}
