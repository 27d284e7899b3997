/*
 * Draws a fax cover sheet on a single A4 page and writes it as a PDF to a device, a byte array or
 * a file. contentFor gathers the values; bytes and save both go through write, which sets the PDF
 * up so that one unit is one point and has CoverPainter draw from top to bottom. Each part starts
 * at the height y where the one before ended. The message comes last and gets the height that is
 * left, in a font size found by trial layouts.
 */
#include "sending/cover_page.h"

#include "utils/exception.h"
#include "utils/file_texts.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextLayout>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
// The page in points (A4 at 72 dpi) and its parts.
constexpr double pageWidth = 595.0;
constexpr double pageHeight = 842.0;
constexpr double margin = 56.0;
// 595 - 2 * 56 = 483 points, of which the labels take 90 and the values the other 393.
constexpr double contentWidth = pageWidth - 2 * margin;
constexpr double labelWidth = 90.0;
constexpr double valueWidth = contentWidth - labelWidth;
constexpr double headingSize = 30.0;
constexpr double lineSize = 11.0;
// Pixel sizes are whole numbers.
constexpr double sizeStep = 1.0;
constexpr int listedRecipients = 10;

// Sized in pixels, which on the writer's 72 dpi are points: measured without a device (as the layout
// measures them), a size in points would be taken at the screen's resolution instead.
QFont font(double size, bool bold = false)
{
    QFont made(u"Sans Serif"_s);
    made.setStyleHint(QFont::SansSerif);
    made.setPixelSize(qRound(size));
    made.setBold(bold);
    return made;
}

// Outside text as the page shows it: a control character is a blank (a line break stays where asked).
QString plain(QString text, bool keepLineBreaks = false)
{
    for (QChar& c : text)
    {
        // Characters are replaced one for one. With line breaks kept, "\r\n" becomes a blank and
        // "\n", so it still breaks the line once; a tab is a blank in both modes.
        if ((c.unicode() < 0x20 && !(keepLineBreaks && c == u'\n')) || c.unicode() == 0x7f)
            c = u' ';
    }
    return text;
}

// The text laid out in lines of `width`, as many as fit into `height`: each paragraph's layout with the
// number of its lines that fit, and whether all did. The lines are drawn from their layouts, shaped once.
struct Laid
{
    struct Paragraph
    {
        // QTextLayout cannot be copied; held by pointer, a paragraph can be moved into the vector
        // with its finished lines.
        std::unique_ptr<QTextLayout> layout;
        int lines = 0;
    };
    std::vector<Paragraph> paragraphs;
    int lines = 0;
    bool complete = true;
};

Laid layOut(const QString& text, const QFont& font, double width, double height)
{
    Laid laid;
    const QFontMetricsF metrics(font);
    const double lineHeight = metrics.lineSpacing();
    // Only whole lines count: a height of 100 with lines of 13 gives 7. A negative height, when
    // the rows above have used up the page, gives 0.
    const int fitting = std::max(0, int(std::floor(height / lineHeight)));
    for (const QString& paragraph : text.split(u'\n'))
    {
        // The room is used up before this paragraph begins, so text is left over.
        if (laid.lines == fitting)
        {
            laid.complete = false;
            return laid;
        }
        Laid::Paragraph laidOut{std::make_unique<QTextLayout>(paragraph, font), 0};
        laidOut.layout->beginLayout();
        while (true)
        {
            QTextLine line = laidOut.layout->createLine();
            if (!line.isValid())
                break;
            // The line just created has no room. It stays in the layout but is not counted, so
            // drawing must go by Paragraph::lines and not by the layout's own line count.
            if (laid.lines == fitting)
            {
                laid.complete = false;
                break;
            }
            // The width decides where the line breaks, and the next createLine goes on from there,
            // so it must be set first.
            line.setLineWidth(width);
            // Counted over all paragraphs, not from the top of this one: every layout can then be
            // drawn at the same origin and the lines still follow one another.
            line.setPosition(QPointF(0, laid.lines * lineHeight));
            ++laidOut.lines;
            ++laid.lines;
        }
        laidOut.layout->endLayout();
        // An empty paragraph has no line of its own: it takes one.
        if (paragraph.isEmpty() && laid.complete)
            ++laid.lines;
        laid.paragraphs.push_back(std::move(laidOut));
        if (!laid.complete)
            return laid;
    }
    return laid;
}

