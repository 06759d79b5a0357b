/*
 * Builds the File menu and turns each way of picking a source into the chosen signal, carrying a
 * VideoSource made from a path, URL, camera index or stored setting. Entries that may open a
 * dialog or emit a source go through onTriggered, which hands the work to outsideHighGui. The
 * camera and recent submenus are rebuilt each time they open. The recent one is read from the list
 * that remember() keeps in the settings, newest first and at most recentCount long. droppedSource
 * is static and reads only the drop's data.
 */
#include "sourcechooser.h"

#include "imagesequence.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QSettings>
#include <QUrl>

#include <opencv2/videoio.hpp>
#include <opencv2/videoio/registry.hpp>

namespace {

const char *const recentKey = "recentSources";
// At most this many recent sources are kept and listed.
const int recentCount = 8;
// Cameras are looked for at these indices when the menu opens; others by "Other Camera…".
const int camerasListed = 4;

} // namespace

// Connects an action to work that may open a dialog: never from inside a HighGUI call
// (a shortcut can arrive there).
template <typename Work>
void SourceChooser::onTriggered(QAction *action, Work work)
{
    // The work is captured by value and run by outsideHighGui, not in the slot itself.
    connect(action, &QAction::triggered, this, [this, work] { outsideHighGui(work); });
}

SourceChooser::SourceChooser(QMenuBar *menuBar, QWidget *window,
                             const OutsideHighGui &outsideHighGui)
    : QObject(window)
    , window(window)
    , outsideHighGui(outsideHighGui)
{
    QMenu *file = menuBar->addMenu(tr("&File"));

    QAction *open = file->addAction(tr("&Open Video…"));
    open->setShortcut(QKeySequence::Open);
    onTriggered(open, [this] { chooseFile(); });
    QAction *openPictures = file->addAction(tr("Open &Pictures…"));
    openPictures->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    onTriggered(openPictures, [this] { choosePictureFolder(); });
    onTriggered(file->addAction(tr("Open &Stream…")), [this] { chooseStream(); });

    cameraMenu = file->addMenu(tr("&Camera"));
    connect(cameraMenu, &QMenu::aboutToShow, this, &SourceChooser::listCameras);
    recentMenu = file->addMenu(tr("Open &Recent"));
    connect(recentMenu, &QMenu::aboutToShow, this, &SourceChooser::listRecentSources);

    onTriggered(file->addAction(tr("&Bundled Clips")), [this] { emit chosen(VideoSource::bundled()); });
    file->addSeparator();
    QAction *quit = file->addAction(tr("&Quit"));
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, window, &QWidget::close);
}

void SourceChooser::chooseFile()
{
    QSettings settings;
    const QString path = QFileDialog::getOpenFileName(
        window, tr("Open Video"), settings.value("lastFolder").toString(),
        tr("Videos (*.avi *.mp4 *.m4v *.mkv *.mov *.webm *.wmv *.flv *.mpg *.mpeg *.ts *.3gp *.ogv);;All files (*)"));
    if (path.isEmpty())
        return;
    // Both Open dialogs start from lastFolder, so each offers the folder the other last used.
    settings.setValue("lastFolder", QFileInfo(path).absolutePath());
    emit chosen(VideoSource::fromArgument(path));
}

void SourceChooser::choosePictureFolder()
{
    QSettings settings;
    const QString path = QFileDialog::getExistingDirectory(
        window, tr("Open Pictures: a folder of numbered pictures, or a MOT Challenge sequence"),
        settings.value("lastFolder").toString());
    if (path.isEmpty())
        return;
    // For a folder, absolutePath is the folder that contains it, so the next dialog opens one
    // level up from the folder chosen.
    settings.setValue("lastFolder", QFileInfo(path).absolutePath());
    emit chosen(VideoSource::fromArgument(path));
}

void SourceChooser::chooseStream()
{
    QSettings settings;
    bool ok = false;
    const QString url = QInputDialog::getText(window, tr("Open Stream"),
                                              tr("The stream's URL (rtsp://, http://, https://, udp://, …):"),
                                              QLineEdit::Normal, settings.value("lastStream").toString(), &ok)
                            .trimmed();
    // Cancel or an empty URL opens nothing and keeps the last stream offered.
    if (!ok || url.isEmpty())
        return;
    const VideoSource source = VideoSource::fromArgument(url);
    // fromArgument decides the kind, so a typed file path or other text that is not read as a
    // stream is refused here, not opened.
    if (source.kind != VideoSource::Stream) {
        QMessageBox::warning(window, tr("Open Stream"),
                             tr("\"%1\" is not a URL. A stream's URL begins with its protocol, such as rtsp://.")
                                 .arg(url));
        return;
    }
    // Only an accepted URL is offered the next time.
    settings.setValue("lastStream", url);
    emit chosen(source);
}

