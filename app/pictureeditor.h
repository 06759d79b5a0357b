#ifndef PICTUREEDITOR_H
#define PICTUREEDITOR_H

#include "analysischooser.h"
#include "sceneanalysis.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QLabel;
class QWidget;

// Draws a counting line, a region or a zone on the picture area with the mouse, whether
// a run plays, is paused or has ended: a line by a drag from one end to the other (speed
// lines by two drags), a region or a zone by a click on each corner and a double click
// to close it. What is drawn is told in the
// video's pixels, whatever the size of the window.
class PictureEditor : public QObject
{
    Q_OBJECT

public:
    // `frameSize` tells the size of the frame on show (empty when there is none).
    PictureEditor(QLabel *picture, const std::function<cv::Size()> &frameSize);

    // Begins drawing; says how in the status of `hint`.
    void draw(AnalysisChooser::Shape shape);

signals:
    void hint(const QString &text);
    void lineDrawn(const CountingLine &line, const cv::Size &frameSize);
    void regionDrawn(const SceneRegion &region, const cv::Size &frameSize);
    void zoneDrawn(const std::vector<cv::Point> &corners, const cv::Size &frameSize);
    void speedLinesDrawn(const CountingLine &first, const CountingLine &second, const cv::Size &frameSize);
    void problem(const QString &message);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Sketch;

    // Where a point of the picture area is in the frame on show.
    cv::Point toVideo(const QPointF &point) const;
    QPointF toPicture(const cv::Point &point) const;
    QRectF pictureRect() const;
    void finish();

    QLabel *picture;
    std::function<cv::Size()> frameSize;
    Sketch *sketch;
    bool drawing = false;
    AnalysisChooser::Shape shape = AnalysisChooser::Line;
    std::vector<cv::Point> points;  // in the video's pixels
    std::vector<CountingLine> lines;  // of a pair of speed lines, the first one drawn
    cv::Point pointer;
};

#endif // PICTUREEDITOR_H
