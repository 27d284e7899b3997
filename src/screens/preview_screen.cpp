#include "screens/preview_screen.h"

#include "ui/navigator.h"
#include "ui/routes.h"
#include "utils/exception.h"
#include "widgets/kit/app_bar.h"
#include "widgets/kit/icons.h"
#include "widgets/kit/theme.h"
#include "widgets/preview/pdf_page_view.h"
#include "widgets/preview/preview_document.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

void PreviewScreen::registerRoute(const AppContext& app)
{
    app.navigator->registerRoute(Routes::preview(), [app](const QVariantMap& arguments) -> QWidget* {
        auto document = Routes::previewDocument(arguments);
        if (!document)
            throw Exception(u"Die Vorschau wurde ohne Dokument geöffnet."_s);
        return new PreviewScreen(app, std::move(document), Routes::previewInitialPage(arguments));
    });
}

PreviewScreen::PreviewScreen(AppContext app, std::shared_ptr<PreviewDocument> document, int initialPage,
                             QWidget* parent)
    : QWidget(parent), _app(std::move(app)), _document(std::move(document)), _currentPage(initialPage),
      _view(new PdfPageView(_document, initialPage, PdfPageView::Direction::Vertical, false, this))
{
    setObjectName(u"previewScreen"_s);
    setAutoFillBackground(true);

    auto* bar = new AppBar(this);
    QToolButton* close = bar->addBackButton(u"Vorschau"_s);
    _back = bar->addButton(Icons::arrowBack(Qt::white), u"Vorherige Seite"_s, u"previousPage"_s);
    _indicator = new QLineEdit(bar);
    _indicator->setObjectName(u"pageIndicator"_s);
    _indicator->setAlignment(Qt::AlignCenter);
    _indicator->setMinimumWidth(72);
    _indicator->setMaximumWidth(120);
    QFont font = _indicator->font();
    font.setPixelSize(18);
    _indicator->setFont(font);
    // Reads like a label on the bar; the line beneath it shows the focus.
    _indicator->setStyleSheet(u"QLineEdit { color: white; background: transparent; border: none; padding: 0px;"
                              u" selection-background-color: white; selection-color: %1; }"
                              u"QLineEdit:focus { border-bottom: 2px solid white; }"_s.arg(Theme::brandColor().name()));
    _indicator->installEventFilter(this);
    bar->addWidget(_indicator);
    _forward = bar->addButton(Icons::arrowForward(Qt::white), u"Nächste Seite"_s, u"nextPage"_s);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(_view, 1);

    connect(close, &QToolButton::clicked, this, [this] {
        if (_app.navigator)
            _app.navigator->pop();
    });
    connect(_indicator, &QLineEdit::returnPressed, this, &PreviewScreen::_goToTypedPage);
    connect(_back, &QToolButton::clicked, _view, &PdfPageView::previousPage);
    connect(_forward, &QToolButton::clicked, _view, &PdfPageView::nextPage);
    connect(_view, &PdfPageView::currentPageChanged, this, [this](int page) {
        _currentPage = page;
        _refresh();
    });
    connect(_view, &PdfPageView::documentOpened, this, &PreviewScreen::_refresh);
    _refresh();
}

PreviewScreen::~PreviewScreen() = default;

void PreviewScreen::_refresh()
{
    const int count = _view->pageCount();
    _currentPage = count > 0 ? _view->currentPage() : _currentPage;
    _back->setEnabled(_currentPage >= 2);
    _forward->setEnabled(_currentPage < count);
    _indicator->setAccessibleName(u"Seite %1 von %2"_s.arg(_currentPage).arg(count));
    // What the user is typing stays until Enter or until the field loses the focus.
    if (!_indicator->isModified())
        _showCurrentPage();
}

void PreviewScreen::_showCurrentPage()
{
    _indicator->setText(u"%1/%2"_s.arg(_currentPage).arg(_view->pageCount()));
    _indicator->setModified(false);
}

void PreviewScreen::_goToTypedPage()
{
    // A number alone, or the indicator's "page/count" with the page changed.
    const QString typed = _indicator->text().section(u'/', 0, 0).trimmed();
    bool isNumber = false;
    const int page = typed.toInt(&isNumber);
    const bool exists = isNumber && page >= 1 && page <= _view->pageCount();
    if (exists)
        _view->goToPage(page);
    _showCurrentPage();
    if (exists)
        _view->setFocus(Qt::OtherFocusReason);
    else
        _indicator->selectAll();
}

bool PreviewScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _indicator && event->type() == QEvent::FocusOut)
        _showCurrentPage();
    if (watched == _indicator && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && _indicator->isModified())
    {
        // Escape drops what was typed; a second one leaves the screen.
        _showCurrentPage();
        _indicator->selectAll();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PreviewScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _view->setFocus(Qt::OtherFocusReason);
}

void PreviewScreen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && _app.navigator)
    {
        _app.navigator->pop();
        return;
    }
    QWidget::keyPressEvent(event);
}
