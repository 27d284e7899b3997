#include "sending/send_report_writer.h"

#include "forms/paged_reading.h"
#include "providers/result_code_provider.h"
#include "rules/job_status_label.h"
#include "rules/recipient_result.h"
#include "utils/async_task.h"
#include "utils/fax_page_renderer.h"
#include "utils/file_size.h"
#include "utils/file_texts.h"
#include "vezOre/client.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QFontMetricsF>
#include <QFuture>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTextLayout>
#include <QTimeZone>
#include <QtConcurrent>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <exception>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString dateTimeFormat = QStringLiteral("dd.MM.yyyy HH:mm:ss");
const QString notInJournal = QStringLiteral("nicht im Sendeprotokoll");

// The page in points (A4 at 72 dpi), its margins and the parts of every page.
constexpr double pageWidth = 595.0;
constexpr double pageHeight = 842.0;
constexpr double margin = 42.0;
constexpr double contentWidth = pageWidth - 2 * margin;
constexpr double footerHeight = 24.0;
constexpr double bodyBottom = pageHeight - margin - footerHeight;
constexpr int bodyFontSize = 9;
constexpr int titleFontSize = 20;
constexpr double labelWidth = 100.0;
constexpr double thumbnailWidth = 120.0;
// The table's columns: fax number, name, result with its code, time (local and UTC). The number column
// takes the width its longest number needs (up to a limit beyond which a number is broken, never cut);
// the name column takes what is left.
constexpr double resultColumnWidth = 150.0;
constexpr double narrowestResultColumn = 110.0;
constexpr double narrowestNameColumn = 100.0;
constexpr double narrowestNumberColumn = 70.0;
constexpr double widestNumberColumn = 150.0;
// Numbers and results are never cut short: a report that hides them proves nothing.
constexpr int allLines = std::numeric_limits<int>::max();
constexpr double cellPadding = 3.0;

// The fonts are sized in pixels, which on the writer's 72 dpi are points: measured without a device (as
// the layout measures them), a size in points would be taken at the screen's resolution instead.
QFont bodyFont(bool bold = false)
{
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(bodyFontSize);
    font.setBold(bold);
    return font;
}

QString localAndUtc(const QDateTime& time)
{
    if (!time.isValid())
        return QStringLiteral("–");
    const QDateTime local = time.toLocalTime();
    const int offset = local.offsetFromUtc();
    const QString sign = offset < 0 ? QStringLiteral("-") : QStringLiteral("+");
    const int minutes = std::abs(offset) / 60;
    const QString zone = QStringLiteral("UTC%1%2:%3")
                             .arg(sign)
                             .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                             .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    return local.toString(dateTimeFormat) % u" (" % zone % u")\n" % time.toUTC().toString(dateTimeFormat) % u" UTC";
}

QString resultWithCode(const SendReportData::Row& row)
{
    if (!row.code)
        return row.result;
    return row.result % u" (Code " % QString::number(*row.code) % u')';
}

// Breaks texts into the lines of a cell in one font.
class LineFitter
{
public:
    explicit LineFitter(const QFont& font) : _font(font), _metrics(font) {}

    const QFontMetricsF& metrics() const { return _metrics; }

    // The text broken into at most `maxLines` lines of `width`; the last line is elided when more would be
    // needed.
    QStringList fit(const QString& text, double width, int maxLines)
    {
        QStringList lines;
        for (QString paragraph : text.split(u'\n'))
        {
            // A tab or another control character of an outside text is shown as a blank.
            for (QChar& c : paragraph)
            {
                if (c.unicode() < 0x20)
                    c = u' ';
            }
            // Most paragraphs are one short line: measured, not laid out.
            if (_fitsOnOneLine(paragraph, width))
            {
                lines.append(paragraph);
                if (lines.size() >= maxLines)
                    break;
                continue;
            }
            QTextLayout layout(paragraph, _font);
            // A word longer than the cell (a long company name) is broken inside, not run into the next cell.
            QTextOption wrapping;
            wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(wrapping);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
            {
                line.setLineWidth(width);
                if (lines.size() == maxLines - 1)
                {
                    const QString rest = paragraph.mid(line.textStart());
                    lines.append(_metrics.elidedText(rest, Qt::ElideRight, width));
                    break;
                }
                lines.append(paragraph.mid(line.textStart(), line.textLength()).trimmed());
            }
            layout.endLayout();
            if (lines.size() >= maxLines)
                break;
        }
        if (lines.isEmpty())
            lines.append(QString());
        return lines;
    }

private:
    // Measuring a text shapes it, which for a thousand rows costs about as much as drawing them. A
    // paragraph of Latin letters is first summed up from the advances of its characters, each measured
    // once: kerning moves a pair by a fraction of a dot, so a sum well inside the width fits. Only a
    // paragraph near the width, or with other scripts, is measured whole.
    bool _fitsOnOneLine(const QString& paragraph, double width)
    {
        double sum = 0;
        for (const QChar c : paragraph)
        {
            if (c.unicode() >= 0x0300)
                return _metrics.horizontalAdvance(paragraph) <= width;
            double& advance = _advances[c.unicode()];
            if (advance < 0)
                advance = _metrics.horizontalAdvance(c);
            sum += advance;
        }
        if (sum <= width * 0.95)
            return true;
        return _metrics.horizontalAdvance(paragraph) <= width;
    }

