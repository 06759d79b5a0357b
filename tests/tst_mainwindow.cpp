// The main window as the user first sees it: the form, the window, and how
// frames are shown in the picture area; the events a run finds, listed beside it.

#include "desktop.h"
#include "framescaler.h"
#include "kestrovix.h"
#include "media.h"
#include "program.h"
#include "resourcedirectory.h"
#include "sceneanalysis.h"

#include <QBoxLayout>
#include <QDockWidget>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>

#include <opencv2/imgproc.hpp>

namespace {

QLabel *pictureArea(QMainWindow &window)
{
    return window.findChild<QLabel *>("label");
}

// A frame with a one-pixel red border, a white inside and a blue mark at its centre.
cv::Mat markedFrame(int cols, int rows)
{
    cv::Mat frame(rows, cols, CV_8UC3, cv::Scalar(255, 255, 255));
    cv::rectangle(frame, cv::Rect(0, 0, cols, rows), cv::Scalar(0, 0, 255), 1);
    cv::circle(frame, cv::Point(cols / 2, rows / 2), std::min(cols, rows) / 8 + 1, cv::Scalar(255, 0, 0),
               cv::FILLED);
    return frame;
}

QAction *actionNamed(const QWidget &window, const QString &text)
{
    for (QAction *action : window.findChildren<QAction *>())
        if (action->text() == text)
            return action;
    return nullptr;
}

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowOpensWithPictureAreaAndNoProgressBar();
    void slotsAreTheTwoPipelines();
    void eachButtonRunsItsOwnPipeline();
    void presentedFrameKeepsAspectAndIsCentred_data();
    void presentedFrameKeepsAspectAndIsCentred();
    void resizeRescalesTheLastFrameSmoothlyAfterItsSourceIsGone_data();
    void resizeRescalesTheLastFrameSmoothlyAfterItsSourceIsGone();
    void resizeBeforeAnyFrameShowsNothing();
    void framesOfOneSizeInTurnEachShowThemselves();
    void fastScaleGivesQtsPixelsAtEverySize();
    void eventsOfARunAreListedSavedAndSoughtTo();
};

void MainWindowTest::initTestCase()
{
    QSettings().remove("analysis/findEvents");
}

void MainWindowTest::windowOpensWithPictureAreaAndNoProgressBar()
{
    Kestrovix w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    QCOMPARE(w.size(), QSize(719, 434));
    QCOMPARE(w.windowTitle(), QString("Kestrovix"));
    QVERIFY(!w.findChild<QProgressBar *>("progressBar_2")->isVisible());
    // Under the picture, 手动识别 on the left and 自动识别 on the right.
    const auto *manual = w.findChild<QPushButton *>("pushButton");
    const auto *automatic = w.findChild<QPushButton *>("pushButton_2");
    QVERIFY(manual->isVisible() && automatic->isVisible());
    QCOMPARE(manual->text(), QString::fromUtf8("手动识别"));
    QCOMPARE(automatic->text(), QString::fromUtf8("自动识别"));
    QVERIFY(manual->geometry().right() < automatic->geometry().left());
    QVERIFY(manual->geometry().top() > pictureArea(w)->geometry().bottom());

    // What the user sees: a white window and a black picture area with nothing in it.
    const QImage shot = w.grab().toImage();
    QLabel *label = pictureArea(w);
    const QRect area(label->mapTo(&w, QPoint(0, 0)), label->size());
    QVERIFY(area.width() > 600 && area.height() > 250);
    QCOMPARE(QColor(shot.pixel(area.center())), QColor(Qt::black));
    QCOMPARE(QColor(shot.pixel(area.topLeft() + QPoint(3, 3))), QColor(Qt::black));
    QCOMPARE(QColor(shot.pixel(area.left() - 5, area.center().y())), QColor(Qt::white));
    QVERIFY(label->text().isEmpty());

    // Events are neither found nor listed until asked for; --events asks for that start only.
    auto *events = w.findChild<QDockWidget *>("eventsDock");
    QAction *findEvents = actionNamed(w, "Find &Events");
    QVERIFY(!events->isVisible());
    QVERIFY(!findEvents->isChecked());
    SceneAnalysis fromCommandLine;
    fromCommandLine.findEvents(EventRules());
    w.useAnalysis(fromCommandLine);
    QVERIFY(events->isVisible());
    QVERIFY(findEvents->isChecked());
    QVERIFY(!QSettings().contains("analysis/findEvents"));
}

