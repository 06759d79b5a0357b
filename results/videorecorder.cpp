#include "videorecorder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <filesystem>

namespace {

// Enough to ride out a slow moment of the encoder without holding much memory, nor
// keeping an interrupted program long at encoding what is left: frames of a huge picture
// are queued fewer.
const size_t queueLimit = 32;
const size_t queueBytesLimit = size_t(128) << 20;

// FFmpeg does not tell when its writes fail, so the recording stops while there is still
// room to finish the file, which then plays up to there.
const qint64 minimumFreeBytes = 1 << 20;

} // namespace

VideoRecorder::~VideoRecorder()
{
    close();
}

bool VideoRecorder::open(const QString &path, cv::Size size, double fps)
{
    close();
    problem.clear();
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != "avi" && suffix != "mp4") {
        problem = QCoreApplication::translate("VideoRecorder", "Cannot record to %1: the name must end in .avi (Motion-JPEG) or .mp4 (MPEG-4).")
                      .arg(path);
        return false;
    }
    // OpenCV does not tell why a file cannot be written; the file system does.
    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly)) {
        problem = QCoreApplication::translate("VideoRecorder", "Cannot record to %1: %2.").arg(path, probe.errorString());
        return false;
    }
    probe.close();

    const int fourcc = suffix == "avi" ? cv::VideoWriter::fourcc('M', 'J', 'P', 'G')
                                       : cv::VideoWriter::fourcc('m', 'p', '4', 'v');
    // Paths go to FFmpeg as UTF-8, which it reads on every platform.
    if (!writer.open(path.toStdString(), cv::CAP_FFMPEG, fourcc, fps, size)) {
        problem = QCoreApplication::translate("VideoRecorder", "Cannot record to %1: the video cannot be encoded.").arg(path);
        return false;
    }
    frameSize = size;
    closing = false;
    this->path = path;
    diskFull = false;
    encoder = std::thread(&VideoRecorder::encodeQueued, this);
    return true;
}

bool VideoRecorder::add(const cv::Mat &frame)
{
    if (diskFull)
        return false;
    if (!encoder.joinable())
        return true;
    cv::Mat copy;
    if (frame.size() == frameSize)
        frame.copyTo(copy);
    else  // a source whose frames change size mid-way
        cv::resize(frame, copy, frameSize);
    std::unique_lock<std::mutex> lock(mutex);
    const size_t frameBytes = copy.total() * copy.elemSize();
    changed.wait(lock, [&] { return queue.size() < std::min(queueLimit, std::max<size_t>(1, queueBytesLimit / frameBytes)); });
    queue.push_back(std::move(copy));
    changed.notify_all();
    return true;
}

void VideoRecorder::close()
{
    if (encoder.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            closing = true;
        }
        changed.notify_all();
        encoder.join();
    }
    writer.release();
}

void VideoRecorder::encodeQueued()
{
    for (;;) {
        cv::Mat frame;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [this] { return closing || !queue.empty(); });
            if (queue.empty())
                return;
            frame = std::move(queue.front());
            queue.pop_front();
        }
        changed.notify_all();
        if (!diskHasRoom()) {
            std::lock_guard<std::mutex> lock(mutex);
            queue.clear();
            changed.notify_all();
            return;
        }
        writer.write(frame);
    }
}

bool VideoRecorder::diskHasRoom()
{
    // Not QStorageInfo: on Wine it asks for the volume's label too, and Wine complains of
    // it on the standard error at every frame.
    std::error_code failed;
    const std::filesystem::space_info disk
        = std::filesystem::space(std::filesystem::path(QFileInfo(path).absolutePath().toStdU16String()), failed);
    if (failed || disk.available >= std::uintmax_t(minimumFreeBytes))
        return true;
    problem = QCoreApplication::translate("VideoRecorder", "Stopped recording to %1: the disk is full (less than 1 MB left).")
                  .arg(path);
    diskFull = true;
    return false;
}
