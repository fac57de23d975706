// Sample templates without forms: the template presets of the field rules against the sample
// ones, the empty validation profile, the values of a new template and the fitting of a sample
// made from one to its editor.
#include "FakeLookups.h"
#include "SampleFixtures.h"
#include "base/ProductNames.h"
#include "samples/SampleTemplates.h"

#include <QTest>

using SampleFixtures::merged;

namespace {

// Deterministic generators: the counters start at 0 and are pre-incremented, so the first sample
// number is 101 and the first template id is 501. Each counter also records how many steps were
// taken. The uuid is a fixed 36-character string.
class CountingServices : public SampleTemplateServices
{
public:
    qint64 sampleNumbers = 0;
    qint64 templateIds = 0;
    qint64 nextSampleNumber() override { return 100 + ++sampleNumbers; }
    qint64 nextTemplateId() override { return 500 + ++templateIds; }
    QString GetNewUUIDString() override { return QStringLiteral("11111111-2222-3333-4444-555555555555"); }
};

// Food gets the food laboratories; any other personality gets the feed ones. AnalysisType carries
// the setting letter that newTemplateValues maps to an analysis type.
NewSampleSettings settings(const QString &personality, const QString &analysisType)
{
    NewSampleSettings s;
    s.personality = personality;
    s.AnalysisType = analysisType;
    s.LaboratoryCodeMicro = personality == Varnex::PersonalityFood ? "FOODMICRO" : "FEEDMICRO";
    s.LaboratoryCodeChemical = personality == Varnex::PersonalityFood ? "FOODCHEM" : "FEEDCHEM";
    s.LocalAuthorityCode = "LA1";
    s.LocalAuthorityOfficeCode = "OF1";
    return s;
}

} // namespace

class TestSampleTemplates : public QObject
{
    Q_OBJECT

private slots:
    void fieldRulesPerPersonality_data();
    void fieldRulesPerPersonality();
    void browseModeAppliesNoRule();
    void templatesHaveNoValidationRules();
    void newTemplateValues_data();
    void newTemplateValues();
    void newTemplateCountry_data();
    void newTemplateCountry();
    void sampleFittedToItsEditor_data();
    void sampleFittedToItsEditor();
    void newGroupShape();
};

