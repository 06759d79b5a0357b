/*
 * Declares the command-line options that recognition runs share on one QCommandLineParser, and
 * turns what was given into a RunOptions. The constructor registers every option. read is called
 * once the parser has parsed; it changes only what was set on the caller's options and checks each
 * value as it goes. It returns the first mistake as a sentence naming the option, with whatever
 * was read before it already written, or an empty string when all was read.
 */
#include "runoptions.h"

#include "motscore.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <tuple>

namespace {

// Translates under the "RunOptions" context, since a free function has no class tr of its own.
QString tr(const char *text)
{
    return QCoreApplication::translate("RunOptions", text);
}

} // namespace

RunOptionReader::RunOptionReader(QCommandLineParser &parser)
    : detector("detector", tr("The automatic recognition's method: %1.").arg(detectorNames().join(", ")), "NAME")
    , tracker("tracker", tr("The manual recognition's method: %1.").arg(trackerNames().join(", ")), "NAME")
    , minArea("min-area", tr("Box moving objects larger than this many pixels."), "PX")
    , maxArea("max-area", tr("Box moving objects smaller than this many pixels."), "PX")
    , identities("identities", tr("Number the moving objects and follow them, each keeping its number."))
    , ignore("ignore", tr("Detect nothing inside this polygon, in video pixels (repeatable)."), "X1,Y1,X2,Y2,X3,Y3[,…]")
    , watch("watch", tr("Detect only inside this polygon, and the others given (repeatable)."), "X1,Y1,X2,Y2,X3,Y3[,…]")
    , from("from", tr("Begin every run at frame N (the first is 1)."), "N")
    , to("to", tr("End every run after frame N."), "N")
    , score("score", tr("Score the boxes of every run against FILE, a MOT Challenge ground truth."), "FILE")
    , events("events", tr("Find the events: the spans of time in which something is present (turns identities on)."))
    , eventGap("event-gap", tr("Events apart by less than S seconds are one (default 2)."), "S")
    , eventMin("event-min", tr("Drop events shorter than S seconds (default 1)."), "S")
    , eventBefore("event-before", tr("Keep S seconds before each event in its clip (default 1.5)."), "S")
    , eventAfter("event-after", tr("Keep S seconds after each event in its clip (default 2)."), "S")
    , eventClass("event-class", tr("Only objects of this class make events: %1.").arg(classNames().join(", ")), "CLASS")
{
    // Help lists options in the order they are added, so the analyses' options come between the
    // methods and the regions.
    parser.addOptions({detector, tracker, minArea, maxArea, identities});
    for (const AnalysisKind &kind : analysisKinds())
        for (const AnalysisOption &option : kind.options) {
            // Each entry of the analyses' table becomes one option, and an entry without a value
            // name becomes a flag. The pair keeps the entry, whose add parses the option's values
            // in read.
            const QCommandLineOption asked(option.name, tr(option.description),
                                           option.valueName ? QString(option.valueName) : QString());
            parser.addOption(asked);
            analysisOptions.emplace_back(&option, asked);
        }
    parser.addOptions({ignore, watch, from, to, score, events, eventGap, eventMin, eventBefore, eventAfter, eventClass});
}

