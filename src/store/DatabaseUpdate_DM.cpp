/*
 * Brings an opened local Firebird store up to this program's structure by comparing the system
 * catalogue with definitions held here and with template SQL scripts compiled into the program as
 * Qt resources. UpdateStructure runs the steps in a fixed order: missing columns, changed column
 * defaults, missing tables and indexes, the guarded trigger scripts, and then the procedures whose
 * stored source differs. Every step looks before it acts. Each statement or script that runs adds
 * one to m_changes, which UpdateStructure resets first.
 */
#include "store/DatabaseUpdate_DM.h"

#include "store/SqlUtil.h"
#include "base/VarnexError.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>

// The store library is static: its resources are registered on first use.
static void initStoreResources()
{
    // Kept outside the anonymous namespace because Q_INIT_RESOURCE cannot be used inside a
    // namespace.
    Q_INIT_RESOURCE(store);
}

namespace {
QString resourceText(const QString &path)
{
    // A resource that cannot be opened throws with its path rather than yielding empty text.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw VarnexError(QStringLiteral("The structure script %1 is missing from the program.").arg(path));
    return QString::fromUtf8(f.readAll());
}

QString storedSource(const QSqlDatabase &db, const QString &sql, const QString &name)
{
    // Catalogue names are looked up in upper case; an object that does not exist yields a null
    // value, which becomes an empty string, so a missing object reads as empty source.
    return SqlUtil::scalar(db, sql, {name.toUpper()}).toString();
}

// Source text compared without regard to how it is laid out.
QString normalisedSource(const QString &text)
{
    // simplified trims both ends and turns every run of whitespace into one space, so "BEGIN\n
    // x = 1;" and "BEGIN x = 1;" compare equal; case and comments still count.
    return text.simplified();
}

// The statements of a template script that create the named kind of object: name -> statement.
QList<QPair<QString, QString>> creatingStatements(const QString &script, const QRegularExpression &form)
{
    // Statements that do not match form are dropped, and script order is kept; the captured name
    // is upper-cased so it compares with catalogue names and with the callers' upper-cased names.
    QList<QPair<QString, QString>> out;
    for (const QString &statement : SqlUtil::splitScript(script)) {
        const QRegularExpressionMatch m = form.match(statement);
        if (m.hasMatch())
            out.append({m.captured(1).toUpper(), statement});
    }
    return out;
}
} // namespace

TDatabaseUpdateDM::TDatabaseUpdateDM(const QSqlDatabase &db) : m_db(db) {}

QList<TNewField> TDatabaseUpdateDM::newFieldDefs()
{
    QList<TNewField> fields = {
        {QStringLiteral("SAMPLE_OFFICER"), QStringLiteral("IS_SUSPENDED"), QStringLiteral("D_BOOLEAN_NULL")},
        {QStringLiteral("SAMPLE_OFFICER"), QStringLiteral("AUTO_SUSPEND_DATE"), QStringLiteral("D_DATE")},
        {QStringLiteral("SAMPLE"), QStringLiteral("CDS_OUTCOMES"), QStringLiteral("D_TEXT_BLOB")},
        {QStringLiteral("LOCAL_AUTH_OFFICE"), QStringLiteral("LOCAL_AUTH_DEPT__UUID"), QStringLiteral("D_UUID_STRING")},
        {QStringLiteral("SAMPLE_OFFICER"), QStringLiteral("DATA_SCOPE"), QStringLiteral("D_CODE")},
        {QStringLiteral("SYS_LOCAL_SETTINGS"), QStringLiteral("USER_EMAIL_ADDRESS"), QStringLiteral("D_VARCHAR_200")},
        {QStringLiteral("SYS_LOCAL_SETTINGS"), QStringLiteral("USER_LOGIN_PASSWORD"), QStringLiteral("D_VARCHAR_50")},
        {QStringLiteral("SYS_LOCAL_SETTINGS"), QStringLiteral("USER_IS_SUSPENDED"), QStringLiteral("D_BOOLEAN_NULL")},
        {QStringLiteral("SYS_LOCAL_SETTINGS"), QStringLiteral("USER_AUTO_SUSPEND_DATE"), QStringLiteral("D_DATE")},
        {QStringLiteral("SYS_LOCAL_SETTINGS"), QStringLiteral("USER_IS_LOCAL_AUTHORITY_ADMIN"), QStringLiteral("D_BOOLEAN_NULL")},
        {QStringLiteral("SYS_LOCAL_SETTINGS"), QStringLiteral("USER_ID"), QStringLiteral("D_ID")},
        {QStringLiteral("SYS_LOCAL_SETTINGS"), QStringLiteral("USER_DATA_SCOPE"), QStringLiteral("D_CODE")},
        {QStringLiteral("SYS_LOCAL_SETTINGS"), QStringLiteral("REFRESH_AFTER_SCOPE_CHANGE"), QStringLiteral("D_BOOLEAN")},
    };
    // stable_sort orders by table but keeps the listed order within a table: LOCAL_AUTH_OFFICE
    // comes first, and the SAMPLE_OFFICER columns are added as IS_SUSPENDED, AUTO_SUSPEND_DATE,
    // DATA_SCOPE.
    std::stable_sort(fields.begin(), fields.end(),
                     [](const TNewField &a, const TNewField &b) { return a.TableName < b.TableName; });
    return fields;
}

