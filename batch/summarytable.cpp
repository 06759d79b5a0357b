/*
 * Merges every *.summary.json of a folder, in name order, into summary.csv. The fixed columns come
 * first, then one per analysis kind that some summary holds, the lines kind aside because it fills
 * a fixed column. Each summary gives one row, and one that cannot be read or parsed still gives a
 * row marked unreadable. Text cells go through field, numbers are written as they are, and the
 * table is written whole through writeWholeFile.
 */
#include "summarytable.h"

#include "analyses.h"
#include "wholefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

namespace {

// A text field of the table, quoted where it holds a comma, a quote or a line break, as
// RFC 4180 says. One that a spreadsheet would take for a formula begins with a quote mark.
QString field(const QString &text)
{
    // For example =SUM(A1) becomes '=SUM(A1), a,b becomes "a,b", and a cell with a quote has it
    // doubled inside the outer quotes; the mark is added before the quoting is decided.
    QString cell = text;
    if (!cell.isEmpty() && QString("=+-@\t\r").contains(cell.front()))
        cell.prepend('\'');
    if (!cell.contains(QRegularExpression("[,\"\r\n]")))
        return cell;
    return "\"" + cell.replace("\"", "\"\"") + "\"";
}

} // namespace

bool writeSummaryTable(const QString &directory, bool replace, QString *problem)
{
    auto tr = [](const char *text) { return QCoreApplication::translate("SummaryTable", text); };
    const QDir folder(directory);
    const QFileInfo place(directory);
    if (!place.isDir()) {
        *problem = tr("cannot merge the summaries in %1: %2.")
                       .arg(QDir::toNativeSeparators(directory),
                            place.exists() ? tr("it is a file, not a folder") : tr("there is no such folder"));
        return false;
    }
    const QFileInfo table(folder.filePath("summary.csv"));
    // exists() follows the link, so a link pointing nowhere reports false; isSymLink catches that
    // case too.
    if (!replace && (table.exists() || table.isSymLink())) {
        *problem = tr("%1 is there already; give --force to write it anew.").arg(QDir::toNativeSeparators(table.filePath()));
        return false;
    }
    // Removed so that the write makes a new file in the folder instead of going through the link.
    if (table.isSymLink())
        QFile::remove(table.filePath());  // the link, not what it points to
    const QStringList summaries = folder.entryList({"*.summary.json"}, QDir::Files, QDir::Name);
    if (summaries.isEmpty()) {
        *problem = tr("there are no summaries (NAME.summary.json) in %1.").arg(QDir::toNativeSeparators(directory));
        return false;
    }
    std::vector<QJsonObject> read;
    for (const QString &name : summaries) {
        QFile file(folder.filePath(name));
        // A file that cannot be opened, is not JSON, or holds an empty object or an array gives an
        // empty object, which turns into an unreadable row below.
        read.push_back(file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject());
    }
    // The columns of the analyses, but the lines, follow the others in the table's order,
    // each where some input has it.
    QStringList header = {"source,status,frames,seconds,frames_per_second,recognition,method,lines,mota,idf1,hota,"
                          "id_switches,false_positives,misses,error,events"};
    const AnalysisKind *lineKind = nullptr;
    std::vector<const AnalysisKind *> kinds;
    for (const AnalysisKind &kind : analysisKinds()) {
        if (kind.key == "lines")
            lineKind = &kind;
        else if (std::any_of(read.begin(), read.end(), [&](const QJsonObject &s) { return s.contains(kind.key); })) {
            kinds.push_back(&kind);
            header << kind.key;
        }
    }
    QStringList rows = {header.join(',')};
    for (qsizetype i = 0; i < summaries.size(); ++i) {
        const QJsonObject &summary = read[static_cast<size_t>(i)];
        if (summary.isEmpty()) {
            // The fixed columns number 16; source and unreadable fill two, so 14 commas leave the
            // rest empty, plus one per analysis kind: with 2 kinds, 16 commas give 18 fields.
            rows << field(folder.filePath(summaries[i])) + ",unreadable" + QString(14 + static_cast<int>(kinds.size()), ',');
            continue;
        }
        const QJsonObject methods = summary.value("methods").toObject();
        const QJsonObject score = summary.value("score").toObject();
        // Score cells stay empty when there is no score object; when there is one but a key is
        // missing, that cell reads 0.
        auto scored = [&](const char *key) { return score.isEmpty() ? QString() : QString::number(score.value(key).toDouble()); };
        rows << QStringList{field(summary.value("source").toString()),
                            field(summary.value("status").toString()),
                            QString::number(summary.value("frames").toInt()),
                            QString::number(summary.value("seconds").toDouble(), 'f', 3),
                            QString::number(summary.value("framesPerSecond").toDouble(), 'f', 2),
                            field(methods.value("recognition").toString()),
                            field(methods.value(methods.contains("tracker") ? "tracker" : "detector").toString()),
                            field(lineKind->column(summary.value("lines"))),
                            scored("mota"),
                            scored("idf1"),
                            scored("hota"),
                            scored("idSwitches"),
                            scored("falsePositives"),
                            scored("misses"),
                            field(summary.value("error").toString()),
                            summary.contains("events") ? QString::number(summary.value("events").toArray().size())
                                                       : QString()}
                    .join(',');
        // In header order, so each cell falls under its kind's column, left empty where this
        // summary lacks the kind.
        for (const AnalysisKind *kind : kinds)
            rows.last() += ',' + (summary.contains(kind->key) ? field(kind->column(summary.value(kind->key))) : QString());
    }
    QString why;
    if (!writeWholeFile(folder.filePath("summary.csv"), (rows.join('\n') + '\n').toUtf8(), &why)) {
        *problem = tr("cannot write %1: %2.").arg(QDir::toNativeSeparators(folder.filePath("summary.csv")), why);
        return false;
    }
    return true;
}