void MainWindowTest::slotsAreTheTwoPipelines()
{
    const QMetaObject &meta = Kestrovix::staticMetaObject;
    QCOMPARE(QString(meta.className()), QString("Kestrovix"));
    QStringList ownSlots;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        QCOMPARE(method.methodType(), QMetaMethod::Slot);
        QCOMPARE(method.access(), QMetaMethod::Public);
        QCOMPARE(method.parameterCount(), 0);
        ownSlots << QString(method.methodSignature());
    }
    QCOMPARE(ownSlots, QStringList({"onOpencvpic()", "videoplay()"}));
    QCOMPARE(meta.propertyCount(), meta.propertyOffset());
}

void MainWindowTest::eachButtonRunsItsOwnPipeline()
{
    // Without media both runs end at once, each leaving its own trace: the manual one
    // shows the progress bar and says it cannot open its video; the automatic one hides the bar.
    QTemporaryDir empty;
    setResourceDirectory(empty.path().toStdString());
    Kestrovix w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *progressBar = w.findChild<QProgressBar *>("progressBar_2");

    QByteArray printed = program::standardOutputOf([&] {
        QVERIFY(desktop::click(desktop::centreOf(w.findChild<QPushButton *>("pushButton"))));
        QTRY_VERIFY(progressBar->isVisible());
    });
    QCOMPARE(printed, QByteArray("can not open ...\n"));

    printed = program::standardOutputOf([&] {
        QVERIFY(desktop::click(desktop::centreOf(w.findChild<QPushButton *>("pushButton_2"))));
        QTRY_VERIFY(!progressBar->isVisible());
        QTest::qWait(200);
    });
    QVERIFY(printed.isEmpty());
}

void MainWindowTest::presentedFrameKeepsAspectAndIsCentred_data()
{
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("rows");
    QTest::newRow("wide") << 640 << 120;
    QTest::newRow("tall") << 90 << 400;
    QTest::newRow("square") << 200 << 200;
    QTest::newRow("odd width") << 333 << 201;
}

void MainWindowTest::presentedFrameKeepsAspectAndIsCentred()
{
    QFETCH(int, cols);
    QFETCH(int, rows);
    Kestrovix w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QLabel *label = pictureArea(w);

    w.presentFrame(markedFrame(cols, rows));

    const QSize expected = QSize(cols, rows).scaled(label->size(), Qt::KeepAspectRatio);
    QCOMPARE(label->pixmap().size(), expected);
    // The limiting side fills the label exactly; the other leaves black bars.
    QVERIFY(expected.width() == label->width() || expected.height() == label->height());

    const QImage shot = label->grab().toImage();
    const QRect picture(QPoint((label->width() - expected.width()) / 2, (label->height() - expected.height()) / 2),
                        expected);
    QCOMPARE(QColor(shot.pixel(picture.center())), QColor(Qt::blue));
    QCOMPARE(QColor(shot.pixel(picture.left() + picture.width() / 4, picture.center().y())), QColor(Qt::white));
    if (expected.width() < label->width()) {
        QCOMPARE(QColor(shot.pixel(picture.left() / 2, picture.center().y())), QColor(Qt::black));
        QCOMPARE(QColor(shot.pixel((picture.right() + label->width()) / 2, picture.center().y())),
                 QColor(Qt::black));
    }
    if (expected.height() < label->height()) {
        QCOMPARE(QColor(shot.pixel(picture.center().x(), picture.top() / 2)), QColor(Qt::black));
        QCOMPARE(QColor(shot.pixel(picture.center().x(), (picture.bottom() + label->height()) / 2)),
                 QColor(Qt::black));
    }
    // The centre mark stays round: equal extent across and down.
    int across = 0, down = 0;
    for (int x = picture.left(); x <= picture.right(); ++x)
        across += QColor(shot.pixel(x, picture.center().y())) == QColor(Qt::blue);
    for (int y = picture.top(); y <= picture.bottom(); ++y)
        down += QColor(shot.pixel(picture.center().x(), y)) == QColor(Qt::blue);
    QVERIFY2(std::abs(across - down) <= 2, qPrintable(QString("%1 across, %2 down").arg(across).arg(down)));
}

