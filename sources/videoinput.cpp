#include "videoinput.h"

#include "imagesequence.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <opencv2/videoio.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

struct VideoInput::Reader
{
    std::mutex mutex;
    std::condition_variable changed;
    std::function<bool(Reader &)> task;  // asked for and not yet begun
    bool busy = false;                   // a task is asked for or under way
    bool result = false;
    bool leaving = false;                // the thread ends when it has nothing more to do
    // Touched by the reader thread only while a task runs, and by the caller only between tasks.
    // A video's capture, or a folder's pictures read as one.
    std::unique_ptr<cv::VideoCapture> capture = std::make_unique<cv::VideoCapture>();
    cv::Mat frame;
    double frameMsec = 0;  // the source's timestamp of `frame`
};

namespace {

std::atomic<int> readersRunning{0};

// How often the window is served while the reader thread works: a `serve` that returns
// at once would otherwise make the wait spin.
constexpr std::chrono::milliseconds serveInterval(10);

QString tr(const char *text)
{
    return QCoreApplication::translate("VideoInput", text);
}

// Why a file cannot be a video, before FFmpeg is asked; empty if it may be one.
QString fileProblem(const VideoSource &source)
{
    if (!source.localPath.isEmpty()) {
        // A name that Qt cannot spell is asked of the system by its bytes.
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(source.localPath.toStdString(), error);
        if (!std::filesystem::exists(status))
            return tr("there is no such file");
        if (std::filesystem::is_directory(status))
            return tr("it is a folder, not a video file");
        return QString();
    }
    const QFileInfo file(source.location);
    if (!file.exists())
        return tr("there is no such file");
    if (file.isDir() && !ImageSequence::isSequence(source.location))
        return tr("it is a folder, not a video file, nor a sequence of numbered pictures");
    if (!file.isReadable())
        return tr("it cannot be read (permission denied)");
    if (file.isFile() && file.size() == 0)
        return tr("the file is empty");
    return QString();
}

// FFmpeg plays a text file as a video of its characters, drawn as a terminal would
// (its tty demuxer, taken by the name's ending, .txt among them), and text art too.
bool isTextArt(double fourcc)
{
    const int code = static_cast<int>(fourcc);
    for (const char *name : {"ansi", "bint", "xbin", "idf\0"})
        if (code == cv::VideoWriter::fourcc(name[0], name[1], name[2], name[3]))
            return true;
    return false;
}

} // namespace

VideoInput::VideoInput()
    : reader(std::make_shared<Reader>())
{
}

VideoInput::~VideoInput()
{
    release();
    stopReader();
}

void VideoInput::postToReader(const std::function<bool(Reader &)> &task)
{
    if (!readerThread.joinable()) {
        ++readersRunning;
        readerThread = std::thread([shared = reader]() mutable {
            std::unique_lock<std::mutex> lock(shared->mutex);
            for (;;) {
                shared->changed.wait(lock, [&] { return shared->task || shared->leaving; });
                if (!shared->task)
                    break;
                const std::function<bool(Reader &)> next = std::move(shared->task);
                shared->task = nullptr;
                lock.unlock();
                const bool ok = next(*shared);
                lock.lock();
                shared->result = ok;
                shared->busy = false;
                shared->changed.notify_all();
            }
            lock.unlock();
            shared.reset();  // a thread left to finish alone closes what it opened, before it counts as ended
            --readersRunning;
        });
    }

    const std::lock_guard<std::mutex> lock(reader->mutex);
    reader->task = task;
    reader->busy = true;
    reader->changed.notify_all();
}

bool VideoInput::waitForReader(const std::function<bool()> &serve, int limitMilliseconds, bool *result)
{
    QElapsedTimer clock;
    clock.start();
    std::unique_lock<std::mutex> lock(reader->mutex);
    for (;;) {
        if (reader->changed.wait_for(lock, serveInterval, [this] { return !reader->busy; })) {
            *result = reader->result;
            return true;
        }
        lock.unlock();
        const bool goOn = (limitMilliseconds <= 0 || clock.elapsed() < limitMilliseconds) && serve();
        lock.lock();
        if (!goOn) {
            lock.unlock();
            abandonReader();
            return false;
        }
    }
}

bool VideoInput::runOnReader(const std::function<bool(Reader &)> &task, const std::function<bool()> &serve,
                             int limitMilliseconds, bool *result)
{
    postToReader(task);
    return waitForReader(serve, limitMilliseconds, result);
}

void VideoInput::abandonReader()
{
    readingAhead = false;
    {
        const std::lock_guard<std::mutex> lock(reader->mutex);
        reader->leaving = true;
        reader->changed.notify_all();
    }
    // The thread keeps its reader, and with it the capture, until its call is done.
    if (readerThread.joinable())
        readerThread.detach();
    reader = std::make_shared<Reader>();
}

