/*
 * Builds the Analysis menu and keeps the scene analysis of the current source, saved per source in
 * QSettings and summed up in a status-bar label. Most menu actions only emit drawingAsked; the
 * shape the window then collects comes back through addLine, addRegion, addZone or addSpeedLines,
 * which check it against the frame size before adding it. Every change goes through changed(),
 * which refreshes the label and saves the analysis unless it came from the command line. useSource
 * should run before any change, since it sets the key the analysis is saved under.
 */
#include "analysischooser.h"

#include <QAction>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>

#include <cstdio>

namespace {

// The QSettings entry holding one map, from each source's key to that source's saved analysis.
const char *const settingsKey = "analysis";

} // namespace

AnalysisChooser::AnalysisChooser(QMenuBar *menuBar, QStatusBar *statusBar, QWidget *window)
    : QObject(window)
    , window(window)
{
    QMenu *menu = menuBar->addMenu(tr("&Analysis"));
    QAction *line = menu->addAction(tr("Add Counting &Line"));
    line->setShortcut(QKeySequence(tr("Ctrl+L")));
    connect(line, &QAction::triggered, this, [this] { emit drawingAsked(Line); });
    connect(menu->addAction(tr("Remove Li&nes")), &QAction::triggered, this, [this] {
        current.removeLines();
        changed();
    });
    menu->addSeparator();
    connect(menu->addAction(tr("&Ignore Region…")), &QAction::triggered, this,
            [this] { emit drawingAsked(IgnoredRegion); });
    connect(menu->addAction(tr("&Watch Region…")), &QAction::triggered, this,
            [this] { emit drawingAsked(WatchedRegion); });
    connect(menu->addAction(tr("Remove &Regions")), &QAction::triggered, this, [this] {
        current.removeRegions();
        changed();
    });
    menu->addSeparator();
    QAction *zone = menu->addAction(tr("Add &Zone…"));
    zone->setShortcut(QKeySequence(tr("Ctrl+Shift+Z")));
    connect(zone, &QAction::triggered, this, [this] { emit drawingAsked(Zone); });
    connect(menu->addAction(tr("Loi&tering Time…")), &QAction::triggered, this, [this] {
        askNumber(tr("Loitering Time"), tr("Mark the objects in a zone for longer than (seconds, 0: none):"),
                  current.loiterSeconds(), 0, [this](double seconds) {
                      current.setLoiterSeconds(seconds);
                      changed();
                  });
    });
    connect(menu->addAction(tr("Rem&ove Zones")), &QAction::triggered, this, [this] {
        current.removeZones();
        changed();
    });
    connect(menu->addAction(tr("Add &Speed Lines…")), &QAction::triggered, this,
            [this] { emit drawingAsked(SpeedLinePair); });
    connect(menu->addAction(tr("Remove Spee&d Lines")), &QAction::triggered, this, [this] {
        current.removeSpeedLines();
        changed();
    });
    // Kept as a member so useSource and setFromCommandLine can set its check state to match the
    // loaded analysis.
    heatMap = menu->addAction(tr("&Heat Map"));
    heatMap->setCheckable(true);
    heatMap->setShortcut(QKeySequence(tr("Ctrl+H")));
    connect(heatMap, &QAction::toggled, this, [this](bool on) {
        // setChecked in useSource sets current first, so the toggle it causes matches current and
        // returns here without saving or emitting anything.
        if (on == current.keepsHeatMap())
            return;
        current.setHeatMap(on);
        changed();
        if (on)
            emit lineAdded();  // a heat map follows the objects, as a line does
    });

    label = new QLabel(statusBar);
    label->setObjectName("analysisStatus");
    // A long message is cut short rather than widening the window.
    label->setMinimumWidth(1);
    statusBar->addPermanentWidget(label);
}

void AnalysisChooser::useSource(const VideoSource &source)
{
    fromCommandLine = false;
    // All bundled sources share the single key "bundled"; any other source is keyed by its own
    // setting string.
    sourceKey = source.kind == VideoSource::Bundled ? QString("bundled") : source.toSetting();
    current = SceneAnalysis::fromSetting(QSettings().value(settingsKey).toMap().value(sourceKey).toMap());
    const int lines = static_cast<int>(current.lines().size());
    const int regions = static_cast<int>(current.regions().size());
    const int zones = static_cast<int>(current.zones().size());
    heatMap->setChecked(current.keepsHeatMap());
    QString kept = tr("kept for this source: %1 line(s), %2 region(s)").arg(lines).arg(regions);
    if (zones > 0)
        kept += tr(", %1 zone(s)").arg(zones);
    // Zones are mentioned only when there are some, and the label is cleared when nothing is kept.
    label->setText(current.isEmpty() ? QString() : kept);
}

