#pragma once

#include <QByteArray>
#include <QString>

// Writes `bytes` to `path` whole or not at all: through a temporary file renamed into
// place, so that a full disk or an interrupted program never leaves a cut-off or empty
// file that claims to be a result. A symbolic link at `path` is refused, not written
// through. On failure `problem` holds the system's reason.
bool writeWholeFile(const QString &path, const QByteArray &bytes, QString *problem);
