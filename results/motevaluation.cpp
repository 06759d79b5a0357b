/*
 * Scores tracker results against MOT Challenge ground truth, given as a pair of files or as two
 * folders of sequences, and prints the scores as a table or CSV. evaluateTracking gathers the
 * sequences by name, noting each problem instead of stopping. It scores each sequence on a thread
 * of its own through readGroundTruth, readResults and scoreAgainst, and sums the scores into
 * combined. Both printers walk the same columns, so they agree on names and order.
 */
#include "motevaluation.h"

#include "imagesequence.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <future>
#include <map>

namespace {

// Translates under the "MotEvaluation" context.
QString tr(const char *text)
{
    return QCoreApplication::translate("MotEvaluation", text);
}

// A column of the table, under TrackEval's name.
struct Column
{
    const char *name;
    bool rate;  // a fraction; otherwise a count
    double (*value)(const MotScore &);
};

const std::vector<Column> &columns()
{
    // This order is the column order of both the table and the CSV. Rates print in percent in the
    // table and as fractions in the CSV.
    static const std::vector<Column> all = {
        {"HOTA", true, [](const MotScore &s) { return s.hota(); }},
        {"DetA", true, [](const MotScore &s) { return s.detA(); }},
        {"AssA", true, [](const MotScore &s) { return s.assA(); }},
        {"LocA", true, [](const MotScore &s) { return s.locA(); }},
        {"MOTA", true, [](const MotScore &s) { return s.mota(); }},
        {"MOTP", true, [](const MotScore &s) { return s.motp(); }},
        {"IDF1", true, [](const MotScore &s) { return s.idf1(); }},
        {"IDP", true, [](const MotScore &s) { return s.idPrecision(); }},
        {"IDR", true, [](const MotScore &s) { return s.idRecall(); }},
        {"CLR_Re", true, [](const MotScore &s) { return s.recall(); }},
        {"CLR_Pr", true, [](const MotScore &s) { return s.precision(); }},
        {"MT", false, [](const MotScore &s) { return double(s.mostlyTracked); }},
        {"PT", false, [](const MotScore &s) { return double(s.partlyTracked); }},
        {"ML", false, [](const MotScore &s) { return double(s.mostlyLost); }},
        {"CLR_FP", false, [](const MotScore &s) { return double(s.falsePositives); }},
        {"CLR_FN", false, [](const MotScore &s) { return double(s.misses); }},
        {"IDSW", false, [](const MotScore &s) { return double(s.idSwitches); }},
        {"Frag", false, [](const MotScore &s) { return double(s.fragmentations); }},
        {"GT_IDs", false, [](const MotScore &s) { return double(s.truthIds); }},
        {"IDs", false, [](const MotScore &s) { return double(s.resultIds); }},
    };
    return all;
}

struct SequenceFiles
{
    QString truth;
    QString results;
    int length = 0;  // from seqinfo.ini; 0 where it does not tell
};

// Scores one sequence; an empty name stands for one that could not be read.
MotEvaluation::Sequence scoreSequence(const QString &name, const SequenceFiles &files, QString *problem)
{
    std::vector<MotBox> truth, results;
    // MOT20 is recognised by that name in the sequence or in the truth's path, and it changes
    // which classes readGroundTruth counts as distractors.
    const bool mot20 = name.contains("MOT20") || files.truth.contains("MOT20");
    // The results are not read when the truth fails; a length of 0 lets results run to any frame.
    if (!readGroundTruth(files.truth, &truth, problem, mot20) || !readResults(files.results, &results, problem, files.length))
        return {};
    return {name, scoreAgainst(truth, results)};
}

} // namespace

