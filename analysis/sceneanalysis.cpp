/*
 * Holds the questions asked of a scene and turns them to and from the text that the command line
 * and the settings use. Each adder, setter and remover bumps a change counter that version() hands
 * out, so a run can see that something moved. Parsing reads comma-separated pixel pairs and then
 * judges only the shape, by passing a 0×0 size. problemOn judges the same things again, and
 * against the picture's bounds, once its size is known. detectionMask turns the ignored and
 * watched regions into the 8-bit mask that detection is limited to.
 */
#include "sceneanalysis.h"

#include "analyses.h"

#include <QCoreApplication>

#include <opencv2/imgproc.hpp>

namespace {

QString tr(const char *text)
{
    // Translates under the "SceneAnalysis" context, so these free functions share the class's
    // translations.
    return QCoreApplication::translate("SceneAnalysis", text);
}

// The picture's edges are on it: a line along the bottom of a 768×576 picture is at y 576.
bool inside(const cv::Point &point, const cv::Size &size)
{
    // An empty size, meaning 0×0 and not known yet, lets every point through, so only the shape is
    // judged.
    return size.empty() || (point.x >= 0 && point.y >= 0 && point.x <= size.width && point.y <= size.height);
}

// More would only slow every frame down: a region is drawn, not traced.
const size_t mostCorners = 1000;

QString pointText(const cv::Point &point)
{
    return QString("%1,%2").arg(point.x).arg(point.y);
}

// Whole numbers separated by commas, in pairs.
bool parsePoints(const QString &text, std::vector<cv::Point> *points, QString *problem)
{
    // An empty text, or a trailing comma, gives an empty field that fails toInt, so no points at
    // all is a problem rather than an empty list.
    const QStringList fields = text.split(',');
    std::vector<int> numbers;
    for (const QString &field : fields) {
        bool ok = false;
        numbers.push_back(field.trimmed().toInt(&ok));
        if (!ok) {
            *problem = tr("\"%1\" is not a whole number of pixels, in \"%2\"").arg(field.trimmed(), text);
            return false;
        }
    }
    // For example, "10,20,30" reads as three numbers and is refused.
    if (numbers.size() % 2 != 0) {
        *problem = tr("\"%1\" has an x without its y").arg(text);
        return false;
    }
    // `points` is cleared only after the whole text has been read, so a failure leaves it as it
    // was.
    points->clear();
    for (size_t i = 0; i < numbers.size(); i += 2)
        points->emplace_back(numbers[i], numbers[i + 1]);
    return true;
}

} // namespace

void SceneAnalysis::addLine(const CountingLine &line)
{
    countingLines.push_back(line);
    // Every change below goes through `changes` in the same way; it is a plain counter and is
    // never reset.
    ++changes;
}

void SceneAnalysis::addRegion(const SceneRegion &region)
{
    sceneRegions.push_back(region);
    ++changes;
}

void SceneAnalysis::addZone(const std::vector<cv::Point> &corners)
{
    zonePolygons.push_back(corners);
    ++changes;
}

void SceneAnalysis::addSpeedLines(const SpeedLines &lines)
{
    speedPairs.push_back(lines);
    ++changes;
}

void SceneAnalysis::setLoiterSeconds(double seconds)
{
    loiterLimit = seconds;
    ++changes;
}

void SceneAnalysis::setHeatMap(bool on)
{
    heatMap = on;
    ++changes;
}

void SceneAnalysis::removeZones()
{
    zonePolygons.clear();
    ++changes;
}

void SceneAnalysis::removeSpeedLines()
{
    speedPairs.clear();
    ++changes;
}

void SceneAnalysis::removeLines()
{
    countingLines.clear();
    ++changes;
}

void SceneAnalysis::removeRegions()
{
    sceneRegions.clear();
    ++changes;
}

void SceneAnalysis::findEvents(const EventRules &rules)
{
    rulesOfEvents = rules;
    eventsAsked = true;
}

QString SceneAnalysis::lineName(int index)
{
    return tr("Line %1").arg(index + 1);
}

QString SceneAnalysis::zoneName(int index)
{
    return tr("Zone %1").arg(index + 1);
}

