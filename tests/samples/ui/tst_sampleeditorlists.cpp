// The lists the four sample editors offer over the code columns, and the lists their verify view
// hands the controls that change list, against the one table of code lists, row by row.
#include "samples/ui/editor/SampleEditAnimalFeeds_FRM.h"
#include "samples/ui/editor/SampleEdit_FRM.h"
#include "samples/ui/templates/SampleTemplateEditAnimalFeeds_FRM.h"
#include "samples/ui/templates/SampleTemplateEdit_FRM.h"

#include "gui/ZQCXDBLookupComboBox.h"
#include "reference/LookupData_DM.h"
#include "samples/SampleCodeLists.h"
#include "samples/SampleRow.h"
#include "samples/SampleVerify.h"
#include "support/MainStore.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>

namespace {

// What one editor offers: the data source of every lookup list control, by the column it is bound
// to, and the options its VerifyAll and UpdateView run with.
struct EditorLists
{
    QString name;
    QString personality;
    bool sample = false; // a sample editor has a list for every column of its personality
    QHash<QString, QStringList> sources;
    VerifyAllOptions verify;
};

// The view's list controls that follow the row or the settings.
const QList<QPair<QString, QString SampleViewState::*>> ViewLists = {
    {"PREMISES_TYPE__CODE", &SampleViewState::premisesTypeSource},
    {"SAMPLE_TYPE__CODE", &SampleViewState::sampleTypeSource},
};

QStringList sortedUnique(QStringList names)
{
    names.removeAll(QString());
    names.removeDuplicates();
    names.sort();
    return names;
}

} // namespace

class TestSampleEditorLists : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void everyListControlOffersTheTablesList();
    void keyLettersAreDistinctOnEveryPage();

private:
    template <class Form>
    EditorLists listsOf(const QString &name, bool sample);
    template <class Form>
    void checkKeyLetters(const QString &name);

    std::unique_ptr<MainStore> m_store;
    std::unique_ptr<TLookupDataDm> m_lookups;
    std::unique_ptr<QWidget> m_owner;
};

void TestSampleEditorLists::init()
{
    m_store = std::make_unique<MainStore>();
    QVERIFY(m_store->main.isOpen());
    m_store->useSettings("LA1", "OF1");
    const QSqlDatabase main = m_store->main;
    m_lookups = std::make_unique<TLookupDataDm>([main] { return main; }, [] { return QString(); });
    LookupDataDm = m_lookups.get();
    m_owner = std::make_unique<QWidget>();
}

void TestSampleEditorLists::cleanup()
{
    m_owner.reset();
    LookupDataDm = nullptr;
    m_lookups.reset();
    m_store.reset();
}

template <class Form>
EditorLists TestSampleEditorLists::listsOf(const QString &name, bool sample)
{
    Form *form = TBasefrm::Create<Form>(m_owner.get());
    EditorLists lists{name, form->Kind().personality, sample, {}, form->Kind().verify};
    const auto combos = form->template findChildren<TzqcxDBLookupComboBox *>();
    for (const TzqcxDBLookupComboBox *combo : combos)
        if (combo->ListSource())
            lists.sources[combo->DataField()] << combo->ListSource()->objectName();
    return lists;
}