    QFont _font;
    QFontMetricsF _metrics;
    std::array<double, 0x0300> _advances = [] {
        std::array<double, 0x0300> unknown{};
        unknown.fill(-1);
        return unknown;
    }();
};

// The report's label and value lines on page 1.
QList<std::pair<QString, QString>> headerLines(const SendReportData& report)
{
    QList<std::pair<QString, QString>> lines{
        {QStringLiteral("Konto:"), report.accountName},
        {QStringLiteral("Titel:"), report.title},
        {QStringLiteral("Auftrag:"), report.jobId},
        {QStringLiteral("Eingeplant am:"), localAndUtc(report.submittedAt)},
        {QStringLiteral("Versandzeit:"), localAndUtc(report.sendTime)},
        {report.statusLabel, report.statusText},
    };
    // One page count: the service's, else the one the journal noted when the job was sent.
    std::optional<qint64> pages = report.pages;
    if (!pages && report.journal)
        pages = report.journal->job.pageCount();
    lines.append({QStringLiteral("Seiten:"), pages ? QString::number(*pages) : QStringLiteral("–")});
    if (report.journal)
    {
        // Each document of the job in the order sent: "Dokument:" for the one of most jobs, numbered for
        // several.
        const QList<SubmittedJob::Document>& documents = report.journal->job.documents;
        for (qsizetype i = 0; i < documents.size(); ++i)
        {
            const SubmittedJob::Document& document = documents.at(i);
            lines.append(
                {documents.size() == 1 ? QStringLiteral("Dokument:") : u"Dokument "_s % QString::number(i + 1) % u':',
                 document.name});
            // In German with a decimal comma, as the program writes numbers everywhere else.
            lines.append({QStringLiteral("Größe:"), getFileSizeString(document.size).replace(u'.', u',') % u" (" %
                                                        QLocale(QLocale::German).toString(document.size) % u" Bytes)"});
            lines.append({QStringLiteral("SHA-256:"), QString::fromLatin1(document.sha256.toHex())});
        }
    }
    else
        lines.append({QStringLiteral("Sendeprotokoll:"),
                      report.journalFailure.isEmpty() ? notInJournal : u"nicht lesbar: " % report.journalFailure});
    return lines;
}

// Draws the report page by page. Every row is broken into its lines first (a result text takes up to
// three, a name two, a time its two), so the pages and their count are known before the first page is
// drawn.
class ReportPainter
{
public:
    ReportPainter(const SendReportData& report, QPainter& painter)
        : _report(report), _painter(painter), _font(bodyFont()), _bold(bodyFont(true)), _fitter(_font),
          _metrics(_fitter.metrics()), _lineHeight(_metrics.lineSpacing()), _header(headerLines(report))
    {
    }

