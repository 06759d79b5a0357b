#include "runresults.h"

#include "linecounter.h"
#include "wholefile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QSaveFile>

#include <algorithm>

namespace {

// The window's runs nest: a click during a run starts another inside the first one's
// slot, on the same thread, and it writes the same result files anew. So the run under
// way is finished (its rows written, its recording closed) before the new one opens them,
// and writes nothing more. Only nested runs share a thread: the console program's inputs,
// each on a thread of its own, write files of their own.
thread_local RunResults *newestRun = nullptr;

// A rate as sources report it when they know none: 0, or a stream's time base.
bool plausibleRate(double fps)
{
    return fps > 0 && fps <= 240;
}

// Writes all of `bytes` to an unbuffered file. A write cut short (a disk that has just
// filled) is tried again for the rest, which fails with the system's reason; the file
// then keeps its whole rows only.
bool writeAll(QFile &file, const QByteArray &bytes, QString *why)
{
    const qint64 before = file.pos();
    for (qint64 written = 0; written < bytes.size();) {
        const qint64 now = file.write(bytes.constData() + written, bytes.size() - written);
        if (now <= 0) {
            *why = file.errorString();
            if (why->endsWith('.'))  // as Windows words its reasons
                why->chop(1);
            file.resize(before);
            return false;
        }
        written += now;
    }
    return true;
}

// A colour picture as a PNG file, whole or not at all, through Qt's PNG writer, which
// every build has; compressed lightly, as zlib's default level takes a short run's tenth.
bool writePicture(const QString &path, const cv::Mat &picture, QString *why)
{
    const QImage image(picture.data, picture.cols, picture.rows, static_cast<qsizetype>(picture.step),
                       QImage::Format_BGR888);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (picture.type() != CV_8UC3 || !image.save(&buffer, "PNG", 70)) {
        *why = QCoreApplication::translate("RunResults", "the picture cannot be made a PNG");
        return false;
    }
    return writeWholeFile(path, bytes, why);
}

} // namespace

RunResults::RunResults(const ResultFiles &files, double fps, const std::function<void(const QString &)> &report)
    : files(files)
    , fps(plausibleRate(fps) ? fps : 25)
    , report(report)
{
    if (newestRun)
        newestRun->finish();
    newestRun = this;

    if (!files.groundTruth.isEmpty()) {
        QString problem;
        scoring = readGroundTruth(files.groundTruth, &truth, &problem);
        if (!scoring)
            report(problem);
    }

    if (!files.events.isEmpty()) {
        events.setFileName(files.events);
        QString why;
        if (!events.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)
            || !writeAll(events, EventFinder::csvHeader(), &why)) {
            report(QCoreApplication::translate("RunResults", "Cannot write the events to %1: %2.")
                       .arg(files.events, why.isEmpty() ? events.errorString() : why));
            events.close();
        }
    }
    if (!files.eventClips.isEmpty())
        clips = std::make_unique<EventClips>(files.eventClips, this->fps, report);
    // Masks of an earlier run would mix with this one's. Picked by hand, not by a name
    // filter: a filter is a regular expression, and on Windows a worker thread that has
    // matched one may fault as it ends (MinGW's thread_local clean-up of Qt's JIT stack).
    if (!files.masks.isEmpty())
        for (const QString &old : QDir(files.masks).entryList(QDir::Files))
            if (old.startsWith("bin") && old.endsWith(".png"))
                QFile::remove(QDir(files.masks).filePath(old));
    if (files.boxes.isEmpty())
        return;
    boxes.setFileName(files.boxes);
    if (!boxes.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        report(QCoreApplication::translate("RunResults", "Cannot write the boxes to %1: %2.")
                   .arg(files.boxes, boxes.errorString()));
}

QString RunResults::analysisPath(const QString &suffix) const
{
    // The window names the crossings' file on its own.
    if (suffix == LineCounter::crossingRows.suffix && !files.crossings.isEmpty())
        return files.crossings;
    return files.analysis.isEmpty() ? QString() : files.analysis + suffix;
}

QFile *RunResults::analysisFile(const AnalysisTable *table)
{
    const auto known = analysisFiles.find(table);
    if (known != analysisFiles.end())
        return known->second->isOpen() ? known->second.get() : nullptr;
    auto file = std::make_unique<QFile>(analysisPath(table->suffix));
    QFile *opened = file.get();
    analysisFiles[table] = std::move(file);
    if (opened->fileName().isEmpty())
        return nullptr;
    QString why;
    if (!opened->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)
        || (!table->header.isEmpty() && !writeAll(*opened, (table->header + '\n').toUtf8(), &why))) {
        report(QCoreApplication::translate("RunResults", "Cannot write to %1: %2.")
                   .arg(QDir::toNativeSeparators(opened->fileName()), why.isEmpty() ? opened->errorString() : why));
        opened->close();
        return nullptr;
    }
    return opened;
}

void RunResults::keepAnalysisTables(const std::vector<const AnalysisTable *> &tables)
{
    if (finished)
        return;
    for (const AnalysisTable *table : tables)
        analysisFile(table);
}

void RunResults::analysed(const std::vector<AnalysisRow> &rows)
{
    if (finished)
        return;
    for (const AnalysisRow &row : rows) {
        QFile *file = analysisFile(row.table);
        QString why;
        if (file && !writeAll(*file, (row.text + '\n').toUtf8(), &why)) {
            report(QCoreApplication::translate("RunResults", "Cannot write to %1: %2.")
                       .arg(QDir::toNativeSeparators(file->fileName()), why));
            file->close();
        }
    }
}

