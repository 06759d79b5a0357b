/*
 * A horizontal slider, hidden and disabled at first, that follows and moves the run on a video
 * file. showFor sets its range of frames and whether it is shown, and setRunning enables it.
 * showFrame moves it to the frame reached, while the user's moves are kept in `requested` until
 * takeRequest reads and clears them. markSpans stores frame spans that paintEvent draws over the
 * groove beneath the handle.
 */
#include "seekbar.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>

SeekBar::SeekBar(QWidget *parent)
    : QSlider(Qt::Horizontal, parent)
{
    setObjectName("seekBar");
    setEnabled(false);
    hide();
    // Read on release rather than on each drag step, so a drag asks for only the frame it ends on.
    connect(this, &QSlider::sliderReleased, this, [this] { requested = value(); });
    // A click beside the handle, or the wheel: the position it moves to.
    connect(this, &QSlider::actionTriggered, this, [this](int action) {
        // When actionTriggered fires, sliderPosition already holds the new place but value does
        // not yet.
        if (action != SliderMove && action != SliderNoAction)
            requested = sliderPosition();
    });
}

void SeekBar::showFor(bool file, int frameCount)
{
    // The range starts at frame 1; a count of 0 still gives the valid range 1..1.
    setRange(1, std::max(1, frameCount));
    // The page step is a twentieth of the frames, at least 1: 1000 frames step by 50, 10 frames by
    // 1.
    setPageStep(std::max(1, frameCount / 20));
    setValue(1);
    // A file of a single frame has nothing to seek, so it stays hidden.
    setVisible(file && frameCount > 1);
}

void SeekBar::setRunning(bool running)
{
    setEnabled(running);
    // Clears a move made before this run so it is not applied to it.
    requested = 0;
}

void SeekBar::showFrame(int number, bool now)
{
    // Skipped while the user drags it, and otherwise at most once in 200 ms unless `now` is set.
    // At 30 frames a second, about one frame in six is shown.
    if (isSliderDown() || (!now && sinceShown.isValid() && sinceShown.elapsed() < 200))
        return;
    sinceShown.start();
    setValue(number);
}

int SeekBar::takeRequest()
{
    const int frame = requested;
    requested = 0;
    return frame;
}

bool SeekBar::requestFrame(int number)
{
    if (!isEnabled())
        return false;
    setValue(number);
    // Takes value() rather than `number` because setValue clamps it: 5000 on a range of 1..1200
    // asks for 1200.
    requested = value();
    return true;
}

void SeekBar::markSpans(const std::vector<std::pair<int, int>> &spans)
{
    // An unchanged list skips the repaint.
    if (spans == marks)
        return;
    marks = spans;
    update();
}

void SeekBar::paintEvent(QPaintEvent *event)
{
    QSlider::paintEvent(event);
    if (marks.empty())
        return;
    // Over the groove, where the handle's centre would be at each frame; the handle stays on top.
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    auto centreAt = [&](int frame) {
        QStyleOptionSlider at = option;
        at.sliderPosition = std::clamp(frame, minimum(), maximum());
        at.sliderValue = at.sliderPosition;
        return style()->subControlRect(QStyle::CC_Slider, &at, QStyle::SC_SliderHandle, this).center().x();
    };
    QPainter painter(this);
    // Cut out the handle's rectangle so the marks never cover it.
    painter.setClipRegion(QRegion(rect()) - handle);
    QColor colour = palette().color(QPalette::Highlight);
    colour.setAlpha(170);
    for (const auto &[first, last] : marks) {
        const int left = centreAt(first);
        // A span of one frame has equal ends; it is widened to 3 pixels.
        const int right = std::max(centreAt(last), left + 2);  // a short one is still seen
        painter.fillRect(QRect(left, groove.top(), right - left + 1, groove.height()), colour);
    }
}
