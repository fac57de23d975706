#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// Firebird's full validation (gfix -v -full) of a store file that no process has open. Its
// summary counts errors and warnings by kind, "Number of index page warnings : 7"; nothing at all
// is printed for a store without either.
struct StoreValidation
{
    QString output;      // what gfix printed
    QString failure;     // why it could not run, empty when it ran
    QStringList errors;   // the summary's error lines
    QStringList warnings; // its warning lines
    QStringList others;   // any other line but the summary's heading

    explicit StoreValidation(const QString &path)
    {
        QProcess gfix;
        gfix.setProcessChannelMode(QProcess::MergedChannels);
        gfix.start(QStringLiteral(VARNEX_GFIX),
                   {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), path});
        if (!gfix.waitForFinished(120000)) {
            failure = QStringLiteral("gfix did not finish: %1").arg(gfix.errorString());
            return;
        }
        output = QString::fromLocal8Bit(gfix.readAll()).trimmed();
        static const QRegularExpression count(QStringLiteral("^Number of .*(error|warning)s?\\s*:\\s*\\d+$"));
        for (const QString &text : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString line = text.simplified();
            const QRegularExpressionMatch m = count.match(line);
            if (m.hasMatch())
                (m.captured(1) == QLatin1String("error") ? errors : warnings) << line;
            else if (line != QLatin1String("Summary of validation errors"))
                others << line;
        }
        if (gfix.exitStatus() != QProcess::NormalExit || (gfix.exitCode() != 0 && errors.isEmpty()))
            failure = QStringLiteral("gfix failed (exit %1): %2").arg(gfix.exitCode()).arg(output);
    }
};
