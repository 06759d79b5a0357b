#include "batchjob.h"

#include "analyses.h"
#include "automaticrecognition.h"
#include "eventclips.h"
#include "interruption.h"
#include "manualrecognition.h"
#include "memorybudget.h"
#include "methods.h"
#include "progressboard.h"
#include "videoinput.h"
#include "wholefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("BatchJob", text);
}

// Takes every frame as it comes, until the program is interrupted.
class BatchSink : public RecognitionSink
{
public:
    BatchSink(ProgressBoard &board, int row, int total, const cv::Rect &track)
        : board(board)
        , row(row)
        , total(total)
        , track(track)
    {
        clock.start();
    }

    SinkAnswer frameDone(RecognisedFrame &) override
    {
        ++frames;
        if (sinceReported.isValid() && sinceReported.elapsed() < 100)
            return answer();
        sinceReported.start();
        board.update(row, frames, total, frames / seconds());
        return answer();
    }
    bool keepWaiting() override { return interruptionStatus() == 0; }
    bool interrupted() const override { return interruptionStatus() != 0; }
    bool wantsPictures() const override { return false; }
    void problem(const QString &message) override { problems << message; }
    void eventEnded(const SceneEvent &event) override { events.push_back(event); }
    void analysed(const QJsonObject &parts) override { analysis = parts; }
    void scored(const MotScore &runScore) override
    {
        score = runScore;
        isScored = true;
    }
    bool selectRegions(const cv::Mat &, std::vector<cv::Rect> &regions, bool) override
    {
        regions = {track};
        return true;
    }

    double seconds() const { return std::max(1e-3, clock.nsecsElapsed() / 1e9); }

    int frames = 0;
    QJsonObject analysis;
    std::vector<SceneEvent> events;
    QStringList problems;
    MotScore score;
    bool isScored = false;

private:
    // A result that cannot be written (a full disk) fails the input at once.
    SinkAnswer answer() const
    {
        return {interruptionStatus() == 0 && problems.isEmpty() ? SinkAnswer::Next : SinkAnswer::Stop};
    }

    ProgressBoard &board;
    int row;
    int total;
    cv::Rect track;
    QElapsedTimer clock;
    QElapsedTimer sinceReported;
};

// The files of one input's results, but its masks and clips.
QStringList resultSuffixes()
{
    QStringList suffixes = {".boxes.csv", ".events.csv", ".summary.json", ".annotated.avi"};
    for (const AnalysisKind &kind : analysisKinds())
        suffixes += kind.suffixes;
    return suffixes;
}

// A name for a stream's results, from its URL: host, port and path, in safe letters.
QString nameOfStream(const QString &url)
{
    const QUrl parsed(url);
    QString name = parsed.host() + (parsed.port() > 0 ? "_" + QString::number(parsed.port()) : QString()) + parsed.path();
    name.replace(QRegularExpression("[^A-Za-z0-9._-]+"), "_");
    return name.isEmpty() ? QString("stream") : name;
}

// STEM.event001.avi, STEM.event1234.avi: a clip of an event of STEM.
bool isEventClipName(const QString &name, const QString &stem)
{
    const QString prefix = stem + ".event", suffix = ".avi";
    if (!name.startsWith(prefix) || !name.endsWith(suffix))
        return false;
    const QStringView number = QStringView(name).mid(prefix.size(), name.size() - prefix.size() - suffix.size());
    return number.size() >= 3 && std::all_of(number.begin(), number.end(), [](QChar c) { return c.isDigit(); });
}

} // namespace

BatchJob::BatchJob(const QString &input, const VideoSource &source, const BatchOptions &options)
    : input(input)
    , source(source)
    , options(options)
{
    const bool file = source.kind == VideoSource::File;
    baseName = file ? QFileInfo(source.location).completeBaseName() : nameOfStream(source.location);
    directory = !options.outDirectory.isEmpty() ? QFileInfo(options.outDirectory).absoluteFilePath()
                : file                          ? QFileInfo(source.location).absolutePath()
                                                : QDir::currentPath();
}

QString BatchJob::outputPath(const QString &suffix) const
{
    return QDir(directory).filePath(baseName + suffix);
}