void TestSampleTemplates::fieldRulesPerPersonality_data()
{
    QTest::addColumn<QString>("personality");
    QTest::addColumn<QVariantMap>("row");
    QTest::addColumn<QVariantMap>("expected");

    const QString food = Varnex::PersonalityFood;
    const QString feed = Varnex::PersonalityAnimalFeed;
    // A swab product with a third-level category and a material, used to show which presets each
    // personality applies.
    const QVariantMap swab{{"PRODUCT__CODE", "S"}, {"SUB_CATEGORY_2__CODE", "01.01.01"}, {"MATERIAL__CODE", "G"}};
    // A food template's swab fills the two levels a template keeps and leaves the deeper ones.
    QTest::newRow("food swab") << food << swab
                               << QVariantMap{{"PACKAGING__CODE", "N"}, {"DURABILITY__CODE", "N"}, {"CATEGORY__CODE", "18"},
                                              {"CATEGORY_DESCRIPTION", "Others"}, {"SUB_CATEGORY__CODE", "18.07"},
                                              {"SUB_CATEGORY_DESCRIPTION", "Miscellaneous"}, {"MAFF__CODE", "M65"},
                                              {"CONDITION__CODE", "O"}, {"OTHER_CONDITION", "N/A (Swab)"},
                                              {"SUB_CATEGORY_2__CODE", "01.01.01"}, {"MATERIAL__CODE", QVariant()}};
    // Feed applies no swab presets: packaging and category stay empty, and the material is kept.
    QTest::newRow("feed has no swab") << feed << swab
                                      << QVariantMap{{"PACKAGING__CODE", QVariant()}, {"CATEGORY__CODE", QVariant()},
                                                     {"MATERIAL__CODE", "G"}};

    // A surveillance reason with every enforcement field and the survey fields filled.
    const QVariantMap surveillance{{"REASON__CODE", "S"}, {"FLAG_FOLLOW_UP", "T"}, {"INDEX_NUMBER", "X1"},
                                   {"FLAG_FOOD_POISONING", "T"}, {"DETAILS", "outbreak"}, {"FLAG_SURVEY", "T"},
                                   {"SURVEY_BODY__CODE", "SB"}};
    QTest::newRow("food surveillance clears the enforcement flags")
        << food << surveillance
        << QVariantMap{{"FLAG_FOLLOW_UP", "F"}, {"INDEX_NUMBER", QVariant()}, {"FLAG_FOOD_POISONING", "F"},
                       {"DETAILS", QVariant()}, {"FLAG_SURVEY", "T"}, {"SURVEY_BODY__CODE", "SB"}};
    // Feed leaves the follow-up and illness fields alone even under a surveillance reason.
    QTest::newRow("feed keeps the reason flags")
        << feed << surveillance
        << QVariantMap{{"FLAG_FOLLOW_UP", "T"}, {"INDEX_NUMBER", "X1"}, {"FLAG_FOOD_POISONING", "T"}, {"DETAILS", "outbreak"}};
    QTest::newRow("food enforcement clears the survey")
        << food << QVariantMap{{"REASON__CODE", "E"}, {"FLAG_SURVEY", "T"}, {"SURVEY_BODY__CODE", "SB"}, {"SURVEY_NUMBER", "9"}}
        << QVariantMap{{"FLAG_SURVEY", "F"}, {"SURVEY_BODY__CODE", QVariant()}, {"SURVEY_NUMBER", QVariant()}};
    // For feed, an unticked survey clears the body and reference, with no reason set at all.
    QTest::newRow("feed: an unticked survey empties its body and reference")
        << feed << QVariantMap{{"FLAG_SURVEY", "F"}, {"SURVEY_BODY__CODE", "SB"}, {"SURVEY_NUMBER", "9"}}
        << QVariantMap{{"SURVEY_BODY__CODE", QVariant()}, {"SURVEY_NUMBER", QVariant()}};

    const QVariantMap openPackaging{{"PACKAGING__CODE", "O"}, {"MATERIAL__CODE", "O"}, {"OTHER_MATERIAL", "tin"}};
    QTest::newRow("food material rule") << food << openPackaging
                                        << QVariantMap{{"MATERIAL__CODE", QVariant()}, {"OTHER_MATERIAL", QVariant()}};
    // The same open packaging with a material leaves feed values untouched.
    QTest::newRow("feed has no material rule") << feed << openPackaging
                                               << QVariantMap{{"MATERIAL__CODE", "O"}, {"OTHER_MATERIAL", "tin"}};

    for (const QString &p : {food, feed}) {
        // Routine YES replaces any analysis text with RoutineAnalysisText; the next row shows NO
        // then clearing that text.
        QTest::addRow("%s routine YES", qPrintable(p))
            << p << QVariantMap{{"ROUTINE_ANALYSIS", "T"}, {"ANALYSIS_TEXT", "lead"}}
            << QVariantMap{{"ANALYSIS_TEXT", RoutineAnalysisText}};
        QTest::addRow("%s routine NO after YES", qPrintable(p))
            << p << QVariantMap{{"ROUTINE_ANALYSIS", "F"}, {"ANALYSIS_TEXT", RoutineAnalysisText}}
            << QVariantMap{{"ANALYSIS_TEXT", QVariant()}};
        // Condition C is not "other", so the free-text condition is emptied.
        QTest::addRow("%s other condition only for other", qPrintable(p))
            << p << QVariantMap{{"CONDITION__CODE", "C"}, {"OTHER_CONDITION", "warm"}}
            << QVariantMap{{"OTHER_CONDITION", QVariant()}};
    }
}