// Each row of the table: every editor of its personality shows the row's list on the column's
// controls (a sample's two sample-type lists, one for each reason; the premises list of the
// setting, which the view then chooses), and the view chooses among the row's lists only. The
// lines written out name the data sources in the editors' own vocabulary, so a row of the table
// pointed at another list shows there, on the editors' side and the view's.
void TestSampleEditorLists::everyListControlOffersTheTablesList()
{
    const QList<EditorLists> editors = {
        listsOf<TSampleEditFrm>("food sample editor", true),
        listsOf<TSampleEditAnimalFeedsFrm>("feed sample editor", true),
        listsOf<TSampleTemplateEditFrm>("food template editor", false),
        listsOf<TSampleTemplateEditAnimalFeedsFrm>("feed template editor", false),
    };

    QStringList written;
    for (const SampleCodeLists::Column &row : SampleCodeLists::table()) {
        const QString what = row.personality + ' ' + row.column;
        QStringList tables;
        switch (row.choice) {
        case SampleCodeLists::Choice::Fixed:
            tables << SampleCodeLists::offeredSource(row.personality, row.column);
            break;
        case SampleCodeLists::Choice::ByReason:
            for (const char *reason : {"E", "S"})
                tables << SampleCodeLists::offeredSource(row.personality, row.column, false, reason);
            break;
        case SampleCodeLists::Choice::ByPremisesCodes:
            for (bool laems : {false, true})
                tables << SampleCodeLists::offeredSource(row.personality, row.column, laems);
            break;
        }

        QStringList shown, viewed;
        for (const EditorLists &editor : editors) {
            if (editor.personality != row.personality)
                continue;
            const QStringList controls = editor.sources.value(row.column);
            QVERIFY2(!editor.sample || !controls.isEmpty(), qPrintable(editor.name + " has no list for " + what));
            for (const QString &source : controls)
                QVERIFY2(tables.contains(source), qPrintable(QString("%1 offers %2 for %3; the table gives %4")
                                                                 .arg(editor.name, source, what, tables.join(", "))));
            // Two controls on one column are the two reasons' lists, one each.
            if (controls.size() > 1)
                QCOMPARE(sortedUnique(controls), sortedUnique(tables));
            shown << controls;

            for (const auto &[column, list] : ViewLists) {
                if (column != row.column)
                    continue;
                for (bool laems : {false, true}) {
                    for (const char *reason : {"E", "S", ""}) {
                        QVariantMap values{{"REASON__CODE", reason}};
                        VariantMapRow sampleRow(values);
                        SampleRuleContext context;
                        context.UseLAEMSPremisesCodes = laems;
                        const QString source = UpdateView(sampleRow, editor.verify, context).*list;
                        // A control per reason keeps its list; the one sample-type control shows
                        // the surveillance list for any reason but "E".
                        QString expected;
                        if (column != "SAMPLE_TYPE__CODE")
                            expected = SampleCodeLists::offeredSource(row.personality, column, laems);
                        else if (editor.verify.sampleTypeFollowsReason)
                            expected = SampleCodeLists::offeredSource(row.personality, column, false,
                                                                      QString(reason) == "E" ? "E" : "S");
                        QVERIFY2(source == expected, qPrintable(QString("%1 view, reason '%2'%3: '%4' for %5, not '%6'")
                                                                     .arg(editor.name, reason, laems ? ", LAEMS" : "",
                                                                          source, what, expected)));
                        viewed << source;
                    }
                }
            }
        }
        QString line = what + ": " + sortedUnique(shown).join(' ');
        if (viewed = sortedUnique(viewed); !viewed.isEmpty())
            line += " / view: " + viewed.join(' ');
        written << line;
    }

    QCOMPARE(written, QStringList({
        "FOOD PREMISES_TYPE__CODE: srcPremisesType / view: srcLAEMSPremisesType srcPremisesType",
        "FOOD SAMPLE_TYPE__CODE: srcSampleTypeEnforcement srcSampleTypeSurveillance",
        "FOOD RISK_CATEGORY: srcFoodSaftyRiskCategory",
        "FOOD RISK_CATEGORY_FOOD_STAND__CODE: srcFoodStandardsRiskCategory",
        "FOOD SURVEY_BODY__CODE: srcSurveyBody",
        "FOOD MAFF__CODE: srcMAFF",
        "FOOD PRODUCT__CODE: srcProductType",
        "FOOD PACKAGING__CODE: srcPackagingType",
        "FOOD MATERIAL__CODE: srcMaterialType",
        "FOOD PACK_SIZE: srcPackagingUnit",
        "FOOD DURABILITY__CODE: srcDurability",
        "FOOD CONDITION__CODE: srcCondition",
        "FOOD LABORATORY__CODE: srcLaboratoryFiltered",
        "ANIMAL FEED PREMISES_TYPE__CODE: srcFeedPremisesType / view: srcFeedPremisesType",
        "ANIMAL FEED ANIMAL_SPECIES__CODE: srcAnimalSpecies",
        "ANIMAL FEED SAMPLE_TYPE__CODE: srcFeedSampleTypeEnforcement srcFeedSampleTypeSurveillance"
        " / view: srcFeedSampleTypeEnforcement srcFeedSampleTypeSurveillance",
        "ANIMAL FEED RISK_CATEGORY: srcFeedRiskCategory",
        "ANIMAL FEED SURVEY_BODY__CODE: srcFeedSurveyBody",
        "ANIMAL FEED LABEL_BUSINESS_TYPE__CODE: srcLabelBusinessType",
        "ANIMAL FEED PACKAGING__CODE: srcFeedPackagingType",
        "ANIMAL FEED PACK_SIZE: srcFeedPackagingUnit",
        "ANIMAL FEED DURABILITY__CODE: srcFeedDurability",
        "ANIMAL FEED CONDITION__CODE: srcFeedCondition",
        "ANIMAL FEED LABORATORY__CODE: srcLaboratoryFiltered",
    }));
}