// Holds only references, so the content and the painter must outlive it; write uses it as a
// temporary for one draw call.
class CoverPainter
{
public:
    CoverPainter(const CoverPage::Content& content, QPainter& painter) : _content(content), _painter(painter) {}

    void draw()
    {
        double y = margin;
        _painter.setFont(font(headingSize, true));
        const QFontMetricsF heading(_painter.font());
        // drawText takes the baseline, while y is the top edge; the ascent leads from one to the
        // other, here and in the rows.
        _painter.drawText(QPointF(margin, y + heading.ascent()), u"Telefax"_s);
        y += heading.lineSpacing() + 24;

        QStringList from;
        if (!_content.senderName.trimmed().isEmpty())
            from << plain(_content.senderName);
        if (!_content.senderFaxNumber.trimmed().isEmpty())
            from << u"Fax "_s % plain(_content.senderFaxNumber);
        y = _row(y, u"An"_s, CoverPage::recipientLines(_content.recipients));
        y = _row(y, u"Von"_s, from.isEmpty() ? QStringList{u"–"_s} : from);
        y = _row(y, u"Datum"_s, {_content.date.isValid() ? _content.date.toString(u"dd.MM.yyyy HH:mm"_s) : u"–"_s});
        y = _row(y, u"Seiten"_s, {QString::number(_content.pages)});
        y = _row(y, u"Betreff"_s, {_content.subject.trimmed().isEmpty() ? u"–"_s : plain(_content.subject)});

        y += 12;
        _painter.setPen(QPen(Qt::black, 0.75));
        _painter.drawLine(QPointF(margin, y), QPointF(pageWidth - margin, y));
        y += 16;
        // Trimmed after the control characters have become blanks, so a message made of nothing
        // else counts as empty and its heading is left out too.
        const QString message = plain(_content.message, true).trimmed();
        if (message.isEmpty())
            return;
        _painter.setFont(font(lineSize, true));
        _painter.drawText(QPointF(margin, y + QFontMetricsF(_painter.font()).ascent()), u"Nachricht"_s);
        y += QFontMetricsF(_painter.font()).lineSpacing() + 6;
        // What remains above the bottom margin: with y at 300, 842 - 56 - 300 = 486 points.
        _message(message, y, pageHeight - margin - y);
    }

private:
    // One labelled row; each value line is elided to the width. Gives the top of the next row.
    double _row(double y, const QString& label, const QStringList& lines)
    {
        const QFont bold = font(lineSize, true);
        const QFont regular = font(lineSize);
        // The bold label and the first value share this ascent and so stand on one baseline.
        const QFontMetricsF metrics(regular);
        _painter.setFont(bold);
        _painter.drawText(QPointF(margin, y + metrics.ascent()), label);
        _painter.setFont(regular);
        for (const QString& line : lines)
        {
            _painter.drawText(QPointF(margin + labelWidth, y + metrics.ascent()),
                              metrics.elidedText(line, Qt::ElideRight, valueWidth));
            y += metrics.lineSpacing();
        }
        return y + 6;
    }

    // The message in the largest size that holds it, else in the smallest, cut with "…".
    void _message(const QString& message, double top, double height)
    {
        Laid laid;
        double size = CoverPage::largestMessageSize;
        // Tries each size from the largest down and stops at the first that holds the whole
        // message. The layouts of that try are kept in laid and drawn below, so nothing is laid
        // out again.
        for (; size >= CoverPage::smallestMessageSize; size -= sizeStep)
        {
            laid = layOut(message, font(size), contentWidth, height);
            if (laid.complete)
                break;
        }
        // When no size was enough, the loop has stepped past the smallest one; the font for the
        // cut line must not follow it there.
        size = std::max(size, CoverPage::smallestMessageSize);
        const QFontMetricsF metrics(font(size));
        for (size_t p = 0; p < laid.paragraphs.size(); ++p)
        {
            const Laid::Paragraph& paragraph = laid.paragraphs[p];
            for (int i = 0; i < paragraph.lines; ++i)
            {
                const QTextLine line = paragraph.layout->lineAt(i);
                // Only the last counted line of the last paragraph reached can be the cut one, and
                // only when text was left over.
                const bool cut = !laid.complete && p + 1 == laid.paragraphs.size() && i + 1 == paragraph.lines;
                if (!cut)
                {
                    // The line adds its own position to this origin, so top stays the same for all
                    // lines.
                    line.draw(&_painter, QPointF(margin, top));
                    continue;
                }
                // The last line that fits ends with "…".
                const QString text = paragraph.layout->text().mid(line.textStart(), line.textLength()).trimmed();
                _painter.setFont(font(size));
                _painter.drawText(
                    QPointF(margin, top + line.y() + metrics.ascent()),
                    metrics.elidedText(text, Qt::ElideRight, contentWidth - metrics.horizontalAdvance(u" …"_s)) %
                        u" …");
            }
        }
    }