void MainWindowTest::resizeRescalesTheLastFrameSmoothlyAfterItsSourceIsGone_data()
{
    // How the frame is given: kept by the caller, handed over, or handed over while
    // another header still shares its pixels.
    QTest::addColumn<QString>("given");
    for (const char *given : {"kept", "handed over", "handed over, shared"})
        QTest::newRow(given) << QString(given);
}

void MainWindowTest::resizeRescalesTheLastFrameSmoothlyAfterItsSourceIsGone()
{
    QFETCH(QString, given);
    Kestrovix w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QLabel *label = pictureArea(w);

    cv::Mat frame(150, 200, CV_8UC3);
    cv::randu(frame, cv::Scalar::all(0), cv::Scalar::all(256));
    const QImage original =
        QImage(frame.data, frame.cols, frame.rows, static_cast<qsizetype>(frame.step), QImage::Format_BGR888)
            .copy();
    if (given == "kept") {
        w.presentFrame(frame);
    } else if (given == "handed over") {
        const uchar *const pixels = frame.data;
        w.presentFrame(std::move(frame));
        cv::Mat next(150, 200, CV_8UC3, cv::Scalar(0, 255, 0));
        // Freed memory is taken again at once: the kept frame must not have been freed.
        QVERIFY(next.data != pixels);
    } else {
        w.presentFrame(cv::Mat(frame));
    }

    // The way a pipeline leaves it: the next frame decoded into the same buffer, then released.
    if (!frame.empty())
        frame.setTo(cv::Scalar(0, 255, 0));
    frame.release();

    w.resize(900, 600);
    QTRY_COMPARE(label->pixmap().size(), original.size().scaled(label->size(), Qt::KeepAspectRatio));
    const QImage expected = original.scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_RGB888);
    QCOMPARE(program::shownPicture(w), expected);
    QVERIFY(program::shownPicture(w) != original.scaled(label->size(), Qt::KeepAspectRatio, Qt::FastTransformation)
                                           .convertToFormat(QImage::Format_RGB888));
}

void MainWindowTest::resizeBeforeAnyFrameShowsNothing()
{
    Kestrovix w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QLabel *label = pictureArea(w);
    QVERIFY(label->pixmap().isNull());
    QVERIFY(label->text().isEmpty());

    w.resize(500, 300);
    QTRY_COMPARE(w.size(), QSize(500, 300));
    QVERIFY(label->pixmap().isNull());
    QVERIFY(label->text().isEmpty());
    const QImage shot = label->grab().toImage();
    for (const QPoint &point : {QPoint(1, 1), QPoint(shot.width() / 2, shot.height() / 2),
                                QPoint(shot.width() - 2, shot.height() - 2)})
        QCOMPARE(QColor(shot.pixel(point)), QColor(Qt::black));
}