void TestSampleTemplates::fieldRulesPerPersonality()
{
    QFETCH(QString, personality);
    QFETCH(QVariantMap, row);
    QFETCH(QVariantMap, expected);
    VariantMapRow values(row);
    QString previous;
    // The true flag applies the rules in editing mode (browseModeAppliesNoRule passes false).
    // previous starts empty and is passed in for VerifyAll to use.
    const SampleViewState view = VerifyAll(values, true, templateVerifyOptions(personality), SampleRuleContext(), previous);
    // A null expected value turns into an empty string through toString, so a null expectation
    // means the field reads as empty text.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(values.text(it.key()), it.value().toString());

    // The lists the template offers are its personality's own.
    const bool food = personality == Varnex::PersonalityFood;
    QCOMPARE(view.premisesTypeSource, food ? QString("srcPremisesType") : QString("srcFeedPremisesType"));
    if (!food)
        QCOMPARE(view.sampleTypeSource, row.value("REASON__CODE") == "E" ? QString("srcFeedSampleTypeEnforcement")
                                                                         : QString("srcFeedSampleTypeSurveillance"));
}

void TestSampleTemplates::browseModeAppliesNoRule()
{
    // Every field here would trigger a rule in editing mode.
    QVariantMap row{{"PRODUCT__CODE", "S"}, {"REASON__CODE", "S"}, {"FLAG_FOLLOW_UP", "T"}, {"ROUTINE_ANALYSIS", "T"}};
    const QVariantMap before = row;
    VariantMapRow values(row);
    QString previous;
    const SampleViewState view =
        VerifyAll(values, false, templateVerifyOptions(Varnex::PersonalityFood), SampleRuleContext(), previous);
    // Browse mode leaves the row exactly as given. The next line shows the view state is still
    // worked out, from the surveillance reason.
    QCOMPARE(row, before);
    QVERIFY(view.surveillanceGroup && !view.enforcementGroup);
}

void TestSampleTemplates::templatesHaveNoValidationRules()
{
    QVariantMap empty;
    VariantMapRow row(empty);
    QVERIFY(templateEditorProfile().rules.isEmpty());
    // With no rules, even an empty row is valid.
    QVERIFY(runRules(templateEditorProfile(), row, SampleRuleContext()).isValid());
}

void TestSampleTemplates::newTemplateValues_data()
{
    QTest::addColumn<QString>("personality");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("analysisType");
    QTest::addColumn<QString>("laboratory");

    // Setting M gives analysis type M and the micro laboratory, and C gives the chemical one. N
    // leaves the analysis type empty but still takes the chemical laboratory.
    QTest::newRow("food micro") << Varnex::PersonalityFood << "M" << "M" << "FOODMICRO";
    QTest::newRow("food chemical") << Varnex::PersonalityFood << "C" << "C" << "FOODCHEM";
    QTest::newRow("food none") << Varnex::PersonalityFood << "N" << "" << "FOODCHEM";
    // The feed template takes the animal-feed laboratories, as the feed editor does.
    QTest::newRow("feed") << Varnex::PersonalityAnimalFeed << "C" << "C" << "FEEDCHEM";
}