bool BatchJob::mayBegin(QString *problem) const
{
    // A folder for the results is made, as by every tool that takes one.
    if (!options.outDirectory.isEmpty() && !QFileInfo::exists(directory))
        QDir().mkpath(directory);
    const QFileInfo folder(directory);
    if (!folder.isDir() || !folder.isWritable()) {
        *problem = tr("%1: cannot write its results in %2: %3.")
                       .arg(source.fullName(), QDir::toNativeSeparators(directory),
                            !folder.exists()  ? tr("there is no such folder, and it cannot be made")
                            : !folder.isDir() ? tr("it is a file, not a folder")
                                              : tr("permission denied"));
        return false;
    }
    if (options.force)
        return true;
    QStringList there;
    for (const QString &suffix : resultSuffixes() + QStringList{".masks", EventClips::clipName(QString(), 1)})
        if (const QFileInfo result(outputPath(suffix)); result.exists() || result.isSymLink())
            there << QDir::toNativeSeparators(outputPath(suffix)) + (result.isSymLink() ? tr(", a link") : QString());
    if (!there.isEmpty()) {
        *problem = tr("%1: skipped, its results are there already (%2); give --force to write them anew.")
                       .arg(source.fullName(), there.join(", "));
        return false;
    }
    return true;
}

void BatchJob::removeEarlierResults() const
{
    for (const QString &suffix : resultSuffixes())
        QFile::remove(outputPath(suffix));
    // A link is taken away, not followed: what it points to is not ours to remove.
    if (QFileInfo(outputPath(".masks")).isSymLink())
        QFile::remove(outputPath(".masks"));
    // No name filters here, on a worker thread: see RunResults on the masks.
    const QDir masks(outputPath(".masks"));
    for (const QString &old : masks.entryList(QDir::Files))
        if (old.startsWith("bin") && old.endsWith(".png"))
            QFile::remove(masks.filePath(old));
    QDir(directory).rmdir(baseName + ".masks");  // if nothing else is in it
    removeEarlierClips();
}

void BatchJob::removeEarlierClips() const
{
    const QDir folder(directory);
    for (const QString &old : folder.entryList(QDir::Files))
        if (isEventClipName(old, baseName))
            QFile::remove(folder.filePath(old));
}