void MainWindowTest::framesOfOneSizeInTurnEachShowThemselves()
{
    // Frames as big as the picture area, so that nothing needs scaling: the picture
    // shown may share its pixels with the last frame kept for a resize, which the next
    // frame must not overwrite in place.
    Kestrovix w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QLabel *label = pictureArea(w);
    cv::Mat first(label->height(), label->width(), CV_8UC3), second(first.size(), CV_8UC3);
    cv::randu(first, cv::Scalar::all(0), cv::Scalar::all(256));
    cv::randu(second, cv::Scalar::all(0), cv::Scalar::all(256));
    auto asShown = [](const cv::Mat &frame) {
        return QImage(frame.data, frame.cols, frame.rows, static_cast<qsizetype>(frame.step), QImage::Format_BGR888)
            .convertToFormat(QImage::Format_RGB888);
    };

    w.presentFrame(first);
    const QImage firstShown = program::shownPicture(w);
    QCOMPARE(firstShown, asShown(first));
    const QPixmap firstPixmap = label->pixmap();
    w.presentFrame(second);
    QCOMPARE(program::shownPicture(w), asShown(second));
    QCOMPARE(firstPixmap.toImage().convertToFormat(QImage::Format_RGB888), firstShown);

    // Where a picture leaves bars, they are black on the screen: at the label's edge and
    // against the picture, where the frame before may have been.
    auto onScreen = [&](const QPoint &point) {
        return QColor(desktop::grabWindow(w.winId()).pixel(label->mapTo(&w, point)));
    };
    auto barsAreBlack = [&] {
        const QImage picture = label->pixmap().toImage();
        QVERIFY(picture.width() < label->width() || picture.height() < label->height());
        const bool barsBeside = picture.width() < label->width();
        const QPoint topLeft(label->width() / 2 - picture.width() / 2, label->height() / 2 - picture.height() / 2);
        const QPoint firstOfPicture = barsBeside ? QPoint(0, picture.height() / 2) : QPoint(picture.width() / 2, 0);
        const QPoint labelEdge = barsBeside ? QPoint(0, label->height() / 2) : QPoint(label->width() / 2, 0);
        const QPoint pictureEdge = topLeft + firstOfPicture - (barsBeside ? QPoint(1, 0) : QPoint(0, 1));
        // Once the picture is on the screen...
        QTRY_COMPARE(onScreen(topLeft + firstOfPicture), QColor(picture.pixel(firstOfPicture)));
        for (const QPoint &inBar : {labelEdge, pictureEdge})
            QCOMPARE(onScreen(inBar), QColor(Qt::black));
    };
    const QPoint leftMiddle(0, label->height() / 2);
    QTRY_COMPARE(onScreen(leftMiddle), QColor(asShown(second).pixel(leftMiddle)));
    const cv::Mat narrow(second.rows, second.cols / 2, CV_8UC3, cv::Scalar::all(255));
    w.presentFrame(narrow);
    barsAreBlack();
    if (QTest::currentTestFailed())
        return;
    w.presentFrame(second);

    // A resize scales what is kept: the second frame. The picture no longer covers the
    // whole area.
    const QSize size = w.size();
    w.resize(size + QSize(40, 40));
    QTRY_VERIFY(label->pixmap().size() != QSize(second.cols, second.rows));
    barsAreBlack();
    if (QTest::currentTestFailed())
        return;
    w.resize(size);
    QTRY_COMPARE(program::shownPicture(w), asShown(second));
}

void MainWindowTest::fastScaleGivesQtsPixelsAtEverySize()
{
    // The per-frame scale must show exactly what Qt's fast scale of the frame shows:
    // larger and smaller, odd sizes, one pixel, a frame too wide to be learnt, and
    // bounds with no room at all.
    QList<QPair<QSize, QSize>> cases = {{{1, 1}, {719, 400}},    {{768, 576}, {701, 340}},
                                        {{1280, 720}, {933, 700}}, {{5000, 3}, {640, 480}},
                                        {{320, 240}, {320, 240}},  {{320, 240}, {0, 300}}};
    QRandomGenerator random(20261207);
    for (int i = 0; i < 150; ++i)
        cases.append({QSize(1 + random.bounded(1400), 1 + random.bounded(900)),
                      QSize(1 + random.bounded(1900), 1 + random.bounded(1100))});

    FrameScaler scaler;
    for (const auto &[frameSize, bounds] : cases) {
        QImage frame(frameSize, QImage::Format_BGR888);
        for (int y = 0; y < frame.height(); ++y) {
            uchar *line = frame.scanLine(y);
            for (int x = 0; x < 3 * frame.width(); ++x)
                line[x] = uchar(random.generate());
        }
        const QImage expected = frame.scaled(bounds, Qt::KeepAspectRatio, Qt::FastTransformation);
        const QImage scaled = scaler.scaled(frame, bounds);
        QVERIFY2(scaled.convertToFormat(QImage::Format_RGB888) == expected.convertToFormat(QImage::Format_RGB888),
                 qPrintable(QString("%1x%2 into %3x%4")
                                .arg(frameSize.width())
                                .arg(frameSize.height())
                                .arg(bounds.width())
                                .arg(bounds.height())));
    }
}