void TestSampleTemplates::newTemplateValues()
{
    QFETCH(QString, personality);
    QFETCH(QString, setting);
    QFETCH(QString, analysisType);
    QFETCH(QString, laboratory);

    // Values a new template must clear: the test checks both end up null.
    QVariantMap row{{"QUANTITY", 3}, {"REASON__CODE", "E"}};
    VariantMapRow values(row);
    CountingServices services;
    // A fixed time, so the food template's SAMPLE_DATE can be compared with its date.
    const QDateTime now(QDate(2014, 6, 15), QTime(9, 45));
    initialiseNewTemplate(values, settings(personality, setting), services, now, SampleRuleContext());

    QCOMPARE(values.text("RECORD_TYPE"), personality);
    QCOMPARE(values.text("ANALYSIS_TYPE"), analysisType);
    QCOMPARE(values.text("LABORATORY__CODE"), laboratory);
    // 100 plus the first pre-increment gives 101; likewise 500 + 1 gives 501 for the template id.
    QCOMPARE(values.integer("SAMPLE_NUMBER"), 101);
    QCOMPARE(values.value("UNIQUE_ID").toLongLong(), 501);
    // 36 is the length of the hyphenated uuid the services return.
    QCOMPARE(values.text("UNIQUE_UUID").size(), 36);
    QCOMPARE(values.text("LOCAL_AUTHORITY__CODE"), QString("LA1"));
    QCOMPARE(values.text("LOCAL_AUTH_OFFICE__CODE"), QString("OF1"));
    QVERIFY(values.isNull("QUANTITY"));
    QVERIFY(values.isNull("REASON__CODE"));
    const bool food = personality == Varnex::PersonalityFood;
    // Only a food template is dated; feed leaves the date null, which compares equal to QDate().
    QCOMPARE(values.value("SAMPLE_DATE").toDate(), food ? now.date() : QDate());
    // One generator step each: a template uses up one sample number.
    QCOMPARE(services.sampleNumbers, 1);
    QCOMPARE(services.templateIds, 1);
}

void TestSampleTemplates::newTemplateCountry_data()
{
    QTest::addColumn<QStringList>("ukList");
    QTest::addColumn<QString>("country");

    // A UK list that holds "United Kingdom" gives that exact spelling. A list without it gives an
    // empty country. When no list is set at all, the upper-case "UNITED KINGDOM" is used.
    QTest::newRow("the list's own spelling") << QStringList{"Wales", "United Kingdom"} << "United Kingdom";
    QTest::newRow("a list without it: none") << QStringList{"Wales"} << "";
    QTest::newRow("no list filled yet") << QStringList() << "UNITED KINGDOM";
}

void TestSampleTemplates::newTemplateCountry()
{
    QFETCH(QStringList, ukList);
    QFETCH(QString, country);
    FakeLookups lookups;
    // The names are set only for a non-empty list, so the third row has no mdUKCountry list at all
    // rather than an empty one.
    if (!ukList.isEmpty())
        lookups.setNames("mdUKCountry", ukList);
    SampleRuleContext context;
    context.lookups = &lookups;
    // Both personalities are expected to give the same region and country.
    for (const QString &personality : {Varnex::PersonalityFood, Varnex::PersonalityAnimalFeed}) {
        QVariantMap row;
        VariantMapRow values(row);
        CountingServices services;
        // A null time is enough here, since only the country is checked.
        initialiseNewTemplate(values, settings(personality, "C"), services, QDateTime(), context);
        // The pair the sample editors offer: the region and a country of its list.
        QCOMPARE(values.text("COUNTRY_REGION"), QString("UK"));
        QCOMPARE(values.text("COUNTRY"), country);
    }
}

