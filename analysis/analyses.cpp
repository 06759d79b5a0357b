#include "analyses.h"

#include "heatmap.h"
#include "speedmeter.h"
#include "zonecounter.h"

#include <QJsonArray>

namespace {

template <class T>
std::unique_ptr<Analysis> make()
{
    return std::make_unique<T>();
}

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

QString heatColumn(const QJsonValue &part)
{
    return QString::number(part.toObject().value("objectFrames").toInteger());
}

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

} // namespace

const std::vector<AnalysisKind> &analysisKinds()
{
    static const std::vector<AnalysisKind> kinds = {
        {"lines", {".crossings.csv"}, [](const SceneAnalysis &s) { return !s.lines().empty(); }, make<LineCounter>, lineColumn},
        {"zones", {".zones.csv", ".dwell.csv"}, [](const SceneAnalysis &s) { return !s.zones().empty(); }, make<ZoneCounter>, zoneColumn},
        {"heatmap", {".heatmap.png"}, [](const SceneAnalysis &s) { return s.keepsHeatMap(); }, make<HeatMap>, heatColumn},
        {"speeds", {".speeds.csv"}, [](const SceneAnalysis &s) { return !s.speedLines().empty(); }, make<SpeedMeter>, speedColumn},
    };
    return kinds;
}

std::vector<const AnalysisTable *> Analyses::tablesFor(const SceneAnalysis &scene)
{
    std::vector<const AnalysisTable *> tables;
    for (const AnalysisKind &kind : analysisKinds())
        if (kind.asked(scene))
            for (const AnalysisTable *table : kind.make()->tables())
                tables.push_back(table);
    return tables;
}

void Analyses::observe(const SceneAnalysis &scene, const AnalysedFrame &frame, std::vector<AnalysisRow> &rows)
{
    made.resize(analysisKinds().size());
    for (size_t i = 0; i < made.size(); ++i) {
        if (!made[i] && analysisKinds()[i].asked(scene))
            made[i] = analysisKinds()[i].make();
        if (made[i])
            made[i]->observe(scene, frame, rows);
    }
}

void Analyses::forgetObjects(const AnalysedFrame &frame, std::vector<AnalysisRow> &rows)
{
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

void Analyses::drawBeneath(cv::Mat &image, const SceneAnalysis &scene) const
{
    for (const std::unique_ptr<Analysis> &analysis : made)
        if (analysis)
            analysis->drawBeneath(image, scene);
}

void Analyses::drawOver(cv::Mat &image, const std::vector<IdentifiedObject> &objects) const
{
    for (const std::unique_ptr<Analysis> &analysis : made)
        if (analysis)
            analysis->drawOver(image, objects);
}

QJsonObject Analyses::summary(const SceneAnalysis &scene) const
{
    QJsonObject parts;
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
    for (const std::unique_ptr<Analysis> &analysis : made)
        if (analysis)
            for (AnalysisPicture &picture : analysis->pictures())
                pictures.push_back(std::move(picture));
    return pictures;
}

std::vector<LineCount> Analyses::lineCounts() const
{
    for (const std::unique_ptr<Analysis> &analysis : made)
        if (const auto *counter = dynamic_cast<const LineCounter *>(analysis.get()))
            return counter->counts();
    return {};
}