void VideoInput::stopReader()
{
    if (!readerThread.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock(reader->mutex);
        reader->leaving = true;
        reader->changed.notify_all();
    }
    readerThread.join();
}

bool VideoInput::open(const VideoSource &chosen, const std::string &bundledClip, const std::function<bool()> &serve)
{
    release();
    source = chosen;
    frames = 0;
    timed = false;
    problem.clear();
    if (dynamic_cast<ImageSequence *>(reader->capture.get()))
        reader->capture = std::make_unique<cv::VideoCapture>();

    if (source.kind == VideoSource::Bundled) {
        // FFmpeg alone: for a file it refuses (a cut-off MP4), OpenCV would go on to
        // GStreamer, which can wait for ever on it.
        reader->capture->open(bundledClip, cv::CAP_FFMPEG);
        describedAtOpen = description();
        return reader->capture->isOpened();
    }

    // Both at once: a name may hold "%1" itself.
    auto cannotOpen = [this](const QString &why) { return tr("Cannot open %1: %2.").arg(source.fullName(), why); };
    const QString noAnswer = tr("no answer within %1 s").arg(answerMilliseconds / 1000);
    if (source.kind == VideoSource::File) {
        const QString why = fileProblem(source);
        if (!why.isEmpty()) {
            problem = cannotOpen(why);
            return false;
        }
    }
    // Pictures on a local disk are opened on the caller's thread, as listing a folder is quick.
    if (source.kind == VideoSource::File && QFileInfo(source.location).isDir()) {
        auto pictures = std::make_unique<ImageSequence>();
        QString why;
        if (!pictures->openFolder(source.location, &why)) {
            problem = cannotOpen(why);
            return false;
        }
        reader->capture = std::move(pictures);
        describedAtOpen = description();
        return true;
    }

    const VideoSource what = source;
    auto openIt = [what](Reader &aside) {
        if (what.kind == VideoSource::Camera)
            return aside.capture->open(what.cameraIndex, cv::CAP_ANY);
        const std::vector<int> timeouts = {cv::CAP_PROP_OPEN_TIMEOUT_MSEC, answerMilliseconds,
                                           cv::CAP_PROP_READ_TIMEOUT_MSEC, answerMilliseconds};
        return aside.capture->open(what.openablePath(), cv::CAP_FFMPEG, timeouts);
    };
    QElapsedTimer clock;
    clock.start();
    bool opened = false;
    const int limit = source.kind == VideoSource::File && !limitFiles ? 0 : answerMilliseconds;
    if (!runOnReader(openIt, serve, limit, &opened)) {
        if (limit > 0 && clock.elapsed() >= limit)
            problem = cannotOpen(noAnswer);
        return false;
    }
    if (opened && !isTextArt(reader->capture->get(cv::CAP_PROP_FOURCC))) {
        describedAtOpen = description();
        return true;
    }
    reader->capture->release();
    if (opened) {
        problem = cannotOpen(tr("it is a text file, not a video"));
        return false;
    }
    // FFmpeg's own time-out may come a moment before ours.
    if (limit > 0 && clock.elapsed() >= limit - 1000)
        problem = cannotOpen(noAnswer);
    else if (source.kind == VideoSource::Camera)
        problem = cannotOpen(tr("there is no such camera, or it is in use"));
    else if (source.kind == VideoSource::Stream)
        problem = cannotOpen(tr("it was refused, or sends nothing that can be played"));
    else
        problem = cannotOpen(tr("it is not a video that can be played, or it is cut off"));
    return false;
}

void VideoInput::setFrameRange(int first, int last)
{
    firstFrame = std::max(1, first);
    lastFrame = std::max(0, last);
}

int VideoInput::framesInRange() const
{
    const int count = description().frameCount;
    const int last = lastFrame > 0 && (count == 0 || lastFrame < count) ? lastFrame : count;
    return last > 0 ? std::max(0, last - firstFrame + 1) : 0;
}

bool VideoInput::seek(int frame)
{
    finishReadingAhead();
    if (!canSeek() || !reader->capture->set(cv::CAP_PROP_POS_FRAMES, frame - 1))
        return false;
    frames = frame - 1;
    timed = false;
    return true;
}

void VideoInput::noteTime(double msec)
{
    double seconds = msec / 1000;
    if (source.isLive()) {
        // A stream's timestamps start anywhere and may wrap: its time is the run's own.
        if (!timed)
            liveClock.start();
        seconds = liveClock.nsecsElapsed() / 1e9;
    } else if (timed && seconds <= time) {
        // A source that tells no time, or not for this frame, goes at its rate.
        const double fps = describedAtOpen.fps > 0 && describedAtOpen.fps <= 240 ? describedAtOpen.fps : 25;
        seconds = time + 1 / fps;
    }
    time = seconds;
    timed = true;
}

