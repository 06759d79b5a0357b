/*
 * Reads a folder of numbered pictures the way a capture reads a video. openFolder builds the
 * ordered list of picture paths and reads the first picture to fix the frame size. The list comes
 * either from seqinfo.ini's length, as 000001 and onwards, or from the largest run of
 * alike-numbered files. grab reads the picture at `next` and refuses one of another size. Any
 * failure sets `problem`, which blocks every later grab until release(). retrieve hands out the
 * grabbed picture, and set and get move and report the position.
 */
#include "imagesequence.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSettings>

#include <opencv2/imgcodecs.hpp>

#include <map>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ImageSequence", text);
}

// "frame0012.png": the name before the number, the number, and the extension; false for
// any other name. (No regular expression: the console program's worker threads would
// each keep one's JIT stack, whose end at the thread's exit MinGW's runtime crashes on.)
bool splitNumberedPicture(const QString &name, QString *stem, qlonglong *number, QString *extension)
{
    static const QStringList extensions = {"png", "jpg", "jpeg", "bmp", "tif", "tiff", "webp", "pgm", "ppm", "pnm"};
    const int dot = name.lastIndexOf('.');
    if (dot < 1 || !extensions.contains(name.mid(dot + 1).toLower()))
        return false;
    // Walks back from the dot over ASCII digits only, so toLongLong gets digits it can parse. For
    // "frame0012.png", dot is 9 and digits stops at 5, giving the stem "frame", the number 12 and
    // the extension "png".
    int digits = dot;
    while (digits > 0 && name[digits - 1].isDigit() && name[digits - 1].unicode() < 128)
        --digits;
    // A name with no digits before the dot is refused. So is one with more than 18 digits, since
    // 19 digits can overflow a qlonglong.
    if (digits == dot || dot - digits > 18)
        return false;
    *stem = name.left(digits);
    *number = name.mid(digits, dot - digits).toLongLong();
    *extension = name.mid(dot + 1).toLower();
    return true;
}

// The largest run of pictures numbered alike in `folder`, in the order of their numbers.
// A gap, or two pictures of one number, is a problem naming them.
QStringList numberedPictures(const QDir &folder, QString *problem)
{
    std::map<QString, std::map<qlonglong, QString>> runs;  // name and extension → number → file
    for (const QString &name : folder.entryList(QDir::Files, QDir::Name)) {
        QString stem, extension;
        qlonglong number = 0;
        if (!splitNumberedPicture(name, &stem, &number, &extension))
            continue;
        // The key joins stem and extension, so "a1.png" and "a1.jpg" fall into separate runs.
        // "frame0012.png" and "frame12.png" share a run and a number, so they are reported as
        // duplicates.
        std::map<qlonglong, QString> &run = runs[stem + '*' + extension];
        if (run.count(number)) {
            *problem = tr("%1 and %2 have the same number").arg(run[number], name);
            return {};
        }
        run[number] = name;
    }
    const std::map<qlonglong, QString> *largest = nullptr;
    // On a tie in size, the run first in key order is kept, since only a strictly larger run
    // replaces it.
    for (const auto &entry : runs)
        if (!largest || entry.second.size() > largest->size())
            largest = &entry.second;
    if (!largest) {
        *problem = tr("it holds no numbered pictures (000001.png, 000002.png, …) and no seqinfo.ini");
        return {};
    }
    QStringList files;
    // Counting starts from the smallest number present, so 5, 6, 7 plays as three frames. For 5,
    // 7, the loop reports "after 5 comes 7". files.last() is never empty there, because the first
    // entry always matches.
    qlonglong expected = largest->begin()->first;
    for (const auto &[number, name] : *largest) {
        if (number != expected) {
            *problem = tr("the numbering has a gap: after %1 comes %2").arg(QFileInfo(files.last()).fileName(), name);
            return {};
        }
        files << folder.filePath(name);
        ++expected;
    }
    return files;
}

cv::Mat readPicture(const QString &path)
{
    // Read by Qt and decoded from memory: any path, on any platform.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return cv::Mat();
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return cv::Mat();
    // The Mat wraps the bytes without copying. `bytes` stays alive for the whole decode, and
    // imdecode only reads it.
    cv::Mat picture
        = cv::imdecode(cv::Mat(1, int(bytes.size()), CV_8U, const_cast<char *>(bytes.constData())), cv::IMREAD_COLOR);
    if (!picture.empty())
        return picture;
    // An OpenCV built without a format's codec (ours for Windows has none) leaves it to Qt.
    const QImage image = QImage::fromData(bytes).convertToFormat(QImage::Format_BGR888);
    if (image.isNull())
        return cv::Mat();
    // The Mat only borrows the QImage's pixels, which go when `image` does, so the clone is what
    // gets returned.
    return cv::Mat(image.height(), image.width(), CV_8UC3, const_cast<uchar *>(image.constBits()),
                   static_cast<size_t>(image.bytesPerLine()))
        .clone();
}

} // namespace

