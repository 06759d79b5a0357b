#ifndef RUNRESULTS_H
#define RUNRESULTS_H

#include "analysis.h"
#include "eventclips.h"
#include "eventfinder.h"
#include "motscore.h"
#include "videorecorder.h"

#include <QFile>
#include <QString>

#include <opencv2/core.hpp>

#include <functional>
#include <map>
#include <memory>
#include <vector>

// The files a run keeps its results in; an empty name keeps nothing.
struct ResultFiles
{
    QString boxes;  // the boxes, as rows of a MOT Challenge CSV file
    QString video;  // the frames shown, with their boxes
    QString groundTruth = QString();  // a MOT Challenge file the boxes are scored against
    QString crossings = QString();    // the crossings of the counting lines, a row each (else STEM.crossings.csv)
    QString analysis = QString();     // "STEM": the analyses' rows and pictures, STEM.zones.csv, …
    QString masks = QString();        // a folder for the foreground masks, a PNG a frame
    QString events = QString();       // the events, a row each
    QString eventClips = QString();   // "STEM": a clip of each event, STEM.event001.avi, …
};

// One run's results, written as the run goes: a row of the CSV file for every box,
// flushed at once, so that a run ended any way keeps every frame it showed, and every
// frame shown into the recording. A file that cannot be written is reported once
// through `report`; the run goes on without it. With ground truth, the rows are also
// kept, and scored when the run is finished.
//
// Only the newest run of a thread writes: a run started inside another (a click during
// a run) finishes the older one's files first, since both would write the same files.
class RunResults
{
public:
    // The id of a row's box: the tracked object, or none (the automatic recognition's).
    static constexpr int trackedObject = 1;
    static constexpr int noIdentity = -1;

    RunResults(const ResultFiles &files, double fps, const std::function<void(const QString &)> &report);
    ~RunResults();
    RunResults(const RunResults &) = delete;
    RunResults &operator=(const RunResults &) = delete;

    // The frame numbered `frame` (from 1) has been shown as `shown`, with `boxes` on
    // it, each with its id and, where given and not 0, its class (as the MOT Challenge
    // numbers them, in the row's eighth field).
    void frameShown(int frame, const cv::Mat &shown, const std::vector<cv::Rect> &boxes, const std::vector<int> &ids,
                    const std::vector<int> &classes = {});
    void frameShown(int frame, const cv::Mat &shown, const std::vector<cv::Rect> &boxes, int id);
    // The foreground mask of frame `frame`, 0 and 255: saved as "bin000001.png", … in the
    // masks folder, made if need be.
    void maskLearnt(int frame, const cv::Mat &mask);
    // Scores the run on these frames only (`last` 0: to the end), those it was asked to
    // see: the ground truth of the others is not the run's to find.
    void scoreFramesBetween(int first, int last);
    // The analyses' files, each with its header, even if no row comes.
    void keepAnalysisTables(const std::vector<const AnalysisTable *> &tables);
    // Rows of the analyses, each to its file (opened now if it was not).
    void analysed(const std::vector<AnalysisRow> &rows);
    // The analyses' pictures, as the run ends, before finish().
    void analysedPictures(const std::vector<AnalysisPicture> &pictures);
    // The event finder has seen frame `frame`, shown at `time` as `picture` (the frame,
    // or as shown where the run is recorded), and ended the events `ended`: a row for each.
    void eventsSeen(int frame, double time, const cv::Mat &picture, const EventFinder &finder,
                    const std::vector<SceneEvent> &ended);
    // The events the finder ended with the run, before finish().
    void eventsLeft(const EventFinder &finder, const std::vector<SceneEvent> &last);
    // Finishes both files, and scores the rows; nothing is written after this.
    void finish();
    // After finish(), when there was ground truth that could be read.
    bool isScored() const { return scored; }
    MotScore score() const { return runScore; }

private:
    void writeEvents(const std::vector<SceneEvent> &ended);
    QFile *analysisFile(const AnalysisTable *table);
    QString analysisPath(const QString &suffix) const;
    void writeRows(int frame, const std::vector<cv::Rect> &boxes, const std::vector<int> &ids,
                   const std::vector<int> &classes);

    ResultFiles files;
    double fps;
    std::function<void(const QString &)> report;
    QFile boxes;
    std::map<const AnalysisTable *, std::unique_ptr<QFile>> analysisFiles;  // a closed one has failed
    QFile events;
    std::unique_ptr<EventClips> clips;
    VideoRecorder recorder;
    bool recordingFailed = false;
    bool masksFailed = false;
    bool finished = false;
    bool scoring = false;
    std::vector<MotBox> truth;
    std::vector<MotBox> rows;
    bool scored = false;
    MotScore runScore;
};

#endif // RUNRESULTS_H
