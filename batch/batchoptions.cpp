/*
 * Reads kestrovix-batch's command line into BatchOptions and returns -1 to go on. It returns 0
 * after printing help or the version, and 2 after printing a mistake. --summarize and --evaluate
 * return as soon as their own few fields are set, so the others keep their defaults. The run
 * options are read before --track and the file options, because the checks that follow depend on
 * options->run.analysis.
 */
#include "batchoptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QThread>

#include <cstdio>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("BatchOptions", text);
}

int mistake(const QString &message)
{
    // Prints the program's name and the message, then a hint to run --help.
    std::fprintf(stderr, "%s: %s\n%s\n", qPrintable(QCoreApplication::applicationName()), message.toUtf8().constData(),
                 qPrintable(tr("Try '%1 --help' for more information.").arg(QCoreApplication::applicationName())));
    return 2;
}

} // namespace

int readBatchOptions(const QStringList &arguments, BatchOptions *options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        tr("Finds the moving objects in videos without a window, at full speed, and keeps for each\n"
           "NAME.boxes.csv (MOT Challenge rows), NAME.crossings.csv (with --line), NAME.zones.csv and\n"
           "NAME.dwell.csv (with --zone), NAME.speeds.csv (with --speed), NAME.heatmap.png (with\n"
           "--heatmap), NAME.events.csv (with --events) and NAME.summary.json."));
    // -jobs 4 is taken as --jobs 4, not as the letters j, o, b and s.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // Built on the same parser before it parses, so that it can later read the run's options from
    // it.
    const RunOptionReader runOptions(parser);
    const QCommandLineOption track(
        "track", tr("Follow the object in this region of frame 1 (the manual recognition) instead."), "X,Y,W,H");
    const QCommandLineOption out("out", tr("Put the results in DIR (default: beside each video)."), "DIR");
    const QCommandLineOption jobs(
        "jobs", tr("Work on N inputs at once (default: %1, as the cores allow).").arg(QThread::idealThreadCount()), "N");
    const QCommandLineOption record("record", tr("Also keep NAME.annotated.avi, every frame with its boxes."));
    const QCommandLineOption masks("masks", tr("Also keep NAME.masks/, the detector's foreground mask of every frame,\n"
                                               "bin000001.png, …: 0 where nothing moves, 255 where something does."));
    const QCommandLineOption eventClips(
        "event-clips", tr("With --events, also keep a clip of each event, NAME.event001.avi, …, with its context\n"
                          "(annotated with --record, as the video is otherwise)."));
    const QCommandLineOption force("force", tr("Overwrite results that are there already."));
    const QCommandLineOption quiet("quiet", tr("Print nothing but errors."));
    const QCommandLineOption summarize(
        "summarize", tr("Merge the summaries in DIR into DIR/summary.csv, and do nothing else."), "DIR");
    const QCommandLineOption evaluate(
        "evaluate", tr("Score the tracker's results RESULTS against the ground truth GT, as the MOT Challenge\n"
                       "does (HOTA, CLEAR MOT, identities), print a table, and with --out keep\n"
                       "DIR/evaluation.csv; do nothing else. GT and RESULTS are two files, or two folders\n"
                       "laid out as GT/SEQUENCE/gt/gt.txt and RESULTS/SEQUENCE.txt."));
    parser.addOptions({track, out, jobs, record, masks, eventClips, force, quiet, summarize, evaluate});
    parser.addPositionalArgument(
        "VIDEO", tr("Video files, folders of numbered pictures, or streams' URLs (rtsp://, http://, …)."),
        "VIDEO|FOLDER|URL...");

    // An unknown option or a missing value ends here with its error text.
    if (!parser.parse(arguments))
        return mistake(parser.errorText());
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    options->summarize = parser.value(summarize);
    options->force = parser.isSet(force);
    // This mode sets only `summarize` and `force`.
    if (!options->summarize.isEmpty()) {
        if (!parser.positionalArguments().isEmpty())
            return mistake(tr("--summarize merges the summaries of one folder, and takes no VIDEO (\"%1\").")
                               .arg(parser.positionalArguments().first()));
        return -1;
    }
    options->outDirectory = parser.value(out);
    options->evaluate = parser.isSet(evaluate);
    if (options->evaluate) {
        options->inputs = parser.positionalArguments();
        // Exactly two: the ground truth first, then the results.
        if (options->inputs.size() != 2)
            return mistake(tr("--evaluate wants the ground truth and the results: GT RESULTS."));
        return -1;
    }

    const QString misread = runOptions.read(parser, &options->run);
    if (!misread.isEmpty())
        return mistake(misread);
    if (parser.isSet(track)) {
        // Every part is trimmed, so "10, 20, 64, 48" gives the region at 10,20 of 64×48 pixels.
        // Three numbers, a word, or a width or height of 0 are refused, and the loop stops at the
        // first part that is not a number.
        const QStringList numbers = parser.value(track).split(',');
        int value[4] = {};
        bool ok = numbers.size() == 4;
        for (int i = 0; ok && i < 4; ++i)
            value[i] = numbers[i].trimmed().toInt(&ok);
        if (!ok || value[0] < 0 || value[1] < 0 || value[2] <= 0 || value[3] <= 0)
            return mistake(tr("--track wants a region X,Y,W,H in pixels, of some width and height, not \"%1\".")
                               .arg(parser.value(track)));
        options->manual = true;
        options->track = cv::Rect(value[0], value[1], value[2], value[3]);
    }
    // Without --jobs it is the core count; "0" or "two" is refused.
    options->jobs = QThread::idealThreadCount();
    if (parser.isSet(jobs)) {
        bool ok = false;
        options->jobs = parser.value(jobs).toInt(&ok);
        if (!ok || options->jobs < 1)
            return mistake(tr("--jobs wants a number of inputs (1, 2, …), not \"%1\".").arg(parser.value(jobs)));
    }
    options->record = parser.isSet(record);
    options->masks = parser.isSet(masks);
    options->eventClips = parser.isSet(eventClips);
    // Clips need events, and events come only from the automatic recognition, so --track rules
    // them out.
    if (options->eventClips && !options->run.analysis.findsEvents())
        return mistake(tr("--event-clips keeps the events that --events finds; give --events too."));
    if (options->manual && options->run.analysis.findsEvents())
        return mistake(tr("--events finds the events of the automatic recognition, not of --track."));
    options->quiet = parser.isSet(quiet);
    options->inputs = parser.positionalArguments();
    // Inputs are checked last, so a mistake in an option is reported before a missing VIDEO.
    if (options->inputs.isEmpty())
        return mistake(tr("give at least one VIDEO or URL."));
    return -1;
}
