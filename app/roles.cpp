/*
 * Maps a typed word to a role, and a role to the controls it switches off, named by window and
 * control object names. roleForWord checks the words in a fixed order and returns the first match.
 * restrictionsFor builds a role's whole list, and controlsOffIn filters that list down to one
 * window.
 */
#include "app/roles.h"

#include "app/controlnames.h"

namespace tabel {

Role roleForWord(const QString &typed)
{
    // Trimmed here as well, so untrimmed input gives the same role. The comparison is
    // case-sensitive, so any change of case gives None.
    const QString w = typed.trimmed();
    if (w == QLatin1String(reportingWord))
        return Role::Reporting;
    if (w == QLatin1String(dataEntryWord))
        return Role::DataEntry;
    if (w == QLatin1String(acceptanceWord))
        return Role::Acceptance;
    // Any of the full-access codes gives FullAccess.
    for (const char *code : fullAccessWords)
        if (w == QLatin1String(code))
            return Role::FullAccess;
    return Role::None;
}

QVector<Restriction> restrictionsFor(Role role)
{
    using namespace names;
    const QString j = QLatin1String(journalWindow);
    const QString r = QLatin1String(reportsWindow);
    // Pairs each control name with the one window given.
    auto list = [](const QString &window, std::initializer_list<const char *> controls) {
        QVector<Restriction> out;
        for (const char *c : controls)
            out.push_back({window, QLatin1String(c)});
        return out;
    };
    switch (role) {
    // Reporting has journal-window entries only, so controlsOffIn for the reports window yields
    // nothing.
    case Role::Reporting:
        return list(j, {journalAdd, journalEdit, journalDelete, journalShift1, journalShift2,
                        journalShift3, journalShift4, journalDayOff, journalRefresh, journalGrid,
                        journalDate, menuReference, menuTimesheet});
    case Role::DataEntry:
        return list(j, {journalEdit, journalDelete, menuReference, menuTimesheet})
            + list(r, {reportsDetailWorkers, reportsProducts, reportsWorkers, reportsExcel});
    case Role::Acceptance:
        return list(j, {journalAdd, journalEdit, journalDelete, menuReference, menuTimesheet})
            + list(r, {reportsDetailWorkers, reportsProducts, reportsWorkers, reportsExcel,
                       reportsKind});
    // Both roles get an empty list, so nothing is switched off.
    case Role::FullAccess:
    case Role::None:
        break;
    }
    return {};
}

QVector<QString> controlsOffIn(Role role, const QString &window)
{
    QVector<QString> out;
    // Example: DataEntry with the journal window yields the four journal names, and with the
    // reports window the four report names.
    for (const Restriction &r : restrictionsFor(role))
        if (r.window == window)
            out.push_back(r.control);
    return out;
}

bool fixesFinishedProducts(Role role)
{
    return role == Role::Acceptance;
}

bool mayAccept(Role role)
{
    return role == Role::Acceptance || role == Role::FullAccess;
}

} // namespace tabel