    void draw(QPdfWriter& writer)
    {
        const double valueWidth = contentWidth - labelWidth - (_report.firstPage.isNull() ? 0 : thumbnailWidth + 12);
        _headerLineCounts.reserve(_header.size());
        double headerHeight = 0;
        for (const auto& [label, value] : _header)
        {
            const int lines = int(_fitter.fit(value, valueWidth, 3).size());
            _headerLineCounts.append(lines);
            headerHeight += lines * _lineHeight + 2;
        }
        const double titleHeight = QFontMetricsF(titleFont()).lineSpacing() + 10;
        double firstTop = margin + titleHeight + headerHeight;
        if (!_report.firstPage.isNull())
            firstTop = std::max(firstTop, margin + titleHeight + thumbnailHeight() + _lineHeight + 4);
        firstTop += 12;
        const double tableHeaderHeight = _lineHeight + 2 * cellPadding + 1;
        _fitColumns();
        // The rows' lines, and how many rows each page takes: as many as fit below the table's header.
        QList<std::array<QStringList, 4>> cells;
        cells.reserve(_report.rows.size());
        QList<qsizetype> rowsOfPage{0};
        double top = firstTop + tableHeaderHeight;
        for (const SendReportData::Row& row : _report.rows)
        {
            std::array<QStringList, 4> lines = rowLines(row);
            const double height = rowHeight(lines);
            if (top + height > bodyBottom && (rowsOfPage.last() > 0 || rowsOfPage.size() == 1))
            {
                rowsOfPage.append(0);
                top = margin + tableHeaderHeight;
            }
            ++rowsOfPage.last();
            top += height;
            cells.append(std::move(lines));
        }
        const qsizetype pages = rowsOfPage.size();

        qsizetype next = 0;
        for (qsizetype page = 1; page <= pages; ++page)
        {
            if (page > 1)
                writer.newPage();
            double y = margin;
            if (page == 1)
            {
                drawHeader(valueWidth);
                y = firstTop;
            }
            // The table's header is on every page, above its rows.
            y = drawTableHeader(y);
            for (qsizetype i = 0; i < rowsOfPage.at(page - 1); ++i, ++next)
                y = drawRow(cells.at(next), y);
            drawFooter(page, pages);
        }
    }

private:
    static QFont titleFont()
    {
        QFont font = bodyFont(true);
        font.setPixelSize(titleFontSize);
        return font;
    }

    double thumbnailHeight() const
    {
        const QImage& image = _report.firstPage;
        // Drawn with the page's proportions: the fax's rows are taller than its columns are wide.
        return thumbnailWidth * image.height() * faxHorizontalDpi / (double(image.width()) * faxVerticalDpi);
    }

    void drawHeader(double valueWidth)
    {
        _painter.setPen(Qt::black);
        _painter.setFont(titleFont());
        const double titleLine = QFontMetricsF(titleFont()).lineSpacing();
        _painter.drawText(QRectF(margin, margin, contentWidth, titleLine), Qt::AlignLeft | Qt::AlignTop,
                          QStringLiteral("Sendebericht"));
        double y = margin + titleLine + 10;
        for (qsizetype i = 0; i < _header.size(); ++i)
        {
            const auto& [label, value] = _header.at(i);
            _painter.setFont(_bold);
            _painter.drawText(QRectF(margin, y, labelWidth, _lineHeight), Qt::AlignLeft | Qt::AlignTop, label);
            _painter.setFont(_font);
            double lineY = y;
            for (const QString& line : _fitter.fit(value, valueWidth, 3))
            {
                _painter.drawText(QRectF(margin + labelWidth, lineY, valueWidth, _lineHeight),
                                  Qt::AlignLeft | Qt::AlignTop, line);
                lineY += _lineHeight;
            }
            y += _headerLineCounts.at(i) * _lineHeight + 2;
        }
        if (!_report.firstPage.isNull())
        {
            const double left = pageWidth - margin - thumbnailWidth;
            const double top = margin + titleLine + 10;
            const QRectF target(left, top, thumbnailWidth, thumbnailHeight());
            // In the colours of a one-bit mask (0 black, 1 white) the PDF keeps the picture as its dots;
            // any other colours would have it stored as a full colour image, many times the size.
            // The fax view's colour 0 is white and 1 black: the bits turned round, with the table to match.
            QImage dots = _report.firstPage.convertToFormat(QImage::Format_Mono);
            dots.invertPixels();
            dots.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
            _painter.setPen(Qt::black);
            _painter.drawImage(target, dots);
            _painter.setPen(QPen(QColor(150, 150, 150), 0.5));
            _painter.drawRect(target);
            _painter.setPen(Qt::black);
            _painter.setFont(_font);
            _painter.drawText(QRectF(left, target.bottom() + 2, thumbnailWidth, _lineHeight), Qt::AlignHCenter,
                              QStringLiteral("Seite 1 in der Faxansicht"));
        }
    }

    double drawTableHeader(double top)
    {
        static const QString titles[] = {QStringLiteral("Faxnummer"), QStringLiteral("Name"),
                                         QStringLiteral("Ergebnis (Code)"), QStringLiteral("Zeit (Ortszeit / UTC)")};
        const double height = _lineHeight + 2 * cellPadding;
        _painter.fillRect(QRectF(margin, top, contentWidth, height), QColor(230, 230, 230));
        _painter.setFont(_bold);
        _painter.setPen(Qt::black);
        double x = margin;
        for (int column = 0; column < 4; ++column)
        {
            _painter.drawText(
                QRectF(x + cellPadding, top + cellPadding, _columns[column] - 2 * cellPadding, _lineHeight),
                Qt::AlignLeft | Qt::AlignTop, titles[column]);
            x += _columns[column];
        }
        _painter.setPen(QPen(Qt::black, 0.75));
        _painter.drawLine(QPointF(margin, top + height), QPointF(margin + contentWidth, top + height));
        return top + height + 1;
    }

