#ifndef BATCHJOB_H
#define BATCHJOB_H

#include "batchoptions.h"
#include "eventfinder.h"
#include "motscore.h"
#include "videosource.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <atomic>

class MemoryBudget;
class ProgressBoard;
class VideoInput;

// One input of kestrovix-batch: its run at full speed, its results beside it or in the
// folder given, and its summary.
class BatchJob
{
public:
    // Misfit: the options do not fit this input (a region or a line off its picture),
    // a mistake of the command line rather than of the input.
    enum Outcome { Complete, Interrupted, Failed, Misfit };

    // `source` is `input` as the command line gave it.
    BatchJob(const QString &input, const VideoSource &source, const BatchOptions &options);

    // What its results are called: NAME.boxes.csv, … where NAME is the video's.
    QString name() const { return baseName; }
    QString outputPath(const QString &suffix) const;
    // Whether it may begin: false, with `problem` saying why, when results of it are
    // there already (without --force) or cannot be written where they go.
    bool mayBegin(QString *problem) const;
    // A stream or a camera, which may keep its opening waiting.
    bool isLive() const { return source.isLive(); }
    // Runs it once its memory fits in `budget` beside the inputs under way. OpenCV opens
    // one source at a time in a process, and a silent server holds that turn until it is
    // given up: a file counts `filesToOpen` down once opened, and a stream or a camera
    // waits for it to reach 0 before it opens.
    Outcome run(ProgressBoard &board, MemoryBudget &budget, std::atomic<int> &filesToOpen);
    // Why it failed, naming the input.
    QString problem() const { return failure; }

private:
    // What an earlier run of the same name left, removed before a forced rerun.
    void removeEarlierResults() const;
    void removeEarlierClips() const;
    // Why the regions and lines given do not fit the picture of `described`; empty if they do.
    QString misfitOn(const VideoInput &described) const;
    // Why a file that ended read fewer frames than it should have; empty if it did not.
    QString cutShort(const VideoInput &capture) const;
    // False, with the reason added to the failure, when the summary cannot be written.
    bool writeSummary(Outcome outcome, int frames, double seconds, const QJsonObject &analysis,
                      const MotScore *score, const std::vector<SceneEvent> *events = nullptr);

    QString input;
    VideoSource source;
    const BatchOptions &options;
    QString directory;
    QString baseName;
    QString failure;
    QString ending;  // how a live source ended
    int framesTracked = -1;  // --track: the frames after the first two, which only set it up
};

#endif // BATCHJOB_H