void AnalysisChooser::setFromCommandLine(const SceneAnalysis &analysis)
{
    current = analysis;
    // While set, changed() still refreshes the label but never writes to QSettings, so an analysis
    // given on the command line is not saved over the user's settings.
    fromCommandLine = true;
    heatMap->setChecked(current.keepsHeatMap());
    showCounts({});
}

void AnalysisChooser::findEvents(bool on, const EventRules &rules)
{
    // The event rules do not go through changed(), so they are neither saved nor shown in the
    // label.
    if (on)
        current.findEvents(rules);
    else
        current.stopFindingEvents();
}

void AnalysisChooser::addLine(const CountingLine &line, const cv::Size &frameSize)
{
    const QString problem = SceneAnalysis::lineProblem(line, frameSize);
    if (!problem.isEmpty()) {
        report(tr("No line added: %1.").arg(problem));
        return;
    }
    current.addLine(line);
    changed();
    emit lineAdded();
}

void AnalysisChooser::addRegion(const SceneRegion &region, const cv::Size &frameSize)
{
    const QString problem = SceneAnalysis::regionProblem(region, frameSize);
    if (!problem.isEmpty()) {
        report(tr("No region added: %1.").arg(problem));
        return;
    }
    current.addRegion(region);
    changed();
}

void AnalysisChooser::addZone(const std::vector<cv::Point> &corners, const cv::Size &frameSize)
{
    // A zone is checked as a watched region with the same corners.
    const QString problem = SceneAnalysis::regionProblem(SceneRegion{SceneRegion::Watch, corners}, frameSize);
    if (!problem.isEmpty()) {
        report(tr("No zone added: %1.").arg(problem));
        return;
    }
    current.addZone(corners);
    changed();
    emit lineAdded();
}

void AnalysisChooser::addSpeedLines(const CountingLine &first, const CountingLine &second, const cv::Size &frameSize)
{
    // Both lines are checked before the dialog opens; the first one that fails is reported and
    // nothing is added.
    for (const CountingLine &line : {first, second})
        if (const QString problem = SceneAnalysis::lineProblem(line, frameSize); !problem.isEmpty()) {
            report(tr("No speed lines added: %1.").arg(problem));
            return;
        }
    // The lines are added only if the user accepts the dialog, later and asynchronously; the
    // lambda keeps copies of both lines for that. The distance starts at 10 metres and cannot go
    // below 0.01.
    askNumber(tr("Speed Lines"), tr("The distance between the two lines on the ground (metres):"), 10, 0.01,
              [this, first, second](double metres) {
                  current.addSpeedLines(SpeedLines{first, second, metres});
                  changed();
                  emit lineAdded();
              });
}

void AnalysisChooser::askNumber(const QString &title, const QString &text, double value, double minimum,
                                const std::function<void(double)> &use)
{
    // The dialog is opened without blocking and is deleted when it closes; use runs only when a
    // value is accepted, within minimum to 1e6.
    auto *dialog = new QInputDialog(window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setLabelText(text);
    dialog->setInputMode(QInputDialog::DoubleInput);
    dialog->setDoubleDecimals(2);
    dialog->setDoubleRange(minimum, 1e6);
    dialog->setDoubleValue(value);
    connect(dialog, &QInputDialog::doubleValueSelected, this, use);
    dialog->open();
}

void AnalysisChooser::changed()
{
    showCounts({});
    if (fromCommandLine)
        return;
    QSettings settings;
    // The whole map is read, edited and written back, so the entries of other sources stay as they
    // were; an empty analysis removes its key instead of storing an empty entry.
    QVariantMap kept = settings.value(settingsKey).toMap();
    if (current.isEmpty())
        kept.remove(sourceKey);
    else
        kept.insert(sourceKey, current.toSetting());
    settings.setValue(settingsKey, kept);
}

void AnalysisChooser::showCounts(const std::vector<LineCount> &counts)
{
    QStringList said;
    for (size_t i = 0; i < current.lines().size(); ++i) {
        // Lines without a count show zero, so showCounts({}) lists every line as +0 −0; counts
        // beyond the number of lines are ignored.
        const LineCount count = i < counts.size() ? counts[i] : LineCount();
        said << tr("%1: +%2 −%3").arg(SceneAnalysis::lineName(static_cast<int>(i))).arg(count.forward).arg(count.backward);
    }
    // Said for every frame: the label is set, and repainted, only when the counts change.
    const QString text = said.join(" · ");
    if (label->text() != text)
        label->setText(text);
}

void AnalysisChooser::report(const QString &problem)
{
    // The problem stays in the label until the next showCounts replaces it, which changed() calls
    // after any later edit.
    label->setText(problem);
    std::fprintf(stderr, "kestrovix: %s\n", problem.toUtf8().constData());
    std::fflush(stderr);
}
