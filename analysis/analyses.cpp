/*
 * Holds the table of analysis kinds a run can make and drives the analyses of one run through it.
 * Each kind carries its command-line options, the suffixes of its files, a test of whether a scene
 * asks for it, a factory and a formatter for its summary column. Analyses keeps one slot per kind,
 * in table order. observe and drawBeneath create an analysis the first time its scene asks for it,
 * while forgetObjects, finish, drawOver and pictures go only to those already made. The option
 * helpers parse text into the SceneAnalysis and write it back as texts that parse again.
 */
#include "analyses.h"

#include "heatmap.h"
#include "speedmeter.h"
#include "zonecounter.h"

#include <QCoreApplication>
#include <QJsonArray>

namespace {

// Turns each analysis class into a plain function, so the kinds table can hold its factory as a
// function pointer.
template <class T>
std::unique_ptr<Analysis> make()
{
    return std::make_unique<T>();
}

// Reads the array that LineCounter::summary gives, one object per line. A line with 3 forward and
// 1 backward crossings becomes "<name> +3 -1", and the lines are joined with "; ".
QString lineColumn(const QJsonValue &part)
{
    QStringList lines;
    for (const QJsonValue &line : part.toArray()) {
        const QJsonObject count = line.toObject();
        lines << QString("%1 +%2 -%3")
                     .arg(count.value("name").toString())
                     .arg(count.value("forward").toInt())
                     .arg(count.value("backward").toInt());
    }
    return lines.join("; ");
}

// Each zone reads like "<name> 5 in, peak 2". ", N loitering" is added only when its loiterers
// array is non-empty, and N is the array's size.
QString zoneColumn(const QJsonValue &part)
{
    QStringList zones;
    for (const QJsonValue &value : part.toArray()) {
        const QJsonObject zone = value.toObject();
        QString text = QString("%1 %2 in, peak %3")
                           .arg(zone.value("name").toString())
                           .arg(zone.value("entries").toInt())
                           .arg(zone.value("peak").toInt());
        if (const int loiterers = zone.value("loiterers").toArray().size(); loiterers > 0)
            text += QString(", %1 loitering").arg(loiterers);
        zones << text;
    }
    return zones.join("; ");
}

// Only the object-frames count of the heat map's summary goes into the column; its total heat is
// left out.
QString heatColumn(const QJsonValue &part)
{
    return QString::number(part.toObject().value("objectFrames").toInteger());
}

// A pair without meanKmPerHour shows as "none". Otherwise measured 4 at a mean of 12.5 gives "4 at
// 12.5 km/h".
QString speedColumn(const QJsonValue &part)
{
    QStringList speeds;
    for (const QJsonValue &value : part.toArray()) {
        const QJsonObject pair = value.toObject();
        speeds << (pair.contains("meanKmPerHour")
                       ? QString("%1 at %2 km/h").arg(pair.value("measured").toInt()).arg(pair.value("meanKmPerHour").toDouble())
                       : QString("none"));
    }
    return speeds.join("; ");
}

// Uses the RunOptions context, the same one the QT_TRANSLATE_NOOP descriptions in the table are
// marked with.
QString tr(const char *text)
{
    return QCoreApplication::translate("RunOptions", text);
}

// Option adders parse the text with SceneAnalysis and change the scene only when it parses. On
// failure the parser's message is left in `problem` and the scene is untouched.
bool addLine(SceneAnalysis &scene, const QString &text, QString *problem)
{
    CountingLine line;
    if (!SceneAnalysis::parseLine(text, &line, problem))
        return false;
    scene.addLine(line);
    return true;
}

QStringList lineTexts(const SceneAnalysis &scene)
{
    QStringList texts;
    for (const CountingLine &line : scene.lines())
        texts << SceneAnalysis::lineText(line);
    return texts;
}

bool addZone(SceneAnalysis &scene, const QString &text, QString *problem)
{
    // The zone is parsed as a Watch region, and only its corners are kept in the scene.
    SceneRegion zone;
    if (!SceneAnalysis::parseRegion(text, SceneRegion::Watch, &zone, problem))
        return false;
    scene.addZone(zone.corners);
    return true;
}

QStringList zoneTexts(const SceneAnalysis &scene)
{
    QStringList texts;
    // Each zone is wrapped back into a Watch region, so regionText writes it in the form
    // parseRegion reads.
    for (const std::vector<cv::Point> &zone : scene.zones())
        texts << SceneAnalysis::regionText(SceneRegion{SceneRegion::Watch, zone});
    return texts;
}

bool addLoiter(SceneAnalysis &scene, const QString &text, QString *problem)
{
    double seconds = 0;
    if (!SceneAnalysis::parseSeconds(text, &seconds, problem))
        return false;
    // Checked when this option is added, so a zone must already be in the scene by then; a loiter
    // limit given first is refused.
    if (scene.zones().empty()) {
        *problem = tr("marks the objects that stay in a zone; give a --zone too");
        return false;
    }
    scene.setLoiterSeconds(seconds);
    return true;
}

QStringList loiterTexts(const SceneAnalysis &scene)
{
    // A limit of zero or less means none, so nothing is written back.
    return scene.loiterSeconds() > 0 ? QStringList{QString::number(scene.loiterSeconds())} : QStringList();
}

// A switch: its text is ignored and it cannot fail.
bool addHeatMap(SceneAnalysis &scene, const QString &, QString *)
{
    scene.setHeatMap(true);
    return true;
}

QStringList heatMapTexts(const SceneAnalysis &scene)
{
    return scene.keepsHeatMap() ? QStringList{"on"} : QStringList();
}

bool addSpeedLines(SceneAnalysis &scene, const QString &text, QString *problem)
{
    SpeedLines lines;
    if (!SceneAnalysis::parseSpeedLines(text, &lines, problem))
        return false;
    scene.addSpeedLines(lines);
    return true;
}

QStringList speedTexts(const SceneAnalysis &scene)
{
    QStringList texts;
    for (const SpeedLines &lines : scene.speedLines())
        texts << SceneAnalysis::speedLinesText(lines);
    return texts;
}

} // namespace