BatchJob::Outcome BatchJob::run(ProgressBoard &board, MemoryBudget &budget, std::atomic<int> &filesToOpen)
{
    // With --force, a run that fails leaves nothing of the one before it beside its summary.
    if (options.force)
        removeEarlierResults();

    VideoInput capture;
    capture.waitForFilesWithoutLimit();
    QElapsedTimer clock;
    clock.start();
    // The source may keep us waiting: a silent server is given up after 10 s, or at once
    // when the program is interrupted.
    while (isLive() && filesToOpen > 0 && interruptionStatus() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool opened = capture.open(source, std::string(), [] { return interruptionStatus() == 0; });
    if (!isLive())
        --filesToOpen;
    if (!opened) {
        const Outcome outcome = interruptionStatus() != 0 ? Interrupted : Failed;
        failure = capture.error();
        return writeSummary(outcome, 0, clock.nsecsElapsed() / 1e9, {}, nullptr) ? outcome : Failed;
    }
    capture.setFrameRange(options.run.firstFrame, options.run.lastFrame);
    capture.setReadAhead(true);
    if (const QString misfit = misfitOn(capture); !misfit.isEmpty()) {
        failure = misfit;
        writeSummary(Failed, 0, clock.nsecsElapsed() / 1e9, {}, nullptr);
        return Misfit;
    }
    // Large pictures run fewer at once, or not at all, rather than exhaust the memory.
    const cv::Size size(capture.description().width, capture.description().height);
    const QString method = options.manual ? options.run.methods.tracker : options.run.methods.detector;
    const std::uint64_t memory = memoryOfRun(method, size) + (options.eventClips ? EventClips::heldLimit : 0);
    if (!budget.take(memory, [] { return interruptionStatus() == 0; })) {
        const Outcome outcome = interruptionStatus() != 0 ? Interrupted : Failed;
        if (outcome == Failed)
            failure = tr("%1: needs about %2 GB of memory for %3×%4 pictures with %5, and %6 GB are free.")
                          .arg(source.fullName())
                          .arg(memory / 1e9, 0, 'f', 1)
                          .arg(size.width)
                          .arg(size.height)
                          .arg(displayName(method))
                          .arg(budget.total() / 1e9, 0, 'f', 1);
        writeSummary(outcome, 0, clock.nsecsElapsed() / 1e9, {}, nullptr);
        return outcome;
    }
    const auto giveBack = qScopeGuard([&] { budget.giveBack(memory); });

    ResultFiles files;
    files.boxes = outputPath(".boxes.csv");
    files.analysis = outputPath(QString());
    if (options.record)
        files.video = outputPath(".annotated.avi");
    if (options.masks)
        files.masks = outputPath(".masks");
    files.groundTruth = options.run.groundTruth;
    if (options.run.analysis.findsEvents())
        files.events = outputPath(".events.csv");
    if (options.eventClips) {
        files.eventClips = outputPath(QString());
        removeEarlierClips();  // they would mix with this run's
    }

    const int row = board.add(baseName);
    // The manual recognition tracks from the third frame on.
    const int toDo = options.manual ? std::max(0, capture.framesInRange() - 2) : capture.framesInRange();
    BatchSink sink(board, row, toDo, options.track);
    bool sourceEnded = false;
    if (options.manual) {
        cv::Mat firstFrame;
        std::vector<cv::Rect> regions = {options.track};
        sourceEnded = runManualRecognition(capture, options.run.methods, files, firstFrame, regions, sink);
    } else {
        sourceEnded = runAutomaticRecognition(capture, options.run.methods, options.run.analysis, files, sink);
    }

    Outcome outcome = Complete;
    if (interruptionStatus() != 0) {
        outcome = Interrupted;
    } else if (source.isLive() && sink.frames > 0 && sink.problems.isEmpty()) {
        // A stream or a camera ends when it stops sending: every frame it sent was seen.
        ending = capture.error();
    } else if (!capture.error().isEmpty() || !sink.problems.isEmpty() || !sourceEnded) {
        outcome = Failed;
        failure = !capture.error().isEmpty() ? capture.error() : sink.problems.join(" ");
    } else if (const QString cut = cutShort(capture); !cut.isEmpty()) {
        outcome = Failed;
        failure = cut;
    }
    // The manual recognition reads two frames before it tracks: its first holds the region
    // and its second starts the tracker. Both are counted as read.
    int framesRead = sink.frames;
    if (options.manual) {
        framesTracked = sink.frames;
        framesRead = std::max(0, capture.framesRead() - capture.firstFrameOfRange() + 1);
    }
    if (!writeSummary(outcome, framesRead, clock.nsecsElapsed() / 1e9, sink.analysis,
                      sink.isScored ? &sink.score : nullptr, &sink.events))
        outcome = Failed;
    const double fps = framesRead / std::max(1e-3, clock.nsecsElapsed() / 1e9);
    QString frames = framesRead == 1 ? tr("1 frame") : tr("%1 frames").arg(framesRead);
    if (options.manual)
        frames += tr(" (%1 tracked)").arg(framesTracked);
    board.finish(row, outcome == Complete    ? tr("%1: done, %2 at %3 frames a second.").arg(baseName, frames).arg(fps, 0, 'f', 1)
                      : outcome == Interrupted ? tr("%1: interrupted after %2.").arg(baseName, frames)
                                               : tr("%1: failed after %2.").arg(baseName, frames));
    return outcome;
}

QString BatchJob::misfitOn(const VideoInput &described) const
{
    const VideoInput::Description picture = described.description();
    if (picture.width <= 0 || picture.height <= 0)
        return QString();  // known only from the first frame, and checked there
    const cv::Size size(picture.width, picture.height);
    if (options.manual) {
        const cv::Rect &region = options.track;
        if ((region & cv::Rect(cv::Point(), size)).empty())
            return tr("%1: the --track region %2,%3,%4,%5 lies outside its picture of %6×%7 pixels.")
                .arg(source.fullName())
                .arg(region.x)
                .arg(region.y)
                .arg(region.width)
                .arg(region.height)
                .arg(size.width)
                .arg(size.height);
        return QString();
    }
    const QString problem = options.run.analysis.problemOn(size);
    return problem.isEmpty() ? QString() : tr("%1: %2.").arg(source.fullName(), problem);
}

QString BatchJob::cutShort(const VideoInput &capture) const
{
    const int count = capture.description().frameCount;
    if (source.kind != VideoSource::File || count <= 0)
        return QString();
    const int first = std::max(1, options.run.firstFrame);
    if (first > count)
        return tr("%1 has %2 frames: there is nothing from frame %3 on.").arg(source.fullName()).arg(count).arg(first);
    // A file whose end is missing (a copy cut short) ends before the frames its header
    // tells, and before the time they take. Some headers only estimate their count, from
    // their length and a rate: a file with a variable rate has fewer frames than that, but
    // its last one comes at the end. A frame or two less is not taken for a cut either.
    const int last = options.run.lastFrame > 0 ? std::min(options.run.lastFrame, count) : count;
    const double fps = capture.description().fps;
    const int slack = std::max(2, count / 100);
    if (fps > 0 && capture.framesRead() + slack < last && capture.frameTime() + slack / fps < (last - 1) / fps)
        return tr("%1 ended early, at frame %2 of the %3 its header tells: the file may be cut off.")
            .arg(source.fullName())
            .arg(capture.framesRead())
            .arg(count);
    return QString();
}

bool BatchJob::writeSummary(Outcome outcome, int frames, double seconds, const QJsonObject &analysis,
                            const MotScore *score, const std::vector<SceneEvent> *events)
{
    const MethodChoice &methods = options.run.methods;
    QJsonObject used{{"recognition", options.manual ? "manual" : "automatic"}};
    if (options.manual) {
        used.insert("tracker", methods.tracker);
        used.insert("region", QJsonArray{options.track.x, options.track.y, options.track.width, options.track.height});
    } else {
        used.insert("detector", methods.detector);
        used.insert("minArea", methods.band.lower);
        used.insert("maxArea", methods.band.upper);
        used.insert("identities", methods.identities || options.run.analysis.needsIdentities());
    }
    QJsonObject summary{{"source", source.fullName()},
                        {"status", outcome == Complete ? "complete" : outcome == Interrupted ? "interrupted" : "failed"},
                        {"frames", frames},
                        {"seconds", seconds},
                        {"framesPerSecond", seconds > 0 ? frames / seconds : 0},
                        {"methods", used},
                        {"lines", QJsonArray()}};
    // A run that never began has no analyses' parts, but what was asked is summed up all the same.
    const QJsonObject parts = analysis.isEmpty() && !options.manual ? Analyses().summary(options.run.analysis) : analysis;
    for (auto part = parts.begin(); part != parts.end(); ++part)
        summary.insert(part.key(), part.value());
    if (options.run.analysis.findsEvents()) {
        QJsonArray found;
        for (const SceneEvent &event : events ? *events : std::vector<SceneEvent>()) {
            QJsonObject entry{{"event", event.number},
                              {"startFrame", event.startFrame},
                              {"endFrame", event.endFrame},
                              {"startTime", EventFinder::timecode(event.startTime)},
                              {"endTime", EventFinder::timecode(event.endTime)},
                              {"seconds", std::round(event.seconds() * 1000) / 1000},
                              {"objects", event.objects},
                              {"peak", event.peak}};
            if (event.open)
                entry.insert("open", true);
            found.append(entry);
        }
        summary.insert("events", found);
    }
    if (framesTracked >= 0)
        summary.insert("framesTracked", framesTracked);
    if (!failure.isEmpty())
        summary.insert("error", failure);
    if (!ending.isEmpty())
        summary.insert("ended", ending);
    if (score) {
        QJsonObject scored{{"mota", score->mota()},
                           {"idf1", score->idf1()},
                           {"hota", score->hota()},
                           {"recall", score->recall()},
                           {"precision", score->precision()},
                           {"idSwitches", score->idSwitches},
                           {"falsePositives", score->falsePositives},
                           {"misses", score->misses}};
        // A run on part of the video is scored on the ground truth of that part.
        if (options.run.firstFrame > 1 || options.run.lastFrame > 0)
            scored.insert("frames", QString("%1-%2").arg(std::max(1, options.run.firstFrame))
                                        .arg(options.run.lastFrame > 0 ? QString::number(options.run.lastFrame) : QString()));
        summary.insert("score", scored);
    }
    // Whole or not at all, even when the program is stopped while it writes.
    QString why;
    if (writeWholeFile(outputPath(".summary.json"), QJsonDocument(summary).toJson(), &why))
        return true;
    const QString problem = tr("Cannot write the summary to %1: %2.")
                                .arg(QDir::toNativeSeparators(outputPath(".summary.json")), why);
    failure = failure.isEmpty() ? problem : failure + " " + problem;
    return false;
}
