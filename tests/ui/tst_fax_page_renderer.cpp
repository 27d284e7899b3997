#include "utils/fax_page_renderer.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QTest>

#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A one-page PDF of `pageSize` written by Qt's PDF writer, drawn by `draw` in points from the page's top left.
QByteArray onePage(const QPageSize& pageSize, const std::function<void(QPainter&)>& draw)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageSize(pageSize);
        writer.setPageMargins(QMarginsF());
        QPainter painter(&writer);
        draw(painter);
    }
    return bytes;
}

// Page 1 of the PDF in `bytes` as a fax, through QtPdf.
QImage faxOf(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    return renderFaxPage(document, 1);
}

// Where an area of the page given in points lies in the fax image of an A4 page.
QRect faxArea(const QImage& fax, const QRectF& points)
{
    const QSizeF page = QPageSize(QPageSize::A4).size(QPageSize::Point);
    const qreal x = fax.width() / page.width();
    const qreal y = fax.height() / page.height();
    return QRectF(points.x() * x, points.y() * y, points.width() * x, points.height() * y).toRect();
}

bool isBlack(const QImage& fax, int x, int y)
{
    return fax.pixel(x, y) == qRgb(0, 0, 0);
}

// The groups of black dots within `area` that touch each other (sideways or at a corner), each as the
// bounding box of its dots.
std::vector<QRect> blackGroups(const QImage& fax, const QRect& area)
{
    std::vector<QRect> groups;
    std::vector<bool> seen(size_t(area.width()) * area.height(), false);
    const auto index = [&](int x, int y) { return size_t(y - area.top()) * area.width() + size_t(x - area.left()); };
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
        {
            if (seen[index(x, y)] || !isBlack(fax, x, y))
                continue;
            QRect box(x, y, 1, 1);
            std::vector<QPoint> open{{x, y}};
            seen[index(x, y)] = true;
            while (!open.empty())
            {
                const QPoint dot = open.back();
                open.pop_back();
                box |= QRect(dot, QSize(1, 1));
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                    {
                        const QPoint next = dot + QPoint(dx, dy);
                        if (area.contains(next) && !seen[index(next.x(), next.y())] && isBlack(fax, next.x(), next.y()))
                        {
                            seen[index(next.x(), next.y())] = true;
                            open.push_back(next);
                        }
                    }
            }
            groups.push_back(box);
        }
    return groups;
}

} // namespace