QList<TDatabaseUpdateDM::NamedScript> TDatabaseUpdateDM::namedScripts()
{
    // Each script text starts with two added lines, the guard kind and the version, which RunDDL
    // reads back. Name is what RunDDL is called with; ObjectName is the trigger looked up in the
    // catalogue.
    initStoreResources();
    // Each trigger's source is the very script the template database is built from, so a new store
    // and an upgraded one carry the same trigger.
    return {
        {QStringLiteral("TRIGGER_SAMPLE_SET_UPDATE_FLAG"), QStringLiteral("SAMPLE_SET_UPDATE_FLAG"),
         QStringLiteral("/* TRIGGER */\n/* Version 4 */\n") + resourceText(QStringLiteral(":/db/sample_update_flag.sql"))},
        {QStringLiteral("TRIGGER_SAMPLE_SET_TAKEN"), QStringLiteral("SAMPLE_SET_TAKEN"),
         QStringLiteral("/* TRIGGER */\n/* Version 2 */\n") + resourceText(QStringLiteral(":/db/sample_taken.sql"))},
        // One script makes the base triggers of every uploaded table; SAMPLE's stands for them all.
        {QStringLiteral("TRIGGER_SYNC_BASE"), QStringLiteral("SAMPLE_BASE"),
         QStringLiteral("/* TRIGGER */\n/* Version 1 */\n") + resourceText(QStringLiteral(":/db/sync_base_triggers.sql"))},
    };
}

QList<TDatabaseUpdateDM::ChangedDefault> TDatabaseUpdateDM::changedDefaultDefs()
{
    // The YES/NO questions of samples and templates start unanswered; older stores gave them the
    // 'F' of their domain, which reads as "NO".
    QList<ChangedDefault> defaults;
    // Two tables times three columns give six entries, each with the default NULL.
    for (const char *table : {"SAMPLE", "SAMPLE_TEMPLATE"})
        for (const char *column : {"FLAG_COP_CONDITION", "FLAG_COP_LAB", "ROUTINE_ANALYSIS"})
            defaults.append({QLatin1String(table), QLatin1String(column), QStringLiteral("NULL")});
    return defaults;
}

void TDatabaseUpdateDM::UpdateDefaults()
{
    for (const ChangedDefault &change : changedDefaultDefs()) {
        // Both names pass the identifier check before they are quoted into DDL, since ALTER TABLE
        // cannot take them as parameters.
        SqlUtil::requireIdentifier(change.TableName, "table");
        SqlUtil::requireIdentifier(change.FieldName, "column");
        // A column with no default of its own reads as null here, which becomes empty text; that
        // differs from "DEFAULT NULL", so such a column is altered too.
        const QVariant stored = SqlUtil::scalar(
            m_db,
            QStringLiteral("SELECT RDB$DEFAULT_SOURCE FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ? AND RDB$FIELD_NAME = ?"),
            {change.TableName.toUpper(), change.FieldName.toUpper()});
        const QString wanted = QStringLiteral("DEFAULT ") + change.Default;
        // Compared after collapsing whitespace and ignoring case: a stored "default  null" counts
        // as current, while "DEFAULT 'F'" leads to the ALTER.
        if (stored.toString().simplified().compare(wanted, Qt::CaseInsensitive) == 0)
            continue;
        // The default is a constant of this table, never text from outside.
        SqlUtil::execDirect(m_db, QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 SET %3")
                                      .arg(SqlUtil::quoteIdentifier(change.TableName),
                                           SqlUtil::quoteIdentifier(change.FieldName), wanted));
        ++m_changes;
    }
}

