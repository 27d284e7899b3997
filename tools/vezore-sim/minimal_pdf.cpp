/*
 * Writes small PDF files by hand and counts the pages of given ones. build() first collects the
 * numbered objects as text, then joins them while noting where each begins, and closes with the
 * cross-reference table made from these offsets. Object numbers are fixed by position in the list,
 * so references can be written before their targets exist. The output begins with "%PDF-", which
 * JobStore looks for when sending starts.
 */
#include "minimal_pdf.h"

#include <QRegularExpression>

#include <algorithm>

namespace VezOreSim {

namespace {
// A text as a PDF string in WinAnsiEncoding, with its parentheses and backslashes escaped.
QByteArray pdfString(const QString& text)
{
    // "Büro (1)" becomes "(B\374ro \(1\))".
    QByteArray out = "(";
    for (const QChar c : text)
    {
        const char16_t unicode = c.unicode();
        if (c == u'(' || c == u')' || c == u'\\')
        {
            out += '\\';
            out += char(unicode);
        }
        else if (unicode >= 32 && unicode < 127)
        {
            out += char(unicode);
        }
        else if (unicode == u'€' || (unicode >= 160 && unicode <= 255))
        {
            // Octal 200 is the euro sign in WinAnsiEncoding; from 160 to 255 the codes equal
            // Unicode. All these codes have three octal digits, so a digit that follows in the
            // text is not read as part of the escape.
            const int code = unicode == u'€' ? 0200 : unicode;
            out += '\\' + QByteArray::number(code, 8);
        }
        else
        {
            out += '?';
        }
    }
    return out + ')';
}
} // namespace

QByteArray MinimalPdf::build(const QList<QStringList>& pages)
{
    // Objects: 1 catalog, 2 page tree, 3 font, then a page and its content stream for each page.
    QList<QByteArray> objects;
    // Page i is object 4 + 2i and its content 5 + 2i, so two pages give "4 0 R 6 0 R".
    QByteArray kids;
    for (qsizetype i = 0; i < pages.size(); ++i)
        kids += QByteArray::number(4 + 2 * i) + " 0 R ";
    objects.append("<< /Type /Catalog /Pages 2 0 R >>");
    objects.append("<< /Type /Pages /Kids [" + kids.trimmed() + "] /Count " + QByteArray::number(pages.size()) + " >>");
    objects.append("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (qsizetype i = 0; i < pages.size(); ++i)
    {
        QByteArray content = "BT\n/F1 16 Tf\n70 770 Td\n";
        bool first = true;
        for (const QString& line : pages.at(i))
        {
            content += pdfString(line) + " Tj\n";
            if (first)
            {
                // Td moves relative to the start of the current line: the baselines lie at 770,
                // 742, 726 and so on.
                content += "/F1 11 Tf\n0 -28 Td\n";
                first = false;
            }
            else
            {
                content += "0 -16 Td\n";
            }
        }
        content += "ET\n";
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
                       "/Contents " +
                       QByteArray::number(5 + 2 * i) + " 0 R >>");
        objects.append("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream");
    }

    QByteArray pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i)
    {
        // Must be taken before the object is appended. The first one is 15, the length of the
        // header.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // An entry must be exactly 20 bytes long, hence the padding and the space before the line
    // feed.
    for (const qsizetype offset : std::as_const(offsets))
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// The lookahead keeps the page tree's "/Type /Pages" out of the count.
int MinimalPdf::pageCount(const QByteArray& pdf)
{
    static const QRegularExpression pageType(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    QRegularExpressionMatchIterator it = pageType.globalMatch(QString::fromLatin1(pdf));
    int count = 0;
    while (it.hasNext())
    {
        it.next();
        ++count;
    }
    return std::max(1, count);
}

} // namespace VezOreSim