MotEvaluation evaluateTracking(const QString &truthPath, const QString &resultsPath)
{
    MotEvaluation evaluation;
    const QFileInfo truthInfo(truthPath), resultsInfo(resultsPath);
    std::map<QString, SequenceFiles> sequences;
    // Both paths are checked first, so two missing paths give two problems.
    for (const QFileInfo &given : {truthInfo, resultsInfo})
        if (!given.exists())
            evaluation.problems << tr("%1: there is no such file or folder.").arg(QDir::toNativeSeparators(given.filePath()));
    if (!evaluation.problems.isEmpty())
        return evaluation;

    if (truthInfo.isFile() && resultsInfo.isFile()) {
        // One pair of files is a single sequence named after the results file: "MOT17-02.txt"
        // gives "MOT17-02", with no length known.
        sequences[resultsInfo.completeBaseName()] = {truthPath, resultsPath};
    } else if (truthInfo.isDir() && resultsInfo.isDir()) {
        const QDir truthFolder(truthPath);
        QDir resultsFolder(resultsPath);
        // TrackEval keeps a tracker's files in its data/ folder.
        if (resultsFolder.entryList({"*.txt"}, QDir::Files).isEmpty() && resultsFolder.exists("data"))
            resultsFolder.setPath(resultsFolder.filePath("data"));
        // Each subfolder with gt/gt.txt is a sequence, and its results file is named after it;
        // whether readInfo found a seqinfo.ini is not checked.
        for (const QString &name : truthFolder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString truthFile = truthFolder.filePath(name + "/gt/gt.txt");
            if (!QFileInfo(truthFile).isFile())
                continue;
            ImageSequence::Info info;
            ImageSequence::readInfo(truthFolder.filePath(name), &info);
            sequences[name] = {truthFile, resultsFolder.filePath(name + ".txt"), info.length};
        }
        if (sequences.empty())
            evaluation.problems << tr("%1 holds no sequence with its ground truth in SEQUENCE/gt/gt.txt.")
                                       .arg(QDir::toNativeSeparators(truthPath));
        // Results with no matching sequence are reported, while the others are still scored.
        for (const QString &file : resultsFolder.entryList({"*.txt"}, QDir::Files))
            if (!sequences.count(QFileInfo(file).completeBaseName()))
                evaluation.problems << tr("%1: there is no ground truth for this sequence in %2.")
                                           .arg(QDir::toNativeSeparators(resultsFolder.filePath(file)),
                                                QDir::toNativeSeparators(truthPath));
    } else {
        evaluation.problems << tr("The ground truth %1 and the results %2 must both be files, or both be folders.")
                                   .arg(QDir::toNativeSeparators(truthPath), QDir::toNativeSeparators(resultsPath));
        return evaluation;
    }

    // Sequences are scored side by side, each on a thread of its own.
    std::vector<std::pair<std::future<MotEvaluation::Sequence>, QString>> work;
    // Without it, a later emplace_back could move the QString that a running thread writes through
    // its pointer.
    work.reserve(sequences.size());  // each thread writes its problem in place
    for (const auto &[name, files] : sequences) {
        if (!QFileInfo(files.results).isFile()) {
            evaluation.problems << tr("%1: there are no results for this sequence (%2).")
                                       .arg(name, QDir::toNativeSeparators(files.results));
            continue;
        }
        work.emplace_back();
        auto &[future, problem] = work.back();
        // std::async copies name and files into the thread; only problem is shared.
        future = std::async(std::launch::async, scoreSequence, name, files, &problem);
    }
    // Futures are collected in the map's order, so sequences ends up sorted by name; get waits for
    // each in turn.
    for (auto &[future, problem] : work) {
        MotEvaluation::Sequence sequence = future.get();
        if (sequence.name.isEmpty()) {
            evaluation.problems << problem;
            continue;
        }
        evaluation.combined += sequence.score;
        evaluation.sequences.push_back(std::move(sequence));
    }
    return evaluation;
}

QString evaluationTable(const MotEvaluation &evaluation)
{
    // The name column fits the longest name, and is never narrower than 8.
    int nameWidth = 8;
    for (const MotEvaluation::Sequence &sequence : evaluation.sequences)
        nameWidth = std::max(nameWidth, int(sequence.name.size()));
    auto row = [&](const QString &name, const MotScore *score) {
        QString line = name.leftJustified(nameWidth);
        for (const Column &column : columns()) {
            // At least 8 wide, and one more than the column's name, so each value keeps at least a
            // space before it.
            const int width = std::max(8, int(qstrlen(column.name)) + 1);
            // A null score gives the header row. A rate of 0.65432 prints as "65.432"; counts
            // print without decimals.
            const QString value = !score ? QString(column.name)
                : column.rate        ? QString::number(100 * column.value(*score), 'f', 3)
                                     : QString::number(column.value(*score), 'f', 0);
            line += value.rightJustified(width);
        }
        return line + '\n';
    };
    QString table = row("", nullptr);
    for (const MotEvaluation::Sequence &sequence : evaluation.sequences)
        table += row(sequence.name, &sequence.score);
    // A COMBINED row follows only when some sequence was scored.
    if (!evaluation.sequences.empty())
        table += row("COMBINED", &evaluation.combined);
    return table;
}

QByteArray evaluationCsv(const MotEvaluation &evaluation)
{
    QStringList header = {"seq"};
    for (const Column &column : columns())
        header << column.name;
    QByteArray csv = header.join(',').toUtf8() + '\n';
    auto row = [](const QString &name, const MotScore &score) {
        // A name with a comma or a quote is put in quotes, with its quotes doubled: a"b becomes
        // "a""b".
        QStringList fields = {name.contains(',') || name.contains('"') ? '"' + QString(name).replace("\"", "\"\"") + '"'
                                                                       : name};
        for (const Column &column : columns())
            fields << QString::number(column.value(score), 'f', column.rate ? 6 : 0);
        return fields.join(',').toUtf8() + '\n';
    };
    for (const MotEvaluation::Sequence &sequence : evaluation.sequences)
        csv += row(sequence.name, sequence.score);
    if (!evaluation.sequences.empty())
        csv += row("COMBINED", evaluation.combined);
    return csv;
}