bool VideoInput::read(cv::Mat &frame, const std::function<bool()> &serve)
{
    if (frames < firstFrame - 1) {
        if (canSeek())
            seek(firstFrame);
        while (frames < firstFrame - 1)
            if (!readOne(frame, serve))
                return false;
    }
    if (lastFrame > 0 && frames >= lastFrame) {
        frame.release();
        return false;
    }
    return readOne(frame, serve);
}

bool VideoInput::readOne(cv::Mat &frame, const std::function<bool()> &serve)
{
    // No frame is left from before: a run may look at it after a failed read.
    if (!isOpened()) {
        frame.release();
        return false;
    }
    bool ok = false;
    double msec = 0;
    if (!source.isLive() && !readAhead) {
        ok = reader->capture->read(frame);
        msec = reader->capture->get(cv::CAP_PROP_POS_MSEC);
    } else {
        // The reader decodes into the caller's last frame, which is handed over as it is
        // (a read on the caller's thread would decode into it too); read ahead, it goes
        // on to the next frame at once.
        auto readIt = [](Reader &aside) {
            const bool read = aside.capture->read(aside.frame);
            aside.frameMsec = aside.capture->get(cv::CAP_PROP_POS_MSEC);
            return read;
        };
        if (!readingAhead)
            postToReader(readIt);
        readingAhead = false;
        if (!waitForReader(serve, 0, &ok)) {
            frame.release();
            return false;
        }
        cv::swap(frame, reader->frame);
        msec = reader->frameMsec;
        if (ok && readAhead && (lastFrame == 0 || frames + 1 < lastFrame)) {
            postToReader(readIt);
            readingAhead = true;
        }
        if (!ok) {
            frame.release();
            // A live source never ends by itself: a failed read means it has stopped.
            if (source.isLive())
                problem = tr("%1 stopped sending frames.").arg(source.fullName());
        }
    }
    if (!ok && problem.isEmpty())
        if (const auto *pictures = dynamic_cast<const ImageSequence *>(reader->capture.get()))
            problem = pictures->error();
    if (ok) {
        ++frames;
        noteTime(msec);
    } else if (frames == 0 && problem.isEmpty() && source.kind != VideoSource::Bundled)
        problem = tr("Cannot play %1: it holds no frame that can be read.").arg(source.fullName());
    return ok;
}

void VideoInput::finishReadingAhead()
{
    if (!readingAhead)
        return;
    bool ok = false;
    waitForReader([] { return true; }, 0, &ok);
    readingAhead = false;
}

void VideoInput::release()
{
    finishReadingAhead();
    const std::lock_guard<std::mutex> lock(reader->mutex);
    if (!reader->busy)
        reader->capture->release();
}

bool VideoInput::anyCallStillRunning()
{
    return readersRunning > 0;
}

bool VideoInput::isOpened() const
{
    if (readingAhead)
        return true;
    const std::lock_guard<std::mutex> lock(reader->mutex);
    return !reader->busy && reader->capture->isOpened();
}

VideoInput::Description VideoInput::description() const
{
    if (readingAhead)
        return describedAtOpen;
    Description description;
    if (!isOpened())
        return description;
    const cv::VideoCapture &capture = *reader->capture;
    description.width = static_cast<int>(capture.get(cv::CAP_PROP_FRAME_WIDTH));
    description.height = static_cast<int>(capture.get(cv::CAP_PROP_FRAME_HEIGHT));
    const double fps = capture.get(cv::CAP_PROP_FPS);
    description.fps = fps > 0 && fps < 1000 ? fps : 0;
    if (const auto *pictures = dynamic_cast<const ImageSequence *>(&capture))
        description.fpsAssumed = pictures->fpsAssumed();
    // A stream's count is FFmpeg's guess from its bit rate, not a count.
    if (!source.isLive())
        description.frameCount = std::max(0, static_cast<int>(capture.get(cv::CAP_PROP_FRAME_COUNT)));
    return description;
}

QString describeSource(const VideoSource &source, const VideoInput::Description &description)
{
    QStringList facts;
    if (description.width > 0 && description.height > 0)
        facts << QString("%1×%2").arg(description.width).arg(description.height);
    if (description.fpsAssumed)
        facts << QCoreApplication::translate("VideoInput", "%1 fps (assumed: no seqinfo.ini tells)")
                     .arg(description.fps, 0, 'g', 4);
    else if (description.fps > 0)
        facts << QCoreApplication::translate("VideoInput", "%1 fps").arg(description.fps, 0, 'g', 4);
    if (description.frameCount > 0)
        facts << (description.frameCount == 1 ? QCoreApplication::translate("VideoInput", "1 frame")
                   : QCoreApplication::translate("VideoInput", "%1 frames").arg(description.frameCount));
    if (facts.isEmpty())
        return source.name();
    return source.name() + " — " + facts.join(", ");
}