void SourceChooser::chooseOtherCamera()
{
    bool ok = false;
    // Any number from 0 to 99, starting at 0.
    const int index = QInputDialog::getInt(window, tr("Use Camera"), tr("The camera's number:"), 0, 0, 99, 1, &ok);
    if (ok)
        emit chosen(VideoSource::camera(index));
}

void SourceChooser::listCameras()
{
    // Emptied and filled again at every opening, so a camera plugged in or removed since the last
    // time is shown as it is now.
    cameraMenu->clear();
    // Asked of the system's own camera back end only (V4L2, DirectShow): the others
    // OpenCV would try in turn take their time over every camera that is not there.
    const std::vector<cv::VideoCaptureAPIs> backends = cv::videoio_registry::getCameraBackends();
    // The first camera back end listed is used; if none is listed, OpenCV may pick any.
    const cv::VideoCaptureAPIs backend = backends.empty() ? cv::CAP_ANY : backends.front();
    for (int index = 0; index < camerasListed; ++index) {
        cv::VideoCapture camera;
        // A camera that is there but taken by a run is listed no more than one that is not.
        if (!camera.open(index, backend))
            continue;
        // Released at once: the menu only needs to know that it opens, and holding it would keep
        // it from a run.
        camera.release();
        onTriggered(cameraMenu->addAction(VideoSource::camera(index).name()),
                    [this, index] { emit chosen(VideoSource::camera(index)); });
    }
    // None of the first camerasListed indices opened, so a disabled line says so. Other Camera…
    // follows it all the same.
    if (cameraMenu->isEmpty())
        cameraMenu->addAction(tr("No camera found"))->setEnabled(false);
    cameraMenu->addSeparator();
    onTriggered(cameraMenu->addAction(tr("Other Camera…")), [this] { chooseOtherCamera(); });
}

void SourceChooser::listRecentSources()
{
    recentMenu->clear();
    // Each setting becomes a VideoSource, copied into its action's lambda.
    for (const QString &setting : recentSources()) {
        const VideoSource source = VideoSource::fromSetting(setting);
        QAction *action = recentMenu->addAction(source.fullName());
        onTriggered(action, [this, source] { emit chosen(source); });
    }
    if (recentMenu->isEmpty()) {
        recentMenu->addAction(tr("No recent sources"))->setEnabled(false);
        return;
    }
    recentMenu->addSeparator();
    // Clear Recent empties only the setting; the menu shows it the next time it opens.
    connect(recentMenu->addAction(tr("&Clear Recent")), &QAction::triggered, this,
            [] { QSettings().remove(recentKey); });
}

void SourceChooser::remember(const VideoSource &source)
{
    // The bundled clips have an entry of their own and are never added.
    if (source.kind == VideoSource::Bundled)
        return;
    QStringList recent = recentSources();
    // A source already listed moves to the top rather than appearing twice. Example: with A, B, C
    // stored, remembering B gives B, A, C, and the list is then cut to recentCount.
    recent.removeAll(source.toSetting());
    recent.prepend(source.toSetting());
    QSettings().setValue(recentKey, recent.mid(0, recentCount));
}

QStringList SourceChooser::recentSources() const
{
    // A settings file damaged or edited by hand is read only as far as the menu needs:
    // a huge entry or list would freeze the window each time the menu opens.
    const int longestSetting = 4096;
    QStringList recent;
    for (const QString &setting : QSettings().value(recentKey).toStringList()) {
        // Reading stops at recentCount entries and skips any longer than longestSetting
        // characters; the stored value itself is left as it is.
        if (recent.size() == recentCount)
            break;
        if (setting.size() <= longestSetting)
            recent << setting;
    }
    return recent;
}

bool SourceChooser::droppedSource(const QMimeData *mime, VideoSource *source)
{
    if (!mime->hasUrls())
        return false;
    for (const QUrl &url : mime->urls()) {
        const QFileInfo dropped(url.toLocalFile());
        // The first local URL that is a file of any kind, or a folder that ImageSequence takes for
        // a sequence, is used. Remote URLs and other folders are passed over, and false means
        // nothing usable was dropped.
        if (url.isLocalFile() && (dropped.isFile() || (dropped.isDir() && ImageSequence::isSequence(dropped.filePath())))) {
            *source = VideoSource::fromArgument(url.toLocalFile());
            return true;
        }
    }
    return false;
}
