// The compose benchmark's program side, in one process, in turns: (1) the cover page built as the send
// window builds it, beside Qt's PDF writer writing the same texts on one page bare (no layout, no fitting);
// (2) the first page of a job of three documents in the preview, opened and rendered, beside the same for
// the first document alone. Prints the medians, their ratios with the goals, and "compose: N ok, N over".
//   bench_compose RUNS FIRST.pdf SECOND.pdf THIRD.pdf
#include "sending/cover_page.h"
#include "widgets/preview/preview_document.h"

#include <QApplication>
#include <QBuffer>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
CoverPage::Content content()
{
    CoverPage::Content made;
    for (int i = 1; i <= 3; ++i)
    {
        FaxJobRecipient recipient;
        recipient.faxNumber = u"030 %1"_s.arg(1234560 + i);
        recipient.name = u"Empfänger %1"_s.arg(i);
        made.recipients.append(recipient);
    }
    made.senderName = u"Kanzlei Berger & Partner"_s;
    made.senderFaxNumber = u"030 123 45 67"_s;
    made.date = QDateTime(QDate(2027, 3, 5), QTime(9, 41));
    made.pages = 7;
    made.subject = u"Klage 12 O 345/26"_s;
    for (int i = 0; i < 12; ++i)
        made.message += u"Sehr geehrte Damen und Herren, anbei die Unterlagen zur Klage mit den Anlagen.\n"_s;
    return made;
}

// The same texts on one A4 page, each line drawn where it is, nothing measured or fitted.
QByteArray bare(const CoverPage::Content& content)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont font(u"Sans Serif"_s);
    font.setPixelSize(11);
    painter.setFont(font);
    double y = 100;
    QStringList lines{u"Telefax"_s};
    lines += CoverPage::recipientLines(content.recipients);
    lines << content.senderName << content.senderFaxNumber << content.date.toString(u"dd.MM.yyyy HH:mm"_s)
          << QString::number(content.pages) << content.subject << u"Nachricht"_s;
    lines += content.message.split(u'\n');
    for (const QString& line : lines)
    {
        painter.drawText(QPointF(56, y), line);
        y += 14;
    }
    painter.end();
    return bytes;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double firstPage(const QStringList& paths)
{
    QElapsedTimer clock;
    clock.start();
    const std::shared_ptr<PreviewDocument> document = PreviewDocument::openFilesLater(paths);
    QCoro::waitFor(document->waitUntilOpened());
    const std::optional<BorderedPageImage> page = QCoro::waitFor(document->renderPage(1, QSize(420, 594)));
    const double elapsed = double(clock.nsecsElapsed()) / 1e6;
    if (!page)
    {
        std::fprintf(stderr, "compose: the first page was not rendered\n");
        std::exit(1);
    }
    return elapsed;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 5)
    {
        std::fprintf(stderr, "usage: bench_compose RUNS FIRST.pdf SECOND.pdf THIRD.pdf\n");
        return 2;
    }
    const int runs = std::max(1, atoi(argv[1]));
    const QStringList documents{QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                                QString::fromLocal8Bit(argv[4])};
    const CoverPage::Content cover = content();
    // Once each before measuring: fonts and QtPdf loaded.
    CoverPage::bytes(cover);
    bare(cover);
    firstPage(documents.mid(0, 1));

    std::vector<double> covers;
    std::vector<double> bares;
    std::vector<double> single;
    std::vector<double> three;
    for (int run = 0; run < runs; ++run)
    {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 10; ++i)
            CoverPage::bytes(cover);
        covers.push_back(double(clock.nsecsElapsed()) / 1e7);
        clock.restart();
        for (int i = 0; i < 10; ++i)
            bare(cover);
        bares.push_back(double(clock.nsecsElapsed()) / 1e7);
        single.push_back(firstPage(documents.mid(0, 1)));
        three.push_back(firstPage(documents));
    }
    int ok = 0;
    int over = 0;
    const auto line = [&](const char* what, double program, double reference, double goal) {
        const double ratio = program / reference;
        const bool within = ratio <= goal;
        (within ? ok : over) += 1;
        std::printf("%s: %.2f ms vs %.2f ms = %.2fx (goal <= %.1fx) %s\n", what, program, reference, ratio, goal,
                    within ? "ok" : "over");
    };
    line("cover page vs the same texts written bare", median(covers), median(bares), 1.5);
    line("first preview page of 3 documents vs of the first alone", median(three), median(single), 1.3);
    std::printf("compose: %d ok, %d over\n", ok, over);
    return 0;
}
