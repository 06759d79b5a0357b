#include "videosource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

VideoSource VideoSource::bundled()
{
    // A default VideoSource is Bundled, with an empty location and camera index -1.
    return VideoSource();
}

VideoSource VideoSource::camera(int index)
{
    VideoSource source;
    source.kind = Camera;
    source.cameraIndex = index;
    return source;
}

VideoSource VideoSource::fromArgument(const QString &pathOrUrl)
{
    VideoSource source;
    // A scheme of two letters or more: "C:\video.avi" is a path.
    static const QRegularExpression url("^[A-Za-z][A-Za-z0-9+.-]+://");
    if (url.match(pathOrUrl).hasMatch() && !pathOrUrl.startsWith("file://", Qt::CaseInsensitive)) {
        source.kind = Stream;
        source.location = pathOrUrl;
    } else {
        source.kind = File;
        const QString path = pathOrUrl.startsWith("file://", Qt::CaseInsensitive)
            ? QUrl(pathOrUrl).toLocalFile() : pathOrUrl;
        // Cleaning drops "." and ".." and doubled separators, so two spellings of one file give
        // the same location, which operator== compares.
        source.location = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    }
    return source;
}

VideoSource VideoSource::fromCommandLine(const QString &argument, int argc, const char *const *argv)
{
    VideoSource source = fromArgument(argument);
#ifndef Q_OS_WIN  // where Qt takes the arguments from the wide command line, not from argv
    // The loop runs only for a file and stops at the first argv entry it keeps.
    for (int i = 1; i < argc && source.kind == File; ++i) {
        const QByteArray bytes(argv[i]);
        const QString decoded = QString::fromLocal8Bit(bytes);
        // An entry is kept only when it decodes to the same text as `argument` but does not
        // re-encode to its own bytes; otherwise `location` already opens the file.
        if (decoded != argument || decoded.toLocal8Bit() == bytes)
            continue;
        // A relative entry gets the current folder's encoded path in front; unlike `location`, it
        // is not cleaned.
        source.localPath = bytes.startsWith('/') ? bytes : QFile::encodeName(QDir::currentPath()) + '/' + bytes;
        break;
    }
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
#endif
    return source;
}

std::string VideoSource::openablePath() const
{
    // FFmpeg reads paths and URLs as UTF-8 on every platform.
    return !localPath.isEmpty() ? localPath.toStdString() : location.toStdString();
}

QString VideoSource::name() const
{
    switch (kind) {
    case Bundled:
        return QCoreApplication::translate("VideoSource", "Bundled clips");
    case File:
        return QFileInfo(location).fileName();
    case Stream: {
        // A password in the URL is for the server only, not for messages, summaries or titles.
        QUrl url(location);
        if (url.password().isEmpty())
            return location;
        // The URL's user and host stay, with "***" in place of the password.
        url.setPassword("***");
        return url.toString();
    }
    case Camera:
        return QCoreApplication::translate("VideoSource", "Camera %1").arg(cameraIndex);
    }
    // Reached only when `kind` holds a value outside the enum.
    return QString();
}

QString VideoSource::fullName() const
{
    switch (kind) {
    case File:
        return QDir::toNativeSeparators(location);
    case Camera:
        return QCoreApplication::translate("VideoSource", "camera %1").arg(cameraIndex);
    // Bundled and Stream use name(), so a stream's password stays hidden here too.
    default:
        return name();
    }
}

QString VideoSource::toSetting() const
{
    switch (kind) {
    case Camera:
        return QString("camera:%1").arg(cameraIndex);
    case Bundled:
        // The empty setting stands for the bundled clips, and fromSetting maps it back.
        return QString();
    default:
        return location;
    }
}

VideoSource VideoSource::fromSetting(const QString &setting)
{
    if (setting.isEmpty())
        return bundled();
    if (setting.startsWith("camera:")) {
        bool ok = false;
        // mid(7) skips "camera:"; "camera:2" gives camera 2, while "camera:x" or "camera:-1" falls
        // through and becomes a file path of that text.
        const int index = setting.mid(7).toInt(&ok);
        if (ok && index >= 0)
            return camera(index);
    }
    return fromArgument(setting);
}

bool VideoSource::operator==(const VideoSource &other) const
{
    // localPath takes no part in equality.
    return kind == other.kind && location == other.location && cameraIndex == other.cameraIndex;
}
