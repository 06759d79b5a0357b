#ifndef MOTEVALUATION_H
#define MOTEVALUATION_H

#include "motscore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// Any tracker's results scored against the ground truth, sequence by sequence, and the
// sequences combined as TrackEval combines them.
struct MotEvaluation
{
    struct Sequence
    {
        QString name;
        MotScore score;
    };
    std::vector<Sequence> sequences;  // those that could be scored, by name
    MotScore combined;
    QStringList problems;  // a sequence that could not be scored, named with the reason
};

// GT and RESULTS are two files, or two folders in the MOT Challenge layout, as TrackEval
// and py-motmetrics take them: GT/SEQ/gt/gt.txt (with GT/SEQ/seqinfo.ini, where there
// is one, for the sequence's length) and RESULTS/SEQ.txt (or RESULTS/data/SEQ.txt).
MotEvaluation evaluateTracking(const QString &truth, const QString &results);

// A row a sequence and a COMBINED row, aligned for a terminal; rates in percent.
QString evaluationTable(const MotEvaluation &evaluation);
// The same as CSV, with TrackEval's column names; rates as fractions.
QByteArray evaluationCsv(const MotEvaluation &evaluation);

#endif // MOTEVALUATION_H
