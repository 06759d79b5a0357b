#ifndef VIDEOSOURCE_H
#define VIDEOSOURCE_H

#include <QByteArray>
#include <QString>

#include <string>

// Where the recognitions take their frames from: the bundled clips (each button its
// own), a video file, a network stream or a camera.
struct VideoSource
{
    enum Kind { Bundled, File, Stream, Camera };

    Kind kind = Bundled;
    QString location;  // the file's absolute path or the stream's URL
    int cameraIndex = -1;
    // A file's absolute path as its own bytes, where they are not in the system's encoding
    // (a Latin-1 name on a UTF-8 system); `location` then shows them as best it can.
    QByteArray localPath;

    static VideoSource bundled();
    static VideoSource camera(int index);
    // A path (made absolute against the current folder) or a URL such as rtsp://…
    static VideoSource fromArgument(const QString &pathOrUrl);
    // The same for `argument` of the program's own command line `argv`: a file whose name
    // is not in the system's encoding is kept by its bytes, and so can be opened.
    static VideoSource fromCommandLine(const QString &argument, int argc, const char *const *argv);

    // The path or URL as FFmpeg and the system take it.
    std::string openablePath() const;

    // What the user calls it: the file's name, the URL, "Camera 0", "Bundled clips".
    QString name() const;
    // The file's full path, the URL, "camera 0": what a message about it names.
    QString fullName() const;
    // A camera or a stream: it does not end by itself, and has no frame count.
    bool isLive() const { return kind == Stream || kind == Camera; }

    // As kept in the settings ("camera:N" for a camera), and back.
    QString toSetting() const;
    static VideoSource fromSetting(const QString &setting);

    bool operator==(const VideoSource &other) const;
    bool operator!=(const VideoSource &other) const { return !(*this == other); }
};

#endif // VIDEOSOURCE_H
