#ifndef IMAGESEQUENCE_H
#define IMAGESEQUENCE_H

#include <QString>
#include <QStringList>

#include <opencv2/videoio.hpp>

// A video kept as numbered pictures in a folder, read as a capture reads a file:
// - a MOT Challenge sequence folder, whose seqinfo.ini names the pictures' folder
//   (imDir), their extension (imExt), the frame rate and the number of frames;
// - a folder of numbered pictures (000001.png, 000002.png, … or frame1.jpg, …),
//   played at 25 frames a second.
// A gap in the numbering is found when it is opened; a picture that cannot be read
// ends the reading, and error() names it.
class ImageSequence : public cv::VideoCapture
{
public:
    static constexpr double assumedFps = 25;

    // What a MOT Challenge sequence folder's seqinfo.ini says; false without one.
    struct Info
    {
        QString pictureFolder;
        QString extension;
        double fps = 0;
        int length = 0;
    };
    static bool readInfo(const QString &folder, Info *info);

    // Looks for Qt's image plug-ins now. Call it on the main thread before other threads
    // read pictures: the search leaves a regular expression's JIT stack on the thread
    // that makes it, and MinGW's runtime crashes freeing that when a worker thread ends.
    static void findDecoders();

    // Whether `folder` holds a sequence: a seqinfo.ini, or numbered pictures.
    static bool isSequence(const QString &folder);

    // False, with `problem` saying why (a gap, no pictures), when it cannot be played.
    bool openFolder(const QString &folder, QString *problem);
    // Whether the frame rate was assumed, not given.
    bool fpsAssumed() const { return !hasInfo; }
    QString error() const { return problem; }

    bool isOpened() const override;
    void release() override;
    bool grab() override;
    bool retrieve(cv::OutputArray image, int flag = 0) override;
    bool read(cv::OutputArray image) override;
    bool set(int propId, double value) override;
    double get(int propId) const override;

private:
    QStringList files;  // every frame's picture, in order
    int next = 0;       // the frame read next, from 0
    cv::Size size;
    double fps = assumedFps;
    bool hasInfo = false;
    cv::Mat grabbed;
    QString problem;
};

#endif // IMAGESEQUENCE_H
