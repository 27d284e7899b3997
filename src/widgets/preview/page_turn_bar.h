#pragma once

#include <QWidget>

class PdfPageView;
class QLabel;
class QLineEdit;
class QToolButton;

// The controls that turn the pages of a page view: a back arrow ("Vorherige Seite"), the page indicator
// and a forward arrow ("Nächste Seite"). The arrows are enabled only where there is a page to turn to;
// page keys pressed while an arrow has the keyboard focus go to the page view, which alone knows them.
//   - On an app bar (the full-window preview): white arrows and an indicator that shows "page/count" and
//     also takes a page number: Enter shows that page, anything else (no number, a page the document
//     lacks) puts the indicator back on the page shown; Escape drops what was typed.
//   - Below the pages (the small preview): arrows in the brand colour and the text "Seite 1 von 3".
class PageTurnBar : public QWidget
{
    Q_OBJECT

public:
    enum class Look
    {
        onAppBar,
        belowPages,
    };

    PageTurnBar(PdfPageView* view, Look look, QWidget* parent = nullptr);

    // 1-based: the page shown, or while the document opens the page it is to open on.
    int currentPage() const { return _currentPage; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* _arrow(const QIcon& icon, const QString& toolTip, const QString& objectName);
    void _refresh();
    // Shows the page typed into the indicator, or puts the indicator back on the current page.
    void _goToTypedPage();
    void _showCurrentPage();

    PdfPageView* _view;
    Look _look;
    int _currentPage;
    QToolButton* _back = nullptr;
    // On an app bar: shows "page/count"; a page number typed into it and confirmed with Enter is shown.
    QLineEdit* _indicator = nullptr;
    // Below the pages: "Seite 1 von 3".
    QLabel* _pageText = nullptr;
    QToolButton* _forward = nullptr;
};