namespace {
// The key letter a caption marks ("&Surveillance": s), or none. A rich-text caption's entities
// ("&nbsp;") mark none.
QChar keyLetter(QString caption)
{
    if (Qt::mightBeRichText(caption))
        caption.remove(QRegularExpression(QStringLiteral("&[A-Za-z0-9#]+;")));
    for (int i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != QLatin1Char('&'))
            continue;
        if (caption.at(i + 1) == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return caption.at(i + 1).toLower();
    }
    return {};
}
} // namespace

// On each page of an editor, with the side panel, the header and the page tabs around it, no two
// controls mark the same key letter: Alt with a letter reaches one control, not the first of two.
template <class Form>
void TestSampleEditorLists::checkKeyLetters(const QString &name)
{
    std::unique_ptr<Form> form(TBasefrm::Create<Form>(m_owner.get()));
    QTabWidget *pages = form->PageControl;
    // Only the pages' own showing: the editor, never opened on a sample, runs no rules.
    const QSignalBlocker quiet(pages);
    QStringList clashes;
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        QHash<QChar, QString> taken;
        const auto take = [&](const QString &caption, const QString &what) {
            const QChar letter = keyLetter(caption);
            if (letter.isNull())
                return;
            if (taken.contains(letter))
                clashes << QString("%1, page %2: %3 and %4 both mark %5")
                               .arg(name, pages->tabText(page), taken.value(letter), what, letter);
            taken.insert(letter, what);
        };
        for (int tab = 0; tab < pages->count(); ++tab)
            take(pages->tabText(tab), "tab " + pages->tabText(tab));
        for (QWidget *w : form->template findChildren<QWidget *>()) {
            if (!w->isVisibleTo(form.get()))
                continue;
            if (auto *button = qobject_cast<QAbstractButton *>(w))
                take(button->text(), button->objectName() + " " + button->text());
            else if (auto *label = qobject_cast<QLabel *>(w); label && label->buddy())
                take(label->text(), "label " + label->text());
            else if (auto *group = qobject_cast<QGroupBox *>(w))
                take(group->title(), "group " + group->title());
        }
    }
    QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join("\n")));
}

void TestSampleEditorLists::keyLettersAreDistinctOnEveryPage()
{
    checkKeyLetters<TSampleEditFrm>("food sample editor");
    checkKeyLetters<TSampleEditAnimalFeedsFrm>("feed sample editor");
    checkKeyLetters<TSampleTemplateEditFrm>("food template editor");
    checkKeyLetters<TSampleTemplateEditAnimalFeedsFrm>("feed template editor");
}

QTEST_MAIN(TestSampleEditorLists)
#include "tst_sampleeditorlists.moc"
