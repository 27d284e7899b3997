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

// A PDF put together by hand from its numbered objects (object 1 the catalog), with a cross-reference
// table and `trailerExtra` added to the trailer dictionary.
inline QByteArray handWritten(const QList<QByteArray>& objects, const QByteArray& trailerExtra = {})
{
    QByteArray pdf = "%PDF-1.4\n";
    std::vector<qsizetype> offsets;
    for (const QByteArray& body : objects)
    {
        offsets.push_back(pdf.size());
        pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R" + trailerExtra +
           " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// A PDF that the standard security handler protects with a user password: its /U entry matches no
// password, so not even the empty one opens it.
inline QByteArray passwordProtected()
{
    const QByteArray hash = QByteArray(32, '\x5a').toHex();
    const QByteArray id = QByteArray(16, '\x11').toHex();
    return handWritten({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
                        "<< /Filter /Standard /V 1 /R 2 /Length 40 /P -4 /O <" + hash + "> /U <" + hash + "> >>"},
                       " /Encrypt 4 0 R /ID [<" + id + "> <" + id + ">]");
}

// A well-formed PDF whose page tree holds no page.
inline QByteArray withoutPages()
{
    return handWritten({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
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
    return handWritten({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 0 0] >>"});
}

// A page tree that lists itself as its own kid: QtPdf never finishes opening it.
inline QByteArray withSelfListingPageTree()
{
    return handWritten({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"});
}

// One page whose content is a form that draws itself twice: the document opens at once, but QtPdf never
// finishes rendering the page.
inline QByteArray withPageDrawingItselfForEver()
{
    const QByteArray content = "/X Do /X Do";
    return handWritten({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /X 4 0 R "
                        ">> >> /Contents 4 0 R >>",
                        "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /XObject << /X 4 0 R >> "
                        ">> /Length " +
                            QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream"});
}

// One page of 14,400 x 14,400 points (the largest a PDF allows): 28,800 pixels square at twice its size.
inline QByteArray withHugePage()
{
    return handWritten({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 14400 14400] >>"});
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
