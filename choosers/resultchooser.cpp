/*
 * Builds the Results menu, whose checkable entries each stand for one result path in `chosen`, and
 * a status label that lists them. Each entry runs choose() through outsideHighGui: it clears the
 * path and asks for a file only when the entry is now checked. showFiles() then sets all five
 * checks from whether their paths are empty, so a cancelled dialog unchecks its entry. setFiles
 * takes the command line's paths and records whether the ground truth came from there, which
 * showScore and scoresForTheCommandLine read. report and showScore overwrite the file list in the
 * label until the next showFiles.
 */
#include "resultchooser.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QStatusBar>

#include <cstdio>

ResultChooser::ResultChooser(QMenuBar *menuBar, QStatusBar *statusBar, QWidget *window,
                             const OutsideHighGui &outsideHighGui)
    : QObject(window)
    , window(window)
{
    QMenu *menu = menuBar->addMenu(tr("&Results"));
    saveBoxes = menu->addAction(tr("Save &Boxes…"));
    saveBoxes->setCheckable(true);
    saveBoxes->setShortcut(QKeySequence(tr("Ctrl+B")));
    recordVideo = menu->addAction(tr("&Record Video…"));
    recordVideo->setCheckable(true);
    recordVideo->setShortcut(QKeySequence(tr("Ctrl+R")));
    connect(saveBoxes, &QAction::triggered, this, [this, outsideHighGui] {
        outsideHighGui([this] {
            choose(saveBoxes, &chosen.boxes, tr("Save Boxes"), "boxes.csv", tr("Boxes, MOT Challenge layout (*.csv *.txt)"));
        });
    });
    connect(recordVideo, &QAction::triggered, this, [this, outsideHighGui] {
        outsideHighGui([this] {
            choose(recordVideo, &chosen.video, tr("Record Video"), "recording.avi",
                   tr("Motion-JPEG video (*.avi);;MPEG-4 video (*.mp4)"));
        });
    });
    saveCrossings = menu->addAction(tr("Save &Crossings…"));
    saveCrossings->setCheckable(true);
    connect(saveCrossings, &QAction::triggered, this, [this, outsideHighGui] {
        outsideHighGui([this] {
            choose(saveCrossings, &chosen.crossings, tr("Save Crossings"), "crossings.csv",
                   tr("Crossings, frame,line,track,direction (*.csv)"));
        });
    });
    saveAnalysis = menu->addAction(tr("Save &Analysis…"));
    saveAnalysis->setCheckable(true);
    connect(saveAnalysis, &QAction::triggered, this, [this, outsideHighGui] {
        outsideHighGui([this] {
            // The name chosen is the stem of the analyses' files: NAME.zones.csv, …
            QString stem = chosen.analysis.isEmpty() ? QString() : chosen.analysis + ".csv";
            // The dialog gets the stem with .csv added, so it can suggest a file name.
            choose(saveAnalysis, &stem, tr("Save Analysis"), "analysis.csv",
                   tr("Zones, dwell times, speeds and heat map, NAME.zones.csv, … (*.csv)"));
            chosen.analysis = stem.isEmpty() ? QString() : QFileInfo(stem).dir().filePath(QFileInfo(stem).completeBaseName());
            showFiles();
        });
    });
    menu->addSeparator();
    scoreAgainst = menu->addAction(tr("&Score Against Ground Truth…"));
    scoreAgainst->setCheckable(true);
    connect(scoreAgainst, &QAction::triggered, this, [this, outsideHighGui] {
        outsideHighGui([this] {
            // Choosing the ground truth from the menu makes the next score open a dialog, even if
            // the command line had named one before.
            groundTruthFromCommandLine = false;
            choose(scoreAgainst, &chosen.groundTruth, tr("Score Against Ground Truth"), "gt.txt",
                   tr("Ground truth, MOT Challenge layout (*.txt *.csv);;All files (*)"), true);
        });
    });

    label = new QLabel(statusBar);
    label->setObjectName("resultStatus");
    // A long message is cut short rather than widening the window.
    label->setMinimumWidth(1);
    statusBar->addPermanentWidget(label);
}

void ResultChooser::setFiles(const ResultFiles &files)
{
    chosen = files;
    // A ground truth given here marks the score as the command line's, so showScore keeps it to
    // the status bar.
    groundTruthFromCommandLine = !files.groundTruth.isEmpty();
    showFiles();
}

void ResultChooser::choose(QAction *action, QString *path, const QString &title, const QString &suggestedName,
                           const QString &filter, bool existing)
{
    // Unchecking the entry stops keeping that result, as does cancelling the dialog.
    path->clear();
    // The check state is the one the click has just set. An unchecked entry leaves its path empty.
    if (action->isChecked()) {
        QSettings settings;
        // The folder a result last went to, or the home folder the first time. For saving, the
        // suggested name is joined to it.
        const QDir folder(settings.value("resultsFolder", QDir::homePath()).toString());
        *path = existing ? QFileDialog::getOpenFileName(window, title, folder.path(), filter)
                         : QFileDialog::getSaveFileName(window, title, folder.filePath(suggestedName), filter);
        // Only a chosen file moves the remembered folder; a cancelled dialog keeps the last one.
        if (!path->isEmpty())
            settings.setValue("resultsFolder", QFileInfo(*path).absolutePath());
    }
    showFiles();
}

void ResultChooser::showFiles()
{
    // The checks follow the paths, not the clicks.
    saveBoxes->setChecked(!chosen.boxes.isEmpty());
    recordVideo->setChecked(!chosen.video.isEmpty());
    scoreAgainst->setChecked(!chosen.groundTruth.isEmpty());
    saveCrossings->setChecked(!chosen.crossings.isEmpty());
    saveAnalysis->setChecked(!chosen.analysis.isEmpty());
    QStringList going;
    if (!chosen.boxes.isEmpty())
        going << tr("boxes to %1").arg(QFileInfo(chosen.boxes).fileName());
    if (!chosen.video.isEmpty())
        going << tr("recording to %1").arg(QFileInfo(chosen.video).fileName());
    if (!chosen.crossings.isEmpty())
        going << tr("crossings to %1").arg(QFileInfo(chosen.crossings).fileName());
    if (!chosen.analysis.isEmpty())
        going << tr("analysis to %1.*").arg(QFileInfo(chosen.analysis).fileName());
    if (!chosen.groundTruth.isEmpty())
        going << tr("scored against %1").arg(QFileInfo(chosen.groundTruth).fileName());
    label->setText(going.join(", "));
    // Full paths, one per line; trimmed removes the newlines that empty paths leave at either end.
    label->setToolTip(
        QStringList{chosen.boxes, chosen.video, chosen.crossings, chosen.analysis, chosen.groundTruth}.join('\n').trimmed());
}

void ResultChooser::showScore(const MotScore &score)
{
    label->setText(score.line());
    // The score for a command-line ground truth stays in the status bar, with no dialog waiting
    // for a click.
    if (groundTruthFromCommandLine)
        return;
    // open() returns at once, unlike exec(), and WA_DeleteOnClose frees the box when it is closed.
    auto *box = new QMessageBox(QMessageBox::Information, tr("Score"),
                                tr("Against %1:\n\n%2").arg(QDir::toNativeSeparators(chosen.groundTruth), score.line()),
                                QMessageBox::Ok, window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void ResultChooser::report(const QString &problem)
{
    label->setText(problem);
    // Flushed at once, so the line is out before anything written to standard error later.
    std::fprintf(stderr, "kestrovix: %s\n", problem.toUtf8().constData());
    std::fflush(stderr);
}