const std::vector<AnalysisKind> &analysisKinds()
{
    // Built once on the first call and shared. A kind's index here is also its slot in
    // Analyses::made, so its position sets the order in which analyses are made, drawn and summed
    // up.
    static const std::vector<AnalysisKind> kinds = {
        {"lines",
         {{"line", "X1,Y1,X2,Y2",
           QT_TRANSLATE_NOOP("RunOptions", "Count the objects that cross the line from X1,Y1 to X2,Y2, in video pixels "
                                           "(repeatable)."),
           "lines", addLine, lineTexts}},
         {".crossings.csv"}, [](const SceneAnalysis &s) { return !s.lines().empty(); }, make<LineCounter>, lineColumn},
        {"zones",
         {{"zone", "X1,Y1,X2,Y2,X3,Y3[,…]",
           QT_TRANSLATE_NOOP("RunOptions", "Count and time the objects standing in this polygon: its occupancy and "
                                           "dwell times (repeatable; turns identities on)."),
           "zones", addZone, zoneTexts},
          {"loiter", "S", QT_TRANSLATE_NOOP("RunOptions", "Mark the objects that stay in a zone longer than S seconds."),
           "loiter", addLoiter, loiterTexts}},
         {".zones.csv", ".dwell.csv"}, [](const SceneAnalysis &s) { return !s.zones().empty(); }, make<ZoneCounter>, zoneColumn},
        {"heatmap",
         {{"heatmap", nullptr,
           QT_TRANSLATE_NOOP("RunOptions", "Keep a heat map of where the objects have been (turns identities on)."),
           "heatmap", addHeatMap, heatMapTexts}},
         {".heatmap.png"}, [](const SceneAnalysis &s) { return s.keepsHeatMap(); }, make<HeatMap>, heatColumn},
        {"speeds",
         {{"speed", "X1,Y1,X2,Y2:X3,Y3,X4,Y4:METRES",
           QT_TRANSLATE_NOOP("RunOptions", "Measure the speed of the objects that cross both lines, METRES apart on "
                                           "the ground (repeatable; turns identities on)."),
           "speeds", addSpeedLines, speedTexts}},
         {".speeds.csv"}, [](const SceneAnalysis &s) { return !s.speedLines().empty(); }, make<SpeedMeter>, speedColumn},
    };
    return kinds;
}

