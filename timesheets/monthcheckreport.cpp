// The month check's findings on paper and in a workbook.
#include "reports/spreadsheet.h"
#include "timesheets/monthcheck.h"
#include "timesheets/month.h"

#include <QStringList>

namespace tabel::monthcheck {

namespace {

using report::Align;
using report::Band;
using report::Element;
using K = Element::Kind;

const QString kArial = QStringLiteral("Arial");
// The three shades fill the kind header band, the title band and the total band, in that order of
// declaration.
const QColor kKeyShade(0xE0, 0xE0, 0xE0);
const QColor kTitleShade(0xF4, 0xF4, 0xF4);
const QColor kFooterShade(0xDC, 0xDC, 0xDC);

// The list's columns, on paper: title, field and width in millimetres,
// 277 in all across A4 landscape.
struct Column
{
    const char *title;
    const char *field;
    double width;
    Align align;
};
// The widths add up to 38+16+13+40+40+82+16+32 = 277 mm. layout() builds the heading band and the
// detail band from this one table, so a column added here appears in both. Its field must also get
// a cell in document(), which fills each row's cells in this same order.
const Column kColumns[] = {
    {"Рабочий", "worker", 38, Align::Left},
    {"Дата", "date", 16, Align::Left},
    {"Смена", "shift", 13, Align::Center},
    {"Операция", "operation", 40, Align::Left},
    {"Журнал", "journal", 40, Align::Left},
    {"Табель, справочник", "sheet", 82, Align::Left},
    {"Сумма, р.", "amount", 16, Align::Right},
    {"Что сделать", "suggestion", 32, Align::Left},
};

// Every element uses Arial. Only the point size and the bold flag vary, and bold defaults to off.
report::Font font(double points, bool bold = false)
{
    return report::Font{kArial, points, bold};
}

// Sets the members common to all elements. textAt and fieldAt then add the text or the field name.
Element element(K kind, double x, double width, Align align, report::Font f)
{
    Element e;
    e.kind = kind;
    e.x = x;
    e.width = width;
    e.align = align;
    e.font = std::move(f);
    return e;
}

Element textAt(double x, double width, Align align, report::Font f, const QString &text)
{
    Element e = element(K::Text, x, width, align, std::move(f));
    e.text = text;
    return e;
}

Element fieldAt(double x, double width, Align align, report::Font f, const QString &field)
{
    Element e = element(K::Field, x, width, align, std::move(f));
    e.field = field;
    return e;
}

// A default QColor is invalid, which is what a band gets when no shade is passed.
Band band(Band::Kind kind, double height, std::vector<Element> elements, QColor background = {})
{
    Band b;
    b.kind = kind;
    b.height = height;
    b.background = background;
    b.elements = std::move(elements);
    return b;
}

// The summary cut into lines that fit the page at the title child's font.
QStringList summaryLines(const QString &summary, double width, const report::Font &f)
{
    // Fills each line greedily: parts split on "; " are joined back while the joined text still
    // fits. When the next part would overflow, the line is closed with a trailing ";" and that
    // part opens a new line. A part wider than the page on its own still gets a line, because the
    // width check only applies once a line holds something. For example, with parts "A: 1", "B:
    // 2", "C: 3" and room for two, the lines are "A: 1; B: 2;" and "C: 3". An empty summary yields
    // no lines.
    QStringList lines;
    QString line;
    for (const QString &part : summary.split(QStringLiteral("; "))) {
        const QString candidate = line.isEmpty() ? part : line + QStringLiteral("; ") + part;
        if (!line.isEmpty() && report::textWidth(f, candidate) > width) {
            lines << line + QLatin1Char(';');
            line = part;
        } else {
            line = candidate;
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

QString amountText(const Finding &f)
{
    return money(f.amount);
}

// Only PriceOffNorm carries money in its footer, and that money is the month's whole price
// difference, not a per-finding sum. An empty result tells document() to leave the footer without
// a money part.
QString kindMoney(const MonthCheckResult &result, FindingKind kind)
{
    if (kind == FindingKind::PriceOffNorm)
        return QStringLiteral("разница %1 р.").arg(money(result.priceDifference));
    return QString();
}

} // namespace

report::Layout layout()
{
    report::Layout l;
    l.name = QStringLiteral("MonthCheck");
    // A4 landscape in millimetres.
    l.paper = QSizeF(297, 210);
    l.variable = QStringLiteral("Сверка месяца");

    std::vector<Element> headings;
    double x = 0;
    for (const Column &c : kColumns) {
        // Each cell is inset 0.5 mm and made 1 mm narrower, leaving a gap of 0.5 mm on each side
        // within its column. Since x accumulates, "Смена" starts at 38+16+0.5 = 54.5 mm.
        Element h = textAt(x + 0.5, c.width - 1, c.align, font(8, true), QString::fromUtf8(c.title));
        headings.push_back(h);
        x += c.width;
    }
    std::vector<Element> detail;
    x = 0;
    for (const Column &c : kColumns) {
        detail.push_back(fieldAt(x + 0.5, c.width - 1, c.align, font(7), QLatin1String(c.field)));
        x += c.width;
    }

    // 0 title, 1 column headings, 2 kind header, 3 detail, 4 kind footer,
    // 5 total, 6 page footer; the summary's lines go in between 0 and 1.
    Band title = band(Band::Kind::Title, 7.5,
                      {element(K::Variable, 0, 0, Align::Left, font(11, true))}, kTitleShade);
    Band columns = band(Band::Kind::TitleChild, 5.5, std::move(headings));
    columns.edges.bottom = report::Line::Solid;
    Band header = band(Band::Kind::GroupHeader, 5.5,
                       {fieldAt(0.3, 0, Align::Left, font(9, true), QStringLiteral("kind_title"))},
                       kKeyShade);
    // keepWith is an index into bands, here the detail band's 3. document() must shift it when it
    // inserts bands ahead of it.
    header.keepWith = 3;
    Band row = band(Band::Kind::Detail, 4.2, std::move(detail));
    row.edges.bottom = report::Line::GreyDotted;
    Band footer = band(Band::Kind::GroupFooter, 5.5,
                       {fieldAt(0.3, 0, Align::Left, font(8, true), QStringLiteral("kind_footer"))});
    Band total = band(Band::Kind::TitleFooter, 6.5,
                      {fieldAt(0.3, 0, Align::Left, font(10, true), QStringLiteral("total"))},
                      kFooterShade);
    total.edges = report::Edges{report::Line::Solid, report::Line::Solid, report::Line::Solid,
                                report::Line::Solid};
    Band page = band(Band::Kind::PageFooter, 4.5,
                     {element(K::PageNumber, 250, 27, Align::Right, font(8))});
    l.bands = {title, columns, header, row, footer, total, page};
    // The group key is the row set's "kind" column. 2 and 4 are the band indices of the group
    // header and group footer, so they depend on the order fixed in the bands list above.
    l.groups = {report::Group{QStringLiteral("kind"), 2, 4}};
    return l;
}

report::Document document(const MonthCheckResult &result)
{
    // Inserting the summary lines after the title shifts every band-index reference by the number
    // of bands inserted. For example, two summary lines plus the spacer give 3, so the group
    // header moves from 2 to 5, the footer from 4 to 7, and keepWith from 3 to 6.
    report::Layout l = layout();
    // The summary under the title, as many lines as it takes.
    const report::Font summaryFont = font(8);
    std::vector<Band> lines;
    // One millimetre is taken off the band width to leave room for the 0.3 mm inset of each line.
    for (const QString &line : summaryLines(summary(result), l.bandWidth() - 1, summaryFont))
        lines.push_back(band(Band::Kind::TitleChild, 4.2, {textAt(0.3, 0, Align::Left, summaryFont, line)}));
    // An empty 2 mm band separates the summary from the column headings.
    lines.push_back(band(Band::Kind::TitleChild, 2, {}));
    const int inserted = int(lines.size());
    l.bands.insert(l.bands.begin() + 1, lines.begin(), lines.end());
    for (report::Group &g : l.groups) {
        g.header += inserted;
        g.footer += inserted;
    }
    // Only non-negative keepWith values are indices. Any others are left as they are.
    for (Band &b : l.bands)
        if (b.keepWith >= 0)
            b.keepWith += inserted;

    RowSet rows;
    // The first four columns serve the group and footer bands. footer and total are repeated on
    // every row, so the bands can read them from any row of a group.
    rows.columns = {QStringLiteral("kind"), QStringLiteral("kind_title"), QStringLiteral("kind_footer"),
                    QStringLiteral("total")};
    for (const Column &c : kColumns)
        rows.columns << QLatin1String(c.field);
    const QString total = result.findings.isEmpty()
        ? QStringLiteral("Расхождений нет")
        : QStringLiteral("Всего найдено: %1").arg(result.findings.size());
    for (const Finding &f : result.findings) {
        const QString title = kindTitle(f.kind);
        // The count comes from result.counts, not from counting the rows of that kind here.
        QString footer = QStringLiteral("%1: %2").arg(title).arg(result.count(f.kind));
        const QString money = kindMoney(result, f.kind);
        if (!money.isEmpty())
            footer += QStringLiteral(", ") + money;
        // The kind goes in as its int value, and that value is the group key.
        QVector<QVariant> row{int(f.kind), title, footer, total};
        for (const QString &cell : {f.workerName, dateText(f), shiftText(f.shift), f.operationText,
                                    f.journal, f.sheet, amountText(f), f.suggestion})
            row << cell;
        rows.rows << row;
    }
    // The heading is title(result) with the year suffix "г." appended.
    return report::render(l, rows, {},
                          QStringLiteral("%1 г.").arg(title(result)));
}

bool exportTo(const MonthCheckResult &result, Spreadsheet &sheet)
{
    // On -1 nothing is written and the caller gets false. When true is returned, cells may still
    // have failed, since put() does not stop on a failed cell.
    if (sheet.openSpreadsheet(QString()) == -1)
        return false;
    // The workbook stays hidden while it is filled and is shown only at the end.
    sheet.setSpreadsheetVisible(false);
    // A cell that cannot be written has been reported; the rest still go.
    auto put = [&sheet](int column, int row, const QString &text, bool asText, bool bold) {
        sheet.writeCellFormatted(1, column, row, text, asText, true, bold);
    };
    // Row 1 holds the title, row 2 the summary, row 3 is left blank, row 4 holds the headings, and
    // findings start at row 5. There are nine columns, with the kind first and then the printed
    // columns in their order.
    put(1, 1, title(result), true, true);
    put(1, 2, summary(result), true, false);
    const QStringList headings = {QStringLiteral("Вид"),        QStringLiteral("Рабочий"),
                                  QStringLiteral("Дата"),       QStringLiteral("Смена"),
                                  QStringLiteral("Операция"),   QStringLiteral("Журнал"),
                                  QStringLiteral("Табель, справочник"), QStringLiteral("Сумма, р."),
                                  QStringLiteral("Что сделать")};
    for (int c = 0; c < headings.size(); ++c)
        put(c + 1, 4, headings[c], true, true);
    int row = 5;
    for (const Finding &f : result.findings) {
        const QStringList texts = {kindTitle(f.kind), f.workerName, dateText(f), shiftText(f.shift),
                                   f.operationText, f.journal, f.sheet};
        for (int c = 0; c < texts.size(); ++c)
            put(c + 1, row, texts[c], true, false);
        // The amount as a number the spreadsheet can add up.
        put(8, row, money(f.amount), false, false);
        put(9, row, f.suggestion, true, false);
        ++row;
    }
    sheet.setSpreadsheetVisible(true);
    return true;
}

} // namespace tabel::monthcheck