QString SceneAnalysis::lineProblem(const CountingLine &line, const cv::Size &size)
{
    // The direction from `from` to `to` decides which side is left, so ends that are the same are
    // refused before the bounds are checked.
    if (line.from == line.to)
        return tr("a counting line needs two different ends, not %1 twice").arg(pointText(line.from));
    if (!inside(line.from, size) || !inside(line.to, size))
        return tr("the line %1 lies outside the picture of %2×%3 pixels")
            .arg(lineText(line))
            .arg(size.width)
            .arg(size.height);
    return QString();
}

QString SceneAnalysis::regionProblem(const SceneRegion &region, const cv::Size &size)
{
    // The checks run in order: the number of corners, then each corner against the bounds, then
    // the area. The first that fails is the one reported.
    if (region.corners.size() < 3)
        return tr("a region needs at least 3 corners, not %1").arg(region.corners.size());
    // The cap is checked before any corner is looked at, so an oversized region costs nothing
    // more.
    if (region.corners.size() > mostCorners)
        return tr("a region has at most %1 corners, not %2").arg(mostCorners).arg(region.corners.size());
    for (const cv::Point &corner : region.corners)
        if (!inside(corner, size))
            return tr("the corner %1 lies outside the picture of %2×%3 pixels")
                .arg(pointText(corner))
                .arg(size.width)
                .arg(size.height);
    // A region under one square pixel of area is refused; for example, 0,0,10,10,20,20 lies on one
    // line and has area 0.
    if (std::abs(cv::contourArea(region.corners)) < 1)
        return tr("the region %1 encloses nothing").arg(regionText(region));
    return QString();
}

QString SceneAnalysis::problemOn(const cv::Size &size) const
{
    // Returns the first problem found, looking at lines, then regions, then zones, then speed
    // lines; an empty string means that everything fits.
    for (const CountingLine &line : countingLines) {
        const QString problem = lineProblem(line, size);
        if (!problem.isEmpty())
            return problem;
    }
    for (const SceneRegion &region : sceneRegions) {
        const QString problem = regionProblem(region, size);
        if (!problem.isEmpty())
            return problem;
    }
    for (const std::vector<cv::Point> &zone : zonePolygons) {
        // A zone is judged as if it were a region, under the same corner cap, bounds and area
        // rule.
        const QString problem = regionProblem(SceneRegion{SceneRegion::Watch, zone}, size);
        if (!problem.isEmpty())
            return problem;
    }
    for (const SpeedLines &pair : speedPairs)
        for (const CountingLine &line : {pair.first, pair.second}) {
            const QString problem = lineProblem(line, size);
            if (!problem.isEmpty())
                return problem;
        }
    return QString();
}

bool SceneAnalysis::parseLine(const QString &text, CountingLine *line, QString *problem)
{
    std::vector<cv::Point> points;
    if (!parsePoints(text, &points, problem))
        return false;
    // Exactly two points are needed; "1,2,3,4,5,6" gives three and is refused.
    if (points.size() != 2) {
        *problem = tr("a line is X1,Y1,X2,Y2, not \"%1\"").arg(text);
        return false;
    }
    *line = CountingLine{points[0], points[1]};
    *problem = lineProblem(*line, cv::Size());
    // `*line` has already been written even when this returns false; with a 0×0 size only the two
    // ends are compared.
    return problem->isEmpty();
}

bool SceneAnalysis::parseRegion(const QString &text, SceneRegion::Kind kind, SceneRegion *region, QString *problem)
{
    SceneRegion parsed;
    parsed.kind = kind;
    if (!parsePoints(text, &parsed.corners, problem))
        return false;
    *problem = regionProblem(parsed, cv::Size());
    // Unlike parseLine, this writes `*region` only once the shape passes.
    if (!problem->isEmpty())
        return false;
    *region = parsed;
    return true;
}

bool SceneAnalysis::parseSpeedLines(const QString &text, SpeedLines *lines, QString *problem)
{
    // Expects exactly three colon-separated parts, e.g. "0,400,700,400:0,300,700,300:12.5".
    const QStringList parts = text.split(':');
    if (parts.size() != 3) {
        *problem = tr("speed lines are X1,Y1,X2,Y2:X3,Y3,X4,Y4:METRES, not \"%1\"").arg(text);
        return false;
    }
    SpeedLines parsed;
    // A problem from either line is passed on as parseLine worded it, quoting that line's text and
    // not the whole.
    if (!parseLine(parts[0], &parsed.first, problem) || !parseLine(parts[1], &parsed.second, problem))
        return false;
    bool ok = false;
    parsed.metres = parts[2].trimmed().toDouble(&ok);
    // The test !(metres > 0) also refuses NaN, since every comparison with NaN is false; anything
    // above a million metres is refused too.
    if (!ok || !(parsed.metres > 0) || parsed.metres > 1e6) {
        *problem = tr("the distance between speed lines is metres above 0, not \"%1\"").arg(parts[2].trimmed());
        return false;
    }
    *lines = parsed;
    return true;
}

