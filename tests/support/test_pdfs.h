#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSizeF>
#include <QString>

#include <vector>

// PDFs for the preview tests: written by Qt's PDF writer, or put together by hand where a document must be
// broken in a particular way.
namespace TestPdfs {

using namespace Qt::StringLiterals;

// A three-page PDF with pages of different sizes and orientations, written by Qt's own PDF writer.
inline QByteArray written()
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        painter.drawText(100, 100, u"Seite 1"_s);
        writer.setPageSize(QPageSize(QPageSize::A5));
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.newPage();
        painter.drawText(100, 100, u"Seite 2"_s);
        writer.setPageSize(QPageSize(QSizeF(100, 250), QPageSize::Millimeter));
        writer.setPageOrientation(QPageLayout::Portrait);
        writer.newPage();
        painter.fillRect(QRect(0, 0, 500, 500), Qt::blue);
    }
    return bytes;
}

// A PDF that the standard security handler protects with a user password: its /U entry matches no
// password, so not even the empty one opens it.
inline QByteArray passwordProtected()
{
    QByteArray pdf = "%PDF-1.4\n";
    std::vector<qsizetype> offsets;
    const auto addObject = [&](const QByteArray& body) {
        offsets.push_back(pdf.size());
        pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    addObject("<< /Type /Catalog /Pages 2 0 R >>");
    addObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    addObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    const QByteArray hash = QByteArray(32, '\x5a').toHex();
    addObject("<< /Filter /Standard /V 1 /R 2 /Length 40 /P -4 /O <" + hash + "> /U <" + hash + "> >>");
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    const QByteArray id = QByteArray(16, '\x11').toHex();
    pdf += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R /Encrypt 4 0 R /ID [<" + id +
           "> <" + id + ">] >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// A well-formed PDF whose page tree holds no page.
inline QByteArray withoutPages()
{
    QByteArray pdf = "%PDF-1.4\n";
    const qsizetype catalog = pdf.size();
    pdf += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    const qsizetype pages = pdf.size();
    pdf += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 3\n0000000000 65535 f \n" + QByteArray::number(catalog).rightJustified(10, '0') + " 00000 n \n" +
           QByteArray::number(pages).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// Pages of the given sizes (points), each showing its number in large type.
inline QByteArray withPages(const QList<QSizeF>& sizes)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageMargins(QMarginsF());
    QPainter* painter = nullptr;
    for (qsizetype index = 0; index < sizes.size(); ++index)
    {
        writer.setPageSize(QPageSize(sizes.at(index), QPageSize::Point));
        if (index == 0)
            painter = new QPainter(&writer);
        else
            writer.newPage();
        QFont font = painter->font();
        font.setPointSize(48);
        painter->setFont(font);
        painter->drawText(QRect(0, 0, writer.width(), writer.height()), Qt::AlignCenter, QString::number(index + 1));
    }
    delete painter;
    return bytes;
}

// Two pages by hand: the first a normal page, the second one without area (a media box of zero size),
// which no renderer can draw.
inline QByteArray withBrokenSecondPage()
{
    QByteArray pdf = "%PDF-1.4\n";
    std::vector<qsizetype> offsets;
    const auto addObject = [&](const QByteArray& body) {
        offsets.push_back(pdf.size());
        pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    addObject("<< /Type /Catalog /Pages 2 0 R >>");
    addObject("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    addObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>");
    addObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 0 0] >>");
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// The 2,415-page R reference manual of Debian's r-doc-pdf package, or an empty text when it is missing.
inline QString referenceManual()
{
    const QString path = u"/usr/share/R/doc/manual/fullrefman.pdf"_s;
    return QFile::exists(path) ? path : QString();
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace TestPdfs
