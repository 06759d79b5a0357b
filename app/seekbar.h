#ifndef SEEKBAR_H
#define SEEKBAR_H

#include <QElapsedTimer>
#include <QSlider>

#include <utility>
#include <vector>

// The slider under the picture: it follows the automatic run on a video file, and
// moving it moves the run to another frame. Streams and cameras have none.
class SeekBar : public QSlider
{
    Q_OBJECT

public:
    explicit SeekBar(QWidget *parent = nullptr);

    // Shown for a file of `frameCount` frames, hidden for other sources.
    void showFor(bool file, int frameCount);
    // A run that can be moved uses it; others leave it still.
    void setRunning(bool running);
    // The frame the run has reached, a few times a second, unless the user holds the slider.
    void showFrame(int number, bool now = false);
    // The frame the user moved it to since the last call, or 0.
    int takeRequest();
    // Moves the run to frame `number` as a move of the slider does; false when the
    // source is not one a run can be moved on.
    bool requestFrame(int number);
    // Marks these spans of frames, first and last, on the groove: the events found.
    void markSpans(const std::vector<std::pair<int, int>> &spans);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int requested = 0;
    std::vector<std::pair<int, int>> marks;
    QElapsedTimer sinceShown;
};

#endif // SEEKBAR_H