bool SceneAnalysis::parseSeconds(const QString &text, double *seconds, QString *problem)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // Accepts zero up to 31 days (2 678 400 seconds); the negated test refuses NaN as well.
    if (!ok || !(value >= 0) || value > 31 * 86400.0) {
        *problem = tr("wants seconds (0, 1.5, …), not \"%1\"").arg(text);
        return false;
    }
    *seconds = value;
    return true;
}

QString SceneAnalysis::speedLinesText(const SpeedLines &lines)
{
    // Writes the form that parseSpeedLines reads. QString::number gives the metres in its default
    // short form, e.g. 12.5.
    return lineText(lines.first) + ":" + lineText(lines.second) + ":" + QString::number(lines.metres);
}

QString SceneAnalysis::lineText(const CountingLine &line)
{
    return pointText(line.from) + "," + pointText(line.to);
}

QString SceneAnalysis::regionText(const SceneRegion &region)
{
    QStringList corners;
    for (const cv::Point &corner : region.corners)
        corners << pointText(corner);
    return corners.join(',');
}

QVariantMap SceneAnalysis::toSetting() const
{
    QStringList ignored, watched;
    for (const SceneRegion &region : sceneRegions)
        (region.kind == SceneRegion::Ignore ? ignored : watched) << regionText(region);
    // Regions are split into two keys by kind, because their text does not carry the kind. Each
    // analysis option adds its own key, and only when it has texts to write.
    QVariantMap setting{{"ignore", ignored}, {"watch", watched}};
    // The analyses' as their options write them.
    for (const AnalysisKind &kind : analysisKinds())
        for (const AnalysisOption &option : kind.options)
            if (const QStringList texts = option.texts(*this); !texts.isEmpty())
                setting.insert(option.settingKey, texts);
    return setting;
}

SceneAnalysis SceneAnalysis::fromSetting(const QVariantMap &setting)
{
    // What cannot be read (an edited file) is left out.
    SceneAnalysis analysis;
    // One `problem` is shared and never read: a text that fails is skipped and the rest still
    // load.
    QString problem;
    // A key that is missing gives an empty string list, so nothing is added for it.
    for (const auto &[key, kind] : {std::pair("ignore", SceneRegion::Ignore), std::pair("watch", SceneRegion::Watch)})
        for (const QString &text : setting.value(key).toStringList()) {
            SceneRegion region;
            if (parseRegion(text, kind, &region, &problem))
                analysis.addRegion(region);
        }
    // Each option reads the texts under its own setting key and adds what it can parse to
    // `analysis`.
    for (const AnalysisKind &kind : analysisKinds())
        for (const AnalysisOption &option : kind.options)
            for (const QString &text : setting.value(option.settingKey).toStringList())
                option.add(analysis, text, &problem);
    return analysis;
}

cv::Mat SceneAnalysis::detectionMask(const cv::Size &size) const
{
    // No regions gives an empty Mat, which stands for the whole picture.
    if (sceneRegions.empty())
        return cv::Mat();
    bool watching = false;
    for (const SceneRegion &region : sceneRegions)
        watching = watching || region.kind == SceneRegion::Watch;
    // If any region is watched, the mask starts at 0 everywhere and only the watched polygons open
    // it. With only ignored regions, it starts at 255.
    cv::Mat mask(size, CV_8UC1, cv::Scalar(watching ? 0 : 255));
    for (const SceneRegion &region : sceneRegions)
        if (region.kind == SceneRegion::Watch)
            cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{region.corners}, cv::Scalar(255));
    // Ignored polygons are filled last, so they win wherever a watched one and an ignored one
    // overlap.
    for (const SceneRegion &region : sceneRegions)
        if (region.kind == SceneRegion::Ignore)
            cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{region.corners}, cv::Scalar(0));
    return mask;
}
