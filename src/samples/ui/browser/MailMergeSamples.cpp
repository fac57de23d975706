/*
 * Mail-merges the given samples, using the main data module's connection and application path, or
 * an empty database and the executable's folder when there is no main data module.
 */
#include "samples/ui/browser/MailMergeSamples.h"

#include "base/FileOpener.h"
#include "core/Main_DM.h"
#include "samples/SampleMailMerge.h"

#include <QApplication>
#include <QScopeGuard>

void MailMergeSamples(const QStringList &uuids)
{
    TSampleMailMerge merge(Maindm ? Maindm->ibConnection() : QSqlDatabase(),
                           Maindm ? Maindm->AppPath() : QCoreApplication::applicationDirPath());
    for (const QString &uuid : uuids)
        merge.AddSampleToReport(uuid);
    merge.OpenDocument = [](const QString &path) { openWithAssociatedProgram(path, qApp); };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard restores the cursor even when DoMailMerge throws, so a failed merge does not leave
    // the hourglass showing.
    const auto arrow = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    merge.DoMailMerge();
}