    const CoverPage::Content& _content;
    QPainter& _painter;
};
} // namespace

namespace CoverPage {
// Without an account the sender fields keep their defaults, and the page shows a dash for them. An
// account whose sender has no name appears under the account's own name.
Content contentFor(const ApiAccount* account, QList<FaxJobRecipient> recipients, QDateTime date,
                   const QList<std::optional<int>>& documentPages, QString subject, QString message)
{
    Content content;
    content.recipients = std::move(recipients);
    if (account)
    {
        content.senderName = account->sender().name.isEmpty() ? account->name() : account->sender().name;
        content.senderFaxNumber = account->sender().faxNumber;
    }
    content.date = std::move(date);
    // A document whose page count is unknown adds nothing: 3, unknown and 2 add 5 to the value
    // pages starts with.
    for (const std::optional<int>& pages : documentPages)
        content.pages += pages.value_or(0);
    content.subject = std::move(subject);
    content.message = std::move(message);
    return content;
}

QStringList recipientLines(const QList<FaxJobRecipient>& recipients)
{
    // A single recipient gets name and number on separate lines; among several, each takes one
    // line, as in "Name (Number)". Without a name the number stands alone in both cases.
    const auto line = [](const FaxJobRecipient& recipient, bool together) {
        const QString name = plain(recipient.name.value_or(QString())).trimmed();
        if (name.isEmpty())
            return QStringList{plain(recipient.faxNumber)};
        if (together)
            return QStringList{name % u" (" % plain(recipient.faxNumber) % u')'};
        return QStringList{name, plain(recipient.faxNumber)};
    };
    if (recipients.size() == 1)
        return line(recipients.first(), false);
    QStringList lines;
    // Keeps the list short enough to leave room for the message: 12 recipients give 10 lines and
    // "und 2 weitere".
    for (qsizetype i = 0; i < std::min<qsizetype>(recipients.size(), listedRecipients); ++i)
        lines << line(recipients.at(i), true);
    if (recipients.size() > listedRecipients)
        lines << u"und "_s % QString::number(recipients.size() - listedRecipients) % u" weitere";
    return lines;
}

void write(const Content& content, QIODevice* device)
{
    QPdfWriter writer(device);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // Without margins the painter's origin is the corner of the sheet, and at 72 dpi its units are
    // points; the page constants count on both. The page is set up before the painter begins on
    // it.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    writer.setResolution(72);
    writer.setTitle(u"Deckblatt"_s);
    writer.setCreator(u"Tessaro Brevimo"_s);
    QPainter painter(&writer);
    CoverPainter(content, painter).draw();
    // Ends the PDF while writer and device still exist, so the output is whole when write returns
    // and save can commit it.
    painter.end();
}

QByteArray bytes(const Content& content)
{
    QByteArray made;
    // The buffer writes straight into the array, which therefore has to be declared before it.
    QBuffer buffer(&made);
    buffer.open(QIODevice::WriteOnly);
    write(content, &buffer);
    return made;
}

void save(const Content& content, const QString& path)
{
    // QSaveFile writes to a temporary file and puts it in place of the target only at commit, so a
    // failure leaves an existing file as it was. A failed open and a failed commit both end in the
    // exception below, with the file's error text.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly))
    {
        write(content, &file);
        if (file.commit())
            return;
    }
    throw Exception(FileTexts::unwritable(path, file.errorString()));
}
} // namespace CoverPage
