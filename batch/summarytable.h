#ifndef SUMMARYTABLE_H
#define SUMMARYTABLE_H

#include <QString>

// Merges the summaries kestrovix-batch left in `directory` (NAME.summary.json, one per
// input) into one table, `directory`/summary.csv, a row per input; a table there already
// is replaced only when `replace`. False, with `problem` saying why, when there is no
// such folder, no summary in it, or the table cannot be written.
bool writeSummaryTable(const QString &directory, bool replace, QString *problem);

#endif // SUMMARYTABLE_H
