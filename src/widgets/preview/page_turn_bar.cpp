/*
 * Keeps two arrows and a page display in step with a page view. The arrows and a typed number only
 * ask the view to turn; the view's signals then lead to _refresh, which updates the remembered
 * page, the arrows and the text. One of the two displays exists, depending on the look, and the
 * other pointer stays null. The modified flag of the input field decides whether _refresh may
 * overwrite its text.
 */
#include "widgets/preview/page_turn_bar.h"

#include "widgets/kit/app_bar.h"
#include "widgets/kit/icons.h"
#include "widgets/kit/labels.h"
#include "widgets/kit/theme.h"
#include "widgets/preview/pdf_page_view.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

using namespace Qt::StringLiterals;

PageTurnBar::PageTurnBar(PdfPageView* view, Look look, QWidget* parent)
    : QWidget(parent), _view(view), _look(look), _currentPage(view->currentPage())
{
    // Created in the order Tab visits them.
    const QColor arrowColour = look == Look::onAppBar ? Theme::onColour() : Theme::brandColor();
    _back = _arrow(Icons::arrowBack(arrowColour), u"Vorherige Seite"_s, u"previousPage"_s);
    auto* row = new QHBoxLayout(this);
    if (look == Look::onAppBar)
    {
        _indicator = new QLineEdit(this);
        _indicator->setObjectName(u"pageIndicator"_s);
        _indicator->setAlignment(Qt::AlignCenter);
        _indicator->setMinimumWidth(72);
        _indicator->setMaximumWidth(120);
        QFont font = _indicator->font();
        font.setPixelSize(18);
        _indicator->setFont(font);
        // Reads like a label on the bar; the line beneath it shows the focus.
        _indicator->setStyleSheet(
            Theme::sheet(u"QLineEdit { color: {onColour}; background: transparent; border: none; padding: 0px;"
                         u" selection-background-color: {onColour}; selection-color: {brand}; }"
                         u"QLineEdit:focus { border-bottom: 2px solid {onColour}; }"_s));
        // The filter sees the field's loss of focus and its Escape key before the field does.
        _indicator->installEventFilter(this);
        connect(_indicator, &QLineEdit::returnPressed, this, &PageTurnBar::_goToTypedPage);
        _forward = _arrow(Icons::arrowForward(arrowColour), u"Nächste Seite"_s, u"nextPage"_s);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(AppBar::spacing);
        // No wider than its controls allow, as if they stood on the bar itself.
        row->setSizeConstraint(QLayout::SetMinAndMaxSize);
        row->addWidget(_back);
        row->addWidget(_indicator);
        row->addWidget(_forward);
    }
    else
    {
        _pageText = plainLabel(QString(), this);
        _pageText->setObjectName(u"pageText"_s);
        _forward = _arrow(Icons::arrowForward(arrowColour), u"Nächste Seite"_s, u"nextPage"_s);
        row->setContentsMargins(0, 0, 0, 4);
        row->addStretch();
        row->addWidget(_back);
        row->addWidget(_pageText);
        row->addWidget(_forward);
        row->addStretch();
    }

    connect(_back, &QToolButton::clicked, _view, &PdfPageView::previousPage);
    connect(_forward, &QToolButton::clicked, _view, &PdfPageView::nextPage);
    connect(_view, &PdfPageView::currentPageChanged, this, &PageTurnBar::_refresh);
    connect(_view, &PdfPageView::documentOpened, this, &PageTurnBar::_refresh);
    connect(_view, &PdfPageView::pagesAdded, this, &PageTurnBar::_refresh);
    // Sets the first state; the connections above only report later changes.
    _refresh();
}

QToolButton* PageTurnBar::_arrow(const QIcon& icon, const QString& toolTip, const QString& objectName)
{
    if (_look == Look::onAppBar)
    {
        QToolButton* button = AppBar::makeButton(icon, toolTip, objectName, this);
        // What the bar leaves over goes to the indicator alone, as if the controls stood on the bar itself.
        button->setSizePolicy(QSizePolicy::Fixed, button->sizePolicy().verticalPolicy());
        return button;
    }
    auto* button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setIcon(icon);
    button->setIconSize(QSize(22, 22));
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void PageTurnBar::_refresh()
{
    const int count = _view->pageCount();
    // Without pages the page taken from the view at construction is kept.
    if (count > 0)
        _currentPage = _view->currentPage();
    // With three pages, page 1 enables only the forward arrow, page 2 both and page 3 only the
    // back arrow.
    _back->setEnabled(_currentPage >= 2);
    _forward->setEnabled(_currentPage < count);
    const QString spoken = u"Seite %1 von %2"_s.arg(_currentPage).arg(count);
    if (_pageText)
        _pageText->setText(spoken);
    if (!_indicator)
        return;
    _indicator->setAccessibleName(spoken);
    // What the user is typing stays until Enter or until the field loses the focus.
    if (!_indicator->isModified())
        _showCurrentPage();
}

void PageTurnBar::_showCurrentPage()
{
    _indicator->setText(u"%1/%2"_s.arg(_currentPage).arg(_view->pageCount()));
    // From here on the text counts as not typed, so _refresh may replace it and Escape is no
    // longer held back.
    _indicator->setModified(false);
}

void PageTurnBar::_goToTypedPage()
{
    // A number alone, or the indicator's "page/count" with the page changed.
    const QString typed = _indicator->text().section(u'/', 0, 0).trimmed();
    bool isNumber = false;
    const int page = typed.toInt(&isNumber);
    // In a document of 12 pages "7/12" and "7" both give page 7, while "0", "13" and "abc" are
    // turned down.
    const bool exists = isNumber && page >= 1 && page <= _view->pageCount();
    if (exists)
        _view->goToPage(page);
    // Needed after a successful jump as well: the typed text is still marked as modified, so
    // _refresh has left it standing.
    _showCurrentPage();
    // After a jump the focus goes to the pages, so page keys work at once. After a wrong entry it
    // stays in the field with everything selected, and the next key replaces the text.
    if (exists)
        _view->setFocus(Qt::OtherFocusReason);
    else
        _indicator->selectAll();
}

bool PageTurnBar::eventFilter(QObject* watched, QEvent* event)
{
    // The event is not consumed, so the field still handles its own loss of focus.
    if (watched == _indicator && event->type() == QEvent::FocusOut)
        _showCurrentPage();
    if (watched == _indicator && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && _indicator->isModified())
    {
        // Escape drops what was typed; a second one reaches the screen.
        _showCurrentPage();
        _indicator->selectAll();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PageTurnBar::keyPressEvent(QKeyEvent* event)
{
    // Keys an arrow button does not use travel up to this parent. The focus check leaves out the
    // input field, whose unused page keys take the normal way.
    if (PdfPageView::isPageKey(event->key()) && (_back->hasFocus() || _forward->hasFocus()))
    {
        QCoreApplication::sendEvent(_view, event);
        return;
    }
    QWidget::keyPressEvent(event);
}
