/*
 * Watches the picture label through an event filter and, while drawing, turns its mouse events
 * into points in the video's pixels, from where the label places its picture and the size of the
 * frame on show. A transparent Sketch child redraws the points so far, the pointer and any first
 * speed line over the picture. draw() starts a drawing and finish() ends it. Each shape ends with
 * one signal carrying what was drawn and the frame size, both read before finish() clears the
 * state.
 */
#include "pictureeditor.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <cmath>

// What is being drawn, over the picture, in the picture area's own coordinates.
class PictureEditor::Sketch : public QWidget
{
public:
    Sketch(PictureEditor &editor, QWidget *parent)
        : QWidget(parent)
        , editor(editor)
    {
        // Clicks pass through the sketch to the label, so the label's event filter still sees
        // every one of them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0, 255, 255), 2, Qt::DashLine));
        QPolygonF shape;
        for (const cv::Point &point : editor.points)
            shape << editor.toPicture(point);
        // The pointer is the polyline's last point, so the open end follows the mouse as it moves.
        shape << editor.toPicture(editor.pointer);
        painter.drawPolyline(shape);
        for (const CountingLine &line : editor.lines)
            painter.drawLine(editor.toPicture(line.from), editor.toPicture(line.to));
    }

private:
    PictureEditor &editor;
};

PictureEditor::PictureEditor(QLabel *picture, const std::function<cv::Size()> &frameSize)
    : QObject(picture)
    , picture(picture)
    , frameSize(frameSize)
    , sketch(new Sketch(*this, picture))
{
    picture->installEventFilter(this);
}

void PictureEditor::draw(AnalysisChooser::Shape chosen)
{
    // With no frame on show, no point could be turned into the video's pixels, so drawing does not
    // start.
    if (frameSize().empty()) {
        emit problem(tr("Lines and regions are drawn on the picture: play the video first."));
        return;
    }
    shape = chosen;
    drawing = true;
    points.clear();
    lines.clear();
    picture->setMouseTracking(true);
    picture->setCursor(Qt::CrossCursor);
    emit hint(shape == AnalysisChooser::Line ? tr("Drag across the picture from one end of the counting line to the other.")
              : shape == AnalysisChooser::SpeedLinePair
                  ? tr("Drag the first speed line across the picture, then the second, a known distance on.")
                  : tr("Click each corner of the %1 on the picture; double-click to close it.")
                        .arg(shape == AnalysisChooser::Zone ? tr("zone") : tr("region")));
}

void PictureEditor::finish()
{
    drawing = false;
    points.clear();
    lines.clear();
    picture->setMouseTracking(false);
    picture->unsetCursor();
    sketch->hide();
}

QRectF PictureEditor::pictureRect() const
{
    // Where the label places its picture: centred in its contents.
    const QPixmap shown = picture->pixmap();
    if (shown.isNull())
        return QRectF();
    const int margin = picture->margin();
    const QRect contents = picture->contentsRect().adjusted(margin, margin, -margin, -margin);
    // visualAlignment swaps left and right in right-to-left layouts, so the rectangle matches
    // where the label draws its pixmap.
    const int alignment = QStyle::visualAlignment(picture->layoutDirection(), picture->alignment());
    return QStyle::alignedRect(QGuiApplication::layoutDirection(), Qt::Alignment(alignment),
                               shown.deviceIndependentSize().toSize(), contents);
}

cv::Point PictureEditor::toVideo(const QPointF &point) const
{
    const QRectF shown = pictureRect();
    const cv::Size frame = frameSize();
    if (shown.isEmpty() || frame.empty())
        return cv::Point(-1, -1);
    // Example: a picture shown at x 100 and 320 wide, over a 640-wide frame, turns x 260 into
    // (260-100)*640/320 = 320. floor keeps a point left of the picture negative, where truncation
    // would round it to 0.
    return cv::Point(static_cast<int>(std::floor((point.x() - shown.x()) * frame.width / shown.width())),
                     static_cast<int>(std::floor((point.y() - shown.y()) * frame.height / shown.height())));
}

QPointF PictureEditor::toPicture(const cv::Point &point) const
{
    const QRectF shown = pictureRect();
    const cv::Size frame = frameSize();
    if (shown.isEmpty() || frame.empty())
        return QPointF();
    // The half pixel puts a point on its pixel's centre: pixel 320 in the example above maps to
    // 100 + 320.5*0.5 = 260.25.
    return QPointF(shown.x() + (point.x + 0.5) * shown.width() / frame.width,
                   shown.y() + (point.y + 0.5) * shown.height() / frame.height);
}

bool PictureEditor::eventFilter(QObject *watched, QEvent *event)
{
    // Outside a drawing, every event goes on to the label untouched.
    if (watched != picture || !drawing)
        return false;
    switch (event->type()) {
    case QEvent::Resize:
        // Keeps the sketch over the whole label when the window is resized.
        sketch->setGeometry(picture->rect());
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        break;
    default:
        return false;
    }
    const auto *mouse = static_cast<QMouseEvent *>(event);
    pointer = toVideo(mouse->position());
    const bool left = mouse->button() == Qt::LeftButton;
    if (shape == AnalysisChooser::Line || shape == AnalysisChooser::SpeedLinePair) {
        if (event->type() == QEvent::MouseButtonPress && left) {
            points = {pointer};
        } else if (event->type() == QEvent::MouseButtonRelease && left && !points.empty()) {
            const CountingLine line{points.front(), pointer};
            const cv::Size size = frameSize();
            // The first drag of a speed pair is kept, and the next drag becomes the second line.
            if (shape == AnalysisChooser::SpeedLinePair && lines.empty()) {
                lines.push_back(line);
                points.clear();
                emit hint(tr("Now drag the second speed line."));
                return true;
            }
            // Copied because finish() clears `lines` before the signal needs the first speed line.
            const std::vector<CountingLine> drawn = lines;
            finish();
            if (shape == AnalysisChooser::Line)
                emit lineDrawn(line, size);
            else
                emit speedLinesDrawn(drawn.front(), line, size);
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonDblClick && left && shape == AnalysisChooser::Zone) {
        // A zone's double click adds no corner; the corners are those of the earlier releases.
        const std::vector<cv::Point> corners = points;
        const cv::Size size = frameSize();
        finish();
        emit zoneDrawn(corners, size);
        return true;
    } else if (event->type() == QEvent::MouseButtonDblClick && left) {
        // The first click of the two has put its corner down already.
        SceneRegion region;
        region.kind = shape == AnalysisChooser::IgnoredRegion ? SceneRegion::Ignore : SceneRegion::Watch;
        region.corners = points;
        const cv::Size size = frameSize();
        finish();
        emit regionDrawn(region, size);
        return true;
    } else if (event->type() == QEvent::MouseButtonRelease && left) {
        // For regions and zones, each left release puts down one corner.
        points.push_back(pointer);
    }
    sketch->setGeometry(picture->rect());
    // The sketch stays hidden until something has been drawn.
    sketch->setVisible(!points.empty() || !lines.empty());
    sketch->raise();
    sketch->update();
    // Mouse events taken during a drawing are not passed on to the label.
    return true;
}