// Builds a throwaway analysis of each asked kind only to list its tables. The pointers stay usable
// after it is destroyed because they point at static tables, as with LineCounter's crossingRows.
std::vector<const AnalysisTable *> Analyses::tablesFor(const SceneAnalysis &scene)
{
    std::vector<const AnalysisTable *> tables;
    for (const AnalysisKind &kind : analysisKinds())
        if (kind.asked(scene))
            for (const AnalysisTable *table : kind.make()->tables())
                tables.push_back(table);
    return tables;
}

// Grows `made` to one slot per kind and fills a slot the first time its kind is asked. A filled
// slot is kept even if the scene later stops asking, so its counts so far survive.
void Analyses::makeAsked(const SceneAnalysis &scene)
{
    made.resize(analysisKinds().size());
    for (size_t i = 0; i < made.size(); ++i)
        if (!made[i] && analysisKinds()[i].asked(scene))
            made[i] = analysisKinds()[i].make();
}

void Analyses::observe(const SceneAnalysis &scene, const AnalysedFrame &frame, std::vector<AnalysisRow> &rows)
{
    // Checked on every frame because the window may add lines or zones during a run. A kind first
    // asked for at frame 50 starts observing there.
    makeAsked(scene);
    for (const std::unique_ptr<Analysis> &analysis : made)
        if (analysis)
            analysis->observe(scene, frame, rows);
}

void Analyses::forgetObjects(const AnalysedFrame &frame, std::vector<AnalysisRow> &rows)
{
    // Only analyses already made are told; none is created here, since a kind not yet made has
    // nothing under way to end.
    for (const std::unique_ptr<Analysis> &analysis : made)
        if (analysis)
            analysis->forgetObjects(frame, rows);
}

void Analyses::finish(const AnalysedFrame &last, std::vector<AnalysisRow> &rows)
{
    for (const std::unique_ptr<Analysis> &analysis : made)
        if (analysis)
            analysis->finish(last, rows);
}

void Analyses::drawBeneath(cv::Mat &image, const SceneAnalysis &scene)
{
    // Also makes what is asked for, so a line added on a paused picture is drawn before any frame
    // has been observed with it.
    makeAsked(scene);
    for (const std::unique_ptr<Analysis> &analysis : made)
        if (analysis)
            analysis->drawBeneath(image, scene);
}

void Analyses::drawOver(cv::Mat &image, const std::vector<IdentifiedObject> &objects) const
{
    // Being const, it cannot make analyses, so only those made by an earlier observe or
    // drawBeneath draw here.
    for (const std::unique_ptr<Analysis> &analysis : made)
        if (analysis)
            analysis->drawOver(image, objects);
}

QJsonObject Analyses::summary(const SceneAnalysis &scene) const
{
    QJsonObject parts;
    // Walks the kinds rather than `made`, which may be shorter or empty when no frame was
    // observed. An asked kind with no instance gets a fresh one's summary, with nothing counted.
    for (size_t i = 0; i < analysisKinds().size(); ++i) {
        const AnalysisKind &kind = analysisKinds()[i];
        if (i < made.size() && made[i])
            parts.insert(kind.key, made[i]->summary(scene));
        else if (kind.asked(scene))
            parts.insert(kind.key, kind.make()->summary(scene));  // asked, but no frame was seen
    }
    return parts;
}

std::vector<AnalysisPicture> Analyses::pictures() const
{
    std::vector<AnalysisPicture> pictures;
    // Each picture is moved out of the vector its analysis returned, in table order.
    for (const std::unique_ptr<Analysis> &analysis : made)
        if (analysis)
            for (AnalysisPicture &picture : analysis->pictures())
                pictures.push_back(std::move(picture));
    return pictures;
}

std::vector<LineCount> Analyses::lineCounts() const
{
    // Only the first LineCounter made is used; before one exists, the status bar gets an empty
    // list.
    for (const std::unique_ptr<Analysis> &analysis : made)
        if (const auto *counter = dynamic_cast<const LineCounter *>(analysis.get()))
            return counter->counts();
    return {};
}
