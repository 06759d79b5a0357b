#include "wholefile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>

bool writeWholeFile(const QString &path, const QByteArray &bytes, QString *problem)
{
    // QSaveFile would write to the link's target, wherever that is.
    if (QFileInfo(path).isSymLink()) {
        *problem = QCoreApplication::translate("WholeFile", "it is a symbolic link, which results are not written through");
        return false;
    }
    QSaveFile file(path);
    // Unbuffered: Qt 6.4 writes a buffered file's last bytes as it commits, and commits even
    // when that write fails, which left an empty file on a full disk.
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    *problem = file.errorString();
    if (problem->endsWith('.'))  // as Windows words its reasons; the caller ends the sentence
        problem->chop(1);
    file.cancelWriting();
    return false;
}