void RunResults::analysedPictures(const std::vector<AnalysisPicture> &pictures)
{
    if (finished)
        return;
    for (const AnalysisPicture &picture : pictures) {
        const QString path = analysisPath(picture.suffix);
        if (path.isEmpty())
            continue;
        QString why;
        if (!writePicture(path, picture.picture, &why))
            report(QCoreApplication::translate("RunResults", "Cannot write to %1: %2.")
                       .arg(QDir::toNativeSeparators(path), why));
    }
}

void RunResults::eventsSeen(int frame, double time, const cv::Mat &picture, const EventFinder &finder,
                            const std::vector<SceneEvent> &ended)
{
    if (finished)
        return;
    writeEvents(ended);
    if (clips)
        clips->frameSeen(frame, time, picture, finder, ended);
}

void RunResults::eventsLeft(const EventFinder &finder, const std::vector<SceneEvent> &last)
{
    if (finished)
        return;
    writeEvents(last);
    if (clips)
        clips->finish(finder, last);
    clips.reset();
}

void RunResults::writeEvents(const std::vector<SceneEvent> &ended)
{
    if (!events.isOpen() || ended.empty())
        return;
    QByteArray rows;
    for (const SceneEvent &event : ended)
        rows += EventFinder::csvRow(event);
    QString why;
    if (!writeAll(events, rows, &why)) {
        report(QCoreApplication::translate("RunResults", "Cannot write the events to %1: %2.").arg(files.events, why));
        events.close();
    }
}

RunResults::~RunResults()
{
    finish();
}

void RunResults::frameShown(int frame, const cv::Mat &shown, const std::vector<cv::Rect> &boxes, int id)
{
    frameShown(frame, shown, boxes, std::vector<int>(boxes.size(), id));
}

void RunResults::frameShown(int frame, const cv::Mat &shown, const std::vector<cv::Rect> &boxes,
                            const std::vector<int> &ids, const std::vector<int> &classes)
{
    if (finished)
        return;
    writeRows(frame, boxes, ids, classes);
    if (scoring)
        for (size_t i = 0; i < boxes.size(); ++i)
            rows.push_back({frame, ids[i], cv::Rect2d(boxes[i])});

    if (files.video.isEmpty() || recordingFailed)
        return;
    if (!recorder.isOpen() && !recorder.open(files.video, shown.size(), fps)) {
        recordingFailed = true;
        report(recorder.error());
        return;
    }
    if (!recorder.add(shown)) {
        recordingFailed = true;
        recorder.close();
        report(recorder.error());
    }
}

void RunResults::scoreFramesBetween(int first, int last)
{
    truth.erase(std::remove_if(truth.begin(), truth.end(),
                               [&](const MotBox &row) { return row.frame < first || (last > 0 && row.frame > last); }),
                truth.end());
}

void RunResults::maskLearnt(int frame, const cv::Mat &mask)
{
    if (finished || files.masks.isEmpty() || masksFailed || mask.type() != CV_8UC1)
        return;
    const QString path = QDir(files.masks).filePath(QString("bin%1.png").arg(frame, 6, 10, QChar('0')));
    // Qt's PNG writer, which every build has.
    const QImage picture(mask.data, mask.cols, mask.rows, static_cast<qsizetype>(mask.step), QImage::Format_Grayscale8);
    QSaveFile file(path);
    QString problem;
    if (!QDir().mkpath(files.masks))
        problem = QCoreApplication::translate("RunResults", "cannot make the folder");
    else if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || !picture.save(&file, "PNG") || !file.commit())
        problem = file.errorString();
    if (problem.isEmpty())
        return;
    masksFailed = true;
    report(QCoreApplication::translate("RunResults", "Cannot write the masks to %1: %2.").arg(path, problem));
}

void RunResults::writeRows(int frame, const std::vector<cv::Rect> &rects, const std::vector<int> &ids,
                           const std::vector<int> &classes)
{
    if (!boxes.isOpen() || rects.empty())
        return;
    QByteArray lines;
    for (size_t i = 0; i < rects.size(); ++i) {
        const int classId = i < classes.size() ? classes[i] : 0;
        lines += QString("%1,%2,%3,%4,%5,%6,1,%7,-1,-1\n")
                     .arg(frame)
                     .arg(ids[i])
                     .arg(rects[i].x)
                     .arg(rects[i].y)
                     .arg(rects[i].width)
                     .arg(rects[i].height)
                     .arg(classId > 0 ? classId : -1)
                     .toLatin1();
    }
    // Handed to the system at once: a run that ends any way keeps what it showed.
    QString why;
    if (!writeAll(boxes, lines, &why)) {
        report(QCoreApplication::translate("RunResults", "Cannot write the boxes to %1: %2.").arg(files.boxes, why));
        boxes.close();
    }
}

void RunResults::finish()
{
    if (finished)
        return;
    finished = true;
    boxes.close();
    for (auto &[table, file] : analysisFiles)
        file->close();
    events.close();
    if (clips)
        clips->finish(EventFinder(), {});
    clips.reset();
    recorder.close();
    if (scoring) {
        runScore = scoreAgainst(truth, rows);
        scored = true;
    }
    if (newestRun == this)
        newestRun = nullptr;
}