QList<TDatabaseUpdateDM::NewTable> TDatabaseUpdateDM::newTableDefs()
{
    return {
        {QStringLiteral("EXPORT_PACKET_SAMPLE"), QStringLiteral(":/db/exchange.sql")},
        {QStringLiteral("SAMPLE_IMPORT_RECORD"), QStringLiteral(":/db/exchange.sql")},
        {QStringLiteral("SYNC_BASE"), QStringLiteral(":/db/sync_base.sql")},
        {QStringLiteral("SYNC_BASE_VALUE"), QStringLiteral(":/db/sync_base.sql")},
        {QStringLiteral("SYNC_CONFLICT"), QStringLiteral(":/db/sync_base.sql")},
    };
}

QList<TDatabaseUpdateDM::NewIndex> TDatabaseUpdateDM::newIndexDefs()
{
    return {
        {QStringLiteral("IX_SAMPLE_LA_SAMPLENO"), QStringLiteral(":/db/samples.sql")},
        {QStringLiteral("IX_SAMPLE_IMPORT_RECORD_UUID"), QStringLiteral(":/db/exchange.sql")},
    };
}

void TDatabaseUpdateDM::UpdateStructure()
{
    m_changes = 0;
    for (const TNewField &field : newFieldDefs()) {
        if (!CheckFieldExists(field))
            AddField(field);
    }
    UpdateDefaults();
    UpdateTables();
    for (const NamedScript &script : namedScripts())
        RunDDL(script.Name);
    UpdateProcedures();
}

void TDatabaseUpdateDM::createMissing(const QString &kind, const QString &catalogue, const QString &name,
                                      const QString &script, const QRegularExpression &form)
{
    // Any row from the catalogue query means the object exists, and nothing is run.
    if (!SqlUtil::scalar(m_db, catalogue, {name.toUpper()}).isNull())
        return;
    // The whole template script is split and searched for the one statement that creates this
    // name; several names can share one script, as the two exchange tables do.
    const auto statements = creatingStatements(resourceText(script), form);
    const auto it = std::find_if(statements.begin(), statements.end(), [&](const auto &s) { return s.first == name.toUpper(); });
    if (it == statements.end())
        throw VarnexError(QStringLiteral("The program has no statement that creates the %1 %2.").arg(kind, name));
    SqlUtil::execDirect(m_db, it->second);
    ++m_changes;
}