QString RunOptionReader::read(const QCommandLineParser &parser, RunOptions *options) const
{
    MethodChoice &methods = options->methods;
    // Member pointers let one loop check both method names against their lists: "--detector foo",
    // where foo is not in detectorNames(), returns the error at once.
    for (const auto &[option, names, field] : {std::make_tuple(detector, detectorNames(), &MethodChoice::detector),
                                               std::make_tuple(tracker, trackerNames(), &MethodChoice::tracker)}) {
        if (!parser.isSet(option))
            continue;
        const QString name = parser.value(option);
        if (!names.contains(name))
            return tr("--%1 wants one of %2, not \"%3\".").arg(option.names().first(), names.join(", "), name);
        methods.*field = name;
        options->methodsGiven = true;
    }
    for (const auto &[option, bound] : {std::make_pair(minArea, &SizeBand::lower),
                                        std::make_pair(maxArea, &SizeBand::upper)}) {
        if (!parser.isSet(option))
            continue;
        bool ok = false;
        // toInt refuses "12.5" and "12px" by setting ok to false; the bound is written before
        // that, but the error is returned.
        methods.band.*bound = parser.value(option).toInt(&ok);
        if (!ok || methods.band.*bound < 0)
            return tr("--%1 wants an area in pixels (0, 1, …), not \"%2\".")
                .arg(option.names().first(), parser.value(option));
        options->methodsGiven = true;
    }
    // Judged after both bounds, so they are compared whichever came first on the line. It is also
    // judged when neither was given, on the caller's band.
    if (!methods.band.admitsSomething())
        return tr("no object is larger than %1 and smaller than %2 pixels; give a --min-area below --max-area.")
            .arg(methods.band.lower)
            .arg(methods.band.upper);
    if (parser.isSet(identities)) {
        methods.identities = true;
        options->methodsGiven = true;
    }

    QString problem;
    for (const auto &[option, asked] : analysisOptions) {
        // A flag is added once with no text, and its result goes unused. An option with a value
        // may be repeated: each value is added in order, and the first one refused ends the
        // reading with the entry's problem.
        const QStringList texts = option->valueName ? parser.values(asked) : QStringList();
        if (!option->valueName && parser.isSet(asked))
            option->add(options->analysis, QString(), &problem);
        for (const QString &text : texts)
            if (!option->add(options->analysis, text, &problem))
                return tr("--%1: %2.").arg(option->name, problem);
    }
    // Every --ignore is read before any --watch; each value is parsed into a polygon and added to
    // the analysis.
    for (const auto &[option, kind] : {std::make_pair(ignore, SceneRegion::Ignore), std::make_pair(watch, SceneRegion::Watch)})
        for (const QString &text : parser.values(option)) {
            SceneRegion region;
            if (!SceneAnalysis::parseRegion(text, kind, &region, &problem))
                return tr("--%1: %2.").arg(option.names().first(), problem);
            options->analysis.addRegion(region);
        }

    for (const auto &[option, frame] : {std::make_pair(from, &RunOptions::firstFrame),
                                        std::make_pair(to, &RunOptions::lastFrame)}) {
        if (!parser.isSet(option))
            continue;
        bool ok = false;
        options->*frame = parser.value(option).toInt(&ok);
        if (!ok || options->*frame < 1)
            return tr("--%1 wants a frame's number (1, 2, …), not \"%2\".").arg(option.names().first(), parser.value(option));
    }
    // Checked after both, so "--to 5" alone is compared with the default first frame 1, and
    // "--from 10 --to 5" is refused; a lastFrame of 0 stands for the end and passes.
    if (options->lastFrame > 0 && options->lastFrame < options->firstFrame)
        return tr("--to %1 comes before --from %2.").arg(options->lastFrame).arg(options->firstFrame);
    // Taken even when --score is absent; the value is then empty and clears what the caller had.
    options->groundTruth = parser.value(score);
    // A ground truth that cannot be read is said now, not after the whole video.
    if (!options->groundTruth.isEmpty()) {
        // The boxes read here are dropped: only whether the file reads matters.
        std::vector<MotBox> truth;
        QString problem;
        if (!readGroundTruth(options->groundTruth, &truth, &problem))
            return tr("--score: %1").arg(problem);
    }

    EventRules rules;
    bool eventOptions = false;
    for (const auto &[option, seconds] : {std::make_pair(eventGap, &EventRules::gapSeconds),
                                          std::make_pair(eventMin, &EventRules::minSeconds),
                                          std::make_pair(eventBefore, &EventRules::beforeSeconds),
                                          std::make_pair(eventAfter, &EventRules::afterSeconds)}) {
        if (!parser.isSet(option))
            continue;
        bool ok = false;
        rules.*seconds = parser.value(option).toDouble(&ok);
        // !(x >= 0) refuses NaN as well as negatives; the upper limit is one day in seconds.
        if (!ok || !(rules.*seconds >= 0) || rules.*seconds > 86400)
            return tr("--%1 wants seconds (0, 1.5, …), not \"%2\".").arg(option.names().first(), parser.value(option));
        eventOptions = true;
    }
    if (parser.isSet(eventClass)) {
        const QString name = parser.value(eventClass);
        // An unknown name gives anyObject. The detector checked is the one --detector chose above,
        // or else the caller's, so that option has to be read first.
        rules.classId = classIdNamed(name);
        if (rules.classId == Detection::anyObject)
            return tr("--event-class wants one of %1, not \"%2\".").arg(classNames().join(", "), name);
        const QStringList telling = detectorsTelling(rules.classId);
        if (!telling.contains(methods.detector))
            return tr("--event-class %1 wants a detector that tells them apart: --detector %2.")
                .arg(name, telling.join(", "));
        eventOptions = true;
    }
    // Event rules without --events are refused rather than ignored; --events alone finds events
    // with the rules' defaults.
    if (eventOptions && !parser.isSet(events))
        return tr("the --event-… options shape the events that --events finds; give --events too.");
    if (parser.isSet(events))
        options->analysis.findEvents(rules);
    return QString();
}