class TestFaxPageRenderer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every page comes out as wide as the fax line, and as many lines high as its proportions take at the
    // fax's closer line spacing; the image holds black and white alone.
    void pageSizes_data()
    {
        QTest::addColumn<QPageSize>("pageSize");
        QTest::addColumn<QSize>("size");
        QTest::newRow("A4") << QPageSize(QPageSize::A4) << QSize(1728, 2349);
        QTest::newRow("US letter") << QPageSize(QPageSize::Letter) << QSize(1728, 2149);
        QTest::newRow("A5 landscape") << QPageSize(QSizeF(595, 420), QPageSize::Point) << QSize(1728, 1172);
    }

    void pageSizes()
    {
        QFETCH(QPageSize, pageSize);
        QFETCH(QSize, size);
        const QImage fax = faxOf(onePage(pageSize, [](QPainter& painter) {
            painter.fillRect(QRectF(100, 100, 200, 200), QColor(128, 128, 128));
            painter.drawText(QPointF(100, 400), u"Sehr geehrte Damen und Herren"_s);
        }));
        QCOMPARE(fax.size(), size);
        QCOMPARE(fax.format(), QImage::Format_Mono);
        QCOMPARE(fax.colorTable(), (QList<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0)}));
        // Both of them are there: the grey and the text became black dots on white.
        const QImage colours = fax.convertToFormat(QImage::Format_RGB32);
        int black = 0;
        for (int y = 0; y < colours.height(); ++y)
            for (int x = 0; x < colours.width(); ++x)
            {
                const QRgb pixel = colours.pixel(x, y);
                QVERIFY(pixel == qRgb(0, 0, 0) || pixel == qRgb(255, 255, 255));
                black += pixel == qRgb(0, 0, 0) ? 1 : 0;
            }
        QVERIFY(black > 0 && black < colours.width() * colours.height() / 10);
    }

    // An even grey area keeps its lightness as the share of black dots in it.
    void greysBecomeTheirShareOfBlack_data()
    {
        QTest::addColumn<int>("grey");
        QTest::addColumn<double>("blackShare");
        QTest::newRow("white") << 255 << 0.0;
        QTest::newRow("light grey") << 191 << 0.25;
        QTest::newRow("50 % grey") << 128 << 0.5;
        QTest::newRow("dark grey") << 64 << 0.75;
        QTest::newRow("black") << 0 << 1.0;
    }

    void greysBecomeTheirShareOfBlack()
    {
        QFETCH(int, grey);
        QFETCH(double, blackShare);
        const QRectF square(150, 250, 300, 300);
        const QImage fax = faxOf(onePage(
            QPageSize(QPageSize::A4), [&](QPainter& painter) { painter.fillRect(square, QColor(grey, grey, grey)); }));
        QVERIFY(!fax.isNull());
        // Away from the square's edges.
        const QRect area = faxArea(fax, square.adjusted(10, 10, -10, -10));
        int black = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                black += isBlack(fax, x, y) ? 1 : 0;
        const double share = double(black) / (area.width() * area.height());
        QVERIFY2(qAbs(share - blackShare) <= 0.05, qPrintable(QString::number(share)));
        // Outside the square the paper stays white.
        const QRect outside = faxArea(fax, QRectF(20, 20, 100, 100));
        for (int y = outside.top(); y <= outside.bottom(); ++y)
            for (int x = outside.left(); x <= outside.right(); ++x)
                QVERIFY(!isBlack(fax, x, y));
    }

    // Thin lines and small type come out as unbroken strokes of black dots, not as scattered dots.
    void thinStrokesStayConnected_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QRectF>("extent");
        QTest::addColumn<int>("groups");
        // Lines of a tenth of a point (a quarter of a fax dot) across and slanting; an "O" and a "T" at 6 points.
        QTest::newRow("thin line across") << u"across"_s << QRectF(100, 300.3, 380, 0) << 1;
        QTest::newRow("thin slanting line") << u"slanting"_s << QRectF(100, 300, 380, 37) << 1;
        QTest::newRow("thin steep line") << u"steep"_s << QRectF(300, 100, 30, 380) << 1;
        QTest::newRow("small O") << u"O"_s << QRectF(100, 295, 6, 6) << 1;
        QTest::newRow("small T") << u"T"_s << QRectF(100, 295, 6, 6) << 1;
    }

    void thinStrokesStayConnected()
    {
        QFETCH(QString, what);
        QFETCH(QRectF, extent);
        QFETCH(int, groups);
        const QImage fax = faxOf(onePage(QPageSize(QPageSize::A4), [&](QPainter& painter) {
            painter.setRenderHint(QPainter::Antialiasing);
            if (what.size() == 1)
            {
                QFont font(u"DejaVu Sans"_s);
                font.setPointSizeF(6);
                painter.setFont(font);
                painter.drawText(QPointF(extent.left(), extent.bottom()), what);
            }
            else
            {
                painter.setPen(QPen(Qt::black, 0.1));
                painter.drawLine(extent.topLeft(), extent.bottomRight());
            }
        }));
        QVERIFY(!fax.isNull());
        const QRect area = faxArea(fax, extent.adjusted(-8, -8, 8, 8));
        const std::vector<QRect> found = blackGroups(fax, area);
        QCOMPARE(int(found.size()), groups);
        if (what.size() > 1)
        {
            // One run from end to end.
            const QRect line = faxArea(fax, extent);
            QVERIFY(qAbs(found.front().left() - line.left()) <= 2);
            QVERIFY(qAbs(found.front().right() - line.right()) <= 2);
            QVERIFY(qAbs(found.front().top() - line.top()) <= 2);
            QVERIFY(qAbs(found.front().bottom() - line.bottom()) <= 2);
        }
    }

    // Error diffusion on its own: a mid grey becomes half black, and what is transparent counts as white paper.
    void dithersOnWhitePaper()
    {
        QImage grey(400, 300, QImage::Format_ARGB32);
        grey.fill(QColor(128, 128, 128));
        const QImage half = ditherToBlackAndWhite(grey);
        QCOMPARE(half.size(), grey.size());
        int black = 0;
        for (int y = 0; y < half.height(); ++y)
            for (int x = 0; x < half.width(); ++x)
                black += isBlack(half, x, y) ? 1 : 0;
        QVERIFY(qAbs(black / double(grey.width() * grey.height()) - 0.5) <= 0.02);

        QImage clear(50, 50, QImage::Format_ARGB32);
        clear.fill(Qt::transparent);
        const QImage paper = ditherToBlackAndWhite(clear);
        for (int y = 0; y < paper.height(); ++y)
            for (int x = 0; x < paper.width(); ++x)
                QVERIFY(!isBlack(paper, x, y));
        QVERIFY(ditherToBlackAndWhite(QImage()).isNull());
    }
};

QTEST_MAIN(TestFaxPageRenderer)
#include "tst_fax_page_renderer.moc"