void TDatabaseUpdateDM::UpdateTables()
{
    initStoreResources();
    // MultilineOption lets ^ match at the start of any line of a statement, so the creating line
    // still matches when other lines come before it; GLOBAL TEMPORARY tables match the same way.
    static const QRegularExpression table(QStringLiteral(R"(^\s*CREATE\s+(?:GLOBAL\s+TEMPORARY\s+)?TABLE\s+(\w+))"),
                                          QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    for (const NewTable &t : newTableDefs())
        createMissing(QStringLiteral("table"), QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?"),
                      t.TableName, t.Script, table);
    static const QRegularExpression index(QStringLiteral(R"(^\s*CREATE\s+(?:UNIQUE\s+)?INDEX\s+(\w+))"),
                                          QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    // Indexes come after tables, so an index on a table created just above finds its table.
    for (const NewIndex &i : newIndexDefs())
        createMissing(QStringLiteral("index"), QStringLiteral("SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = ?"),
                      i.IndexName, i.Script, index);
}

void TDatabaseUpdateDM::UpdateProcedures()
{
    initStoreResources();
    // Only CREATE OR ALTER statements are taken, so running one replaces a stored procedure of
    // that name or makes it if it is missing.
    static const QRegularExpression form(QStringLiteral(R"(^\s*CREATE\s+OR\s+ALTER\s+PROCEDURE\s+(\w+))"),
                                         QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    // The body the database keeps is what follows the line "AS".
    static const QRegularExpression body(QStringLiteral(R"(\n\s*AS\s*\n)"), QRegularExpression::CaseInsensitiveOption);
    for (const auto &[name, statement] : creatingStatements(resourceText(QStringLiteral(":/db/procedures.sql")), form)) {
        const QRegularExpressionMatch m = body.match(statement);
        // Without a line holding only AS, the whole statement is compared.
        const QString wanted = m.hasMatch() ? statement.mid(m.capturedEnd()) : statement;
        // A missing procedure reads as empty source, which differs from any non-empty body, so it
        // gets created.
        const QString stored = storedSource(
            m_db, QStringLiteral("SELECT RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = ?"), name);
        if (normalisedSource(stored) == normalisedSource(wanted))
            continue;
        // The full statement runs, not only the body, so the procedure's parameters are replaced
        // as well.
        SqlUtil::execDirect(m_db, statement);
        ++m_changes;
    }
}

void TDatabaseUpdateDM::AddField(const TNewField &field)
{
    // The domain name is quoted like an identifier, so the new column takes the domain's type and
    // default.
    SqlUtil::requireIdentifier(field.TableName, "table");
    SqlUtil::requireIdentifier(field.FieldName, "column");
    SqlUtil::requireIdentifier(field.FieldType, "domain");
    SqlUtil::exec(m_db, QStringLiteral("ALTER TABLE %1 ADD %2 %3")
                            .arg(SqlUtil::quoteIdentifier(field.TableName), SqlUtil::quoteIdentifier(field.FieldName),
                                 SqlUtil::quoteIdentifier(field.FieldType)));
    ++m_changes;
    // No column of this version needs an initial value beyond its domain's default.
}

bool TDatabaseUpdateDM::CheckFieldExists(const TNewField &field)
{
    // FIRST 1 limits the query to one row; a null result means there is no such column.
    return !SqlUtil::scalar(m_db,
                            QStringLiteral("SELECT FIRST 1 RDB$FIELD_NAME FROM RDB$RELATION_FIELDS "
                                           "WHERE RDB$FIELD_NAME = ? AND RDB$RELATION_NAME = ?"),
                            {field.FieldName.toUpper(), field.TableName.toUpper()})
                .isNull();
}

bool TDatabaseUpdateDM::CheckTriggerIsCurrent(const QString &triggerName, const QString &version)
{
    return storedSource(m_db, QStringLiteral("SELECT RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ?"),
                        triggerName)
        .contains(version);
}

bool TDatabaseUpdateDM::CheckProcedureIsCurrent(const QString &procedureName, const QString &version)
{
    return storedSource(m_db,
                        QStringLiteral("SELECT RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = ?"),
                        procedureName)
        .contains(version);
}

bool TDatabaseUpdateDM::CheckProcedureExists(const QString &procedureName)
{
    return !SqlUtil::scalar(m_db, QStringLiteral("SELECT 1 FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = ?"),
                            {procedureName.toUpper()})
                .isNull();
}

void TDatabaseUpdateDM::RunDDL(const QString &ddlName)
{
    // The scripts are built anew on each call, reading the resources again; a name not among them
    // is ignored without error.
    const QList<NamedScript> scripts = namedScripts();
    const auto it = std::find_if(scripts.begin(), scripts.end(),
                                 [&](const NamedScript &s) { return s.Name == ddlName; });
    if (it == scripts.end())
        return;
    const QStringList lines = it->Lines.split(QLatin1Char('\n'));
    const QString first = lines.value(0).trimmed();
    const QString version = lines.value(1).trimmed();
    // The object checked is the one the script creates (its script name carries a prefix).
    bool run = true;
    if (first == QLatin1String("/* TRIGGER */"))
        run = !CheckTriggerIsCurrent(it->ObjectName, version);
    else if (first == QLatin1String("/* PROCEDURE */"))
        run = !CheckProcedureIsCurrent(it->ObjectName, version);
    else if (first != QLatin1String("/* SCRIPT */"))
        run = !CheckProcedureExists(it->ObjectName);
    if (!run)
        return;
    // The whole text runs, its two header comment lines included, and counts as one change however
    // many statements it holds.
    SqlUtil::runScript(m_db, it->Lines);
    ++m_changes;
}