bool ImageSequence::readInfo(const QString &folder, Info *info)
{
    const QString path = QDir(folder).filePath("seqinfo.ini");
    if (!QFileInfo(path).isFile())
        return false;
    const QSettings settings(path, QSettings::IniFormat);
    // Missing keys fall back to "img1" and ".jpg". fps and length become 0, which openFolder
    // treats as unknown.
    info->pictureFolder = settings.value("Sequence/imDir", "img1").toString();
    info->extension = settings.value("Sequence/imExt", ".jpg").toString();
    info->fps = settings.value("Sequence/frameRate").toDouble();
    info->length = settings.value("Sequence/seqLength").toInt();
    return true;
}

void ImageSequence::findDecoders()
{
    QImageReader::supportedImageFormats();
}

bool ImageSequence::isSequence(const QString &folder)
{
    Info info;
    if (readInfo(folder, &info))
        return true;
    const QStringList names = QDir(folder).entryList(QDir::Files);
    return std::any_of(names.begin(), names.end(),
                       [](const QString &name) {
                           QString stem, extension;
                           qlonglong number = 0;
                           return splitNumberedPicture(name, &stem, &number, &extension);
                       });
}

bool ImageSequence::openFolder(const QString &folder, QString *why)
{
    release();
    Info info;
    hasInfo = readInfo(folder, &info);
    fps = hasInfo && info.fps > 0 ? info.fps : assumedFps;
    // With no usable length, the numbered pictures are searched for instead, inside imDir when
    // there is a seqinfo.ini.
    if (hasInfo && info.length > 0) {
        // The MOT Challenge's pictures: 000001.jpg to the sequence's length.
        const QDir pictures(QDir(folder).filePath(info.pictureFolder));
        for (int frame = 1; frame <= info.length; ++frame) {
            // The extension keeps its dot, so frame 7 with ".jpg" gives "000007.jpg".
            const QString name = QString("%1%2").arg(frame, 6, 10, QChar('0')).arg(info.extension);
            if (!pictures.exists(name)) {
                *why = tr("%1 is missing, of the %2 frames its seqinfo.ini names")
                           .arg(QDir::toNativeSeparators(pictures.filePath(name)))
                           .arg(info.length);
                files.clear();
                return false;
            }
            files << pictures.filePath(name);
        }
    } else {
        files = numberedPictures(QDir(hasInfo ? QDir(folder).filePath(info.pictureFolder) : folder), why);
        if (files.isEmpty())
            return false;
    }
    // Only the first picture is decoded here. A later unreadable or differently sized picture is
    // found by grab.
    const cv::Mat first = readPicture(files.first());
    if (first.empty()) {
        *why = tr("%1 is not a picture that can be read").arg(QDir::toNativeSeparators(files.first()));
        files.clear();
        return false;
    }
    size = first.size();
    return true;
}

bool ImageSequence::isOpened() const
{
    return !files.isEmpty();
}

void ImageSequence::release()
{
    files.clear();
    next = 0;
    grabbed.release();
    problem.clear();
}

bool ImageSequence::grab()
{
    grabbed.release();
    // Once `problem` is set, every grab fails, even after set() moves the position. Only release()
    // clears it.
    if (next >= files.size() || !problem.isEmpty())
        return false;
    grabbed = readPicture(files[next]);
    if (grabbed.empty()) {
        problem = tr("Cannot read frame %1 of %2: %3 is not a picture that can be read.")
                      .arg(next + 1)
                      .arg(files.size())
                      .arg(QDir::toNativeSeparators(files[next]));
        return false;
    }
    // On a size mismatch, `next` is not advanced, so the position stays on the bad frame.
    if (grabbed.size() != size) {
        problem = tr("Cannot read frame %1: %2 is %3×%4, the frames before it %5×%6.")
                      .arg(next + 1)
                      .arg(QDir::toNativeSeparators(files[next]))
                      .arg(grabbed.cols)
                      .arg(grabbed.rows)
                      .arg(size.width)
                      .arg(size.height);
        grabbed.release();
        return false;
    }
    ++next;
    return true;
}

bool ImageSequence::retrieve(cv::OutputArray image, int)
{
    if (grabbed.empty()) {
        image.release();
        return false;
    }
    image.assign(grabbed);
    return true;
}

bool ImageSequence::read(cv::OutputArray image)
{
    if (grab())
        return retrieve(image);
    image.release();
    return false;
}

bool ImageSequence::set(int propId, double value)
{
    // A value equal to files.size() is allowed and puts the position past the end, where the next
    // grab fails. Fractional values are truncated.
    if (propId != cv::CAP_PROP_POS_FRAMES || !isOpened() || value < 0 || value > files.size())
        return false;
    next = static_cast<int>(value);
    return true;
}

double ImageSequence::get(int propId) const
{
    if (!isOpened())
        return 0;
    switch (propId) {
    case cv::CAP_PROP_FRAME_WIDTH:
        return size.width;
    case cv::CAP_PROP_FRAME_HEIGHT:
        return size.height;
    case cv::CAP_PROP_FPS:
        return fps;
    case cv::CAP_PROP_FRAME_COUNT:
        return files.size();
    case cv::CAP_PROP_POS_FRAMES:
        return next;
    case cv::CAP_PROP_POS_MSEC:  // of the picture read last
        // This is the time of the picture read last: after frame 1 it is 0, and after frame 3 at
        // 25 fps it is 80 ms.
        return fps > 0 ? std::max(0, next - 1) * 1000.0 / fps : 0;
    default:
        return 0;
    }
}