    void _fitColumns()
    {
        double number = QFontMetricsF(_bold).horizontalAdvance(QStringLiteral("Faxnummer"));
        for (const SendReportData::Row& row : _report.rows)
            number = std::max(number, _metrics.horizontalAdvance(row.faxNumber));
        number = std::clamp(std::ceil(number) + 2 * cellPadding + 1, narrowestNumberColumn, widestNumberColumn);
        // The time's lines all have the same form.
        const double time = std::ceil(std::max(_metrics.horizontalAdvance(u"00.00.0000 00:00:00 (UTC+00:00)"_s),
                                               QFontMetricsF(_bold).horizontalAdvance(u"Zeit (Ortszeit / UTC)"_s))) +
                            2 * cellPadding + 1;
        // The result gives up room to the name down to a limit; both wrap.
        const double result =
            std::clamp(contentWidth - number - time - narrowestNameColumn, narrowestResultColumn, resultColumnWidth);
        _columns = {number, contentWidth - number - result - time, result, time};
    }

    std::array<QStringList, 4> rowLines(const SendReportData::Row& row)
    {
        const QString texts[] = {row.faxNumber, row.name, resultWithCode(row), localAndUtc(row.time)};
        constexpr int maxLines[] = {allLines, 3, allLines, 2};
        std::array<QStringList, 4> lines;
        for (int column = 0; column < 4; ++column)
            lines[column] = _fitter.fit(texts[column], _columns[column] - 2 * cellPadding, maxLines[column]);
        return lines;
    }

    double rowHeight(const std::array<QStringList, 4>& lines) const
    {
        qsizetype most = 1;
        for (const QStringList& cell : lines)
            most = std::max(most, cell.size());
        return double(most) * _lineHeight + 2 * cellPadding;
    }

    double drawRow(const std::array<QStringList, 4>& lines, double top)
    {
        _painter.setFont(_font);
        _painter.setPen(Qt::black);
        // The lines are fitted to their cells already: each is drawn from its baseline, without the
        // painter laying it out in a rectangle again.
        double x = margin;
        for (int column = 0; column < 4; ++column)
        {
            double baseline = top + cellPadding + _metrics.ascent();
            for (const QString& line : lines[column])
            {
                _painter.drawText(QPointF(x + cellPadding, baseline), line);
                baseline += _lineHeight;
            }
            x += _columns[column];
        }
        const double bottom = top + rowHeight(lines);
        _painter.setPen(QPen(QColor(200, 200, 200), 0.5));
        _painter.drawLine(QPointF(margin, bottom), QPointF(margin + contentWidth, bottom));
        return bottom;
    }

    void drawFooter(qsizetype page, qsizetype pages)
    {
        const double top = pageHeight - margin - _lineHeight;
        _painter.setPen(QPen(QColor(150, 150, 150), 0.5));
        _painter.drawLine(QPointF(margin, top - 4), QPointF(margin + contentWidth, top - 4));
        _painter.setPen(Qt::black);
        _painter.setFont(_font);
        _painter.drawText(QRectF(margin, top, contentWidth * 0.75, _lineHeight), Qt::AlignLeft | Qt::AlignTop,
                          u"Erstellt am " %
                              _report.createdAt.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")) %
                              u" mit Tessaro Brevimo " % _report.version);
        _painter.drawText(QRectF(margin, top, contentWidth, _lineHeight), Qt::AlignRight | Qt::AlignTop,
                          u"Seite " % QString::number(page) % u" von " % QString::number(pages));
    }

    const SendReportData& _report;
    QPainter& _painter;
    QFont _font;
    QFont _bold;
    LineFitter _fitter;
    const QFontMetricsF& _metrics;
    double _lineHeight;
    QList<std::pair<QString, QString>> _header;
    QList<int> _headerLineCounts;
    std::array<double, 4> _columns{};
};

} // namespace

namespace SendReportWriter {
void write(const SendReportData& report, QIODevice* device)
{
    QPdfWriter writer(device);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    writer.setResolution(72);
    writer.setTitle(u"Sendebericht " % report.jobId);
    writer.setCreator(u"Tessaro Brevimo " % report.version);
    QPainter painter(&writer);
    ReportPainter(report, painter).draw(writer);
    painter.end();
}

void save(const SendReportData& report, const QString& path)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly))
    {
        write(report, &file);
        if (file.commit())
            return;
    }
    throw Exception(FileTexts::unwritable(path, file.errorString()));
}
} // namespace SendReportWriter