void TestSampleTemplates::sampleFittedToItsEditor_data()
{
    QTest::addColumn<QString>("personality");
    QTest::addColumn<QVariantMap>("made");
    QTest::addColumn<QVariantMap>("expected");

    const QString food = Varnex::PersonalityFood;
    const QString feed = Varnex::PersonalityAnimalFeed;
    // Reusable field groups: a filled survey, a filled follow-up, and their cleared forms.
    const QVariantMap survey{{"FLAG_SURVEY", "T"}, {"SURVEY_BODY__CODE", "SB"}, {"SURVEY_NUMBER", "S-9"}};
    const QVariantMap followUp{{"FLAG_FOLLOW_UP", "T"}, {"INDEX_NUMBER", "X1"}};
    const QVariantMap noSurvey{{"FLAG_SURVEY", "F"}, {"SURVEY_BODY__CODE", QVariant()}, {"SURVEY_NUMBER", QVariant()}};
    const QVariantMap noFollowUp{{"FLAG_FOLLOW_UP", "F"}, {"INDEX_NUMBER", QVariant()}};
    for (const QString &p : {food, feed}) {
        QTest::addRow("%s enforcement: no survey", qPrintable(p)) << p << merged({{"REASON__CODE", "E"}}, survey) << noSurvey;
        // With no reason, neither the survey nor the follow-up group survives.
        QTest::addRow("%s no reason: neither group", qPrintable(p))
            << p << merged(survey, followUp) << merged(noSurvey, noFollowUp);
        QTest::addRow("%s surveillance keeps its survey", qPrintable(p))
            << p << merged({{"REASON__CODE", "S"}}, merged(survey, followUp)) << merged(survey, noFollowUp);
        QTest::addRow("%s enforcement keeps its follow-up", qPrintable(p))
            << p << merged({{"REASON__CODE", "E"}}, followUp) << followUp;
        // An index number without a ticked follow-up is cleared.
        QTest::addRow("%s index number only with a follow-up", qPrintable(p))
            << p << QVariantMap{{"REASON__CODE", "E"}, {"INDEX_NUMBER", "X1"}} << QVariantMap{{"INDEX_NUMBER", QVariant()}};
        QTest::addRow("%s no packaging: no quantity or units", qPrintable(p))
            << p << QVariantMap{{"PACKAGING__CODE", "N"}, {"QUANTITY", 3}, {"PACK_SIZE", "KG"}}
            << QVariantMap{{"QUANTITY", QVariant()}, {"PACK_SIZE", QVariant()}};
        QTest::addRow("%s packed keeps them", qPrintable(p))
            << p << QVariantMap{{"PACKAGING__CODE", "P"}, {"QUANTITY", 3}, {"PACK_SIZE", "KG"}}
            << QVariantMap{{"QUANTITY", 3}, {"PACK_SIZE", "KG"}};
        QTest::addRow("%s other condition only for other", qPrintable(p))
            << p << QVariantMap{{"CONDITION__CODE", "G"}, {"OTHER_CONDITION", "damp"}}
            << QVariantMap{{"OTHER_CONDITION", QVariant()}};
        // A ticked compliance flag makes the non-compliance explanation empty.
        QTest::addRow("%s explanation only when not compliant", qPrintable(p))
            << p << QVariantMap{{"FLAG_COP_CONDITION", "T"}, {"NOT_COP", "late"}} << QVariantMap{{"NOT_COP", QVariant()}};
        // Durability code N drops the date parts.
        QTest::addRow("%s no durability date: no parts", qPrintable(p))
            << p << QVariantMap{{"DURABILITY__CODE", "N"}, {"DURABILITY_DAY", 2}, {"DURABILITY_YEAR", 2030}}
            << QVariantMap{{"DURABILITY_DAY", QVariant()}, {"DURABILITY_YEAR", QVariant()}};
    }
    // Food clears illness details under surveillance but keeps them under enforcement in the next
    // row.
    QTest::newRow("food surveillance: no illness details")
        << food << QVariantMap{{"REASON__CODE", "S"}, {"FLAG_FOOD_POISONING", "T"}, {"DETAILS", "outbreak 7"}}
        << QVariantMap{{"FLAG_FOOD_POISONING", "F"}, {"DETAILS", QVariant()}};
    QTest::newRow("food enforcement keeps them")
        << food << QVariantMap{{"REASON__CODE", "E"}, {"FLAG_FOOD_POISONING", "T"}, {"DETAILS", "outbreak 7"}}
        << QVariantMap{{"FLAG_FOOD_POISONING", "T"}, {"DETAILS", "outbreak 7"}};
    QTest::newRow("food open packaging: no material")
        << food << QVariantMap{{"PACKAGING__CODE", "O"}, {"MATERIAL__CODE", "O"}, {"OTHER_MATERIAL", "tin"}}
        << QVariantMap{{"MATERIAL__CODE", QVariant()}, {"OTHER_MATERIAL", QVariant()}};
    // With no ANALYSIS_TYPE in the row, food clears the additional information; feed keeps it.
    QTest::newRow("food without analysis type: no additional information")
        << food << QVariantMap{{"ADDITIONAL_INFO", "SHELF"}} << QVariantMap{{"ADDITIONAL_INFO", QVariant()}};
    QTest::newRow("feed keeps its additional information")
        << feed << QVariantMap{{"ADDITIONAL_INFO", "in bags"}} << QVariantMap{{"ADDITIONAL_INFO", "in bags"}};
    // The editors' country rule: the region's list (the UK one for none) must hold the country.
    QTest::newRow("feed: a spelling the list lacks")
        << feed << QVariantMap{{"COUNTRY", "UNITED KINGDOM"}} << QVariantMap{{"COUNTRY", QVariant()}};
    // France is only in the EU list, so it does not fit the UK region.
    QTest::newRow("food: a country of another region")
        << food << QVariantMap{{"COUNTRY_REGION", "UK"}, {"COUNTRY", "France"}} << QVariantMap{{"COUNTRY", QVariant()}};
    QTest::newRow("feed: a country of its region")
        << feed << QVariantMap{{"COUNTRY_REGION", "EU"}, {"COUNTRY", "France"}} << QVariantMap{{"COUNTRY", "France"}};
    QTest::newRow("food: not available stays")
        << food << QVariantMap{{"COUNTRY", "N/A"}} << QVariantMap{{"COUNTRY", "N/A"}};
}

