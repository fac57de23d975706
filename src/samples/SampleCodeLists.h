#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Which lookup list holds the codes of each code column of a sample, for each personality: the
// one table that the editors' lists, the checks of the rules and the imports, the premises pick and
// the descriptions copied beside the codes all read, so that no two of them can disagree. A
// template takes its codes from the same lists, so that a sample made from one holds codes its
// editor offers. The lists are named as the lookup module names its tables (TLookupDataDm).
namespace SampleCodeLists {

enum class Choice {
    Fixed,           // lists: the one list
    ByReason,        // lists: the enforcement list, then the surveillance list
    ByPremisesCodes, // lists: the program's own premises types, then the LAEMS ones (UseLAEMSPremisesCodes)
};

struct Column
{
    QString personality; // "FOOD" or "ANIMAL FEED"
    QString column;
    Choice choice = Choice::Fixed;
    QStringList lists;
    // The narrower list that the editor offers and the description comes from, where it is not a
    // list the code is checked against (the laboratories the authority uses); empty: the same.
    QString offered = {};
};

// Every code column of both personalities, food first, each in the order its checks run.
const QList<Column> &table();
// The row of a personality's column, or nullptr when the column takes no listed code.
const Column *find(const QString &personality, const QString &column);

// A code column of a personality's premises register that the premises pick copies into a
// sample, and the sample column it goes into: the list of that sample column's row above must hold
// the code, or the sample gets none. So what a premises import stores there reaches a sample only
// when that list holds it.
struct PremisesCodeColumn
{
    QString premisesColumn;
    QString sampleColumn;
};
// The premises type and the risk categories: both personalities' premises type and risk category,
// and for food the food standards risk category.
QList<PremisesCodeColumn> premisesCodeColumns(const QString &personality);

// The lists of which one must hold a code for it to stay: both reasons' lists; the premises list
// that the setting chooses.
QStringList checked(const Column &column, bool useLAEMSPremisesCodes);
// The list the editor offers for a row and the save copies the description from: the setting's
// premises list; the enforcement list for reason "E", the surveillance list for "S" and none for
// any other reason; the narrower offered list where there is one.
QString offered(const Column &column, bool useLAEMSPremisesCodes, const QString &reasonCode = QString());

} // namespace SampleCodeLists