void MainWindowTest::eventsOfARunAreListedSavedAndSoughtTo()
{
    QTemporaryDir scratch;
    Kestrovix w;
    w.show();
    w.activateWindow();  // for its shortcuts, where no window manager gives it the focus
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.useSource(VideoSource::fromArgument(media::resources() + "/bike.avi"));
    auto *dock = w.findChild<QDockWidget *>("eventsDock");
    auto *list = dock->findChild<QTreeWidget *>("events");
    auto *status = w.findChild<QLabel *>("sourceStatus");
    QAction *save = actionNamed(w, "Save &Events…");
    QVERIFY(!save->isEnabled());

    // Analysis ▸ Find Events, by its shortcut, shows the list, and is remembered.
    QTest::keyClick(&w, Qt::Key_E, Qt::ControlModifier);
    QVERIFY(dock->isVisible());
    QVERIFY(QSettings().value("analysis/findEvents").toBool());
    QSettings().remove("analysis/findEvents");

    // Once an event is listed: pause, double-click it, and see the frame the run goes to; then stop.
    int step = 0, waited = 0;
    QString paused, sought;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &w, [&] {
        if (step == 0 && list->topLevelItemCount() > 0) {
            QTest::keyClick(&w, Qt::Key_Space);
            step = 1;
        } else if (step == 1 && status->text().contains("paused")) {
            paused = status->text();
            const QPoint row = list->viewport()->mapToGlobal(list->visualItemRect(list->topLevelItem(0)).center());
            QVERIFY(desktop::xdotool({"mousemove", QString::number(row.x()), QString::number(row.y()), "click",
                                      "--repeat", "2", "--delay", "80", "1"}));
            step = 2;
        } else if (step == 2 && status->text() != paused) {
            sought = status->text();
            QTest::keyClick(&w, Qt::Key_X);
            step = 3;
        } else if (step == 2 && ++waited > 1000) {  // no frame came: the run ends, and the test fails
            QTest::keyClick(&w, Qt::Key_X);
            step = 4;
        }
    });
    poll.start(10);
    w.onOpencvpic();
    poll.stop();
    QCOMPARE(step, 3);
    const QTreeWidgetItem *first = list->topLevelItem(0);
    const QTime start = QTime::fromString(first->text(0), "HH:mm:ss.zzz");
    QVERIFY2(start.isValid() && start < QTime(0, 0, 9), qPrintable(first->text(0)));  // of 9.6 s
    QVERIFY(first->text(2).toInt() > 0);
    QVERIFY(save->isEnabled());

    // Results ▸ Save Events…: into a file, and into one that cannot take it.
    for (const QString &path : {scratch.filePath("events.csv"), QString("/dev/full")}) {
        QString warning;
        QTimer answer;
        connect(&answer, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
                if (QWidget *typing = dialog->focusWidget())
                    typing->clearFocus();  // or the name typed in stays
                dialog->selectFile(path);
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);  // it may ask to replace
            } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                if (QAbstractButton *replace = box->button(QMessageBox::Yes))
                    return replace->click();
                warning = box->text();
                box->accept();
            }
        });
        answer.start(50);
        save->trigger();
        if (path == "/dev/full")
            QVERIFY2(warning.contains(path) && warning.contains("No space left on device"), qPrintable(warning));
        else
            QVERIFY2(warning.isEmpty(), qPrintable(warning));
    }
    const QStringList rows = media::fileLines(scratch.filePath("events.csv"));
    QCOMPARE(rows.value(0), QString("event,start_frame,end_frame,start_time,end_time,seconds,objects,peak"));
    QCOMPARE(rows.size() - 1, list->topLevelItemCount());
    const QStringList firstRow = rows.value(1).split(',');
    QCOMPARE(firstRow.size(), 8);
    QCOMPARE(firstRow.at(3), first->text(0));
    // The double click took the run to the event's first frame.
    QVERIFY2(sought.contains(QString("frame %1 ").arg(firstRow.at(1))), qPrintable(sought));
}

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