void TestSampleTemplates::sampleFittedToItsEditor()
{
    QFETCH(QString, personality);
    QFETCH(QVariantMap, made);
    QFETCH(QVariantMap, expected);
    FakeLookups lookups;
    // Lists for the UK and EU regions, used by the country rule in the rows above.
    lookups.setNames("mdUKCountry", {"United Kingdom", "Wales"});
    lookups.setNames("mdEUCountry", {"France"});
    SampleRuleContext context;
    context.lookups = &lookups;

    // RECORD_TYPE is added so that fitSampleFromTemplate takes the personality from the row
    // itself.
    QVariantMap values = merged(made, {{"RECORD_TYPE", personality}});
    VariantMapRow row(values);
    fitSampleFromTemplate(row, context);
    // Compared as QVariants, not as text, so a null expectation needs a null value, not an empty
    // string.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(values.value(it.key()), it.value());
    // What no rule names stays as the template gave it.
    for (auto it = made.cbegin(); it != made.cend(); ++it)
        if (!expected.contains(it.key()))
            QCOMPARE(values.value(it.key()), it.value());
}

void TestSampleTemplates::newGroupShape()
{
    QVariantMap row;
    VariantMapRow values(row);
    // Takes no personality: the group is always FOOD here. The id is given positive and stored
    // negated in ID and UPDATE_ID.
    initialiseNewTemplateGroup(values, 42, "AAAAAAAA-2222-3333-4444-555555555555", "LA1", "OF1");
    QCOMPARE(values.value("ID").toLongLong(), -42);
    QCOMPARE(values.value("UPDATE_ID").toLongLong(), -42);
    QCOMPARE(values.value("UNIQUE_ID").toLongLong(), 42);
    // A group's parent is -1, while UNIQUE_ID keeps the positive 42.
    QCOMPARE(values.value("PARENT_ID").toLongLong(), -1);
    QCOMPARE(values.text("RECORD_TYPE"), QString("FOOD"));
    QCOMPARE(values.text("LOCAL_AUTHORITY__CODE"), QString("LA1"));
    QCOMPARE(values.text("LOCAL_AUTH_OFFICE__CODE"), QString("OF1"));
}

QTEST_GUILESS_MAIN(TestSampleTemplates)
#include "tst_sampletemplates.moc"
